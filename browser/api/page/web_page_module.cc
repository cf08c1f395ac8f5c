// The page script module: the page constructor and the lookups that turn
// an id, a frame object or a DevTools target id into a page, or list them.
#include <memory>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/page/frame_object.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_module_names.h"
#include "browser/api/session/session.h"
#include "browser/api/session/session_names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"
#include "platform/content/devtools_agent_host.h"
#include "platform/content/frame_tree.h"

namespace brivanel {

bool WebPage::RefuseBadSessionOption(v8::Isolate* isolate, const ScriptDictionary& options) {
  v8::Local<v8::Value> session;
  if (!options.Get(kSessionOption, &session) || session->IsNullOrUndefined() ||
      Session::FromScriptValue(isolate, session))
    return false;
  ExceptionRaiser(isolate).ThrowTypeError(kSessionOptionError);
  return true;
}

void WebPage::New(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsObject()) return args->ThrowError();
  ScriptDictionary options(isolate, value.As<v8::Object>());
  if (RefuseBadSessionOption(isolate, options)) return;
  auto* page = new WebPage(isolate, options);
  // The wrapper's initialisation method runs as the page is bound; what it
  // throws is reported as uncaught and does not undo the page.
  page->InitWithArgs(args);
}

namespace {

v8::Local<v8::Value> PageToV8(v8::Isolate* isolate, WebPage* page) {
  v8::Local<v8::Object> wrapper;
  if (!page || !page->GetOrCreateWrapper(isolate).ToLocal(&wrapper))
    return v8::Undefined(isolate);
  return wrapper;
}

v8::Local<v8::Value> FromId(v8::Isolate* isolate, int32_t id) {
  return PageToV8(isolate, WebPage::FromId(id));
}

v8::Local<v8::Value> FromFrame(v8::Isolate* isolate, PageFrame* frame) {
  platform::content::RenderFrameHost* host = frame->frame_host();
  platform::content::WebContents* contents = host ? host->GetWebContents() : nullptr;
  return PageToV8(isolate, contents ? WebPage::FromContents(contents) : nullptr);
}

// The page a debugging target id names; a target that is no page, or a
// page without a page object, gives undefined.
v8::Local<v8::Value> FromDevToolsTargetId(v8::Isolate* isolate, std::string id) {
  platform::content::WebContents* contents = nullptr;
  {
    std::shared_ptr<platform::content::DevToolsAgentHost> host =
        platform::content::DevToolsAgentHost::GetForId(id);
    contents = host ? host->GetWebContents() : nullptr;
  }
  return PageToV8(isolate, contents ? WebPage::FromContents(contents) : nullptr);
}

v8::Local<v8::Value> GetAll(v8::Isolate* isolate) {
  std::vector<v8::Local<v8::Value>> wrappers;
  {
    WebPageRegistry::IterationScope iteration;
    for (WebPage* page : WebPage::GetAll()) {
      v8::Local<v8::Object> wrapper;
      if (page->GetOrCreateWrapper(isolate).ToLocal(&wrapper)) wrappers.push_back(wrapper);
    }
  }
  return v8::Array::New(isolate, wrappers.data(), wrappers.size());
}

void InitializeWebPageModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                             v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> constructor =
      WebPage::GetConstructorTemplate(isolate)->GetFunction(context).ToLocalChecked();
  exports->Set(context, platform::binding::StringToSymbol(isolate, kWebPageExportKey), constructor)
      .Check();
  SetModuleFunction(exports, kWebPageFromIdFunction, &FromId);
  SetModuleFunction(exports, kWebPageFromFrameFunction, &FromFrame);
  SetModuleFunction(exports, kWebPageFromDevToolsIdFunction, &FromDevToolsTargetId);
  SetModuleFunction(exports, kWebPageGetAllFunction, &GetAll);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterWebPageModule, kWebPageModule, InitializeWebPageModule)

}  // namespace brivanel
