#include "renderer/extensions/renderer_print_delegate.h"

#include <string>

#include "platform/content/renderer/web_local_frame.h"
#include "renderer/plugin_decisions.h"

namespace brivanel {

// static
bool RendererPrintDelegate::LooksForPrintElement(bool has_parent,
                                                 const platform::base::Url& parent_origin) {
  if (!has_parent || !parent_origin.is_valid()) return false;
  return IsAllowedDocumentViewerOrigin(parent_origin.scheme(), parent_origin.host());
}

// static
v8::MaybeLocal<v8::Object> RendererPrintDelegate::GetElementToPrint(
    platform::content::WebLocalFrame* frame) {
  if (!frame) return {};
  platform::content::WebLocalFrame* parent = frame->Parent();
  if (!LooksForPrintElement(parent != nullptr,
                            parent ? parent->GetOriginURL() : platform::base::Url()))
    return {};
  v8::Isolate* isolate = frame->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = frame->MainWorldScriptContext();
  if (context.IsEmpty()) return {};
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> document, query;
  if (!context->Global()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "document"))
           .ToLocal(&document) ||
      !document->IsObject())
    return {};
  if (!document.As<v8::Object>()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "querySelector"))
           .ToLocal(&query) ||
      !query->IsFunction())
    return {};
  v8::Local<v8::Value> selector =
      v8::String::NewFromUtf8(isolate, kPrintElementSelector.data(), v8::NewStringType::kNormal,
                              static_cast<int>(kPrintElementSelector.size()))
          .ToLocalChecked();
  v8::Local<v8::Value> element;
  if (!query.As<v8::Function>()->Call(context, document, 1, &selector).ToLocal(&element) ||
      !element->IsObject())
    return {};
  return scope.Escape(element.As<v8::Object>());
}

// static
bool RendererPrintDelegate::OverridePrint(platform::content::WebLocalFrame* frame) { return false; }

}  // namespace brivanel
