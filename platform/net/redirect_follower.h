// One request taken through as many loaders as its redirects need.
//
// A redirect within a scheme is followed on the loader that sent it. A
// loader that cannot follow one to another scheme completes with
// ERR_UNSAFE_REDIRECT; the follower then starts the request again, as the
// redirect changed it, with the new scheme's factory. Every redirect, on
// whichever loader, counts toward kRedirectLimit; the one past it ends the
// request with ERR_TOO_MANY_REDIRECTS. Redirects are followed from a task of
// their own, never from inside the loader's call. One sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/redirect_info.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_completion_status.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/net/url_response_head.h"

namespace platform::net {

inline constexpr int kRedirectLimit = 20;

class RedirectFollower : public URLLoaderClient {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The factory for `scheme`; null when there is none (the request then
    // completes with ERR_UNKNOWN_URL_SCHEME).
    virtual ipc::Remote<URLLoaderFactory>* FactoryFor(const std::string& scheme) = 0;
    // A redirect within the limit, before it is followed. False drops the
    // request: nothing more is reported. The delegate may destroy the
    // follower then.
    virtual bool WillFollowRedirect(const RedirectInfo& info, const URLResponseHead& head) {
      return true;
    }
    virtual void OnResponse(URLResponseHead head, ipc::DataPipeConsumerHandle body) = 0;
    // Once, last. The delegate may destroy the follower.
    virtual void OnComplete(const URLLoaderCompletionStatus& status) = 0;
  };

  explicit RedirectFollower(Delegate* delegate);
  ~RedirectFollower() override;
  RedirectFollower(const RedirectFollower&) = delete;
  RedirectFollower& operator=(const RedirectFollower&) = delete;

  // Off: a loader's ERR_UNSAFE_REDIRECT is the request's result.
  void set_restart_across_schemes(bool restart) { restart_across_schemes_ = restart; }
  // The load options every loader of the request is started with.
  void set_load_options(uint32_t options) { load_options_ = options; }

  void Start(ResourceRequest request);
  // Another delegate hears the rest of the load (a response handed on
  // from the one that asked for it).
  void set_delegate(Delegate* delegate) { delegate_ = delegate; }
  // Drops the loader; nothing more is reported.
  void Cancel();
  // Drops the loader but still hears how it ends: its completion, or
  // ERR_FAILED when it goes without one.
  void DropLoader() { loader_.reset(); }

  // The request as it goes now, redirects applied.
  const ResourceRequest& request() const { return request_; }
  // Every redirect received, the one past the limit too.
  const std::vector<RedirectInfo>& redirects() const { return redirects_; }

  // URLLoaderClient:
  void OnReceiveResponse(URLResponseHead head, ipc::DataPipeConsumerHandle body) override;
  void OnReceiveRedirect(RedirectInfo info, URLResponseHead head) override;
  void OnComplete(URLLoaderCompletionStatus status) override;

 private:
  void Begin();
  void Finish(int error);
  void Drop();

  Delegate* delegate_;
  bool restart_across_schemes_ = true;
  uint32_t load_options_ = 0;
  ResourceRequest request_;
  std::vector<RedirectInfo> redirects_;
  // The scheme of the loader that sent the last redirect, when it led to
  // another scheme.
  bool crossed_scheme_ = false;
  bool done_ = false;
  ipc::Remote<URLLoader> loader_;
  ipc::Receiver<URLLoaderClient> receiver_{this};
  base::WeakPtrFactory<RedirectFollower> weak_factory_{this};
};

}  // namespace platform::net
