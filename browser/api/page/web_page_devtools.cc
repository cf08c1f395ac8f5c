// The page's DevTools: its events, and the methods that open, close and
// query them.
#include "browser/api/page/web_page.h"

#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/devtools/devtools_names.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"

namespace brivanel {

void WebPage::OnDevToolsOpened() {
  if (!devtools_host_) return;
  platform::content::WebContents* front_end = devtools_host_->GetFrontEndContents();
  front_end_page_.Reset();
  if (front_end && isolate_) {
    v8::HandleScope scope(isolate_);
    Wrapped wrapped = FromOrCreate(isolate_, front_end);
    if (!wrapped.wrapper.IsEmpty()) front_end_page_.Reset(isolate_, wrapped.wrapper);
    if (wrapped.page && owner_window() && !WebPage::FromContents(front_end)->owner_window())
      wrapped.page->SetOwnerWindowForContents(front_end, owner_window());
  }
  platform::base::Value id(GetId());
  devtools_host_->CallFrontEndMethod(kSetInspectedTabIdMethod, &id);
  EmitEvent(kDevToolsOpenedEvent);
}

void WebPage::OnDevToolsClosed() {
  front_end_page_.Reset();
  EmitEvent(kDevToolsClosedEvent);
}

void WebPage::OnDevToolsFrontEndNotice() { EmitEvent(kDevToolsFocusedEvent); }

void WebPage::OnDevToolsSpecialMessage() { EmitEvent(kDevToolsReloadPageEvent); }

void WebPage::OpenDevTools(platform::binding::ScriptArguments* args) {
  if (IsRemote() || !devtools_allowed_ || !devtools_host_) return;
  // Without a window to dock in, they open undocked.
  std::string mode;
  if (kind_ == PageKind::kBackgroundPage || kind_ == PageKind::kWebview || !owner_window())
    mode = std::string(kDockStateDetach);
  bool activate = true;
  std::string title;
  if (args->Length() == 1 && args->PeekNext()->IsObject() && !args->PeekNext()->IsNull()) {
    ScriptDictionary options(args->isolate(), args->PeekNext().As<v8::Object>());
    options.Get(kDevToolsModeOption, &mode);
    options.Get(kDevToolsActivateOption, &activate);
    options.Get(kDevToolsTitleOption, &title);
  }
  devtools_host_->SetDockSide(mode);
  devtools_host_->SetFrontEndTitle(platform::base::UTF8ToUTF16(title));
  devtools_host_->OpenFrontEnd(activate);
}

void WebPage::CloseDevTools() {
  if (!IsRemote() && devtools_host_) devtools_host_->CloseFrontEnd();
}

bool WebPage::IsDevToolsOpened() const {
  return !IsRemote() && devtools_host_ && devtools_host_->IsFrontEndVisible();
}

void WebPage::ToggleDevTools() {
  if (IsRemote() || !IsDevToolsOpened()) {
    if (!IsRemote() && devtools_allowed_ && devtools_host_) {
      devtools_host_->SetDockSide(owner_window() ? std::string() : std::string(kDockStateDetach));
      devtools_host_->SetFrontEndTitle(std::u16string());
      devtools_host_->OpenFrontEnd(true);
    }
    return;
  }
  CloseDevTools();
}

v8::Local<v8::Value> WebPage::GetDevToolsPageObject(v8::Isolate* isolate) const {
  if (front_end_page_.IsEmpty()) return v8::Undefined(isolate);
  return front_end_page_.Get(isolate);
}

}  // namespace brivanel
