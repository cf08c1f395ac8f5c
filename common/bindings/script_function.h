// Functions crossing the boundary in both directions.
//
// SharedScriptFunction: a script function kept by native code. Copies share
// one atomically counted record; the function's handle is released on the
// thread its isolate belongs to, whichever thread drops the last copy.
//
// NativeCallbackToFunction: a native callback offered to script as a real
// function, by default callable once; the one-time state is kept natively,
// so nothing script can patch reaches it.
#pragma once

#include <atomic>

#include <v8-forward.h>

#include "platform/base/callback.h"
#include "platform/binding/arguments.h"

namespace brivanel {

class SharedScriptFunction {
 public:
  SharedScriptFunction() = default;
  // `value` must be a function or empty.
  SharedScriptFunction(v8::Isolate* isolate, v8::Local<v8::Value> value);
  SharedScriptFunction(const SharedScriptFunction& other);
  SharedScriptFunction(SharedScriptFunction&& other) noexcept;
  SharedScriptFunction& operator=(SharedScriptFunction other) noexcept;
  ~SharedScriptFunction();

  bool IsAlive() const;
  v8::Local<v8::Function> NewHandle(v8::Isolate* isolate) const;

  // For tests: records alive in this process.
  static int LiveRecordsForTesting();

 private:
  struct Record;
  void Release();

  Record* record_ = nullptr;
};

using NativeFunctionCallback = platform::base::RepeatingCallback<void(platform::binding::ScriptArguments*)>;

// Makes a function in the current context that runs `callback` with the
// call's arguments. A one-time function raises a TypeError on its second
// call and frees the callback (and what is bound into it) right after its
// first; any function frees it when it is garbage collected.
v8::Local<v8::Function> NativeCallbackToFunction(v8::Isolate* isolate,
                                                 NativeFunctionCallback callback,
                                                 bool one_time = true);

// A one-shot native callback offered to script as a one-time function.
v8::Local<v8::Function> WrapOnceCallbackAsFunction(v8::Isolate* isolate,
                                                   platform::base::OnceClosure callback);
// The same for a callback of one argument, converted from the script
// function's first argument (undefined when none is given).
v8::Local<v8::Function> WrapOnceCallbackAsFunction(
    v8::Isolate* isolate, platform::base::OnceCallback<void(v8::Local<v8::Value>)> callback);

// Keeps a script function as a native closure that calls it with no
// arguments and the function itself as receiver. False unless `value` is a
// function. The closure must run on the isolate's thread; once the function
// is released it does nothing.
bool ScriptFunctionToCallback(v8::Isolate* isolate, v8::Local<v8::Value> value,
                              platform::base::RepeatingClosure* out);

// Runs a stored callback outside any script call.
template <typename R, typename... Args, typename... CallArgs>
R InvokeBoundCallback(const platform::base::RepeatingCallback<R(Args...)>& callback,
                      CallArgs&&... args) {
  platform::base::RepeatingCallback<R(Args...)> keep_alive = callback;
  return keep_alive.Run(std::forward<CallArgs>(args)...);
}

}  // namespace brivanel
