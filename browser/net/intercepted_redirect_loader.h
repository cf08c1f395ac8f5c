// A network load of a client whose session intercepts the network's other
// scheme (http while https is intercepted, or the reverse). The network
// would follow a redirect from one to the other itself; this loader stands
// between the client and the network load so that such a redirect leaves
// the network for the application's handler, as a load started there
// would. Any other redirect, and everything else, passes unchanged. It
// owns itself and goes with the load (or once it handed the client on).
// UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/net/scheme_handler_table.h"
#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/redirect_info.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

class InterceptedRedirectLoader : public platform::net::URLLoader,
                                  public platform::net::URLLoaderClient {
 public:
  // The handler of a (lower-case) scheme the application intercepts for
  // this client; none otherwise.
  using SchemeLookup =
      platform::base::RepeatingCallback<std::optional<HandlerEntry>(const std::string& scheme)>;
  // A new pipe to the factory the client's loads go through, for the
  // handler's own redirects; invalid once that factory has gone.
  using ReissueMaker =
      platform::base::RepeatingCallback<platform::net::PendingRemote<platform::net::URLLoaderFactory>()>;

  static void Start(platform::net::URLLoaderFactory* target, SchemeLookup lookup,
                    ReissueMaker make_reissue,
                    platform::net::PendingReceiver<platform::net::URLLoader> loader,
                    int32_t request_id, uint32_t options, platform::net::ResourceRequest request,
                    platform::net::PendingRemote<platform::net::URLLoaderClient> client);

  // net::URLLoader, from the client.
  void FollowRedirect(std::vector<std::string> removed_headers,
                      platform::net::HttpRequestHeaders modified_headers,
                      platform::net::HttpRequestHeaders modified_cors_exempt_headers,
                      std::optional<platform::base::Url> new_url) override;
  void SetPriority(int32_t priority, int32_t intra_priority_value) override;
  void PauseReadingBodyFromNet() override;
  void ResumeReadingBodyFromNet() override;

  // net::URLLoaderClient, from the network load.
  void OnReceiveResponse(platform::net::URLResponseHead head,
                         platform::ipc::DataPipeConsumerHandle body) override;
  void OnReceiveRedirect(platform::net::RedirectInfo redirect_info,
                         platform::net::URLResponseHead head) override;
  void OnUploadProgress(int64_t current_position, int64_t total_size,
                        platform::base::OnceClosure ack) override;
  void OnComplete(platform::net::URLLoaderCompletionStatus status) override;

 private:
  InterceptedRedirectLoader(SchemeLookup lookup, ReissueMaker make_reissue, int32_t request_id,
                            uint32_t options, platform::net::ResourceRequest request);
  ~InterceptedRedirectLoader() override;

  void End();

  SchemeLookup lookup_;
  ReissueMaker make_reissue_;
  const int32_t request_id_;
  const uint32_t options_;
  platform::net::ResourceRequest request_;
  platform::ipc::Receiver<platform::net::URLLoader> loader_receiver_{this};
  platform::ipc::Remote<platform::net::URLLoaderClient> client_;
  platform::ipc::Remote<platform::net::URLLoader> target_loader_;
  platform::ipc::Receiver<platform::net::URLLoaderClient> target_client_receiver_{this};
  // The redirect the client was told of, and the handler it leads to.
  std::optional<platform::net::RedirectInfo> redirect_;
  std::optional<HandlerEntry> redirect_handler_;
  bool ended_ = false;
  bool deleting_ = false;
  platform::base::WeakPtrFactory<InterceptedRedirectLoader> weak_factory_{this};
};

}  // namespace brivanel
