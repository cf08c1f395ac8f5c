/*
 * Carries one network load through for the front end. The constructor only arms a timer; when it
 * fires, Start opens fresh pipes and sends the request, and from then on the network side drives
 * the object. Body pieces go through OnReadable to the embedder, while OnComplete or a dropped
 * pipe records the end of the load. The two may end in either order: MaybeFinish waits for both,
 * or for an error alone. Finish then hands the request back for another attempt or sends the
 * reply.
 */
#include "browser/devtools/devtools_resource_loader.h"

#include <limits>
#include <utility>
#include <vector>

#include "browser/devtools/devtools_embedder.h"
#include "browser/devtools/devtools_names.h"
#include "platform/base/base64.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
}  // namespace

DevToolsResourceLoader::DevToolsResourceLoader(int stream_id, DevToolsEmbedder* embedder,
                                               net::ResourceRequest request, FactoryMaker factory,
                                               Reply reply, base::TimeDelta retry_delay)
    : stream_id_(stream_id),
      embedder_(embedder),
      request_(std::move(request)),
      factory_maker_(std::move(factory)),
      reply_(std::move(reply)),
      retry_delay_(retry_delay) {
  timer_.Start(retry_delay_, base::BindOnce(
                                 [](base::WeakPtr<DevToolsResourceLoader> self) {
                                   if (self) self->Start();
                                 },
                                 weak_factory_.GetWeakPtr()));
}

DevToolsResourceLoader::~DevToolsResourceLoader() {
  if (watcher_) watcher_->Cancel();
}

base::TimeDelta DevToolsResourceLoader::NextRetryDelay(base::TimeDelta delay) {
  // A delay of 0 multiplied by the growth factor would stay 0, so the series needs a first step of
  // its own.
  if (delay.InMicroseconds() == 0) return base::TimeDelta::FromMicroseconds(kFirstRetryDelayUs);
  const int64_t us = delay.InMicroseconds();
  // Tested by division, since the product itself could overflow; a delay too large to grow becomes
  // the largest value.
  if (us > std::numeric_limits<int64_t>::max() / kRetryGrowthFactor)
    return base::TimeDelta::FromMicroseconds(std::numeric_limits<int64_t>::max());
  return base::TimeDelta::FromMicroseconds(us * kRetryGrowthFactor);
}

void DevToolsResourceLoader::Start() {
  net::PendingRemote<net::URLLoaderFactory> factory = factory_maker_();
  auto [client, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
  auto [loader, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
  // ERR_FAILED is not retried, so this Finish has the embedder destroy the loader; nothing may
  // touch a member after it.
  if (!factory || !client || !loader || !receiver_.Bind(std::move(client_receiver)))
    return Finish(net::ERR_FAILED);
  // A pipe that drops before OnComplete would leave the front end waiting. It counts as an aborted
  // load, and the nonzero error lets MaybeFinish go ahead with the body still open.
  receiver_.set_disconnect_handler(base::BindOnce(
      [](base::WeakPtr<DevToolsResourceLoader> self) {
        if (self && !self->completed_) {
          self->completed_ = true;
          self->error_ = net::ERR_ABORTED;
          self->MaybeFinish();
        }
      },
      weak_factory_.GetWeakPtr()));
  factory_.Bind(std::move(factory));
  loader_.Bind(std::move(loader));
  net::ResourceRequest request = request_;
  factory_->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                 std::move(client));
}

void DevToolsResourceLoader::OnReceiveResponse(net::URLResponseHead head,
                                               ipc::DataPipeConsumerHandle body) {
  // A response without headers is taken as a 200, so that a null headers_ in Finish means that no
  // response came.
  headers_ = head.headers ? head.headers
                          : net::HttpResponseHeaders::Create("HTTP/1.1 200 OK");
  if (!body.is_valid()) return;
  body_ = std::move(body);
  // Starts true and turns false only here, so a response without a body does not hold up the
  // finish.
  body_done_ = false;
  watcher_ = std::make_unique<ipc::HandleWatcher>();
  watcher_->Watch(body_, ipc::kSignalReadable,
                  base::BindRepeating(&DevToolsResourceLoader::OnReadable,
                                      base::Unretained(this)));
  if (!watcher_->Arm()) {
    body_done_ = true;
    MaybeFinish();
  }
}

void DevToolsResourceLoader::OnReceiveRedirect(net::RedirectInfo, net::URLResponseHead) {
  // Redirects are followed: the front end sees the final body.
  if (loader_.is_bound()) loader_->FollowRedirect({}, {}, {}, std::nullopt);
}

void DevToolsResourceLoader::OnReadable(ipc::DataPipeResult result, ipc::HandleSignalsState) {
  // One piece per turn: the front end takes it before the next is read.
  if (result == ipc::DataPipeResult::kOk) {
    std::vector<uint8_t> buffer(kChunkBytes);
    size_t read = 0;
    result = body_.ReadData(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), read);
      // Each piece is judged alone: a character of two bytes split between two pieces makes both
      // fail the test, and both go as Base64.
      const bool text = base::IsStringUTF8(bytes);
      embedder_->StreamWrite(stream_id_, text ? std::string(bytes) : base::Base64Encode(bytes),
                             !text);
      watcher_->Arm();
      return;
    }
    if (result == ipc::DataPipeResult::kShouldWait) {
      watcher_->Arm();
      return;
    }
  }
  watcher_->Cancel();
  body_.reset();
  body_done_ = true;
  MaybeFinish();
}

void DevToolsResourceLoader::OnComplete(net::URLLoaderCompletionStatus status) {
  completed_ = true;
  error_ = status.error_code;
  MaybeFinish();
}

void DevToolsResourceLoader::MaybeFinish() {
  if (completed_ && (body_done_ || error_ != 0)) Finish(error_);
}

void DevToolsResourceLoader::Finish(int error) {
  if (finished_) return;
  finished_ = true;
  // The test is on the delay this attempt had, so the last retry may wait longer than
  // kLastRetryDelayUs; after that one the error goes to the front end.
  if (error == net::ERR_INSUFFICIENT_RESOURCES &&
      retry_delay_.InMicroseconds() <= kLastRetryDelayUs) {
    LOG(WARNING) << kResourceRetryWarning << stream_id_;
    embedder_->RetryLoad(this, stream_id_, request_, std::move(factory_maker_), std::move(reply_),
                         NextRetryDelay(retry_delay_));
    return;
  }
  base::Value::Dict reply;
  // No response: status 0, and the error says why.
  reply.Set(kResourceStatusKey, headers_ ? headers_->response_code() : 0);
  base::Value::Dict headers;
  if (headers_)
    for (const net::HttpResponseHeaders::Line& line : headers_->lines())
      headers.Set(line.name, line.value);
  reply.Set(kResourceHeadersKey, std::move(headers));
  if (error != 0) reply.Set(kResourceNetErrorKey, error);
  // Taken out of the member first, as reply_ is gone once LoaderDone returns; the callback then
  // works with locals only.
  Reply done = std::move(reply_);
  embedder_->LoaderDone(this);  // destroys this
  if (done) done(std::move(reply));
}

}  // namespace brivanel
