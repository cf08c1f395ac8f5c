/*
 * Relays a network load between two pairs of pipes and keeps its own copy of the request up to
 * date across redirects. OnReceiveRedirect looks up whether the new scheme has a handler and
 * remembers it; nothing moves until the client answers with FollowRedirect, which either passes
 * the answer to the network load or drops that load and gives the client's pipes to the handler.
 * Once a load has started, its ways out lead to End, which posts the deletion; ended_ and
 * deleting_ keep completion and deletion to one time each.
 */
#include "browser/net/intercepted_redirect_loader.h"

#include <utility>

#include "browser/net/protocol_loader.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

void InterceptedRedirectLoader::Start(net::URLLoaderFactory* target, SchemeLookup lookup,
                                      ReissueMaker make_reissue,
                                      net::PendingReceiver<net::URLLoader> loader,
                                      int32_t request_id, uint32_t options,
                                      net::ResourceRequest request,
                                      net::PendingRemote<net::URLLoaderClient> client) {
  auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
  auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
  // Checked before the object exists, so a failure needs just the client pipe to report it.
  if (!loader_remote || !client_remote)
    return net::CompleteWithError(std::move(client), net::ERR_INSUFFICIENT_RESOURCES);
  // Takes a copy of the request, because the original is moved to the target at the end of Start
  // and a handler may need it later.
  auto* self = new InterceptedRedirectLoader(std::move(lookup), std::move(make_reissue), request_id,
                                             options, request);
  self->client_.Bind(std::move(client));
  if (!self->loader_receiver_.Bind(std::move(loader)) ||
      !self->target_client_receiver_.Bind(std::move(client_receiver))) {
    if (self->client_.is_bound())
      self->client_->OnComplete(net::URLLoaderCompletionStatus(net::ERR_FAILED));
    delete self;
    return;
  }
  self->target_loader_.Bind(std::move(loader_remote));
  // The handlers hold the loader weakly, so a disconnect that arrives after End or a handover does
  // nothing.
  base::WeakPtr<InterceptedRedirectLoader> weak = self->weak_factory_.GetWeakPtr();
  // The client gave up: so does the network load.
  auto gone = [](base::WeakPtr<InterceptedRedirectLoader> self) {
    if (self) self->End();
  };
  self->loader_receiver_.set_disconnect_handler(base::BindOnce(gone, weak));
  self->client_.set_disconnect_handler(base::BindOnce(gone, weak));
  // The network load went without a completion: it failed.
  self->target_client_receiver_.set_disconnect_handler(base::BindOnce(
      [](base::WeakPtr<InterceptedRedirectLoader> self) {
        if (self) self->OnComplete(net::URLLoaderCompletionStatus(net::ERR_FAILED));
      },
      weak));
  // Comes last, so the pipes and their disconnect handlers are in place before the target can
  // answer.
  target->CreateLoaderAndStart(std::move(loader_receiver), request_id, options, std::move(request),
                               std::move(client_remote));
}

InterceptedRedirectLoader::InterceptedRedirectLoader(SchemeLookup lookup, ReissueMaker make_reissue,
                                                     int32_t request_id, uint32_t options,
                                                     net::ResourceRequest request)
    : lookup_(std::move(lookup)),
      make_reissue_(std::move(make_reissue)),
      request_id_(request_id),
      options_(options),
      request_(std::move(request)) {}

InterceptedRedirectLoader::~InterceptedRedirectLoader() = default;

void InterceptedRedirectLoader::FollowRedirect(std::vector<std::string> removed_headers,
                                               net::HttpRequestHeaders modified_headers,
                                               net::HttpRequestHeaders modified_cors_exempt_headers,
                                               std::optional<base::Url> new_url) {
  if (ended_) return;
  // Set just when the latest redirect changed to a scheme with a handler; redirect_ is then set
  // too, which the dereference further down relies on.
  if (!redirect_handler_) {
    if (redirect_) {
      // Must run before the header arguments are moved away below. It brings request_ to the new
      // hop, whose scheme the next redirect is compared with; clearing redirect_ then keeps a
      // repeated call from applying the same redirect twice.
      net::UpdateRequestForRedirect(*redirect_, removed_headers, modified_headers,
                                    modified_cors_exempt_headers, &request_);
      redirect_.reset();
    }
    if (target_loader_.is_bound())
      target_loader_->FollowRedirect(std::move(removed_headers), std::move(modified_headers),
                                     std::move(modified_cors_exempt_headers), std::move(new_url));
    return;
  }
  // Into the application's handler: the network load is dropped, and the
  // client's pipes go to the handler's load.
  net::UpdateRequestForRedirect(*redirect_, removed_headers, modified_headers,
                                modified_cors_exempt_headers, &request_);
  HandlerEntry entry = std::move(*redirect_handler_);
  // Set by hand because End comes only after the handover; End tests deleting_, not ended_, so it
  // still posts the deletion.
  ended_ = true;
  weak_factory_.InvalidateWeakPtrs();
  target_client_receiver_.reset();
  target_loader_.reset();
  // Unbinding gives up the pipes without closing them, so the client sees the same load go on; a
  // reset would look like a disconnect.
  net::PendingReceiver<net::URLLoader> loader = loader_receiver_.Unbind();
  net::PendingRemote<net::URLLoaderClient> client = client_.Unbind();
  ProtocolLoaderFactory::StartIntercepted(entry.kind, entry.handler, std::move(loader), request_id_,
                                          options_, std::move(request_), std::move(client),
                                          make_reissue_.Run());
  End();
}

void InterceptedRedirectLoader::SetPriority(int32_t priority, int32_t intra_priority_value) {
  if (target_loader_.is_bound()) target_loader_->SetPriority(priority, intra_priority_value);
}
void InterceptedRedirectLoader::PauseReadingBodyFromNet() {
  if (target_loader_.is_bound()) target_loader_->PauseReadingBodyFromNet();
}
void InterceptedRedirectLoader::ResumeReadingBodyFromNet() {
  if (target_loader_.is_bound()) target_loader_->ResumeReadingBodyFromNet();
}

void InterceptedRedirectLoader::OnReceiveResponse(net::URLResponseHead head,
                                                  ipc::DataPipeConsumerHandle body) {
  if (client_.is_bound()) client_->OnReceiveResponse(std::move(head), std::move(body));
}

void InterceptedRedirectLoader::OnReceiveRedirect(net::RedirectInfo redirect_info,
                                                  net::URLResponseHead head) {
  // Compared in lower case, the form lookup_ expects. From http to https the lookup runs for
  // "https"; from http to http it is skipped and redirect_handler_ stays empty, so the network
  // load goes on.
  const std::string from = base::ToLowerASCII(request_.url.scheme());
  const std::string to = base::ToLowerASCII(redirect_info.new_url.scheme());
  redirect_handler_.reset();
  if (to != from) redirect_handler_ = lookup_.Run(to);
  // Copied before the move below, for FollowRedirect to apply if the client goes ahead.
  redirect_ = redirect_info;
  if (client_.is_bound()) client_->OnReceiveRedirect(std::move(redirect_info), std::move(head));
}

void InterceptedRedirectLoader::OnUploadProgress(int64_t current_position, int64_t total_size,
                                                 base::OnceClosure ack) {
  // With no client to acknowledge the progress, the callback is run here so the sender isn't left
  // waiting.
  if (!client_.is_bound()) return std::move(ack).Run();
  client_->OnUploadProgress(current_position, total_size, std::move(ack));
}

void InterceptedRedirectLoader::OnComplete(net::URLLoaderCompletionStatus status) {
  if (ended_) return;
  ended_ = true;
  if (client_.is_bound()) client_->OnComplete(std::move(status));
  End();
}

void InterceptedRedirectLoader::End() {
  ended_ = true;
  // Ways into End can overlap, and a second posted delete would free the object twice.
  if (deleting_) return;
  deleting_ = true;
  weak_factory_.InvalidateWeakPtrs();
  // Not from inside a pipe's own call.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce([](InterceptedRedirectLoader* self) { delete self; }, this));
}

}  // namespace brivanel
