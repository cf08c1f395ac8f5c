// A promise made by native code and settled later, usually from a callback
// or a task, in the context that was current when it was made.
//
//   PendingPromise promise(isolate);
//   v8::Local<v8::Promise> handle = promise.GetPromise();   // back to script
//   dialog->Show(BindOnce([](PendingPromise promise, bool ok) {
//     if (ok) promise.Resolve(); else promise.RejectWithErrorMessage("...");
//   }, std::move(promise)));
//
// A settlement first runs a microtask checkpoint in the browser process,
// then settles; the promise's reactions run at a later checkpoint. Settled
// by a native method that script called, it skips that checkpoint: the
// script runs to completion first.
//
// Threads: the object may travel to any thread. Settled (with undefined, an
// error text or a native value) or destroyed on a thread other than its
// isolate's, it hands the work to the isolate's thread, where its handles
// live; settling with a script value is only possible on that thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <v8-forward.h>
#include <v8-maybe.h>

#include "platform/base/callback.h"
#include "platform/binding/converter.h"

namespace brivanel {

class ScriptDictionary;

namespace internal {
// Values that hold script handles, which exist only on the isolate's thread.
template <typename T>
inline constexpr bool kIsScriptHandle = false;
template <typename T>
inline constexpr bool kIsScriptHandle<v8::Local<T>> = true;
template <>
inline constexpr bool kIsScriptHandle<ScriptDictionary> = true;
}  // namespace internal

class PendingPromise {
 public:
  // Makes the resolver in the isolate's current context. When none can be
  // made (script is terminating) the promise is empty: GetPromise() is empty
  // and settling does nothing.
  explicit PendingPromise(v8::Isolate* isolate);
  PendingPromise(PendingPromise&& other) noexcept;
  PendingPromise& operator=(PendingPromise&& other) noexcept;
  PendingPromise(const PendingPromise&) = delete;
  PendingPromise& operator=(const PendingPromise&) = delete;
  ~PendingPromise();

  // True for a moved-from promise, one that could not be made, and one
  // whose settlement was handed to its isolate's thread.
  bool IsEmpty() const { return !state_; }
  v8::Isolate* isolate() const;

  // Isolate thread only.
  v8::Local<v8::Context> GetContext() const;
  v8::Local<v8::Promise::Resolver> GetResolver() const;
  v8::Local<v8::Promise> GetPromise() const;

  // V8's answer; Just(true) when the settlement was handed to the isolate's
  // thread, Nothing for an empty promise.
  v8::Maybe<bool> Resolve();
  // Isolate thread only.
  v8::Maybe<bool> Reject(v8::Local<v8::Value> value);
  // Rejects with a new Error whose message is `message`.
  v8::Maybe<bool> RejectWithErrorMessage(std::string_view message);

  // Resolves with a native value converted by its converter, under the
  // isolate lock. A value that does not convert leaves the promise pending.
  template <typename T>
  v8::Maybe<bool> ResolveWithConverted(T value) {
    if constexpr (internal::kIsScriptHandle<T>) CheckOnIsolateThread();
    return Settle(Kind::kResolve,
                  platform::base::BindOnce(
                      [](T value, v8::Isolate* isolate) -> v8::Local<v8::Value> {
                        return platform::binding::ConvertToV8(isolate, value);
                      },
                      std::move(value)),
                  /*lock=*/true);
  }

  // Resolves with undefined on the isolate's thread (the UI thread in the
  // browser process), from whatever thread it is called on.
  static void ResolveOnUiThread(PendingPromise promise);

  // A promise already resolved with undefined.
  static v8::Local<v8::Promise> CreateResolved(v8::Isolate* isolate);

 private:
  struct State;
  struct StateDeleter {
    void operator()(State* state) const;
  };
  enum class Kind { kResolve, kReject };
  using ValueMaker = platform::base::OnceCallback<v8::Local<v8::Value>(v8::Isolate*)>;

  explicit PendingPromise(std::unique_ptr<State, StateDeleter> state);

  void CheckOnIsolateThread() const;

  // Makes the value and settles with it, here or on the isolate's thread.
  v8::Maybe<bool> Settle(Kind kind, ValueMaker make_value, bool lock);
  v8::Maybe<bool> SettleHere(Kind kind, ValueMaker make_value, bool lock);

  std::unique_ptr<State, StateDeleter> state_;
};

// Resolves with a script value as it is (isolate thread only).
inline v8::Maybe<bool> ResolvePromiseWithValue(PendingPromise& promise,
                                               v8::Local<v8::Value> value) {
  return promise.ResolveWithConverted(value);
}

}  // namespace brivanel
