// Builds a wrapped class on its function template: methods and accessors,
// bound with the receiver as first parameter and the class's type name, go
// on the prototype template, so that instances carry nothing but their
// internal fields and every instance shares one set of members. Functions
// made here refuse to be called with `new`.
#pragma once

#include <string_view>
#include <utility>

#include <v8-template.h>

#include "platform/binding/function_template.h"

namespace platform::binding {

template <typename Policy>
class BasicObjectTemplateBuilder {
 public:
  // `constructor` is the class's function template (GetClassTemplate).
  BasicObjectTemplateBuilder(v8::Isolate* isolate, const char* type_name,
                             v8::Local<v8::FunctionTemplate> constructor)
      : isolate_(isolate),
        type_name_(type_name),
        constructor_(constructor),
        template_(constructor->PrototypeTemplate()) {}

  template <typename F>
  BasicObjectTemplateBuilder& SetMethod(std::string_view name, F&& callable) {
    return SetValueInternal(name, MakeTemplate(std::forward<F>(callable), false));
  }

  // A read-only accessor property.
  template <typename G>
  BasicObjectTemplateBuilder& SetProperty(std::string_view name, G&& getter) {
    template_->SetAccessorProperty(StringToSymbol(isolate_, name),
                                   MakeTemplate(std::forward<G>(getter), true));
    return *this;
  }

  template <typename G, typename S>
  BasicObjectTemplateBuilder& SetProperty(std::string_view name, G&& getter, S&& setter) {
    template_->SetAccessorProperty(StringToSymbol(isolate_, name),
                                   MakeTemplate(std::forward<G>(getter), true),
                                   MakeTemplate(std::forward<S>(setter), false));
    return *this;
  }

  // A read-only accessor whose getter was made elsewhere (one that ignores
  // its receiver, say).
  BasicObjectTemplateBuilder& SetAccessorTemplate(std::string_view name,
                                                  v8::Local<v8::FunctionTemplate> getter) {
    template_->SetAccessorProperty(StringToSymbol(isolate_, name), getter);
    return *this;
  }

  BasicObjectTemplateBuilder& SetValue(std::string_view name, v8::Local<v8::Data> value) {
    return SetValueInternal(name, value);
  }

  // The class's function template, members in place.
  v8::Local<v8::FunctionTemplate> Build() {
    v8::Local<v8::FunctionTemplate> result = constructor_;
    constructor_.Clear();
    template_.Clear();
    return result;
  }

  v8::Isolate* isolate() const { return isolate_; }
  const char* type_name() const { return type_name_; }

 private:
  template <typename F>
  v8::Local<v8::FunctionTemplate> MakeTemplate(F&& callable, bool is_getter) {
    using Traits = CallbackTraits<std::decay_t<F>>;
    return CreateFunctionTemplateWithPolicy<Policy, typename Traits::Signature>(
        isolate_, Traits::Make(std::forward<F>(callable)),
        InvokerOptions{true, type_name_}, v8::ConstructorBehavior::kThrow, is_getter);
  }

  BasicObjectTemplateBuilder& SetValueInternal(std::string_view name, v8::Local<v8::Data> value) {
    template_->Set(StringToSymbol(isolate_, name), value);
    return *this;
  }

  v8::Isolate* isolate_;
  const char* type_name_;
  v8::Local<v8::FunctionTemplate> constructor_;
  // The prototype template of `constructor_`.
  v8::Local<v8::ObjectTemplate> template_;
};

using ObjectTemplateBuilder = BasicObjectTemplateBuilder<DefaultBindingPolicy>;

}  // namespace platform::binding
