// A session's request hooks: at most one script listener per request
// stage, each with an optional filter of URL patterns and resource types.
// The intercepting loader factory's requests and the intercepted WebSocket
// call the stage operations (RequestStageHooks); this object matches the
// listener, builds the details, calls it and, for the three answerable
// stages, turns its answer into a change of the waiting request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "browser/net/request_stage_hooks.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/script_function.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/net/url_match_pattern.h"

namespace brivanel {

class SessionContext;

class RequestHooks : public PlatformWrappable<RequestHooks>, public RequestStageHooks {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new object for `context` and its wrapper (the session calls it once).
  static std::pair<v8::Local<v8::Object>, RequestHooks*> Create(v8::Isolate* isolate,
                                                                SessionContext* context);
  // The context's object, made through its session when there is none yet;
  // (empty, null) when no object results.
  static std::pair<v8::Local<v8::Object>, RequestHooks*> FromOrCreate(v8::Isolate* isolate,
                                                                      SessionContext* context);
  // The context's object when there is one; never creates it.
  static RequestHooks* From(SessionContext* context);

  const char* GetTypeName() override;

  // RequestStageHooks.
  bool HasListener() const override;
  bool HasHeadListener() const override;
  int AskBeforeRequest(const platform::net::WebRequestInfo& info,
                       const platform::net::ResourceRequest& request,
                       HookResultCallback completion, platform::base::Url* redirect_url) override;
  int AskBeforeSendingHeaders(const platform::net::WebRequestInfo& info,
                              const platform::net::ResourceRequest& request,
                              HookHeadersCallback completion,
                              platform::net::HttpRequestHeaders* headers) override;
  void TellHeadersSent(const platform::net::WebRequestInfo& info,
                       const platform::net::ResourceRequest& request,
                       const platform::net::HttpRequestHeaders& headers) override;
  int AskOnResponseHeaders(
      const platform::net::WebRequestInfo& info, const platform::net::ResourceRequest& request,
      HookResultCallback completion,
      std::shared_ptr<const platform::net::HttpResponseHeaders> original_headers,
      std::shared_ptr<platform::net::HttpResponseHeaders>* override_headers,
      platform::base::Url* unused_url) override;
  void TellRedirect(const platform::net::WebRequestInfo& info,
                    const platform::net::ResourceRequest& request,
                    const platform::base::Url& new_url) override;
  void TellResponseStarted(const platform::net::WebRequestInfo& info,
                           const platform::net::ResourceRequest& request) override;
  void TellFailed(const platform::net::WebRequestInfo& info,
                  const platform::net::ResourceRequest& request, int net_error) override;
  void TellCompleted(const platform::net::WebRequestInfo& info,
                     const platform::net::ResourceRequest& request, int net_error) override;
  void ForgetRequest(const platform::net::WebRequestInfo& info) override;

  platform::base::WeakPtr<RequestHooks> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  size_t pending_answers_for_testing() const { return pending_answers_.size(); }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  struct ListenerRecord {
    std::set<platform::net::UrlMatchPattern> patterns;
    std::set<uint8_t> types;
    SharedScriptFunction function;
  };
  struct PendingAnswer;
  enum class CallOutcome { kCalled, kThrew, kGone };

  RequestHooks(v8::Isolate* isolate, SessionContext* context);
  ~RequestHooks() override;

  void InstallListener(bool answerable, int32_t stage, platform::binding::ScriptArguments* args);
  static bool Matches(const ListenerRecord& record, const platform::net::WebRequestInfo& info);

  int RunBlockingListener(AnswerStage stage, const platform::net::WebRequestInfo& info,
                          const platform::net::ResourceRequest& request,
                          std::unique_ptr<PendingAnswer> pending);
  void RunNotifyListener(NotifyStage stage, const platform::net::WebRequestInfo& info,
                         const platform::net::ResourceRequest& request,
                         const platform::net::HttpRequestHeaders* headers,
                         const platform::base::Url* url, int net_error);
  bool ForgetPending(uint64_t request_id);

  // The answer of the request's waiting stage (script's completion
  // function); ignored when the request no longer waits for `serial`.
  void ReadAnswer(uint64_t request_id, uint64_t serial, v8::Local<v8::Value> answer);
  int ReadBeforeRequestAnswer(PendingAnswer* pending, v8::Local<v8::Value> answer);
  int ReadRequestHeadersAnswer(PendingAnswer* pending, v8::Local<v8::Value> answer,
                               std::set<std::string>* removed, std::set<std::string>* set);
  int ReadResponseHeadersAnswer(PendingAnswer* pending, v8::Local<v8::Value> answer);
  // Posts the waiting request's continuation with `result` and forgets it.
  void Settle(uint64_t request_id, int result, std::set<std::string> removed = {},
              std::set<std::string> set = {});

  // Releases the listeners' functions before the isolate goes (an object
  // still alive then is deleted after the isolate, when handles cannot be
  // released).
  class IsolateWatch : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit IsolateWatch(RequestHooks* hooks) : hooks_(hooks) {}
    void OnBeforeDispose(v8::Isolate*) override;
    void OnDisposed() override { disposed_ = true; }
    bool disposed() const { return disposed_; }

   private:
    RequestHooks* hooks_;
    bool disposed_ = false;
  };

  IsolateWatch isolate_watch_{this};
  v8::Isolate* const isolate_;
  std::map<NotifyStage, ListenerRecord> notify_listeners_;
  std::map<AnswerStage, ListenerRecord> answer_listeners_;
  std::map<uint64_t, std::unique_ptr<PendingAnswer>> pending_answers_;
  // Weak: at shutdown the sessions go before the script objects.
  platform::base::WeakPtr<SessionContext> browser_context_;
  uint64_t next_serial_ = 1;
  platform::base::WeakPtrFactory<RequestHooks> weak_factory_{this};
};

}  // namespace brivanel
