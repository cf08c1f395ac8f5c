// A Node.js readable stream answered by a protocol handler, pulled into the
// response's data pipe one chunk at a time: the next chunk is read only
// when the pipe has taken the previous one, so a slow page leaves the
// stream buffering in script. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8-function.h>
#include <v8-persistent-handle.h>

#include "browser/net/protocol_loader.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

// The page dropping its loader pipe ends the load (-2) and releases the
// stream.
class StreamBodyLoader : public platform::net::URLLoader {
 public:
  // Sends the head, then the stream's chunks, then the completion;
  // deletes itself after the completion.
  static void Start(v8::Isolate* isolate, v8::Local<v8::Object> stream,
                    platform::net::URLResponseHead head,
                    platform::net::PendingReceiver<platform::net::URLLoader> loader,
                    platform::net::PendingRemote<platform::net::URLLoaderClient> client);

  // URLLoader: a stream body never redirects.
  void FollowRedirect(std::vector<std::string>, platform::net::HttpRequestHeaders,
                      platform::net::HttpRequestHeaders,
                      std::optional<platform::base::Url>) override {}

 private:
  StreamBodyLoader(v8::Isolate* isolate, v8::Local<v8::Object> stream);
  ~StreamBodyLoader() override;

  bool Begin(platform::net::URLResponseHead head);
  void Subscribe(std::string_view event, void (StreamBodyLoader::*handler)());
  void OnEnd();
  void OnError();
  void OnReadable();
  void ReadMore();
  void DidWrite(platform::ipc::DataPipeResult result);
  void NotifyComplete(int code);

  v8::Isolate* isolate_;
  v8::Global<v8::Object> stream_;
  platform::ipc::Receiver<platform::net::URLLoader> loader_{this};
  platform::ipc::Remote<platform::net::URLLoaderClient> client_;
  std::unique_ptr<platform::ipc::DataPipeProducer> producer_;
  // The bytes being written.
  std::shared_ptr<const std::string> chunk_;
  bool writing_ = false;
  bool reading_ = false;
  bool readable_ = false;
  bool readable_again_ = false;
  bool finished_ = false;
  bool completion_pending_ = false;
  int pending_code_ = 0;
  int64_t total_ = 0;
  std::map<std::string, v8::Global<v8::Function>> handlers_;
  platform::base::WeakPtrFactory<StreamBodyLoader> weak_factory_{this};
};

}  // namespace brivanel
