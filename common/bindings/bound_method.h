// The runtime's bound native methods. Two families share one mechanism:
//  - the runtime's own (CreateMethodTemplate, PrototypeBuilder): a method
//    bound with the receiver as first parameter first checks that the
//    receiver's native side still exists; `new` is not refused by V8 and
//    goes through the same argument rules;
//  - the binding library's object-template builder (ObjectTemplateBuilder):
//    no destroyed-receiver check; its functions refuse `new`.
// Both run the native method inside a MicrotaskScope that skips the browser
// checkpoint.
#pragma once

#include <optional>
#include <string_view>

#include <v8-template.h>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_object_base.h"
#include "common/bindings/script_scopes.h"
#include "platform/binding/function_template.h"
#include "platform/binding/object_template_builder.h"
#include "platform/binding/wrappable.h"

namespace brivanel {

using platform::binding::ScriptArguments;
using BoundMethodOptions = platform::binding::InvokerOptions;
// The base of every holder of a bound callback.
using CallbackCell = platform::binding::CallbackHolderBase;
using platform::binding::IsWrapperDestroyed;

namespace internal {
// The scope around every bound method's native call. A receiver of the
// script-object family cannot be deleted under the running method: a destroy
// asked for meanwhile (by the method itself, or by a listener of an event it
// emits) waits until the call returns.
class BoundCallScope {
 public:
  explicit BoundCallScope(ScriptArguments* args);

 private:
  MicrotaskScope scope_;
  std::optional<ScriptObjectBase::DeferDestroyScope> defer_destroy_;
};
}  // namespace internal

struct RuntimeBindingPolicy {
  static constexpr bool kCheckDestroyedReceiver = true;
  using DispatchScope = internal::BoundCallScope;
};

struct PlatformBindingPolicy {
  static constexpr bool kCheckDestroyedReceiver = false;
  using DispatchScope = internal::BoundCallScope;
};

template <typename Sig>
using BoundMethodHolder = platform::binding::CallbackHolder<RuntimeBindingPolicy, Sig>;

using ObjectTemplateBuilder = platform::binding::BasicObjectTemplateBuilder<PlatformBindingPolicy>;

// The base of script-facing classes built with the object-template builder.
template <typename T>
using PlatformWrappable = platform::binding::PlatformWrappable<T, PlatformBindingPolicy>;

template <typename Sig>
v8::Local<v8::FunctionTemplate> CreateMethodTemplate(
    v8::Isolate* isolate, platform::base::RepeatingCallback<Sig> callback,
    BoundMethodOptions options) {
  return platform::binding::CreateFunctionTemplateWithPolicy<RuntimeBindingPolicy>(
      isolate, std::move(callback), options, v8::ConstructorBehavior::kAllow);
}

// A single bound function of the binding library's family (constructors
// allowed), for the odd function made outside a class template.
template <typename Sig>
v8::Local<v8::FunctionTemplate> CreatePlatformFunctionTemplate(
    v8::Isolate* isolate, platform::base::RepeatingCallback<Sig> callback,
    BoundMethodOptions options = {}) {
  return platform::binding::CreateFunctionTemplateWithPolicy<PlatformBindingPolicy>(
      isolate, std::move(callback), options, v8::ConstructorBehavior::kAllow);
}

// Binds any bindable callable (callback, function or member function) into
// the runtime's family.
template <typename F>
v8::Local<v8::FunctionTemplate> CreateMethodTemplateFor(v8::Isolate* isolate, F&& callable,
                                                        BoundMethodOptions options) {
  using Traits = platform::binding::CallbackTraits<std::decay_t<F>>;
  return CreateMethodTemplate<typename Traits::Signature>(
      isolate, Traits::Make(std::forward<F>(callable)), options);
}

// The runtime's builder of a class's prototype template. Every method and
// accessor is bound with the receiver as first parameter and no type name.
class PrototypeBuilder {
 public:
  PrototypeBuilder(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> templ)
      : isolate_(isolate), template_(templ) {}

  PrototypeBuilder& AddMethod(std::string_view name, v8::Local<v8::FunctionTemplate> method);
  PrototypeBuilder& AddProperty(std::string_view name, v8::Local<v8::FunctionTemplate> getter,
                                v8::Local<v8::FunctionTemplate> setter = {});

  template <typename F>
  PrototypeBuilder& SetMethod(std::string_view name, F&& callable) {
    return AddMethod(name, CreateMethodTemplateFor(isolate_, std::forward<F>(callable),
                                                   BoundMethodOptions{true, nullptr}));
  }
  template <typename G>
  PrototypeBuilder& SetProperty(std::string_view name, G&& getter) {
    return AddProperty(name, CreateMethodTemplateFor(isolate_, std::forward<G>(getter),
                                                     BoundMethodOptions{true, nullptr}));
  }
  template <typename G, typename S>
  PrototypeBuilder& SetProperty(std::string_view name, G&& getter, S&& setter) {
    return AddProperty(name,
                       CreateMethodTemplateFor(isolate_, std::forward<G>(getter),
                                               BoundMethodOptions{true, nullptr}),
                       CreateMethodTemplateFor(isolate_, std::forward<S>(setter),
                                               BoundMethodOptions{true, nullptr}));
  }

  v8::Local<v8::ObjectTemplate> Build();

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::ObjectTemplate> template_;
};

}  // namespace brivanel

namespace platform::binding {
// A parameter that lets the native method raise errors itself.
template <>
struct CallArgument<brivanel::ExceptionRaiser> {
  static constexpr bool kIsSpecial = true;
  static brivanel::ExceptionRaiser Get(ScriptArguments* args) {
    return brivanel::ExceptionRaiser(args->isolate());
  }
};
}  // namespace platform::binding
