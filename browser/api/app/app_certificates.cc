// The application's certificate events.
#include <v8.h>

#include <atomic>
#include <memory>
#include <optional>

#include "browser/api/app/app.h"
#include "browser/api/page/web_page.h"
#include "browser/certificate_names.h"
#include "common/bindings/certificate_converter.h"
#include "common/bindings/certificate_names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/arguments.h"
#include "platform/binding/function_template.h"
#include "platform/net/net_errors.h"
#include "platform/net/x509_certificate.h"

namespace brivanel {

namespace base = platform::base;
namespace net = platform::net;
using platform::binding::ScriptArguments;

namespace {

// One question's answer: the first run decides; later runs do nothing; a
// question released unanswered is denied (on a later turn, since the last
// holder may be the collector freeing the reply function). An answer given
// while the event is being emitted counts only once a listener turns out
// to have prevented the default: a listener that did not prevent it owns
// no answer, and the default (deny) holds.
class CertificateErrorReply {
 public:
  // While emitting, answers are held back.
  void BeginEmit() { emitting_ = true; }
  void EndEmit(bool prevented) {
    emitting_ = false;
    if (!prevented) return Run(false);
    if (early_) Run(*early_);
  }
  explicit CertificateErrorReply(base::OnceCallback<void(bool)> callback)
      : callback_(std::move(callback)) {}
  ~CertificateErrorReply() {
    if (answered_.exchange(true) || !callback_) return;
    // At shutdown there is no turn to come: the callback is dropped, which
    // denies too.
    if (!base::SequencedTaskRunner::HasCurrentDefault()) return;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce([](base::OnceCallback<void(bool)> callback) { std::move(callback).Run(false); },
                       std::move(callback_)));
  }
  void Run(bool allow) {
    if (emitting_) {
      if (!early_) early_ = allow;
      return;
    }
    if (answered_.exchange(true)) return;
    std::move(callback_).Run(allow);
  }

 private:
  std::atomic<bool> answered_{false};
  bool emitting_ = false;
  std::optional<bool> early_;
  base::OnceCallback<void(bool)> callback_;
};

void AnswerCertificateError(const std::shared_ptr<CertificateErrorReply>& reply,
                            ScriptArguments* args) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) return platform::binding::ThrowArgumentConversionError(args, {}, 0);
  // Any value: its truthiness decides.
  reply->Run(value->BooleanValue(args->isolate()));
}

// A client-certificate question's answer: the index of the chosen identity
// or -1; once; the same holding back while emitting; released unanswered:
// none (on a later turn).
class ClientCertificateReply {
 public:
  ClientCertificateReply(base::OnceCallback<void(int32_t)> callback,
                         std::vector<net::X509CertificateRef> offered)
      : callback_(std::move(callback)), offered_(std::move(offered)) {}
  ~ClientCertificateReply() {
    if (answered_.exchange(true) || !callback_) return;
    // At shutdown: dropped, which goes on without one too.
    if (!base::SequencedTaskRunner::HasCurrentDefault()) return;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::OnceCallback<void(int32_t)> callback) { std::move(callback).Run(-1); },
        std::move(callback_)));
  }
  const std::vector<net::X509CertificateRef>& offered() const { return offered_; }
  void BeginEmit() { emitting_ = true; }
  void EndEmit(bool prevented) {
    emitting_ = false;
    // Not prevented: the first identity, whatever a listener said.
    if (!prevented) return Run(offered_.empty() ? -1 : 0);
    if (early_) Run(*early_);
  }
  void Run(int32_t index) {
    if (emitting_) {
      if (!early_) early_ = index;
      return;
    }
    if (answered_.exchange(true)) return;
    std::move(callback_).Run(index);
  }

 private:
  std::atomic<bool> answered_{false};
  base::OnceCallback<void(int32_t)> callback_;
  std::vector<net::X509CertificateRef> offered_;
  bool emitting_ = false;
  std::optional<int32_t> early_;
};

void AnswerClientCertificate(const std::shared_ptr<ClientCertificateReply>& reply,
                             ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  // No argument, or two (the form that says "none" explicitly): none.
  if (args->Length() == 0 || args->Length() == 2) return reply->Run(-1);
  v8::Local<v8::Value> value;
  args->TakeNext(&value);
  if (value->IsNull()) return reply->Run(-1);
  if (!value->IsObject()) return ExceptionRaiser(isolate).ThrowError(kClientCertificateChoiceError);
  v8::Local<v8::Value> data;
  std::string text;
  {
    v8::TryCatch try_catch(isolate);
    if (value.As<v8::Object>()
            ->Get(isolate->GetCurrentContext(), platform::binding::StringToV8(isolate, kCertDataKey))
            .ToLocal(&data) &&
        data->IsString())
      text = platform::binding::V8ToString(isolate, data);
  }
  std::vector<net::X509CertificateRef> parsed =
      net::X509Certificate::CreateCertificateListFromBytes(text, net::X509Certificate::kFormatAuto);
  // A certificate that was not offered (or none at all): go on without one
  // rather than leave the handshake waiting.
  int32_t index = -1;
  for (size_t i = 0; !parsed.empty() && i < reply->offered().size(); ++i) {
    if (reply->offered()[i] && reply->offered()[i]->EqualsExcludingChain(*parsed.front())) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  reply->Run(index);
}

}  // namespace

void App::OnSelectClientCertificate(platform::content::WebContents* contents,
                                    const std::string& host, uint16_t port,
                                    const std::vector<std::string>& certificates,
                                    base::OnceCallback<void(int32_t)> callback) {
  std::vector<net::X509CertificateRef> offered;
  for (const std::string& der : certificates) {
    // The list and the indices stay aligned: a certificate that cannot be
    // read is offered as nothing.
    offered.push_back(net::X509Certificate::CreateFromDer(der));
  }
  std::vector<net::X509CertificateRef> shown;
  for (const auto& c : offered) if (c) shown.push_back(c);
  auto reply = std::make_shared<ClientCertificateReply>(std::move(callback), offered);
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  if (!isolate) return reply->EndEmit(false);
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> app;
  v8::Local<v8::Context> context;
  if (!GetWrapper(isolate).ToLocal(&app) || !app->GetCreationContext().ToLocal(&context))
    return reply->EndEmit(false);
  v8::Context::Scope context_scope(context);
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return reply->EndEmit(false);
  v8::Local<v8::Function> answer = NativeCallbackToFunction(
      isolate, base::BindRepeating(&AnswerClientCertificate, reply), /*one_time=*/false);
  // The page whose load made the handshake; the choice then serves the
  // session's later handshakes with that host and port whoever makes them.
  v8::Local<v8::Value> page_value = v8::Null(isolate);
  if (contents) {
    WebPage::Wrapped page = WebPage::FromOrCreate(isolate, contents);
    if (!page.wrapper.IsEmpty()) page_value = page.wrapper;
  }
  const std::string host_and_port = host + ":" + std::to_string(port);
  reply->BeginEmit();
  EmitEventWithArguments(isolate, app, kSelectClientCertificateEvent, event.wrapper, page_value,
                         host_and_port,
                         CertificateListToV8(isolate, shown), v8::Local<v8::Value>(answer));
  reply->EndEmit(event.event->IsDefaultPrevented());
}

void App::OnCertificateError(platform::content::WebContents* contents, int error,
                             const std::vector<std::string>& chain, const base::Url& url,
                             bool is_main_frame, base::OnceCallback<void(bool)> callback) {
  auto reply = std::make_shared<CertificateErrorReply>(std::move(callback));
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  if (!isolate) return reply->Run(false);
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> app;
  v8::Local<v8::Context> context;
  if (!GetWrapper(isolate).ToLocal(&app) || !app->GetCreationContext().ToLocal(&context))
    return reply->Run(false);
  v8::Context::Scope context_scope(context);
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return reply->Run(false);
  v8::Local<v8::Value> certificate =
      CertificateToV8(isolate, net::X509Certificate::CreateFromDerChain(chain));
  // Repeatable: a later call is no error, it just changes nothing.
  v8::Local<v8::Function> answer = NativeCallbackToFunction(
      isolate, base::BindRepeating(&AnswerCertificateError, reply), /*one_time=*/false);
  const std::string url_text = url.spec();
  const std::string error_text = net::ErrorToString(error);
  WebPage::Wrapped page = WebPage::FromOrCreate(isolate, contents);
  v8::Local<v8::Value> page_value =
      page.wrapper.IsEmpty() ? v8::Local<v8::Value>(v8::Null(isolate)) : v8::Local<v8::Value>(page.wrapper);
  // The page hears it first, then the application; one event object, so a
  // listener of either owns the answer.
  reply->BeginEmit();
  if (!page.wrapper.IsEmpty())
    EmitEventWithArguments(isolate, page.wrapper, kCertificateErrorEvent, event.wrapper, url_text,
                           error_text, certificate, v8::Local<v8::Value>(answer), is_main_frame);
  EmitEventWithArguments(isolate, app, kCertificateErrorEvent, event.wrapper, page_value, url_text,
                         error_text, certificate, v8::Local<v8::Value>(answer), is_main_frame);
  reply->EndEmit(event.event->IsDefaultPrevented());
}

}  // namespace brivanel
