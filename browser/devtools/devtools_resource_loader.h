// One load the DevTools front end asked its embedder for: the body goes to
// the front end piece by piece (as text when a piece is UTF-8, else as
// Base64), then the reply tells the status and headers. A load that fails
// for lack of resources is tried again, later each time. UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/time.h"
#include "platform/base/timer.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

class DevToolsEmbedder;

class DevToolsResourceLoader : public platform::net::URLLoaderClient {
 public:
  // A fresh factory pipe for each attempt.
  using FactoryMaker =
      std::function<platform::net::PendingRemote<platform::net::URLLoaderFactory>()>;
  using Reply = std::function<void(platform::base::Value::Dict)>;

  DevToolsResourceLoader(int stream_id, DevToolsEmbedder* embedder,
                         platform::net::ResourceRequest request, FactoryMaker factory, Reply reply,
                         platform::base::TimeDelta retry_delay);
  ~DevToolsResourceLoader() override;

  int stream_id() const { return stream_id_; }

  // The delay after `delay` for the next attempt.
  static platform::base::TimeDelta NextRetryDelay(platform::base::TimeDelta delay);

  // URLLoaderClient.
  void OnReceiveResponse(platform::net::URLResponseHead head,
                         platform::ipc::DataPipeConsumerHandle body) override;
  void OnReceiveRedirect(platform::net::RedirectInfo info,
                         platform::net::URLResponseHead head) override;
  void OnComplete(platform::net::URLLoaderCompletionStatus status) override;

 private:
  void Start();
  void OnReadable(platform::ipc::DataPipeResult result, platform::ipc::HandleSignalsState state);
  void MaybeFinish();
  void Finish(int error);

  const int stream_id_;
  DevToolsEmbedder* const embedder_;
  const platform::net::ResourceRequest request_;
  FactoryMaker factory_maker_;
  Reply reply_;
  const platform::base::TimeDelta retry_delay_;
  platform::base::OneShotTimer timer_;
  platform::ipc::Remote<platform::net::URLLoaderFactory> factory_;
  platform::ipc::Remote<platform::net::URLLoader> loader_;
  platform::ipc::Receiver<platform::net::URLLoaderClient> receiver_{this};
  std::shared_ptr<platform::net::HttpResponseHeaders> headers_;
  platform::ipc::DataPipeConsumerHandle body_;
  std::unique_ptr<platform::ipc::HandleWatcher> watcher_;
  bool body_done_ = true;
  bool completed_ = false;
  int error_ = 0;
  bool finished_ = false;
  platform::base::WeakPtrFactory<DevToolsResourceLoader> weak_factory_{this};
};

}  // namespace brivanel
