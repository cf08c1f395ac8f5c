// The page globals a document needs when its context came without them:
// timers, immediates, queueMicrotask, performance, console and atob/btoa.
// Each is defined only when the global lacks it, so the full set a renderer
// installs before the engine always wins.
#include <chrono>
#include <map>
#include <utility>

#include "platform/base/base64.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/document_engine_internal.h"

namespace platform::content::engine_internal {
namespace {

// Yields an empty string when the conversion fails, as for an object whose toString throws, since
// Utf8Value then holds a null pointer. Passing the length keeps text after an embedded NUL.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// A pending timer is an entry in timers_ plus a posted task that knows just its id. The entry
// decides whether the task still acts, so cancelling erases the entry and lets the task find
// nothing. Script functions reach this object through a raw pointer, so it must outlive any call
// to them; Shutdown makes the timers and the console inert before that.
class Natives : public FallbackNatives {
 public:
  Natives(v8::Isolate* isolate, ConsoleSink console, EntryRunner entry)
      : isolate_(isolate), console_(std::move(console)), entry_(std::move(entry)),
        origin_(std::chrono::steady_clock::now()), weak_factory_(this) {}

  // Whether the context is bare has to be settled before the first define below, because that call
  // adds setTimeout and would make each context look furnished. A lookup that fails counts as
  // present, so nothing gets replaced on doubt.
  void Install(v8::Local<v8::Context> context) {
    v8::Local<v8::Object> global = context->Global();
    // V8 gives every context a console that writes nowhere without an
    // inspector: without page natives (no timers either), ours replaces it.
    bool bare = !global->HasOwnProperty(context, v8::String::NewFromUtf8Literal(isolate_, "setTimeout"))
                     .FromMaybe(true);
    auto define = [&](const char* name, v8::FunctionCallback callback, int data = 0) {
      v8::Local<v8::String> key = v8::String::NewFromUtf8(isolate_, name).ToLocalChecked();
      if (global->HasOwnProperty(context, key).FromMaybe(true)) return;
      // The function's data slot takes one value, so the object pointer and a small integer travel
      // as a two-element array that From unpacks. The integer lets one callback serve several
      // globals: SetTimer reads it as 0 for a timeout, 1 for an interval and 2 for an immediate.
      v8::Local<v8::Array> pair = v8::Array::New(isolate_, 2);
      pair->Set(context, 0, v8::External::New(isolate_, this)).Check();
      pair->Set(context, 1, v8::Integer::New(isolate_, data)).Check();
      // With kThrow, calling one of these with `new` is a TypeError instead of creating an object.
      v8::Local<v8::Function> fn = v8::Function::New(context, callback, pair, 0,
                                                     v8::ConstructorBehavior::kThrow)
                                       .ToLocalChecked();
      global->DefineOwnProperty(context, key, fn, v8::DontEnum).Check();
    };
    define("setTimeout", &Natives::SetTimer, 0);
    define("setInterval", &Natives::SetTimer, 1);
    define("setImmediate", &Natives::SetTimer, 2);
    define("clearTimeout", &Natives::ClearTimer);
    define("clearInterval", &Natives::ClearTimer);
    define("clearImmediate", &Natives::ClearTimer);
    define("queueMicrotask", &Natives::QueueMicrotask);
    define("atob", &Natives::Atob);
    define("btoa", &Natives::Btoa);
    v8::Local<v8::String> console_key = v8::String::NewFromUtf8Literal(isolate_, "console");
    // A context with page natives keeps the console it has; in a bare one the existing property is
    // overwritten, which is why presence alone does not decide here.
    if (bare || !global->HasOwnProperty(context, console_key).FromMaybe(true)) {
      v8::Local<v8::Object> console = v8::Object::New(isolate_);
      const std::pair<const char*, ConsoleLevel> methods[] = {
          {"log", ConsoleLevel::kInfo},      {"info", ConsoleLevel::kInfo},
          {"debug", ConsoleLevel::kVerbose}, {"warn", ConsoleLevel::kWarning},
          {"error", ConsoleLevel::kError},   {"trace", ConsoleLevel::kVerbose}};
      for (const auto& [name, level] : methods) {
        v8::Local<v8::Array> pair = v8::Array::New(isolate_, 2);
        pair->Set(context, 0, v8::External::New(isolate_, this)).Check();
        // Console gets its level from the slot SetTimer uses for its kind, so one callback serves
        // all six methods and the enum value must survive the trip through int.
        pair->Set(context, 1, v8::Integer::New(isolate_, static_cast<int>(level))).Check();
        console->Set(context, v8::String::NewFromUtf8(isolate_, name).ToLocalChecked(),
                     v8::Function::New(context, &Natives::Console, pair).ToLocalChecked())
            .Check();
      }
      global->DefineOwnProperty(context, console_key, console, v8::DontEnum).Check();
    }
    v8::Local<v8::String> performance_key = v8::String::NewFromUtf8Literal(isolate_, "performance");
    if (!global->HasOwnProperty(context, performance_key).FromMaybe(true)) {
      v8::Local<v8::Object> performance = v8::Object::New(isolate_);
      v8::Local<v8::Array> pair = v8::Array::New(isolate_, 2);
      pair->Set(context, 0, v8::External::New(isolate_, this)).Check();
      pair->Set(context, 1, v8::Integer::New(isolate_, 0)).Check();
      performance->Set(context, v8::String::NewFromUtf8Literal(isolate_, "now"),
                       v8::Function::New(context, &Natives::Now, pair).ToLocalChecked())
          .Check();
      // Wall-clock milliseconds, read once here, while now() counts on the steady clock from
      // construction. InstallFallbackNatives does both in a row, so timeOrigin + now()
      // approximates the current time until the wall clock is adjusted.
      performance->Set(context, v8::String::NewFromUtf8Literal(isolate_, "timeOrigin"),
                       v8::Number::New(isolate_, base::Time::Now().InSecondsFSinceUnixEpoch() * 1000))
          .Check();
      global->DefineOwnProperty(context, performance_key, performance, v8::DontEnum).Check();
    }
  }

  // Afterwards setTimeout and its kin return 0, console calls are dropped and tasks already posted
  // do nothing, because their weak pointers are dead. Clearing the map also releases the V8
  // handles of callbacks and arguments, so the isolate must still exist.
  void Shutdown() override {
    shut_down_ = true;
    timers_.clear();
    weak_factory_.InvalidateWeakPtrs();
  }

 private:
  // The handles are persistent because the callback and its arguments must survive from the script
  // call that set the timer to the later task that runs it.
  struct Timer {
    v8::Global<v8::Function> callback;
    std::vector<v8::Global<v8::Value>> args;
    bool repeat = false;
    base::TimeDelta delay;
  };

  // Unpacks what Install stored: element 0 is the object, element 1 the integer. Callers with no
  // use for the integer pass null for `data`. A new callback that calls this must be installed
  // with the same pair, since the casts do not check.
  static Natives* From(const v8::FunctionCallbackInfo<v8::Value>& info, int* data) {
    v8::Local<v8::Array> pair = info.Data().As<v8::Array>();
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    auto* self = static_cast<Natives*>(pair->Get(context, 0).ToLocalChecked().As<v8::External>()->Value());
    if (data) *data = pair->Get(context, 1).ToLocalChecked()->Int32Value(context).FromJust();
    return self;
  }

  static void SetTimer(const v8::FunctionCallbackInfo<v8::Value>& info) {
    int kind = 0;
    Natives* self = From(info, &kind);
    v8::Isolate* isolate = info.GetIsolate();
    if (info.Length() < 1 || !info[0]->IsFunction()) {
      isolate->ThrowException(v8::Exception::TypeError(
          v8::String::NewFromUtf8Literal(isolate, "The callback must be a function")));
      return;
    }
    // Ids start at 1, so 0 never names a timer and passing it to clearTimeout later is harmless.
    if (self->shut_down_) return info.GetReturnValue().Set(0);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    Timer timer;
    timer.callback.Reset(isolate, info[0].As<v8::Function>());
    // An immediate has no delay parameter, so its extra arguments begin one place earlier:
    // setTimeout(f, 10, "a") and setImmediate(f, "a") both store just "a".
    int first_arg = kind == 2 ? 1 : 2;
    double ms = kind == 2 || info.Length() < 2 ? 0 : info[1]->NumberValue(context).FromMaybe(0);
    // Written as a negation so that NaN fails it as well: a delay of "abc" or -5 becomes 0.
    if (!(ms >= 0)) ms = 0;
    // Nested timers are clamped as pages expect.
    if (kind != 2 && self->nesting_ >= 5 && ms < 4) ms = 4;
    // Fractions of a millisecond survive down to the microsecond: 1.5 becomes 1500.
    timer.delay = base::TimeDelta::FromMicroseconds(static_cast<int64_t>(ms * 1000));
    timer.repeat = kind == 1;
    for (int i = first_arg; i < info.Length(); ++i) timer.args.emplace_back(isolate, info[i]);
    int32_t id = ++self->next_id_;
    base::TimeDelta delay = timer.delay;
    // The entry goes in before the task is posted, since Fire treats a missing id as a cancelled
    // timer. The delay was copied out above because the timer is moved from here.
    self->timers_.emplace(id, std::move(timer));
    self->Schedule(id, delay);
    info.GetReturnValue().Set(id);
  }

  // The task runs on the sequence that called this, which must have a default task runner. It
  // holds a weak pointer, so it may outlive this object.
  void Schedule(int32_t id, base::TimeDelta delay) {
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, base::BindOnce(&Natives::Fire, weak_factory_.GetWeakPtr(), id), delay);
  }

  void Fire(int32_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end() || shut_down_) return;
    // This runs from a plain task, not from a script call, so no handle scope is open yet for the
    // locals below.
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Function> callback = it->second.callback.Get(isolate_);
    std::vector<v8::Local<v8::Value>> args;
    for (auto& arg : it->second.args) args.push_back(arg.Get(isolate_));
    bool repeat = it->second.repeat;
    base::TimeDelta delay = it->second.delay;
    // A one-shot timer goes before its callback runs, so clearing its own id from inside finds
    // nothing. Callback, arguments, repeat and delay were copied out first because erasing
    // destroys the entry. An interval stays, so that its callback can cancel it.
    if (!repeat) timers_.erase(it);
    ++nesting_;
    entry_(callback, static_cast<int>(args.size()), args.data());
    --nesting_;
    // The map is searched again because the callback may have cleared the interval or shut
    // everything down, and `it` may be stale. The next wait starts after the callback returns, so
    // a 10 ms interval whose callback takes 5 ms starts about every 15 ms. The 1 ms floor keeps an
    // interval of 0 from reposting without a pause.
    if (repeat && timers_.count(id)) Schedule(id, std::max(delay, base::TimeDelta::FromMilliseconds(1)));
  }

  static void ClearTimer(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Natives* self = From(info, nullptr);
    if (info.Length() < 1) return;
    // Timeouts, intervals and immediates share one map and one id sequence, so each clear function
    // cancels all three kinds. Undefined converts to 0, which matches no entry.
    int32_t id = info[0]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
    self->timers_.erase(id);
  }

  static void QueueMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    if (info.Length() < 1 || !info[0]->IsFunction()) {
      isolate->ThrowException(v8::Exception::TypeError(
          v8::String::NewFromUtf8Literal(isolate, "The callback must be a function")));
      return;
    }
    isolate->EnqueueMicrotask(info[0].As<v8::Function>());
  }

  static void Console(const v8::FunctionCallbackInfo<v8::Value>& info) {
    int level = 0;
    Natives* self = From(info, &level);
    v8::Isolate* isolate = info.GetIsolate();
    std::string text;
    for (int i = 0; i < info.Length(); ++i) {
      if (i) text += ' ';
      v8::Local<v8::Value> value = info[i];
      // Errors and functions skip JSON, which would show an error as {} and lose its message;
      // their own string form is used instead. So console.log("a", {b: 1}) gives: a {"b":1}.
      if (value->IsObject() && !value->IsNativeError() && !value->IsFunction()) {
        v8::Local<v8::String> json;
        // Swallows the exception of an object JSON cannot express, such as a cyclic one, so that
        // logging does not throw for it; the plain string conversion below then applies.
        v8::TryCatch try_catch(isolate);
        if (v8::JSON::Stringify(isolate->GetCurrentContext(), value).ToLocal(&json)) {
          text += ToUtf8(isolate, json);
          continue;
        }
      }
      text += ToUtf8(isolate, value);
    }
    auto [line, source] = CurrentScriptPosition(isolate);
    if (!self->shut_down_) self->console_(static_cast<ConsoleLevel>(level), text, line, source);
  }

  static void Now(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Natives* self = From(info, nullptr);
    std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - self->origin_;
    info.GetReturnValue().Set(ms.count());
  }

  static void Atob(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    std::string input = info.Length() ? ToUtf8(isolate, info[0]) : std::string("undefined");
    std::string clean;
    for (char c : input)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') clean += c;
    while (clean.size() % 4) clean += '=';
    std::string out;
    if (!base::Base64Decode(clean, &out)) {
      isolate->ThrowException(v8::Exception::Error(
          v8::String::NewFromUtf8Literal(isolate, "The string to be decoded is not correctly encoded.")));
      return;
    }
    info.GetReturnValue().Set(v8::String::NewFromOneByte(isolate, reinterpret_cast<const uint8_t*>(out.data()),
                                                         v8::NewStringType::kNormal, static_cast<int>(out.size()))
                                  .ToLocalChecked());
  }

  // Works on UTF-16 units, each of which must fit one byte: "é" is the single byte 0xE9, while a
  // character outside Latin-1 throws. Without an argument it encodes the text "undefined". If the
  // conversion to a string throws, the function returns at once and leaves that exception to the
  // script.
  static void Btoa(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::String> input;
    if (!(info.Length() ? info[0] : v8::Undefined(isolate).As<v8::Value>())->ToString(isolate->GetCurrentContext()).ToLocal(&input)) return;
    std::string bytes(input->Length(), '\0');
    std::vector<uint16_t> units(input->Length());
    input->Write(isolate, units.data(), 0, static_cast<int>(units.size()));
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i] > 0xff) {
        isolate->ThrowException(v8::Exception::Error(v8::String::NewFromUtf8Literal(
            isolate, "The string to be encoded contains characters outside of the Latin1 range.")));
        return;
      }
      bytes[i] = static_cast<char>(units[i]);
    }
    std::string out = base::Base64Encode(bytes);
    info.GetReturnValue().Set(v8::String::NewFromUtf8(isolate, out.data(), v8::NewStringType::kNormal,
                                                      static_cast<int>(out.size()))
                                  .ToLocalChecked());
  }

  v8::Isolate* isolate_;
  ConsoleSink console_;
  EntryRunner entry_;
  std::chrono::steady_clock::time_point origin_;
  std::map<int32_t, Timer> timers_;
  int32_t next_id_ = 0;
  int nesting_ = 0;
  bool shut_down_ = false;
  // Declared last so that it is destroyed first: the weak pointers in posted tasks die before the
  // members Fire would use.
  base::WeakPtrFactory<Natives> weak_factory_;
};

}  // namespace

std::unique_ptr<FallbackNatives> InstallFallbackNatives(v8::Isolate* isolate,
                                                        v8::Local<v8::Context> context,
                                                        ConsoleSink console, EntryRunner entry) {
  // The object is on the heap before Install runs because the functions store its address, which
  // stays the same when the unique_ptr moves to the caller. The caller owns it and decides when to
  // shut it down.
  auto natives = std::make_unique<Natives>(isolate, std::move(console), std::move(entry));
  natives->Install(context);
  return natives;
}

std::pair<int32_t, std::string> CurrentScriptPosition(v8::Isolate* isolate) {
  v8::Local<v8::StackTrace> trace = v8::StackTrace::CurrentStackTrace(isolate, 1);
  if (trace->GetFrameCount() == 0) return {0, std::string()};
  v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, 0);
  return {frame->GetLineNumber(), ToUtf8(isolate, frame->GetScriptNameOrSourceURL())};
}

}  // namespace platform::content::engine_internal
