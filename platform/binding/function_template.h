// Bound native methods: one native callback becomes a V8 function template.
// A call from script collects one argument per native parameter, in order,
// stopping at the first that fails, then runs the callback and converts its
// result. One mechanism serves every family of bound methods; a family is a
// policy type that says whether the receiver's native side is checked first
// and which scope surrounds the native call.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include <v8-external.h>
#include <v8-function-callback.h>
#include <v8-persistent-handle.h>
#include <v8-template.h>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/binding/arguments.h"
#include "platform/binding/names.h"
#include "platform/binding/per_isolate_data.h"

namespace platform::binding {

template <typename Sig>
using RepeatingCallback = platform::base::RepeatingCallback<Sig>;

struct InvokerOptions {
  // The first native parameter is the call's receiver, not a script argument.
  bool holder_is_first_argument = false;
  // The class named in the wrong-receiver error; may be null.
  const char* holder_type_name = nullptr;
};

// The family of the binding library's own object-template builder: no check
// of the receiver's native side, no scope around the call.
struct DefaultBindingPolicy {
  static constexpr bool kCheckDestroyedReceiver = false;
  struct DispatchScope {
    explicit DispatchScope(ScriptArguments*) {}
  };
};

// Owns one bound callback. Its lifetime is tied to the script engine: a
// weak handle to an External that points at the holder. When no function
// made from it is left the holder is deleted on the second weak pass; when
// the isolate goes first, the holder is deleted after the disposal.
class CallbackHolderBase : public PerIsolateData::DisposeObserver {
 public:
  CallbackHolderBase(const CallbackHolderBase&) = delete;
  CallbackHolderBase& operator=(const CallbackHolderBase&) = delete;

  // The External carried as every template's data; empty once released.
  v8::Local<v8::External> GetHandle(v8::Isolate* isolate);

  // For tests: how many holders are alive in this process.
  static int LiveCountForTesting();

 protected:
  explicit CallbackHolderBase(v8::Isolate* isolate);
  ~CallbackHolderBase() override;

 private:
  static void FirstWeakPass(const v8::WeakCallbackInfo<CallbackHolderBase>& data);
  static void SecondWeakPass(const v8::WeakCallbackInfo<CallbackHolderBase>& data);
  void OnBeforeDispose(v8::Isolate* isolate) override;
  void OnDisposed() override;

  v8::Global<v8::External> external_;
  PerIsolateData* isolate_data_ = nullptr;
};

template <typename Policy, typename Sig>
class CallbackHolder : public CallbackHolderBase {
 public:
  CallbackHolder(v8::Isolate* isolate, RepeatingCallback<Sig> callback, InvokerOptions options)
      : CallbackHolderBase(isolate), callback(std::move(callback)), options(options) {}

  const RepeatingCallback<Sig> callback;
  const InvokerOptions options;

 private:
  ~CallbackHolder() override = default;
};

// Raises the argument error of a failed parameter: the wrong-receiver text
// for a receiver parameter, the library's generic error otherwise.
void ThrowArgumentConversionError(ScriptArguments* args, const InvokerOptions& options,
                                  size_t index);
// Raises the destroyed-object error.
void ThrowDestroyedReceiverError(ScriptArguments* args);

// Parameters that stand for the call itself take no script argument. A
// layer above may add its own by specialising this template, with either
// `static T Get(ScriptArguments*)` (never fails) or
// `static bool Take(ScriptArguments*, T* out)`.
template <typename T>
struct CallArgument {
  static constexpr bool kIsSpecial = false;
};
template <>
struct CallArgument<ScriptArguments*> {
  static constexpr bool kIsSpecial = true;
  static ScriptArguments* Get(ScriptArguments* args) { return args; }
};
template <>
struct CallArgument<v8::Isolate*> {
  static constexpr bool kIsSpecial = true;
  static v8::Isolate* Get(ScriptArguments* args) { return args->isolate(); }
};

namespace internal {

template <typename Policy, size_t kIndex, typename ArgType>
struct ArgumentHolder {
  using Value = std::remove_cv_t<std::remove_reference_t<ArgType>>;
  Value value{};

  bool Take(ScriptArguments* args, const InvokerOptions& options) {
    const bool receiver = kIndex == 0 && options.holder_is_first_argument;
    if (receiver && Policy::kCheckDestroyedReceiver && IsWrapperDestroyed(args->This())) {
      ThrowDestroyedReceiverError(args);
      return false;
    }
    if constexpr (CallArgument<Value>::kIsSpecial) {
      // A special parameter that can fail (an optional record whose reading
      // threw) leaves its own exception pending.
      if constexpr (requires { CallArgument<Value>::Take(args, &value); }) {
        return CallArgument<Value>::Take(args, &value);
      } else {
        value = CallArgument<Value>::Get(args);
        return true;
      }
    } else {
      if (receiver ? args->GetHolder(&value) : args->GetNext(&value)) return true;
      ThrowArgumentConversionError(args, options, kIndex);
      return false;
    }
  }
};

template <typename Policy, typename Indices, typename... ArgTypes>
struct Invoker;

template <typename Policy, size_t... kIndices, typename... ArgTypes>
struct Invoker<Policy, std::index_sequence<kIndices...>, ArgTypes...>
    : ArgumentHolder<Policy, kIndices, ArgTypes>... {
  // Stops at the first failure: a later conversion could run script
  // (getters, valueOf) with an exception already pending.
  bool Collect([[maybe_unused]] ScriptArguments* args,
               [[maybe_unused]] const InvokerOptions& options) {
    return (ArgumentHolder<Policy, kIndices, ArgTypes>::Take(args, options) && ...);
  }

  template <typename R>
  void Dispatch([[maybe_unused]] ScriptArguments* args,
                const RepeatingCallback<R(ArgTypes...)>& callback) {
    typename Policy::DispatchScope scope(args);
    // A counted reference keeps the bound state alive while the native
    // method runs, even if the method ends the holder's life.
    RepeatingCallback<R(ArgTypes...)> keep_alive = callback;
    if constexpr (std::is_void_v<R>) {
      keep_alive.Run(std::move(ArgumentHolder<Policy, kIndices, ArgTypes>::value)...);
    } else {
      R result = keep_alive.Run(std::move(ArgumentHolder<Policy, kIndices, ArgTypes>::value)...);
      args->Return(result);
    }
  }
};

template <typename Policy, typename Sig>
struct Trampoline;

template <typename Policy, typename R, typename... Args>
struct Trampoline<Policy, R(Args...)> {
  static void Invoke(const v8::FunctionCallbackInfo<v8::Value>& info) { Run(info, false); }
  static void InvokeProperty(const v8::FunctionCallbackInfo<v8::Value>& info) { Run(info, true); }

 private:
  static void Run(const v8::FunctionCallbackInfo<v8::Value>& info, bool is_for_property) {
    // Script is on the stack from here until the call returns, argument
    // conversion (getters, valueOf) included.
    ScriptCallScope script_call(info.GetIsolate());
    v8::Local<v8::Value> data = info.Data();
    CHECK(!data.IsEmpty() && data->IsExternal()) << "bound method without its holder";
    auto* holder =
        static_cast<CallbackHolder<Policy, R(Args...)>*>(data.As<v8::External>()->Value());
    ScriptArguments args(info, is_for_property);
    Invoker<Policy, std::index_sequence_for<Args...>, Args...> invoker;
    if (invoker.Collect(&args, holder->options)) invoker.Dispatch(&args, holder->callback);
  }
};

}  // namespace internal

// Makes the function template of one bound native callback. Nobody deletes
// the holder explicitly: the engine's lifetime rules do.
template <typename Policy, typename Sig>
v8::Local<v8::FunctionTemplate> CreateFunctionTemplateWithPolicy(
    v8::Isolate* isolate, RepeatingCallback<Sig> callback, InvokerOptions options,
    v8::ConstructorBehavior constructor_behavior, bool is_property_getter = false) {
  auto* holder = new CallbackHolder<Policy, Sig>(isolate, std::move(callback), options);
  using T = internal::Trampoline<Policy, Sig>;
  return v8::FunctionTemplate::New(isolate, is_property_getter ? &T::InvokeProperty : &T::Invoke,
                                   holder->GetHandle(isolate), v8::Local<v8::Signature>(), 0,
                                   constructor_behavior, v8::SideEffectType::kHasSideEffect);
}

// The library's own single bound functions (constructors allowed).
template <typename Sig>
v8::Local<v8::FunctionTemplate> CreateFunctionTemplate(v8::Isolate* isolate,
                                                       RepeatingCallback<Sig> callback,
                                                       InvokerOptions options = {}) {
  return CreateFunctionTemplateWithPolicy<DefaultBindingPolicy>(
      isolate, std::move(callback), options, v8::ConstructorBehavior::kAllow);
}

// What a bindable callable is: a repeating callback, a function pointer or a
// member function pointer (whose receiver becomes the first parameter).
template <typename F, typename Enable = void>
struct CallbackTraits;

template <typename R, typename... Args>
struct CallbackTraits<RepeatingCallback<R(Args...)>> {
  using Signature = R(Args...);
  static constexpr bool kHasReceiver = false;
  static RepeatingCallback<Signature> Make(RepeatingCallback<Signature> callback) {
    return callback;
  }
};

template <typename R, typename... Args>
struct CallbackTraits<R (*)(Args...)> {
  using Signature = R(Args...);
  static constexpr bool kHasReceiver = false;
  static RepeatingCallback<Signature> Make(R (*function)(Args...)) {
    return platform::base::BindRepeating(function);
  }
};

template <typename R, typename C, typename... Args>
struct CallbackTraits<R (C::*)(Args...)> {
  using Signature = R(C*, Args...);
  static constexpr bool kHasReceiver = true;
  static RepeatingCallback<Signature> Make(R (C::*method)(Args...)) {
    return platform::base::BindRepeating(
        [method](C* self, Args... args) -> R { return (self->*method)(std::forward<Args>(args)...); });
  }
};

template <typename R, typename C, typename... Args>
struct CallbackTraits<R (C::*)(Args...) const> {
  using Signature = R(C*, Args...);
  static constexpr bool kHasReceiver = true;
  static RepeatingCallback<Signature> Make(R (C::*method)(Args...) const) {
    return platform::base::BindRepeating(
        [method](C* self, Args... args) -> R { return (self->*method)(std::forward<Args>(args)...); });
  }
};

}  // namespace platform::binding
