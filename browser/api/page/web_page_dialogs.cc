// The dialogs of a page's script: alert, confirm and prompt become the
// page's dialog event, answered by the application; before-unload asks the
// page's listeners at once; a navigation or close voids open dialogs. The
// runtime shows no dialog of its own. Every request is answered exactly
// once: a request nothing can answer (no page, no wrapper, no listener) is
// answered (false, "") at once, so the page's script never stays blocked.
#include <memory>
#include <string>
#include <utility>

#include "browser/api/page/frame_object.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_function.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace content = platform::content;

namespace {

const std::u16string kNoInput;

std::string_view DialogTypeText(content::JavaScriptDialogType type) {
  switch (type) {
    case content::JavaScriptDialogType::kConfirm:
      return kDialogTypeConfirm;
    case content::JavaScriptDialogType::kPrompt:
      return kDialogTypePrompt;
    default:
      return kDialogTypeAlert;
  }
}

void SetKey(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
            v8::Local<v8::Value> value) {
  object->Set(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key), value)
      .Check();
}

// The platform's stateless receiver of every page's dialog requests: each
// names its platform page, whose page object answers.
class JsDialogForwarder : public content::JavaScriptDialogManager {
 public:
  void RunJavaScriptDialog(content::WebContents* web_contents, content::RenderFrameHost* frame,
                           content::JavaScriptDialogType type, const std::u16string& message,
                           const std::u16string& default_prompt_text,
                           content::DialogClosedCallback callback, bool*) override {
    WebPage* page = WebPage::FromContents(web_contents);
    if (!page) {
      std::move(callback).Run(false, kNoInput);
      return;
    }
    page->RunJsDialog(frame, type, message, default_prompt_text, std::move(callback));
  }
  void RunBeforeUnloadDialog(content::WebContents* web_contents, content::RenderFrameHost*, bool,
                             content::DialogClosedCallback callback) override {
    WebPage* page = WebPage::FromContents(web_contents);
    if (!page) {
      std::move(callback).Run(false, kNoInput);
      return;
    }
    page->RunBeforeUnloadDialog(std::move(callback));
  }
  void CancelDialogs(content::WebContents* web_contents, bool reset_state) override {
    if (WebPage* page = WebPage::FromContents(web_contents)) page->CancelJsDialogs(reset_state);
  }
};

}  // namespace

content::JavaScriptDialogManager* WebPage::GetJavaScriptDialogManager(content::WebContents*) {
  static JsDialogForwarder* const forwarder = new JsDialogForwarder();
  return forwarder;
}

void WebPage::RunJsDialog(content::RenderFrameHost* frame, content::JavaScriptDialogType type,
                          const std::u16string& message, const std::u16string& default_text,
                          content::DialogClosedCallback callback) {
  // Held by the answer function; the first answer that converts takes it.
  auto pending = std::make_shared<content::DialogClosedCallback>(std::move(callback));
  auto answer_now = [&pending] {
    if (*pending) std::move(*pending).Run(false, kNoInput);
  };
  if (ending_ || contents_destroyed_ || !HasWrapper()) return answer_now();
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapperAndContext(&wrapper, &context))
    return answer_now();
  v8::Context::Scope context_scope(context);
  NoticeScope notice(this);

  v8::Local<v8::Object> details = v8::Object::New(isolate_);
  SetKey(isolate_, details, kDialogFrameKey, FrameHostToV8(isolate_, frame));
  SetKey(isolate_, details, kDialogTypeKey,
         platform::binding::StringToV8(isolate_, DialogTypeText(type)));
  SetKey(isolate_, details, kDialogMessageKey, platform::binding::ConvertToV8(isolate_, message));
  SetKey(isolate_, details, kDialogDefaultTextKey,
         platform::binding::ConvertToV8(isolate_, default_text));

  // Not a one-time function: a second call is ignored, not an error.
  v8::Local<v8::Function> answer = NativeCallbackToFunction(
      isolate_,
      platform::base::BindRepeating(
          [](std::shared_ptr<content::DialogClosedCallback> pending,
             platform::binding::ScriptArguments* args) {
            bool success = false;
            std::u16string input;
            if (!args->GetNext(&success) || !args->GetNext(&input)) {
              args->ThrowError();
              return;
            }
            if (*pending) std::move(*pending).Run(success, input);
          },
          pending),
      /*one_time=*/false);

  v8::Local<v8::Value> listened;
  {
    DeferDestroyScope defer(this);
    listened = EmitEventWithArguments(isolate_, wrapper, kPageDialogEvent, v8::Local<v8::Object>(),
                                      v8::Local<v8::Value>(details), v8::Local<v8::Value>(answer));
  }
  // No listener: nobody will answer.
  if (listened.IsEmpty() || !listened->BooleanValue(isolate_)) answer_now();
}

void WebPage::RunBeforeUnloadDialog(content::DialogClosedCallback callback) {
  // No listener, or none that prevents: the page stays.
  bool leave = false;
  if (!ending_ && !contents_destroyed_) {
    DeferDestroyScope defer(this);
    NoticeScope notice(this);
    leave = EmitInContext(kPageBeforeUnloadEvent);
  }
  std::move(callback).Run(leave, kNoInput);
}

void WebPage::CancelJsDialogs(bool reset_state) {
  if (ending_ || contents_destroyed_ || !HasWrapper()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapperAndContext(&wrapper, &context))
    return;
  v8::Context::Scope context_scope(context);
  NoticeScope notice(this);
  v8::Local<v8::Object> details = v8::Object::New(isolate_);
  SetKey(isolate_, details, kDialogsResetKey, v8::Boolean::New(isolate_, reset_state));
  DeferDestroyScope defer(this);
  EmitEventWithArguments(isolate_, wrapper, kPageDialogsCancelledEvent, v8::Local<v8::Object>(),
                         v8::Local<v8::Value>(details));
}

}  // namespace brivanel
