/*
 * Keeps a script object from being deleted while one of its bound methods runs, and fills
 * prototype templates with methods and accessors until Build hands the template out.
 */
#include "common/bindings/bound_method.h"

#include <v8.h>

#include "platform/binding/converter.h"

namespace brivanel {
namespace internal {

BoundCallScope::BoundCallScope(ScriptArguments* args)
    : scope_(args->isolate(), args->GetHolderCreationContext()->GetMicrotaskQueue(),
             /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks) {
  // Receivers outside the script-object family give null and need no deferral. defer_destroy_ is
  // declared after scope_, so it ends first, before the microtask scope closes.
  if (ScriptObjectBase* receiver =
          UnwrapNativeObject(args->isolate(), args->This(), &ScriptObjectBase::kWrapperInfo))
    defer_destroy_.emplace(receiver);
}

}  // namespace internal

PrototypeBuilder& PrototypeBuilder::AddMethod(std::string_view name,
                                              v8::Local<v8::FunctionTemplate> method) {
  template_->Set(platform::binding::StringToSymbol(isolate_, name), method);
  return *this;
}

PrototypeBuilder& PrototypeBuilder::AddProperty(std::string_view name,
                                                v8::Local<v8::FunctionTemplate> getter,
                                                v8::Local<v8::FunctionTemplate> setter) {
  template_->SetAccessorProperty(platform::binding::StringToSymbol(isolate_, name), getter,
                                 setter);
  return *this;
}

v8::Local<v8::ObjectTemplate> PrototypeBuilder::Build() {
  v8::Local<v8::ObjectTemplate> result = template_;
  // The builder gives its template up, so nothing can be added after Build.
  template_.Clear();
  return result;
}

}  // namespace brivanel
