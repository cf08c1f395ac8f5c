/*
 * Turns one authentication challenge into a login event on the page and hands the platform either
 * the credentials a listener supplies or nothing, which cancels. The constructor only starts
 * observing the contents and posts a task; that task emits the event, and every outcome from there
 * ends in Complete, which empties the stored completion. The script callback reaches the handler
 * through a shared one-shot answer and a weak pointer, so it may outlive both the event and the
 * handler.
 */
#include "browser/page/login_prompt_handler.h"

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/session/session_handler_adapters.h"
#include "browser/page/navigation_login_names.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_function.h"
#include "platform/base/task_runner.h"

namespace brivanel {

namespace content = platform::content;
namespace net = platform::net;
namespace base = platform::base;

namespace {

// Copies by length, counted in UTF-16 units, so an embedded zero character does not cut a user
// name or password short.
std::u16string ToU16(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Value text(isolate, value);
  return std::u16string(reinterpret_cast<const char16_t*>(*text), static_cast<size_t>(text.length()));
}

}  // namespace

LoginPromptHandler::LoginPromptHandler(
    const net::AuthChallengeInfo& challenge, content::WebContents* contents, bool is_main_frame,
    const base::Url& url, std::shared_ptr<const net::HttpResponseHeaders> response_headers,
    bool first_auth_attempt, content::LoginAuthRequiredCallback completion)
    : contents_(contents), completion_(std::move(completion)) {
  // Null contents are accepted: the posted task then finds no page and cancels.
  if (contents_) contents_->AddObserver(this);
  // Never inside the platform's call: the application hears of it from a
  // task of its own.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<LoginPromptHandler> self, net::AuthChallengeInfo challenge,
         bool is_main_frame, base::Url url,
         std::shared_ptr<const net::HttpResponseHeaders> headers, bool first) {
        // The handler may be destroyed before this task runs; then no event is emitted. The
        // arguments are bound as copies because the constructor's references may be gone by now.
        if (self) self->EmitLoginEvent(challenge, is_main_frame, url, std::move(headers), first);
      },
      weak_factory_.GetWeakPtr(), challenge, is_main_frame, url, std::move(response_headers),
      first_auth_attempt));
}

LoginPromptHandler::~LoginPromptHandler() {
  // An unrun completion is dropped: the platform counts that as none.
  if (contents_) contents_->RemoveObserver(this);
}

// Leaves the completion unrun. If the event task is still queued, it sees the null pointer and
// cancels; the destructor sees it too and does not unregister a second time.
void LoginPromptHandler::WebContentsDestroyed() {
  contents_->RemoveObserver(this);
  contents_ = nullptr;
}

void LoginPromptHandler::Complete(std::optional<net::AuthCredentials> credentials) {
  // Running the completion can lead the platform to destroy this handler, so nothing may touch
  // members after it.
  if (completion_) std::move(completion_).Run(std::move(credentials));
}

void LoginPromptHandler::EmitLoginEvent(
    const net::AuthChallengeInfo& challenge, bool is_main_frame, const base::Url& url,
    std::shared_ptr<const net::HttpResponseHeaders> response_headers, bool first_auth_attempt) {
  WebPage* page = contents_ ? WebPage::FromContents(contents_) : nullptr;
  // Without a page there is nobody to ask, so the load is cancelled rather than left waiting.
  if (!page) return Complete(std::nullopt);
  v8::HandleScope scope(IsolateHost::CurrentIsolate());
  base::WeakPtr<LoginPromptHandler> weak = weak_factory_.GetWeakPtr();
  // The script callback's hold on the handler. Dropped without an answer
  // (the function collected uncalled) it cancels, from a task of its own: a
  // listener that kept the event and lost the callback must not leave the
  // load waiting.
  using Answer = AnswerOnce<std::optional<net::AuthCredentials>>;
  auto answer = std::make_shared<Answer>(
      base::BindOnce(
          [](base::WeakPtr<LoginPromptHandler> self,
             std::optional<net::AuthCredentials> credentials) {
            if (self) self->Complete(std::move(credentials));
          },
          weak),
      base::BindOnce([](Answer::Completion cancel) { std::move(cancel).Run(std::nullopt); }));
  const bool prevented = page->EmitBuiltEvent(kPageLoginEvent, [&](v8::Isolate* isolate) {
    v8::Local<v8::Object> details =
        ScriptObjectBuilder(isolate)
            .Set(kNavigationUrlKey, url.possibly_invalid_spec())
            .Set(kNavigationMainFrameKey, is_main_frame)
            .Set(kLoginFirstAttemptKey, first_auth_attempt)
            .SetValue(kLoginResponseHeadersKey,
                      ResponseHeadersToV8(isolate, response_headers.get()))
            .Build();
    // The function's bound share keeps the answer alive after this method returns, so a listener
    // may answer later, for example once a dialog closes.
    v8::Local<v8::Function> callback = NativeCallbackToFunction(
        isolate,
        base::BindRepeating(
            [](std::shared_ptr<Answer> answer, platform::binding::ScriptArguments* args) {
              // The function can be called repeatedly; calls after the first answer end here,
              // before their arguments are read.
              if (answer->ran()) return;
              v8::Isolate* isolate = args->isolate();
              const v8::FunctionCallbackInfo<v8::Value>& info = args->info();
              std::optional<net::AuthCredentials> credentials;
              // Two strings are required, empty ones included: ("ann", "pw") yields credentials,
              // while ("ann") or ("ann", 5) leaves them unset and so cancels.
              if (info.Length() >= 2 && info[0]->IsString() && info[1]->IsString())
                credentials = net::AuthCredentials{ToU16(isolate, info[0]), ToU16(isolate, info[1])};
              answer->Run(std::move(credentials));
            },
            answer),
        /*one_time=*/false);
    return std::vector<v8::Local<v8::Value>>{details, AuthChallengeToV8(isolate, challenge),
                                             callback};
  });
  // Nobody took it up: cancelled now (a listener may have answered
  // already, which this leaves as it is).
  if (!prevented) answer->RunFallback();
}

}  // namespace brivanel
