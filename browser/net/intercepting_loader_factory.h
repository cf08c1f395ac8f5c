// The loader factory put in front of a loading client's own factory: a
// load of a scheme the application intercepts goes to its handler; while
// the session's request hooks have listeners, a load becomes an
// InterceptedRequest that runs the hooks' stages around the real load.
// Otherwise (when the load starts) it is passed on unchanged.
//
// The factory deletes itself once its receivers have all closed and its
// last request has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/net/scheme_handler_table.h"
#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

class RequestStageHooks;
class InterceptedRequest;

class InterceptingLoaderFactory : public platform::net::URLLoaderFactory,
                                  public platform::net::TrustedURLLoaderHeaderClient {
 public:
  using HeaderClientMaker =
      std::function<platform::net::PendingRemote<platform::net::TrustedURLLoaderHeaderClient>()>;
  // `hooks` is held weakly: once it has gone, loads pass straight on.
  // `request_id_counter` must outlive the factory (the browser client's).
  // With `header_clients`, the network factories behind `target` are to
  // take their header clients from the maker set there: the factory's
  // http(s) loads then run the before-sending-headers and response-headers
  // stages on the network service's calls, with the exact heads, and the
  // service's preflights pass the stages too.
  static platform::net::PendingRemote<platform::net::URLLoaderFactory> Create(
      platform::base::WeakPtr<RequestStageHooks> hooks, int32_t render_process_id,
      int32_t frame_routing_id, uint64_t* request_id_counter,
      platform::net::PendingRemote<platform::net::URLLoaderFactory> target,
      HeaderClientMaker* header_clients = nullptr);

  // Looked up at each load, so that a factory made before the session's
  // first listener or interception still sees them.
  struct Sources {
    // The session's hooks (made on demand: may be none yet).
    platform::base::RepeatingCallback<platform::base::WeakPtr<RequestStageHooks>()> hooks;
    // The application's handler for a (lower-case) scheme it intercepts
    // and this client does not serve itself; none otherwise.
    platform::base::RepeatingCallback<std::optional<HandlerEntry>(const std::string& scheme)>
        intercepted_scheme;
    // Whether a load's bit that goes around the application's handlers
    // counts: only for the browser's own clients. A renderer's loads are
    // never believed to carry it (the bit is cleared).
    bool trusted_client = false;
    // Hosts whose loads (subdomains too) go at the highest priority and
    // around the per-host connection limit, on every route.
    std::vector<std::string> priority_domains;
  };
  // The priority-domain switch's value: comma-separated, pieces trimmed,
  // empty ones dropped.
  static std::vector<std::string> ParsePriorityDomains(std::string_view value);
  // The first of `domains` that `request`'s host is or is under raises it
  // to the highest priority and past the connection limit.
  static void ApplyPriorityDomains(const std::vector<std::string>& domains,
                                   platform::net::ResourceRequest* request);
  static platform::net::PendingRemote<platform::net::URLLoaderFactory> Create(
      Sources sources, int32_t render_process_id, int32_t frame_routing_id,
      uint64_t* request_id_counter,
      platform::net::PendingRemote<platform::net::URLLoaderFactory> target,
      HeaderClientMaker* header_clients = nullptr);

  void CreateLoaderAndStart(platform::net::PendingReceiver<platform::net::URLLoader> loader,
                            int32_t request_id, uint32_t options,
                            platform::net::ResourceRequest request,
                            platform::net::PendingRemote<platform::net::URLLoaderClient> client)
      override;
  void Clone(platform::net::PendingReceiver<platform::net::URLLoaderFactory> receiver) override;

  // The real factory; null once its pipe has closed.
  platform::net::URLLoaderFactory* target() {
    return target_.is_bound() ? target_.get() : nullptr;
  }
  RequestStageHooks* hooks() {
    if (!hooks_ && sources_.hooks) hooks_ = sources_.hooks.Run();
    return hooks_.get();
  }
  // An ended request leaves (and is destroyed).
  void RemoveRequest(uint64_t web_request_id);

  // Whether the network factories behind this one report their loads.
  bool has_header_client() const { return has_header_client_; }
  // A new id for `request`'s next load on the network, under which the
  // service reports it; the request's earlier id is let go.
  int32_t AssignNetworkRequestId(InterceptedRequest* request);

  // platform::net::TrustedURLLoaderHeaderClient, from the network service.
  void OnLoaderCreated(
      int32_t request_id,
      platform::net::PendingReceiver<platform::net::TrustedHeaderClient> header_client) override;
  void OnLoaderForCorsPreflightCreated(
      platform::net::ResourceRequest request,
      platform::net::PendingReceiver<platform::net::TrustedHeaderClient> header_client) override;

  // For tests: the live factories of this thread.
  static int LiveCountForTesting();

 private:
  InterceptingLoaderFactory(platform::base::WeakPtr<RequestStageHooks> hooks,
                            int32_t render_process_id, int32_t frame_routing_id,
                            uint64_t* request_id_counter,
                            platform::net::PendingRemote<platform::net::URLLoaderFactory> target);
  ~InterceptingLoaderFactory() override;

  void AddReceiver(platform::net::PendingReceiver<platform::net::URLLoaderFactory> receiver);
  // With a maker to fill, the network factories behind this one take their
  // header clients from it.
  void OfferHeaderClients(HeaderClientMaker* header_clients);
  // Whether a load passed on must be watched for a redirect into a scheme
  // the application intercepts.
  bool WatchesRedirects(const platform::net::ResourceRequest& request, uint32_t options) const;
  platform::net::PendingRemote<platform::net::TrustedURLLoaderHeaderClient> NewHeaderClient();
  void ForgetNetworkRequestIds(InterceptedRequest* request);
  void OnReceiverClosed(platform::ipc::Receiver<platform::net::URLLoaderFactory>* receiver);
  void OnTargetClosed();
  void DeleteIfUnused();

  platform::base::WeakPtr<RequestStageHooks> hooks_;
  Sources sources_;
  const int32_t render_process_id_;
  const int32_t frame_routing_id_;
  uint64_t* const request_id_counter_;
  std::vector<std::unique_ptr<platform::ipc::Receiver<platform::net::URLLoaderFactory>>> receivers_;
  platform::ipc::Remote<platform::net::URLLoaderFactory> target_;
  std::map<uint64_t, std::unique_ptr<InterceptedRequest>> requests_;
  bool has_header_client_ = false;
  std::vector<std::unique_ptr<platform::ipc::Receiver<platform::net::TrustedURLLoaderHeaderClient>>>
      header_client_receivers_;
  // The live loads on the network by the id each was started with; ids
  // are this factory's own, so two requests never share one.
  std::map<int32_t, InterceptedRequest*> network_requests_;
  int32_t next_network_request_id_ = 0;
  bool deleting_ = false;
  platform::base::WeakPtrFactory<InterceptingLoaderFactory> weak_factory_{this};
};

}  // namespace brivanel
