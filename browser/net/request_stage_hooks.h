// The stages a request passes through with a session's request hooks, as
// their callers (the intercepting loader factory's requests, the
// intercepted WebSocket) see them. No script types: callers need not know
// that listeners are script functions.
//
// The three Ask operations return 0 when no listener matches (the
// completion is dropped unrun; go on unchanged) or -1 when the listener
// was called: the completion then runs at most once, always in a task
// posted to the UI thread after the operation returned, with 0 (go on,
// with whatever the answer wrote through the pointers given) or a net
// error (-20: the listener cancelled; -2: the answer was unusable or the
// listener threw). The pointers given must stay valid until the completion
// has run or ForgetRequest was called for the request.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/resource_request.h"
#include "platform/net/web_request_info.h"

namespace brivanel {

enum class AnswerStage : int32_t { kBeforeRequest = 0, kBeforeSendingHeaders = 1, kResponseHeaders = 2 };
enum class NotifyStage : int32_t {
  kHeadersSent = 0,
  kRedirect = 1,
  kResponseStarted = 2,
  kCompleted = 3,
  kFailed = 4,
};

using HookResultCallback = platform::base::OnceCallback<void(int)>;
// (removed header names, set header names, result).
using HookHeadersCallback = platform::base::OnceCallback<void(
    const std::set<std::string>&, const std::set<std::string>&, int)>;

class RequestStageHooks {
 public:
  virtual ~RequestStageHooks() = default;

  virtual bool HasListener() const = 0;
  // Whether a listener watches the heads (before sending headers, headers
  // sent, response headers): only then are the network's own heads asked
  // for, which costs each load two more round trips.
  virtual bool HasHeadListener() const { return HasListener(); }
  virtual int AskBeforeRequest(const platform::net::WebRequestInfo& info,
                               const platform::net::ResourceRequest& request,
                               HookResultCallback completion, platform::base::Url* redirect_url) = 0;
  virtual int AskBeforeSendingHeaders(const platform::net::WebRequestInfo& info,
                                      const platform::net::ResourceRequest& request,
                                      HookHeadersCallback completion,
                                      platform::net::HttpRequestHeaders* headers) = 0;
  virtual void TellHeadersSent(const platform::net::WebRequestInfo& info,
                               const platform::net::ResourceRequest& request,
                               const platform::net::HttpRequestHeaders& headers) = 0;
  // `override_headers` receives the listener's replacement headers, if
  // any; `unused_url` is accepted and never written (a redirect is read
  // from the replacement headers themselves).
  virtual int AskOnResponseHeaders(
      const platform::net::WebRequestInfo& info, const platform::net::ResourceRequest& request,
      HookResultCallback completion,
      std::shared_ptr<const platform::net::HttpResponseHeaders> original_headers,
      std::shared_ptr<platform::net::HttpResponseHeaders>* override_headers,
      platform::base::Url* unused_url) = 0;
  virtual void TellRedirect(const platform::net::WebRequestInfo& info,
                            const platform::net::ResourceRequest& request,
                            const platform::base::Url& new_url) = 0;
  virtual void TellResponseStarted(const platform::net::WebRequestInfo& info,
                                   const platform::net::ResourceRequest& request) = 0;
  virtual void TellFailed(const platform::net::WebRequestInfo& info,
                          const platform::net::ResourceRequest& request, int net_error) = 0;
  virtual void TellCompleted(const platform::net::WebRequestInfo& info,
                             const platform::net::ResourceRequest& request, int net_error) = 0;
  virtual void ForgetRequest(const platform::net::WebRequestInfo& info) = 0;
};

}  // namespace brivanel
