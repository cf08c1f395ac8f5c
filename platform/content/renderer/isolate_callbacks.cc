/*
 * Answers V8's embedder hooks for code generation, dynamic import and import.meta by asking the
 * frame or the DocumentEngine behind the calling context. The hooks keep no state;
 * InstallPageIsolateCallbacks hands their addresses to the isolate, and V8 then calls them with
 * the context concerned. An import the engine does not take ends in RejectedImport, so script gets
 * a rejected promise instead of a synchronous throw.
 */
#include "platform/content/renderer/isolate_callbacks.h"

#include "platform/binding/converter.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/web_frame_services.h"
#include "platform/content/renderer/web_local_frame.h"

namespace platform::content {

v8::ModifyCodeGenerationFromStringsResult PageModifyCodeGenerationFromStrings(
    v8::Local<v8::Context> context, v8::Local<v8::Value>, bool) {
  const bool frame = WebLocalFrame::FromContext(context) != nullptr;
  // The empty second member means the source is not replaced, so V8 compiles the original string
  // when the first member is true.
  return {frame && !PageForbidsCodeGenerationFromStrings(context), {}};
}

bool PageAllowWasmCodeGeneration(v8::Local<v8::Context> context, v8::Local<v8::String>) {
  return !PageForbidsWasmCodeGeneration(context);
}

v8::MaybeLocal<v8::Promise> PageImportModuleDynamically(v8::Local<v8::Context> context,
                                                       v8::Local<v8::Data>,
                                                       v8::Local<v8::Value> resource_name,
                                                       v8::Local<v8::String> specifier,
                                                       v8::Local<v8::FixedArray>) {
  v8::Local<v8::Promise> promise;
  // An empty handle falls through to the rejection instead of going back to V8.
  if (DocumentEngine::ImportModuleDynamically(context, resource_name, specifier).ToLocal(&promise))
    return promise;
  return RejectedImport(context, kImportUnavailableError);
}

void PageInitializeImportMeta(v8::Local<v8::Context> context, v8::Local<v8::Module> module,
                              v8::Local<v8::Object> meta) {
  DocumentEngine::InitializeImportMeta(context, module, meta);
}

v8::MaybeLocal<v8::Promise> RejectedImport(v8::Local<v8::Context> context,
                                           std::string_view message) {
  v8::Isolate* isolate = context->GetIsolate();
  // Escapable, so that the promise outlives this scope while the resolver and the error do not.
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Promise::Resolver> resolver;
  // If either step fails there is no promise to give, and the empty handle tells V8 so.
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver) ||
      resolver
          ->Reject(context, v8::Exception::TypeError(binding::StringToV8(isolate, message)))
          .IsNothing())
    return {};
  return scope.Escape(resolver->GetPromise());
}

void InstallPageIsolateCallbacks(v8::Isolate* isolate) {
  isolate->SetModifyCodeGenerationFromStringsCallback(&PageModifyCodeGenerationFromStrings);
  isolate->SetAllowWasmCodeGenerationCallback(&PageAllowWasmCodeGeneration);
  isolate->SetHostImportModuleDynamicallyCallback(&PageImportModuleDynamically);
  isolate->SetHostInitializeImportMetaObjectCallback(&PageInitializeImportMeta);
}

}  // namespace platform::content
