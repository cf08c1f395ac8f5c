// The page's loader for a request that a protocol handler answered with
// another request to make: it makes that request through the given factory
// (the session's), follows its redirects itself, and hands the page only
// the final response, its body pipe and the completion. It owns itself
// and goes once the completion is sent; the page closing its loader ends
// it with -2. Its start is posted, so the page can still go first. One
// sequence.
#pragma once

#include <string>

#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/redirect_follower.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

class ForwardingUrlLoader : public platform::net::URLLoader,
                            public platform::net::RedirectFollower::Delegate {
 public:
  // `upload`: a body text under its data key goes with the request, with
  // its content type when the record has one.
  static void Create(platform::ipc::PendingRemote<platform::net::URLLoaderFactory> factory,
                     platform::net::ResourceRequest request,
                     platform::ipc::PendingReceiver<platform::net::URLLoader> loader,
                     platform::ipc::PendingRemote<platform::net::URLLoaderClient> client,
                     platform::base::Value::Dict upload,
                     platform::base::OnceClosure on_finished = {});

  // URLLoader: the page sees no redirect to follow, and there is nothing
  // to pace here.
  void FollowRedirect(std::vector<std::string>, platform::net::HttpRequestHeaders,
                      platform::net::HttpRequestHeaders, std::optional<platform::base::Url>) override {}

  // RedirectFollower::Delegate:
  platform::ipc::Remote<platform::net::URLLoaderFactory>* FactoryFor(
      const std::string& scheme) override;
  void OnResponse(platform::net::URLResponseHead head,
                  platform::ipc::DataPipeConsumerHandle body) override;
  void OnComplete(const platform::net::URLLoaderCompletionStatus& status) override;

 private:
  ForwardingUrlLoader(platform::ipc::PendingRemote<platform::net::URLLoaderFactory> factory,
                      platform::ipc::PendingReceiver<platform::net::URLLoader> loader,
                      platform::ipc::PendingRemote<platform::net::URLLoaderClient> client,
                      platform::base::OnceClosure on_finished);
  ~ForwardingUrlLoader() override;

  void Start(platform::net::ResourceRequest request, platform::base::Value::Dict upload);
  void Finish(int error);

  platform::ipc::Receiver<platform::net::URLLoader> receiver_{this};
  platform::ipc::Remote<platform::net::URLLoaderClient> client_;
  platform::ipc::Remote<platform::net::URLLoaderFactory> factory_;
  platform::net::RedirectFollower follower_{this};
  // Run after the completion was sent (a request's own session goes then).
  platform::base::OnceClosure on_finished_;
  bool finished_ = false;
  platform::base::WeakPtrFactory<ForwardingUrlLoader> weak_factory_{this};
};

}  // namespace brivanel
