/*
 * Carries a promise resolver to whichever thread finishes the work and settles it on its isolate's
 * thread. Each settling call packs its value as a callback that takes the isolate, so native
 * values become script values only inside SettleHere. Settle picks the thread: it either calls
 * SettleHere at once or moves the state into a posted task, which releases it after settling. The
 * state also watches for the isolate's end, after which the getters return empty handles and
 * settling answers Nothing.
 */
#include "common/bindings/pending_promise.h"

#include <optional>

#include <v8.h>

#include "common/bindings/script_scopes.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

// The handles of one promise and the thread they belong to. Told about the
// isolate's end, so that a promise outliving its isolate (held by a task
// that is destroyed late, say) lets go of nothing that is gone.
struct PendingPromise::State : platform::binding::PerIsolateData::DisposeObserver {
  State(v8::Isolate* isolate, v8::Local<v8::Context> context,
        v8::Local<v8::Promise::Resolver> resolver)
      : isolate(isolate),
        isolate_data(platform::binding::PerIsolateData::From(isolate)),
        context(isolate, context),
        resolver(isolate, resolver) {
    // Without per-isolate data there is no runner and no notice of the isolate's end, and
    // OnIsolateThread answers true on any thread.
    if (!isolate_data) return;
    task_runner = isolate_data->task_runner();
    isolate_data->AddDisposeObserver(this);
  }

  ~State() override {
    // Null here after OnDisposed, which has already unregistered, so the observer is removed once
    // at most.
    if (isolate_data) isolate_data->RemoveDisposeObserver(this);
    resolver.Reset();
    context.Reset();
  }

  bool OnIsolateThread() const { return !task_runner || task_runner->RunsTasksInCurrentSequence(); }

  // The handles go while the isolate still exists; the pointers stay until OnDisposed.
  void OnBeforeDispose(v8::Isolate*) override {
    resolver.Reset();
    context.Reset();
  }
  // Nulling isolate is what makes GetContext, GetResolver and SettleHere give up. The task runner
  // is kept, so a late release can still tell which thread it is on.
  void OnDisposed() override {
    isolate_data->RemoveDisposeObserver(this);
    isolate_data = nullptr;
    isolate = nullptr;
  }

  // Null once the isolate is gone.
  v8::Isolate* isolate;
  platform::binding::PerIsolateData* isolate_data;
  platform::binding::TaskRunnerPtr task_runner;
  v8::Global<v8::Context> context;
  v8::Global<v8::Promise::Resolver> resolver;
};

namespace {

// Owns a state on its way to the isolate's thread. Should the task never get
// there (that thread takes no more tasks), the state is left alone: its
// handles cannot be released from another thread.
template <typename State>
class StateInTransit {
 public:
  explicit StateInTransit(State* state) : state_(state) {}
  // The source is nulled so that, however often the bound argument is moved, one holder at most
  // deletes the state.
  StateInTransit(StateInTransit&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  StateInTransit& operator=(StateInTransit&&) = delete;
  ~StateInTransit() {
    if (state_ && state_->OnIsolateThread()) delete state_;
  }

 private:
  State* state_;
};

}  // namespace

void PendingPromise::StateDeleter::operator()(State* state) const {
  if (state->OnIsolateThread()) {
    delete state;
    return;
  }
  // The task may run (and free the state) before PostTask returns.
  platform::binding::TaskRunnerPtr runner = state->task_runner;
  // The empty callback works through its parameter: the StateInTransit passed to it is destroyed
  // when the task has run, and that deletes the state on the isolate's thread.
  runner->PostTask(FROM_HERE,
                   platform::base::BindOnce([](StateInTransit<State>) {},
                                            StateInTransit<State>(state)));
}

PendingPromise::PendingPromise(v8::Isolate* isolate) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver;
  // An early return leaves state_ null, which is the empty promise.
  if (context.IsEmpty() || !v8::Promise::Resolver::New(context).ToLocal(&resolver)) return;
  state_.reset(new State(isolate, context, resolver));
}

PendingPromise::PendingPromise(std::unique_ptr<State, StateDeleter> state)
    : state_(std::move(state)) {}

PendingPromise::PendingPromise(PendingPromise&& other) noexcept = default;

PendingPromise& PendingPromise::operator=(PendingPromise&& other) noexcept {
  // Without this test a move onto itself would release the state at reset() and leave the promise
  // empty.
  if (this != &other) {
    state_.reset();
    state_ = std::move(other.state_);
  }
  return *this;
}

PendingPromise::~PendingPromise() = default;

// Also null for a promise that outlived its isolate, although IsEmpty() is still false then.
v8::Isolate* PendingPromise::isolate() const { return state_ ? state_->isolate : nullptr; }

void PendingPromise::CheckOnIsolateThread() const {
  CHECK(!state_ || state_->OnIsolateThread())
      << "a promise settled with a script value off its isolate's thread";
}

v8::Local<v8::Context> PendingPromise::GetContext() const {
  if (!state_ || !state_->isolate) return {};
  return state_->context.Get(state_->isolate);
}

v8::Local<v8::Promise::Resolver> PendingPromise::GetResolver() const {
  if (!state_ || !state_->isolate) return {};
  return state_->resolver.Get(state_->isolate);
}

v8::Local<v8::Promise> PendingPromise::GetPromise() const {
  v8::Local<v8::Promise::Resolver> resolver = GetResolver();
  if (resolver.IsEmpty()) return {};
  return resolver->GetPromise();
}

v8::Maybe<bool> PendingPromise::Resolve() {
  return Settle(Kind::kResolve,
                platform::base::BindOnce([](v8::Isolate* isolate) -> v8::Local<v8::Value> {
                  return v8::Undefined(isolate);
                }),
                /*lock=*/false);
}

v8::Maybe<bool> PendingPromise::Reject(v8::Local<v8::Value> value) {
  // Checked before the handle is bound: on this thread Settle runs the callback before it returns,
  // while the caller's handle scope still keeps the value alive.
  CheckOnIsolateThread();
  return Settle(Kind::kReject,
                platform::base::BindOnce([](v8::Local<v8::Value> value, v8::Isolate*) { return value; },
                                         value),
                /*lock=*/false);
}

v8::Maybe<bool> PendingPromise::RejectWithErrorMessage(std::string_view message) {
  // The text is copied into the callback because a posted task may run after the memory behind the
  // view is gone.
  return Settle(Kind::kReject,
                platform::base::BindOnce(
                    [](const std::string& message, v8::Isolate* isolate) -> v8::Local<v8::Value> {
                      v8::Local<v8::String> text = platform::binding::StringToV8(isolate, message);
                      // An empty value makes SettleHere answer Nothing, and the promise stays
                      // pending.
                      if (text.IsEmpty()) return {};
                      return v8::Exception::Error(text);
                    },
                    std::string(message)),
                /*lock=*/false);
}

void PendingPromise::ResolveOnUiThread(PendingPromise promise) { promise.Resolve(); }

v8::Local<v8::Promise> PendingPromise::CreateResolved(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  promise.Resolve();
  // Settled on the isolate's thread, the promise keeps its state and can still be read here; a
  // posted settlement would have emptied it.
  return promise.GetPromise();
}

v8::Maybe<bool> PendingPromise::Settle(Kind kind, ValueMaker make_value, bool lock) {
  if (!state_) return v8::Nothing<bool>();
  if (state_->OnIsolateThread()) return SettleHere(kind, std::move(make_value), lock);
  // Off the isolate's thread the whole promise goes there, and is settled and
  // released on arrival; an arrival that never happens leaves it pending.
  platform::binding::TaskRunnerPtr runner = state_->task_runner;
  // The runner was copied out first because moving state_ into the task empties this object, which
  // can then no longer reach it.
  runner->PostTask(FROM_HERE,
                   platform::base::BindOnce(
                       [](PendingPromise promise, Kind kind, ValueMaker make_value, bool lock) {
                         v8::Maybe<bool> settled =
                             promise.SettleHere(kind, std::move(make_value), lock);
                         (void)settled;
                       },
                       PendingPromise(std::move(state_)), kind, std::move(make_value), lock));
  // Says only that the task was posted; the result of the settlement itself is dropped in the
  // task.
  return v8::Just(true);
}

v8::Maybe<bool> PendingPromise::SettleHere(Kind kind, ValueMaker make_value, bool lock) {
  if (!state_ || !state_->isolate) return v8::Nothing<bool>();
  v8::Isolate* isolate = state_->isolate;
  // Declared ahead of the handle scope so that the lock is taken before the first handle is made
  // and given up after the last one is released.
  std::optional<IsolateLockScope> isolate_lock;
  if (lock) isolate_lock.emplace(isolate);
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = state_->context.Get(isolate);
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/false, v8::MicrotasksScope::kRunMicrotasks);
  // A task or native callback may arrive with no context entered, or another one; the value maker
  // needs the promise's own context to create objects such as the Error in.
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Promise::Resolver> resolver = state_->resolver.Get(isolate);
  v8::Local<v8::Value> value = std::move(make_value).Run(isolate);
  if (value.IsEmpty()) return v8::Nothing<bool>();
  return kind == Kind::kResolve ? resolver->Resolve(context, value)
                                : resolver->Reject(context, value);
}

}  // namespace brivanel
