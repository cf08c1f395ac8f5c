#include "browser/net/intercepting_loader_factory.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <optional>
#include <set>
#include <string>

#include "browser/net/intercepted_redirect_loader.h"
#include "browser/net/protocol_loader.h"
#include "browser/net/request_stage_hooks.h"
#include "common/api/net_names.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"
#include "platform/net/web_request_info.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {

// The live factories. A factory owns itself and goes when its pipes
// close; every page's factories are such, so the ones whose pipes are
// still open when the process ends are held here rather than lost (never
// freed, so the leak check sees them reachable).
std::set<const void*>& LiveFactories() {
  static std::set<const void*>* const live = new std::set<const void*>();
  return *live;
}

// Redirects a request may take through listeners, counted across its
// restarts, before it fails as an endless loop would.
constexpr int kMaxListenerRedirects = 20;

}  // namespace

// One load through the hooks: the page's loader and client on one side, the
// real loader (once started) on the other. Each stage waits for its answer
// in a posted continuation; a continuation after the request ended finds
// no request (weak pointers) and does nothing.
class InterceptedRequest : public net::URLLoader,
                           public net::URLLoaderClient,
                           public net::TrustedHeaderClient {
 public:
  InterceptedRequest(InterceptingLoaderFactory* factory, uint64_t id, int32_t process_id,
                     int32_t routing_id, int32_t network_request_id, uint32_t options,
                     net::ResourceRequest request, net::PendingReceiver<net::URLLoader> loader,
                     net::PendingRemote<net::URLLoaderClient> client)
      : factory_(factory),
        network_request_id_(network_request_id),
        options_(options),
        request_(std::move(request)),
        info_(id, process_id, routing_id, request_) {
    loader_receiver_.Bind(std::move(loader));
    client_.Bind(std::move(client));
    // The page gave up (or went): the load ends; a waiting stage is dropped.
    loader_receiver_.set_disconnect_handler(
        base::BindOnce(&InterceptedRequest::OnPageGone, weak_factory_.GetWeakPtr()));
    client_.set_disconnect_handler(
        base::BindOnce(&InterceptedRequest::OnPageGone, weak_factory_.GetWeakPtr()));
  }

  // A preflight the network service made for one of the factory's loads:
  // no page end of its own, only its header client.
  struct PreflightForm {};
  InterceptedRequest(PreflightForm, InterceptingLoaderFactory* factory, uint64_t id,
                     int32_t process_id, int32_t routing_id, net::ResourceRequest request)
      : factory_(factory),
        network_request_id_(0),
        options_(0),
        is_preflight_(true),
        request_(std::move(request)),
        info_(id, process_id, routing_id, request_) {}

  ~InterceptedRequest() override {
    // Nothing may write through our slots once we are gone.
    if (RequestStageHooks* hooks = factory_->hooks()) hooks->ForgetRequest(info_);
    // The network service waits for no answer of ours.
    AnswerPendingHeaderCalls(net::ERR_ABORTED);
  }

  // A header client for this request's current network load (or for the
  // preflight); one before it is dropped.
  void OnHeaderClientBound(net::PendingReceiver<net::TrustedHeaderClient> receiver) {
    header_client_receiver_.reset();
    if (!header_client_receiver_.Bind(std::move(receiver))) return;
    // A preflight has no other pipe to the network service.
    if (is_preflight_)
      header_client_receiver_.set_disconnect_handler(base::BindOnce(
          [](base::WeakPtr<InterceptedRequest> self) {
            if (self) self->Fail(net::ERR_FAILED);
          },
          weak_factory_.GetWeakPtr()));
  }

  // net::TrustedHeaderClient, from the network service.
  void OnBeforeSendHeaders(net::HttpRequestHeaders headers,
                           BeforeSendHeadersCallback callback) override {
    if (ended_) return std::move(callback).Run(net::ERR_ABORTED, std::nullopt);
    if (is_preflight_ && !before_request_done_) {
      // Held back until the before-request stage has answered.
      queued_send_ = std::make_pair(std::move(headers), std::move(callback));
      return;
    }
    if (!uses_header_client_ && !is_preflight_) return std::move(callback).Run(net::OK, std::nullopt);
    service_headers_ = std::move(headers);
    pending_send_answer_ = std::move(callback);
    RunBeforeSendingHeaders();
  }
  void OnHeadersReceived(std::string raw_headers, net::IPEndPoint remote_endpoint,
                         HeadersReceivedCallback callback) override {
    if (ended_) return std::move(callback).Run(net::ERR_ABORTED, std::nullopt, std::nullopt);
    if (!uses_header_client_ && !is_preflight_)
      return std::move(callback).Run(net::OK, std::nullopt, std::nullopt);
    pending_received_answer_ = std::move(callback);
    response_head_ = net::URLResponseHead();
    response_head_.headers = std::make_shared<net::HttpResponseHeaders>(raw_headers);
    response_head_.remote_endpoint = std::move(remote_endpoint);
    NoteResponse();
    RunResponseHeaders(std::nullopt);
  }

  void Start() { RunBeforeRequest(); }

  // net::URLLoader, from the page.
  void FollowRedirect(std::vector<std::string> removed_headers,
                      net::HttpRequestHeaders modified_headers,
                      net::HttpRequestHeaders modified_cors_exempt_headers,
                      std::optional<base::Url> new_url) override {
    if (!pending_redirect_) return;
    net::RedirectInfo redirect = std::move(*pending_redirect_);
    pending_redirect_.reset();
    // The platform's rules: a method change drops the body and the headers
    // that describe it, another origin loses the credentials.
    net::UpdateRequestForRedirect(redirect, removed_headers, modified_headers,
                                  modified_cors_exempt_headers, &request_);
    info_.url = request_.url;
    info_.method = request_.method;
    info_.response_headers.reset();
    if (redirect_from_listener_) {
      // A listener's redirect starts the request again from its first stage.
      redirect_from_listener_ = false;
      RunBeforeRequest();
      return;
    }
    if (target_loader_.is_bound())
      target_loader_->FollowRedirect(std::move(removed_headers), std::move(modified_headers),
                                     std::move(modified_cors_exempt_headers), std::move(new_url));
  }
  void SetPriority(int32_t priority, int32_t intra_priority_value) override {
    if (target_loader_.is_bound()) target_loader_->SetPriority(priority, intra_priority_value);
  }
  void PauseReadingBodyFromNet() override {
    if (target_loader_.is_bound()) target_loader_->PauseReadingBodyFromNet();
  }
  void ResumeReadingBodyFromNet() override {
    if (target_loader_.is_bound()) target_loader_->ResumeReadingBodyFromNet();
  }

  // net::URLLoaderClient, from the real loader.
  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    response_head_ = std::move(head);
    response_body_ = std::move(body);
    NoteResponse();
    if (TakeHeadAnsweredByClient()) return ProceedToResponse();
    RunResponseHeaders(/*redirect=*/std::nullopt);
  }
  void OnReceiveRedirect(net::RedirectInfo redirect_info, net::URLResponseHead head) override {
    response_head_ = std::move(head);
    NoteResponse();
    if (TakeHeadAnsweredByClient()) {
      pending_network_redirect_ = std::move(redirect_info);
      return ProceedToResponse();
    }
    RunResponseHeaders(std::move(redirect_info));
  }
  void OnUploadProgress(int64_t current_position, int64_t total_size,
                        base::OnceClosure ack) override {
    if (!client_.is_bound()) {
      std::move(ack).Run();
      return;
    }
    client_->OnUploadProgress(current_position, total_size, std::move(ack));
  }
  void OnComplete(net::URLLoaderCompletionStatus status) override {
    if (ended_) return;
    // The real load may end while the response waits for its listener: the
    // page hears the end after the response.
    if (awaiting_response_answer_) {
      deferred_completion_ = status;
      return;
    }
    ended_ = true;
    weak_factory_.InvalidateWeakPtrs();
    if (RequestStageHooks* hooks = factory_->hooks()) {
      if (status.error_code == net::OK)
        hooks->TellCompleted(info_, request_, net::OK);
      else
        hooks->TellFailed(info_, request_, status.error_code);
    }
    if (client_.is_bound()) client_->OnComplete(status);
    End();
  }

 private:
  // Stage 1: before request (cancel, redirect).
  void RunBeforeRequest() {
    RequestStageHooks* hooks = factory_->hooks();
    if (!hooks) return is_preflight_ ? OnBeforeRequestAnswered(net::OK) : StartNetworkLoad();
    redirect_url_ = base::Url();
    int result = hooks->AskBeforeRequest(
        info_, request_,
        base::BindOnce(&InterceptedRequest::OnBeforeRequestAnswered, weak_factory_.GetWeakPtr()),
        &redirect_url_);
    if (result != net::ERR_IO_PENDING) OnBeforeRequestAnswered(result);
  }

  void OnBeforeRequestAnswered(int result) {
    if (result != net::OK) return Fail(result);
    if (is_preflight_) {
      // The network service made the preflight and sends it itself: it
      // cannot go elsewhere.
      if (!redirect_url_.is_empty()) return Fail(net::ERR_FAILED);
      before_request_done_ = true;
      if (queued_send_) {
        auto [headers, callback] = std::move(*queued_send_);
        queued_send_.reset();
        OnBeforeSendHeaders(std::move(headers), std::move(callback));
      }
      return;
    }
    if (!redirect_url_.is_empty()) {
      // An answer's URL that does not parse fails as an invalid Location
      // does; nothing of its text reaches the page.
      if (!redirect_url_.is_valid()) return Fail(net::ERR_INVALID_REDIRECT);
      if (++listener_redirects_ > kMaxListenerRedirects) return Fail(net::ERR_TOO_MANY_REDIRECTS);
      return RedirectInternally(redirect_url_);
    }
    // With a header client the next stage waits for the service's head.
    if (WillUseHeaderClient()) return StartNetworkLoad();
    RunBeforeSendingHeaders();
  }

  bool WillUseHeaderClient() const {
    RequestStageHooks* hooks = factory_->hooks();
    return factory_->has_header_client() && hooks && hooks->HasHeadListener() &&
           (request_.url.SchemeIs("http") || request_.url.SchemeIs("https"));
  }

  // A 307 to the page: it keeps method and body, and the page's loader asks
  // to follow as for any redirect.
  void RedirectInternally(const base::Url& new_url) {
    std::string raw = "HTTP/1.1 307 Internal Redirect\r\nLocation: " + new_url.spec() +
                      "\r\nNon-Authoritative-Reason: Delegate\r\n\r\n";
    net::URLResponseHead head;
    head.headers = std::make_shared<net::HttpResponseHeaders>(raw);
    net::RedirectInfo redirect = net::RedirectInfo::Compute(
        request_.method, request_.url, request_.site_for_cookies,
        request_.is_navigation && request_.resource_type == net::ResourceType::kMainFrame
            ? net::RedirectInfo::FirstPartyUrlPolicy::kUpdateUrlOnRedirect
            : net::RedirectInfo::FirstPartyUrlPolicy::kNeverChangeUrl,
        request_.referrer_policy, request_.referrer, 307, new_url, std::nullopt, false, true);
    if (RequestStageHooks* hooks = factory_->hooks()) hooks->TellRedirect(info_, request_, redirect.new_url);
    pending_redirect_ = redirect;
    redirect_from_listener_ = true;
    if (client_.is_bound()) client_->OnReceiveRedirect(std::move(redirect), std::move(head));
  }

  // Stage 2: before sending headers (cancel, rewrite); then headers sent.
  void RunBeforeSendingHeaders() {
    RequestStageHooks* hooks = factory_->hooks();
    const bool from_service = static_cast<bool>(pending_send_answer_);
    if (!hooks) {
      if (from_service) return std::exchange(pending_send_answer_, {}).Run(net::OK, std::nullopt);
      return StartNetworkLoad();
    }
    // The service's head as it would go, or the request's own lines.
    headers_ = from_service ? service_headers_ : request_.headers;
    int result = hooks->AskBeforeSendingHeaders(
        info_, request_,
        base::BindOnce(&InterceptedRequest::OnHeadersAnswered, weak_factory_.GetWeakPtr()),
        &headers_);
    if (result != net::ERR_IO_PENDING) OnHeadersAnswered({}, {}, result);
  }

  void OnHeadersAnswered(const std::set<std::string>&, const std::set<std::string>&, int result) {
    if (result != net::OK) return Fail(result);
    if (pending_send_answer_) {
      // What goes out is the answer with the service's own lines kept:
      // that is what the headers-sent stage reports.
      net::HttpRequestHeaders sent = net::ApplyHeaderClientAnswer(service_headers_, headers_);
      if (RequestStageHooks* hooks = factory_->hooks()) hooks->TellHeadersSent(info_, request_, sent);
      std::exchange(pending_send_answer_, {}).Run(net::OK, std::move(sent));
      return;
    }
    request_.headers = headers_;
    if (RequestStageHooks* hooks = factory_->hooks())
      hooks->TellHeadersSent(info_, request_, request_.headers);
    StartNetworkLoad();
  }

  void StartNetworkLoad() {
    net::URLLoaderFactory* target = factory_->target();
    // The real factory has gone: this load can never start.
    if (!target) return Fail(net::ERR_ABORTED);
    // The page's own options never ask for a header client: only this
    // factory does, for the loads it sends with an id of its own.
    uint32_t options = options_ & ~net::kURLLoadOptionUseHeaderClient;
    int32_t network_request_id = network_request_id_;
    uses_header_client_ = WillUseHeaderClient();
    head_answered_by_client_ = false;
    if (uses_header_client_) {
      options |= net::kURLLoadOptionUseHeaderClient;
      network_request_id = factory_->AssignNetworkRequestId(this);
    }
    header_client_receiver_.reset();
    target_client_receiver_.reset();
    target_loader_.reset();
    auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    if (!loader_remote || !client_remote) return Fail(net::ERR_INSUFFICIENT_RESOURCES);
    target_loader_.Bind(std::move(loader_remote));
    target_client_receiver_.Bind(std::move(client_receiver));
    target_client_receiver_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<InterceptedRequest> self) {
          if (self) self->Fail(net::ERR_ABORTED);
        },
        weak_factory_.GetWeakPtr()));
    target->CreateLoaderAndStart(std::move(loader_receiver), network_request_id, options, request_,
                                 std::move(client_remote));
  }

  void NoteResponse() {
    info_.response_headers = response_head_.headers;
    info_.response_from_cache = response_head_.was_fetched_via_cache;
    info_.response_ip = response_head_.remote_endpoint.ToStringWithoutPort();
  }

  // Stage 3: response headers (cancel, replace); then response started or
  // the redirect is passed on.
  void RunResponseHeaders(std::optional<net::RedirectInfo> redirect) {
    pending_network_redirect_ = std::move(redirect);
    awaiting_response_answer_ = true;
    RequestStageHooks* hooks = factory_->hooks();
    if (!hooks) return OnResponseHeadersAnswered(net::OK);
    override_headers_.reset();
    base::Url unused;
    int result = hooks->AskOnResponseHeaders(
        info_, request_,
        base::BindOnce(&InterceptedRequest::OnResponseHeadersAnswered, weak_factory_.GetWeakPtr()),
        response_head_.headers, &override_headers_, &unused);
    if (result != net::ERR_IO_PENDING) OnResponseHeadersAnswered(result);
  }

  void OnResponseHeadersAnswered(int result) {
    awaiting_response_answer_ = false;
    if (pending_received_answer_) return AnswerHeadersReceived(result);
    if (result != net::OK) return Fail(result);
    bool replaced = false;
    if (override_headers_) {
      response_head_.headers = std::move(override_headers_);
      info_.response_headers = response_head_.headers;
      replaced = true;
    }
    if (replaced && RedirectsByListener()) return;
    ProceedToResponse();
  }

  // The response-headers stage's answer to the network service: it acts
  // on the listener's head (its redirect too) and reports what follows
  // with that head, which then needs no stage of its own.
  void AnswerHeadersReceived(int result) {
    if (result != net::OK) return Fail(result);
    std::optional<std::string> replacement;
    if (override_headers_) {
      replacement = override_headers_->ToRawString();
      response_head_.headers = std::move(override_headers_);
      info_.response_headers = response_head_.headers;
    }
    std::exchange(pending_received_answer_, {}).Run(net::OK, std::move(replacement), std::nullopt);
    if (!is_preflight_) {
      head_answered_by_client_ = true;
      return;
    }
    // A proxy's login challenge: the service asks again with credentials,
    // on the same header client.
    if (response_head_.headers && response_head_.headers->response_code() == 407) return;
    if (RequestStageHooks* hooks = factory_->hooks()) {
      hooks->TellResponseStarted(info_, request_);
      hooks->TellCompleted(info_, request_, net::OK);
    }
    End();
  }

  bool TakeHeadAnsweredByClient() { return std::exchange(head_answered_by_client_, false); }

  void ProceedToResponse() {
    RequestStageHooks* hooks = factory_->hooks();
    if (pending_network_redirect_) {
      net::RedirectInfo redirect = std::move(*pending_network_redirect_);
      pending_network_redirect_.reset();
      if (hooks) hooks->TellRedirect(info_, request_, redirect.new_url);
      pending_redirect_ = redirect;
      if (client_.is_bound())
        client_->OnReceiveRedirect(std::move(redirect), std::move(response_head_));
      if (deferred_completion_) {
        net::URLLoaderCompletionStatus status = std::move(*deferred_completion_);
        deferred_completion_.reset();
        OnComplete(std::move(status));
      }
      return;
    }
    if (hooks) hooks->TellResponseStarted(info_, request_);
    if (client_.is_bound())
      client_->OnReceiveResponse(std::move(response_head_), std::move(response_body_));
    if (deferred_completion_) {
      net::URLLoaderCompletionStatus status = std::move(*deferred_completion_);
      deferred_completion_.reset();
      OnComplete(std::move(status));
    }
  }

  // Response headers a listener made into a redirect (a 3xx with a
  // Location the network's own redirect, if any, did not name): the page
  // is redirected as for any redirect, with the Location resolved against
  // the request's URL and the method changed by the platform's rules, and
  // following it starts the request again from its first stage. False when
  // the headers name no redirect of the listener's own.
  bool RedirectsByListener() {
    const net::HttpResponseHeaders& headers = *response_head_.headers;
    std::string location;
    if (!headers.IsRedirect(&location)) return false;
    const base::Url target = request_.url.Resolve(location);
    const int status = headers.response_code();
    if (pending_network_redirect_ && target.is_valid() &&
        target == pending_network_redirect_->new_url &&
        status == pending_network_redirect_->status_code) {
      return false;
    }
    if (!target.is_valid()) {
      Fail(net::ERR_INVALID_REDIRECT);
      return true;
    }
    if (++listener_redirects_ > kMaxListenerRedirects) {
      Fail(net::ERR_TOO_MANY_REDIRECTS);
      return true;
    }
    std::optional<std::string> policy = headers.GetNormalizedHeader("Referrer-Policy");
    net::RedirectInfo redirect = net::RedirectInfo::Compute(
        request_.method, request_.url, request_.site_for_cookies,
        request_.is_navigation && request_.resource_type == net::ResourceType::kMainFrame
            ? net::RedirectInfo::FirstPartyUrlPolicy::kUpdateUrlOnRedirect
            : net::RedirectInfo::FirstPartyUrlPolicy::kNeverChangeUrl,
        request_.referrer_policy, request_.referrer, status, target,
        policy ? std::optional<std::string_view>(*policy) : std::nullopt, false, true);
    // The network's load (its body, its redirect, its end) is over for
    // this request: the new URL is loaded afresh.
    pending_network_redirect_.reset();
    deferred_completion_.reset();
    response_body_ = ipc::DataPipeConsumerHandle();
    target_client_receiver_.reset();
    target_loader_.reset();
    if (RequestStageHooks* hooks = factory_->hooks()) hooks->TellRedirect(info_, request_, redirect.new_url);
    pending_redirect_ = redirect;
    redirect_from_listener_ = true;
    if (client_.is_bound()) client_->OnReceiveRedirect(std::move(redirect), std::move(response_head_));
    return true;
  }

  void OnPageGone() {
    if (ended_) return;
    Fail(net::ERR_ABORTED);
  }

  void AnswerPendingHeaderCalls(int error) {
    if (pending_send_answer_) std::exchange(pending_send_answer_, {}).Run(error, std::nullopt);
    if (pending_received_answer_)
      std::exchange(pending_received_answer_, {}).Run(error, std::nullopt, std::nullopt);
    if (queued_send_) {
      auto callback = std::move(queued_send_->second);
      queued_send_.reset();
      std::move(callback).Run(error, std::nullopt);
    }
  }

  void Fail(int error) {
    if (ended_) return;
    // Before telling anyone: writing to a closed pipe may report its close
    // at once, which must not fail the request a second time.
    ended_ = true;
    weak_factory_.InvalidateWeakPtrs();
    AnswerPendingHeaderCalls(error);
    if (RequestStageHooks* hooks = factory_->hooks()) hooks->TellFailed(info_, request_, error);
    if (client_.is_bound()) client_->OnComplete(net::URLLoaderCompletionStatus(error));
    End();
  }

  void End() {
    if (removed_) return;
    removed_ = true;
    ended_ = true;
    weak_factory_.InvalidateWeakPtrs();
    // Destroys this.
    factory_->RemoveRequest(info_.id);
  }

  InterceptingLoaderFactory* const factory_;
  const int32_t network_request_id_;
  const uint32_t options_;
  const bool is_preflight_ = false;
  net::ResourceRequest request_;
  net::WebRequestInfo info_;
  ipc::Receiver<net::URLLoader> loader_receiver_{this};
  ipc::Remote<net::URLLoaderClient> client_;
  ipc::Remote<net::URLLoader> target_loader_;
  ipc::Receiver<net::URLLoaderClient> target_client_receiver_{this};
  // The header client of the current network load, and the service's
  // calls waiting for their stage's answer.
  ipc::Receiver<net::TrustedHeaderClient> header_client_receiver_{this};
  bool uses_header_client_ = false;
  bool head_answered_by_client_ = false;
  bool before_request_done_ = false;
  net::HttpRequestHeaders service_headers_;
  BeforeSendHeadersCallback pending_send_answer_;
  HeadersReceivedCallback pending_received_answer_;
  std::optional<std::pair<net::HttpRequestHeaders, BeforeSendHeadersCallback>> queued_send_;
  // Slots the stages' answers write into.
  base::Url redirect_url_;
  net::HttpRequestHeaders headers_;
  std::shared_ptr<net::HttpResponseHeaders> override_headers_;
  net::URLResponseHead response_head_;
  ipc::DataPipeConsumerHandle response_body_;
  std::optional<net::RedirectInfo> pending_network_redirect_;
  std::optional<net::RedirectInfo> pending_redirect_;
  bool redirect_from_listener_ = false;
  int listener_redirects_ = 0;
  bool ended_ = false;
  bool removed_ = false;
  bool awaiting_response_answer_ = false;
  std::optional<net::URLLoaderCompletionStatus> deferred_completion_;
  base::WeakPtrFactory<InterceptedRequest> weak_factory_{this};
};

// ---- Factory ------------------------------------------------------------------------

net::PendingRemote<net::URLLoaderFactory> InterceptingLoaderFactory::Create(
    base::WeakPtr<RequestStageHooks> hooks, int32_t render_process_id, int32_t frame_routing_id,
    uint64_t* request_id_counter, net::PendingRemote<net::URLLoaderFactory> target,
    HeaderClientMaker* header_clients) {
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote || !target.is_valid()) return target;
  auto* factory = new InterceptingLoaderFactory(std::move(hooks), render_process_id,
                                                frame_routing_id, request_id_counter,
                                                std::move(target));
  factory->AddReceiver(std::move(receiver));
  factory->OfferHeaderClients(header_clients);
  return std::move(remote);
}

void InterceptingLoaderFactory::OfferHeaderClients(HeaderClientMaker* header_clients) {
  if (!header_clients) return;
  has_header_client_ = true;
  *header_clients = [weak = weak_factory_.GetWeakPtr()]() {
    return weak ? weak->NewHeaderClient()
                : net::PendingRemote<net::TrustedURLLoaderHeaderClient>();
  };
}

net::PendingRemote<net::URLLoaderFactory> InterceptingLoaderFactory::Create(
    Sources sources, int32_t render_process_id, int32_t frame_routing_id,
    uint64_t* request_id_counter, net::PendingRemote<net::URLLoaderFactory> target,
    HeaderClientMaker* header_clients) {
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote || !target.is_valid()) return target;
  auto* factory = new InterceptingLoaderFactory(base::WeakPtr<RequestStageHooks>(),
                                                render_process_id, frame_routing_id,
                                                request_id_counter, std::move(target));
  factory->sources_ = std::move(sources);
  factory->AddReceiver(std::move(receiver));
  factory->OfferHeaderClients(header_clients);
  return std::move(remote);
}

net::PendingRemote<net::TrustedURLLoaderHeaderClient> InterceptingLoaderFactory::NewHeaderClient() {
  auto [remote, pending] = ipc::CreateInterfacePipe<net::TrustedURLLoaderHeaderClient>();
  if (!remote) return {};
  auto receiver = std::make_unique<ipc::Receiver<net::TrustedURLLoaderHeaderClient>>(this);
  if (!receiver->Bind(std::move(pending))) return {};
  receiver->set_disconnect_handler(base::BindOnce(
      [](base::WeakPtr<InterceptingLoaderFactory> self,
         ipc::Receiver<net::TrustedURLLoaderHeaderClient>* gone) {
        if (!self) return;
        // Not from inside the receiver's own handler.
        base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
            [](base::WeakPtr<InterceptingLoaderFactory> self,
               ipc::Receiver<net::TrustedURLLoaderHeaderClient>* gone) {
              if (!self) return;
              std::erase_if(self->header_client_receivers_,
                            [&](const auto& r) { return r.get() == gone; });
            },
            self, gone));
      },
      weak_factory_.GetWeakPtr(), receiver.get()));
  header_client_receivers_.push_back(std::move(receiver));
  return std::move(remote);
}

int32_t InterceptingLoaderFactory::AssignNetworkRequestId(InterceptedRequest* request) {
  ForgetNetworkRequestIds(request);
  // Positive and never reused while the factory lives (wrapping after
  // 2^31 loads, long after the earliest have ended).
  if (next_network_request_id_ == INT32_MAX) next_network_request_id_ = 0;
  const int32_t id = ++next_network_request_id_;
  network_requests_[id] = request;
  return id;
}

void InterceptingLoaderFactory::ForgetNetworkRequestIds(InterceptedRequest* request) {
  // Only this request's own entries: another live request keeps its own.
  std::erase_if(network_requests_, [&](const auto& entry) { return entry.second == request; });
}

void InterceptingLoaderFactory::OnLoaderCreated(
    int32_t request_id, net::PendingReceiver<net::TrustedHeaderClient> header_client) {
  auto it = network_requests_.find(request_id);
  // A load this factory did not start (or one that ended): its calls go
  // unanswered and the service ends it.
  if (it == network_requests_.end()) return;
  it->second->OnHeaderClientBound(std::move(header_client));
}

void InterceptingLoaderFactory::OnLoaderForCorsPreflightCreated(
    net::ResourceRequest request, net::PendingReceiver<net::TrustedHeaderClient> header_client) {
  const uint64_t id = ++*request_id_counter_;
  auto preflight = std::make_unique<InterceptedRequest>(
      InterceptedRequest::PreflightForm{}, this, id, render_process_id_, frame_routing_id_,
      std::move(request));
  InterceptedRequest* raw = preflight.get();
  requests_[id] = std::move(preflight);
  raw->OnHeaderClientBound(std::move(header_client));
  raw->Start();
}

std::vector<std::string> InterceptingLoaderFactory::ParsePriorityDomains(std::string_view value) {
  std::vector<std::string> domains;
  for (const std::string& piece :
       base::SplitString(value, ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY))
    domains.push_back(base::ToLowerASCII(piece.starts_with('.') ? piece.substr(1) : piece));
  return domains;
}

void InterceptingLoaderFactory::ApplyPriorityDomains(const std::vector<std::string>& domains,
                                                     net::ResourceRequest* request) {
  if (domains.empty()) return;
  const std::string host = base::ToLowerASCII(request->url.host());
  for (const std::string& domain : domains) {
    const bool match = host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                                          host[host.size() - domain.size() - 1] == '.');
    if (!match) continue;
    request->priority = net::kHighestPriority;
    request->load_flags |= net::kLoadIgnoreLimits;
    return;
  }
}

InterceptingLoaderFactory::InterceptingLoaderFactory(
    base::WeakPtr<RequestStageHooks> hooks, int32_t render_process_id, int32_t frame_routing_id,
    uint64_t* request_id_counter, net::PendingRemote<net::URLLoaderFactory> target)
    : hooks_(std::move(hooks)),
      render_process_id_(render_process_id),
      frame_routing_id_(frame_routing_id),
      request_id_counter_(request_id_counter) {
  LiveFactories().insert(this);
  target_.Bind(std::move(target));
  target_.set_disconnect_handler(
      base::BindOnce(&InterceptingLoaderFactory::OnTargetClosed, weak_factory_.GetWeakPtr()));
}

InterceptingLoaderFactory::~InterceptingLoaderFactory() {
  deleting_ = true;
  requests_.clear();
  LiveFactories().erase(this);
}

int InterceptingLoaderFactory::LiveCountForTesting() {
  return static_cast<int>(LiveFactories().size());
}

void InterceptingLoaderFactory::AddReceiver(net::PendingReceiver<net::URLLoaderFactory> pending) {
  auto receiver = std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(this);
  if (!receiver->Bind(std::move(pending))) return;
  receiver->set_disconnect_handler(base::BindOnce(&InterceptingLoaderFactory::OnReceiverClosed,
                                                  weak_factory_.GetWeakPtr(), receiver.get()));
  receivers_.push_back(std::move(receiver));
}

void InterceptingLoaderFactory::Clone(net::PendingReceiver<net::URLLoaderFactory> receiver) {
  AddReceiver(std::move(receiver));
}

void InterceptingLoaderFactory::CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader,
                                                     int32_t request_id, uint32_t options,
                                                     net::ResourceRequest request,
                                                     net::PendingRemote<net::URLLoaderClient> client) {
  if (!sources_.trusted_client) {
    options &= ~kLoadOptionBypassCustomProtocols;
    // A renderer does not choose its way around the host's limit.
    request.load_flags &= ~net::kLoadIgnoreLimits;
  }
  ApplyPriorityDomains(sources_.priority_domains, &request);
  // A scheme the application serves itself goes to its handler, hooks or
  // none; a load that asks to go around the handlers takes the routes below.
  if (sources_.intercepted_scheme && !(options & kLoadOptionBypassCustomProtocols)) {
    if (std::optional<HandlerEntry> entry =
            sources_.intercepted_scheme.Run(base::ToLowerASCII(request.url.scheme()))) {
      // A redirect the handler answers with comes back here, to be routed
      // by its own scheme; the pipe keeps this factory until then.
      auto [reissue, reissue_receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
      if (!reissue) {
        net::CompleteWithError(std::move(client), net::ERR_INSUFFICIENT_RESOURCES);
        return;
      }
      AddReceiver(std::move(reissue_receiver));
      ProtocolLoaderFactory::StartIntercepted(entry->kind, entry->handler, std::move(loader),
                                              request_id, options, std::move(request),
                                              std::move(client), std::move(reissue));
      return;
    }
  }
  // Only this factory asks the service for header calls, under ids of its
  // own; a page asking for them is not heard.
  options &= ~net::kURLLoadOptionUseHeaderClient;
  RequestStageHooks* hooks = this->hooks();
  if (!hooks || !hooks->HasListener()) {
    if (!target_.is_bound()) {
      net::CompleteWithError(std::move(client), net::ERR_ABORTED);
      return;
    }
    if (WatchesRedirects(request, options)) {
      InterceptedRedirectLoader::Start(
          target_.get(), sources_.intercepted_scheme,
          base::BindRepeating(
              [](base::WeakPtr<InterceptingLoaderFactory> self) {
                if (!self) return net::PendingRemote<net::URLLoaderFactory>();
                auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
                if (remote) self->AddReceiver(std::move(receiver));
                return std::move(remote);
              },
              weak_factory_.GetWeakPtr()),
          std::move(loader), request_id, options, std::move(request), std::move(client));
      return;
    }
    target_->CreateLoaderAndStart(std::move(loader), request_id, options, std::move(request),
                                  std::move(client));
    return;
  }
  const uint64_t id = ++*request_id_counter_;
  auto intercepted = std::make_unique<InterceptedRequest>(
      this, id, render_process_id_, frame_routing_id_, request_id, options, std::move(request),
      std::move(loader), std::move(client));
  InterceptedRequest* raw = intercepted.get();
  requests_[id] = std::move(intercepted);
  raw->Start();
}

bool InterceptingLoaderFactory::WatchesRedirects(const net::ResourceRequest& request,
                                                 uint32_t options) const {
  // The network follows a redirect between its two schemes itself.
  if (!sources_.intercepted_scheme || (options & kLoadOptionBypassCustomProtocols)) return false;
  const std::string scheme = base::ToLowerASCII(request.url.scheme());
  if (scheme != "http" && scheme != "https") return false;
  return sources_.intercepted_scheme.Run(scheme == "http" ? "https" : "http").has_value();
}

void InterceptingLoaderFactory::RemoveRequest(uint64_t web_request_id) {
  if (deleting_) return;
  auto it = requests_.find(web_request_id);
  if (it == requests_.end()) return;
  // Destroyed after this call's frames have unwound.
  std::unique_ptr<InterceptedRequest> request = std::move(it->second);
  requests_.erase(it);
  ForgetNetworkRequestIds(request.get());
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](std::unique_ptr<InterceptedRequest>) {}, std::move(request)));
  DeleteIfUnused();
}

void InterceptingLoaderFactory::OnReceiverClosed(ipc::Receiver<net::URLLoaderFactory>* receiver) {
  receivers_.erase(std::remove_if(receivers_.begin(), receivers_.end(),
                                  [&](const auto& r) { return r.get() == receiver; }),
                   receivers_.end());
  if (receivers_.empty()) target_.reset();
  DeleteIfUnused();
}

void InterceptingLoaderFactory::OnTargetClosed() {
  target_.reset();
  receivers_.clear();
  DeleteIfUnused();
}

void InterceptingLoaderFactory::DeleteIfUnused() {
  if (deleting_ || !receivers_.empty() || !requests_.empty()) return;
  if (target_.is_bound() && !receivers_.empty()) return;
  deleting_ = true;
  // Not from inside a pipe's own handler.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce([](InterceptingLoaderFactory* self) { delete self; }, this));
}

}  // namespace brivanel
