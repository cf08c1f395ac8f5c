/*
 * Carries functions both ways between native code and V8. A script function is held in a heap
 * record with an atomic count; copies share the record, and the last release deletes it in place
 * or posts the deletion to the record's task runner. In the other direction a native callback is
 * put in a holder that travels as the V8 function's data, and one shared entry point takes it back
 * out on each call. The one-shot wrappers add a run-once guard to that path, while
 * ScriptFunctionToCallback builds on the counted record.
 */
#include "common/bindings/script_function.h"

#include <limits>
#include <memory>

#include <v8.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/names.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/logging.h"
#include "platform/binding/function_template.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

// ---------------------------------------------------------------------------
// SharedScriptFunction

namespace {
std::atomic<int> g_live_records{0};
}

struct SharedScriptFunction::Record {
  // Starts at one for the constructor that allocates the record; each copy adds one and each
  // release takes one away.
  std::atomic<int32_t> count{1};
  v8::Isolate* isolate = nullptr;
  v8::Global<v8::Function> function;
  // The thread the isolate belongs to: handles are only touched there.
  platform::binding::TaskRunnerPtr task_runner;

  // Must run where the isolate's handles may be touched, since it resets the handle before freeing
  // the memory; Release picks the place.
  static void Delete(Record* record) {
    record->function.Reset();
    delete record;
    --g_live_records;
  }
};

SharedScriptFunction::SharedScriptFunction(v8::Isolate* isolate, v8::Local<v8::Value> value)
    : record_(new Record) {
  ++g_live_records;
  record_->isolate = isolate;
  // Anything but a function leaves the handle empty, yet the record is still allocated and
  // counted; IsAlive then reports false.
  if (!value.IsEmpty() && value->IsFunction())
    record_->function.Reset(isolate, value.As<v8::Function>());
  if (auto* data = platform::binding::PerIsolateData::From(isolate))
    record_->task_runner = data->task_runner();
}

SharedScriptFunction::SharedScriptFunction(const SharedScriptFunction& other)
    : record_(other.record_) {
  if (!record_) return;
  // Relaxed order is enough, since the source copy already keeps the record alive while the count
  // goes up.
  int32_t before = record_->count.fetch_add(1, std::memory_order_relaxed);
  // `before` is the value prior to the addition: 0 would mean the record was already released, and
  // 2147483647 that the addition has just wrapped.
  CHECK(before > 0 && before < std::numeric_limits<int32_t>::max())
      << "reference count of a kept script function out of range";
}

SharedScriptFunction::SharedScriptFunction(SharedScriptFunction&& other) noexcept
    : record_(other.record_) {
  // Nulling the source moves its share of the count here, so the count stays the same and the
  // source's destructor does nothing.
  other.record_ = nullptr;
}

// Takes its argument by value, so the copy or move is complete before the swap; the old record
// leaves in `other` and is released with it. Self-assignment by copy is harmless: a count of 1
// goes to 2 and back to 1.
SharedScriptFunction& SharedScriptFunction::operator=(SharedScriptFunction other) noexcept {
  std::swap(record_, other.record_);
  return *this;
}

SharedScriptFunction::~SharedScriptFunction() { Release(); }

void SharedScriptFunction::Release() {
  Record* record = record_;
  record_ = nullptr;
  if (!record) return;
  // fetch_sub returns the earlier count: with two copies, the first release sees 2 and stops, the
  // second sees 1 and goes on to delete. Acquire-release order makes the other threads' earlier
  // use of the record happen before its deletion.
  if (record->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The last reference. Handles belong to the isolate's thread: from any
  // other thread the release is posted there.
  if (record->task_runner && !record->task_runner->RunsTasksInCurrentSequence()) {
    // The task carries a raw pointer and takes over the record; record_ is already null by now.
    record->task_runner->PostTask(platform::base::BindOnce(&Record::Delete, record));
    return;
  }
  Record::Delete(record);
}

bool SharedScriptFunction::IsAlive() const { return record_ && !record_->function.IsEmpty(); }

// Gives an empty handle when no function is held. Otherwise the caller needs an open handle scope
// for the new local.
v8::Local<v8::Function> SharedScriptFunction::NewHandle(v8::Isolate* isolate) const {
  if (!IsAlive()) return {};
  return record_->function.Get(isolate);
}

int SharedScriptFunction::LiveRecordsForTesting() { return g_live_records; }

// ---------------------------------------------------------------------------
// NativeCallbackToFunction

namespace {

// Owned by the engine like every bound callback: freed when the function is
// collected or the isolate is disposed. The one-time state lives here and
// outlasts the callback, which a one-time function drops after its call.
class NativeCallbackHolder : public platform::binding::CallbackHolderBase {
 public:
  NativeCallbackHolder(v8::Isolate* isolate, NativeFunctionCallback callback, bool one_time)
      : CallbackHolderBase(isolate), callback(std::move(callback)), one_time(one_time) {}

  NativeFunctionCallback callback;
  const bool one_time;
  bool called = false;

 private:
  ~NativeCallbackHolder() override = default;
};

void RunNativeCallbackFunction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  CHECK(info.Data()->IsExternal());
  auto* holder = static_cast<NativeCallbackHolder*>(info.Data().As<v8::External>()->Value());
  platform::binding::ScriptCallScope script_call(info.GetIsolate());
  platform::binding::ScriptArguments args(info);
  if (holder->one_time && holder->called) {
    args.ThrowTypeError(kOneTimeCallbackError);
    return;
  }
  holder->called = true;
  internal::BoundCallScope scope(&args);
  // A one-time callback leaves the holder before it runs, so a call made
  // from inside it sees a spent function and its state is freed right after.
  NativeFunctionCallback callback =
      holder->one_time ? std::move(holder->callback) : holder->callback;
  // A function made from a null callback can still be called; the call just runs nothing.
  if (!callback.is_null()) callback.Run(&args);
}

}  // namespace

v8::Local<v8::Function> NativeCallbackToFunction(v8::Isolate* isolate,
                                                 NativeFunctionCallback callback,
                                                 bool one_time) {
  auto* holder = new NativeCallbackHolder(isolate, std::move(callback), one_time);
  v8::Local<v8::Function> function;
  // Function::New can fail and give an empty result; the process stops then, so callers need not
  // test the returned handle.
  CHECK(v8::Function::New(isolate->GetCurrentContext(), &RunNativeCallbackFunction,
                          holder->GetHandle(isolate), 0, v8::ConstructorBehavior::kAllow,
                          v8::SideEffectType::kHasSideEffect)
            .ToLocal(&function))
      << "could not make a function for a native callback";
  return function;
}

namespace {

// Runs a one-shot callback at most once, whichever copy of the adapter is
// asked to run it.
template <typename Callback>
struct OnceGuard {
  explicit OnceGuard(Callback cb) : callback(std::move(cb)) {}
  std::atomic<bool> ran{false};
  Callback callback;

  template <typename... Args>
  void Run(Args&&... args) {
    // The exchange sets the flag and reads its old value in one step, so of two racing callers
    // just one sees false and runs the callback.
    if (ran.exchange(true)) return;
    std::move(callback).Run(std::forward<Args>(args)...);
  }
};

}  // namespace

v8::Local<v8::Function> WrapOnceCallbackAsFunction(v8::Isolate* isolate,
                                                   platform::base::OnceClosure callback) {
  // A repeating callback can be copied but a one-shot one cannot, so the guard sits behind a
  // shared pointer: copies of the adapter share one flag and one callback.
  auto guard = std::make_shared<OnceGuard<platform::base::OnceClosure>>(std::move(callback));
  return NativeCallbackToFunction(
      isolate,
      platform::base::BindRepeating(
          [](const std::shared_ptr<OnceGuard<platform::base::OnceClosure>>& guard,
             platform::binding::ScriptArguments*) { guard->Run(); },
          guard),
      /*one_time=*/true);
}

v8::Local<v8::Function> WrapOnceCallbackAsFunction(
    v8::Isolate* isolate, platform::base::OnceCallback<void(v8::Local<v8::Value>)> callback) {
  using Guard = OnceGuard<platform::base::OnceCallback<void(v8::Local<v8::Value>)>>;
  auto guard = std::make_shared<Guard>(std::move(callback));
  return NativeCallbackToFunction(
      isolate,
      platform::base::BindRepeating(
          [](const std::shared_ptr<Guard>& guard, platform::binding::ScriptArguments* args) {
            v8::Local<v8::Value> value = args->PeekNext();
            if (value.IsEmpty()) value = v8::Undefined(args->isolate());
            guard->Run(value);
          },
          guard),
      /*one_time=*/true);
}

bool ScriptFunctionToCallback(v8::Isolate* isolate, v8::Local<v8::Value> value,
                              platform::base::RepeatingClosure* out) {
  // On failure `out` is left as it was.
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = platform::base::BindRepeating(
      [](v8::Isolate* isolate, const SharedScriptFunction& function) {
        // The lock comes before the handle scope because V8 must be locked before handles are
        // made; destruction in reverse order gives it up last.
        IsolateLockScope lock(isolate);
        v8::HandleScope handle_scope(isolate);
        if (!function.IsAlive()) return;
        v8::Local<v8::Function> handle = function.NewHandle(isolate);
        v8::Local<v8::Context> context;
        if (!handle->GetCreationContext().ToLocal(&context)) return;
        // Passing true skips the browser's opening checkpoint; in other processes the V8 scope
        // runs microtasks when it closes, if it is the outermost one.
        MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), true,
                                  v8::MicrotasksScope::kRunMicrotasks);
        v8::Context::Scope context_scope(context);
        // What the handler returns is of no interest; what it throws is the
        // engine's to report, and does not stop the native caller.
        v8::MaybeLocal<v8::Value> ignored = handle->Call(context, handle, 0, nullptr);
        (void)ignored;
      },
      isolate, SharedScriptFunction(isolate, value));
  return true;
}

}  // namespace brivanel
