// Builds the object template of a wrapped class: methods and accessors bound
// with the receiver as first parameter and the class's type name. Functions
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
  BasicObjectTemplateBuilder(v8::Isolate* isolate, const char* type_name)
      : BasicObjectTemplateBuilder(isolate, type_name, v8::ObjectTemplate::New(isolate)) {}
  BasicObjectTemplateBuilder(v8::Isolate* isolate, const char* type_name,
                             v8::Local<v8::ObjectTemplate> templ)
      : isolate_(isolate), type_name_(type_name), template_(templ) {}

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

  BasicObjectTemplateBuilder& SetValue(std::string_view name, v8::Local<v8::Data> value) {
    return SetValueInternal(name, value);
  }

  v8::Local<v8::ObjectTemplate> Build() {
    v8::Local<v8::ObjectTemplate> result = template_;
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
  v8::Local<v8::ObjectTemplate> template_;
};

using ObjectTemplateBuilder = BasicObjectTemplateBuilder<DefaultBindingPolicy>;

}  // namespace platform::binding
