// The loading path of the application's protocols: a factory per scheme
// that calls the application's handler with the request and a one-time
// answer function, and turns the answer into a response head and a body
// (memory, file or script stream), a redirect or a network error.
//
// The factory talks to its caller through ProtocolLoaderClient and
// LoaderConnection, a small stand-in for the typed URL-loader interfaces
// (client: redirect, response with its body pipe, completion; loader:
// follow the redirect, go away). UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <v8-persistent-handle.h>

#include "browser/net/scheme_handler_table.h"
#include "platform/base/callback.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/redirect_info.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_completion_status.h"
#include "platform/net/url_response_head.h"

namespace brivanel {

// What the handler passed to its answer function.
struct ProtocolAnswer {
  v8::Isolate* isolate = nullptr;
  // False when the answer function was called with no argument.
  bool has_value = false;
  v8::Global<v8::Value> value;
  // The handler threw before it answered: the load fails.
  bool handler_threw = false;
};

// The receiving side of a load, as a page's loader client.
class ProtocolLoaderClient {
 public:
  virtual ~ProtocolLoaderClient() = default;
  virtual void OnReceiveRedirect(const platform::net::RedirectInfo& info,
                                 const platform::net::URLResponseHead& head) = 0;
  virtual void OnReceiveResponse(platform::net::URLResponseHead head,
                                 platform::ipc::DataPipeConsumerHandle body) = 0;
  // The last message of a load.
  virtual void OnComplete(const platform::net::URLLoaderCompletionStatus& status) = 0;
};

// The page's loader end of one load, passed from whatever serves the load
// to whatever serves it next (a redirect, then the handler again).
class LoaderConnection {
 public:
  using FollowRedirectCallback = platform::base::OnceCallback<void(
      std::vector<std::string> removed, platform::net::HttpRequestHeaders modified)>;

  // The page's side.
  void FollowRedirect(std::vector<std::string> removed,
                      platform::net::HttpRequestHeaders modified);
  // The page drops the load.
  void Disconnect();
  bool connected() const { return connected_; }

  // The serving side: what following and dropping do now.
  void SetReceiver(FollowRedirectCallback follow, platform::base::OnceClosure on_disconnect);
  void ClearReceiver();

 private:
  bool connected_ = true;
  FollowRedirectCallback follow_;
  platform::base::OnceClosure on_disconnect_;
};

class ProtocolLoaderFactory : public std::enable_shared_from_this<ProtocolLoaderFactory> {
 public:
  static std::shared_ptr<ProtocolLoaderFactory> Create(HandlerKind kind, ProtocolHandler handler);

  // Calls the handler; the outcome reaches `client`.
  void CreateLoaderAndStart(platform::net::ResourceRequest request,
                            std::shared_ptr<LoaderConnection> loader,
                            std::shared_ptr<ProtocolLoaderClient> client);

  HandlerKind kind() const { return kind_; }

 private:
  ProtocolLoaderFactory(HandlerKind kind, ProtocolHandler handler);

  HandlerKind kind_;
  ProtocolHandler handler_;
};

// Ends a load with only a network error code.
void CompleteWithStatus(ProtocolLoaderClient* client, int error);

}  // namespace brivanel
