// Script functions as the native deciders a session asks later, and the
// machinery they share: the call into the application's function in its
// own context, and the one-time answer function of the deciders that
// answer later.
//
// An answer is never lost. A decider that throws before answering, answers
// with nothing or with a value that does not convert, or lets its answer
// function be collected uncalled, gets the question's fallback answer
// (denied, not confirmed, a failed capture): the page never waits for good.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "browser/page/permission_manager.h"
#include "browser/session_cert_verifier.h"
#include "common/bindings/script_function.h"
#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/binding/arguments.h"

namespace brivanel {

// A completion that runs at most once: with an answer, or with its
// fallback when it is dropped unanswered. Safe to run from any thread.
template <typename... Args>
class AnswerOnce {
 public:
  using Completion = platform::base::OnceCallback<void(Args...)>;
  // Answers the completion it is given with the fallback.
  using Fallback = platform::base::OnceCallback<void(Completion)>;

  AnswerOnce(Completion completion, Fallback fallback)
      : completion_(std::move(completion)), fallback_(std::move(fallback)) {}
  // Dropped unanswered: the fallback runs in a task of its own, as this
  // can happen while the engine collects the answer function.
  ~AnswerOnce() {
    if (ran_.exchange(true) || !fallback_) return;
    auto task = platform::base::BindOnce(
        [](Fallback fallback, Completion completion) {
          std::move(fallback).Run(std::move(completion));
        },
        std::move(fallback_), std::move(completion_));
    if (platform::base::SequencedTaskRunner::HasCurrentDefault())
      platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(std::move(task));
    else
      std::move(task).Run();
  }
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;

  template <typename... CallArgs>
  void Run(CallArgs&&... args) {
    if (ran_.exchange(true)) return;
    std::move(completion_).Run(std::forward<CallArgs>(args)...);
  }
  void RunFallback() {
    if (ran_.exchange(true)) return;
    if (fallback_) std::move(fallback_).Run(std::move(completion_));
  }
  bool ran() const { return ran_.load(); }

 private:
  std::atomic<bool> ran_{false};
  Completion completion_;
  Fallback fallback_;
};

// Reads the answer call's arguments and runs the answer; false when they
// do not convert.
template <typename Once>
using AnswerConverter = bool (*)(platform::binding::ScriptArguments* args, Once* once);

namespace internal {
v8::Local<v8::Function> MakeAnswerFunction(
    v8::Isolate* isolate,
    platform::base::RepeatingCallback<bool(platform::binding::ScriptArguments*)> answer,
    platform::base::OnceClosure on_bad_answer);
}  // namespace internal

// A one-time script function that answers `once`. A second call raises
// the one-time TypeError. A call whose arguments do not convert raises the
// argument-conversion error and answers the fallback. Collected uncalled:
// once its last holder goes, `once` answers the fallback.
template <typename Once>
v8::Local<v8::Function> AnswerFunction(v8::Isolate* isolate, std::shared_ptr<Once> once,
                                       AnswerConverter<Once> convert) {
  return internal::MakeAnswerFunction(
      isolate,
      platform::base::BindRepeating(
          [](std::shared_ptr<Once> once, AnswerConverter<Once> convert,
             platform::binding::ScriptArguments* args) { return convert(args, once.get()); },
          once, convert),
      platform::base::BindOnce([](std::shared_ptr<Once> once) { once->RunFallback(); }, once));
}

// Calls the application's function inside the isolate's lock and a handle
// scope, in the function's creation context, with the arguments `build`
// makes there; `take` reads the result (empty when the function threw, which
// reaches the process's uncaught-exception listeners). False, nothing
// called, when the function is gone.
template <typename Build, typename Take>
bool CallHandlerFunction(v8::Isolate* isolate, const SharedScriptFunction& function, Build&& build,
                         Take&& take);

// The function is called with (request, answer) and itself as receiver;
// `answer` is one-time and takes an integer result code. An answer that is
// no number raises the argument error and refuses the certificate at once;
// a procedure that throws refuses it too. False, nothing stored, for a
// value that is not a function.
bool V8ToCertVerifyProc(v8::Isolate* isolate, v8::Local<v8::Value> value, CertVerifyProc* out);

// (page or null, permission name, answer, details); the answer's
// truthiness grants.
bool V8ToPermissionRequestHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                  PermissionManager::RequestHandler* out);
// (page or null, permission name, requesting URL, details) -> truthy grants;
// a throw denies.
bool V8ToPermissionCheckHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                PermissionManager::CheckHandler* out);
// (details) -> truthy grants; a throw denies.
bool V8ToDevicePermissionHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 PermissionManager::DeviceHandler* out);
// (details) -> the class names to protect. Anything but an array of
// strings (or a throw) keeps the classes asked about.
bool V8ToProtectedUsbClassesHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                    PermissionManager::UsbClassesHandler* out);
// (details, answer); the answer takes an object.
bool V8ToBluetoothPairingHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 PermissionManager::PairingHandler* out);

}  // namespace brivanel

#include "browser/api/session/session_handler_adapters_inl.h"
