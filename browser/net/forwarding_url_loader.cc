#include "browser/net/forwarding_url_loader.h"

#include "browser/net/network_context_names.h"
#include "common/api/net_names.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

void ForwardingUrlLoader::Create(ipc::PendingRemote<net::URLLoaderFactory> factory,
                                 net::ResourceRequest request,
                                 ipc::PendingReceiver<net::URLLoader> loader,
                                 ipc::PendingRemote<net::URLLoaderClient> client,
                                 base::Value::Dict upload, base::OnceClosure on_finished) {
  auto* self = new ForwardingUrlLoader(std::move(factory), std::move(loader), std::move(client),
                                       std::move(on_finished));
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce(&ForwardingUrlLoader::Start, self->weak_factory_.GetWeakPtr(),
                     std::move(request), std::move(upload)));
}

ForwardingUrlLoader::ForwardingUrlLoader(ipc::PendingRemote<net::URLLoaderFactory> factory,
                                         ipc::PendingReceiver<net::URLLoader> loader,
                                         ipc::PendingRemote<net::URLLoaderClient> client,
                                         base::OnceClosure on_finished)
    : client_(std::move(client)),
      factory_(std::move(factory)),
      on_finished_(std::move(on_finished)) {
  receiver_.Bind(std::move(loader));
  // The request a handler answered with goes to the network, never to
  // the handler again (which might answer it with itself for ever).
  follower_.set_load_options(kLoadOptionBypassCustomProtocols);
  // The page went away: nothing more is asked of the network.
  receiver_.set_disconnect_handler(
      base::BindOnce(&ForwardingUrlLoader::Finish, base::Unretained(this), net::ERR_FAILED));
}

ForwardingUrlLoader::~ForwardingUrlLoader() = default;

void ForwardingUrlLoader::Start(net::ResourceRequest request, base::Value::Dict upload) {
  // The page went before the start: no request is made. Its close may
  // be on the pipe unread yet.
  if (!finished_ && receiver_.endpoint()) receiver_.endpoint()->ReceiveAvailableNow();
  if (finished_ || !receiver_.is_connected()) return Finish(net::ERR_FAILED);
  if (const std::string* data = upload.FindString(kForwardedUploadDataKey)) {
    // A body without a content type is still the body: it goes without
    // the header rather than not at all.
    request.request_body = net::ResourceRequestBody::Create();
    request.request_body->AppendBytes(std::string_view(*data));
    if (const std::string* type = upload.FindString(kForwardedUploadContentTypeKey))
      request.headers.SetHeader("Content-Type", *type);
  }
  follower_.Start(std::move(request));
}

ipc::Remote<net::URLLoaderFactory>* ForwardingUrlLoader::FactoryFor(const std::string& scheme) {
  // Only the network's schemes go through the session's factory; a
  // redirect elsewhere ends the request.
  if (scheme != "http" && scheme != "https") return nullptr;
  return factory_.is_bound() ? &factory_ : nullptr;
}

void ForwardingUrlLoader::OnResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) {
  if (client_.is_bound()) client_->OnReceiveResponse(std::move(head), std::move(body));
}

void ForwardingUrlLoader::OnComplete(const net::URLLoaderCompletionStatus& status) {
  Finish(status.error_code);
}

void ForwardingUrlLoader::Finish(int error) {
  if (finished_) return;
  finished_ = true;
  follower_.Cancel();
  if (client_.is_bound()) client_->OnComplete(net::URLLoaderCompletionStatus(error));
  // Not from inside the pipe's own call; the factory and its loaders go
  // before whatever the request's end lets go of.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](ForwardingUrlLoader* self) {
        base::OnceClosure on_finished = std::move(self->on_finished_);
        delete self;
        if (on_finished) std::move(on_finished).Run();
      },
      this));
}

}  // namespace brivanel
