// Loader factories for tests whose loaders redirect by a table, as a
// protocol handler's do: within their own scheme only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/redirect_info.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::net::test {

// Where each URL redirects to; a URL not in the table answers 200 with its
// own text as the body.
using RedirectTable = std::map<std::string, std::string>;

// A loader that, like a protocol handler's, follows redirects within its
// own scheme only and completes with ERR_UNSAFE_REDIRECT for any other.
class FakeLoader : public URLLoader {
 public:
  FakeLoader(std::string scheme, const RedirectTable* table, PendingReceiver<URLLoader> loader,
             PendingRemote<URLLoaderClient> client)
      : scheme_(std::move(scheme)), table_(table) {
    receiver_.Bind(std::move(loader));
    client_.Bind(std::move(client));
  }
  void Go(const base::Url& url) {
    auto it = table_->find(url.spec());
    if (it == table_->end()) {
      auto pipe = ipc::CreateDataPipe();
      size_t written = 0;
      pipe->producer.WriteData(url.spec(), &written);
      pipe->producer.reset();
      URLResponseHead head;
      head.headers = std::make_shared<HttpResponseHeaders>("HTTP/1.1 200 OK");
      client_->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
      client_->OnComplete(URLLoaderCompletionStatus(OK));
      return;
    }
    RedirectInfo info;
    info.status_code = 302;
    info.new_method = "GET";
    info.new_url = base::Url(it->second);
    next_ = info.new_url;
    client_->OnReceiveRedirect(std::move(info), URLResponseHead());
  }
  void FollowRedirect(std::vector<std::string>, HttpRequestHeaders, HttpRequestHeaders,
                      std::optional<base::Url>) override {
    if (next_.scheme() != scheme_) {
      client_->OnComplete(URLLoaderCompletionStatus(ERR_UNSAFE_REDIRECT));
      return;
    }
    Go(next_);
  }

 private:
  std::string scheme_;
  const RedirectTable* table_;
  base::Url next_;
  ipc::Receiver<URLLoader> receiver_{this};
  ipc::Remote<URLLoaderClient> client_;
};

class FakeFactory : public URLLoaderFactory {
 public:
  FakeFactory(std::string scheme, const RedirectTable* table, std::vector<std::string>* started)
      : scheme_(std::move(scheme)), table_(table), started_(started) {}
  // A new pipe to the factory; the earlier ones stay open.
  PendingRemote<URLLoaderFactory> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
    receivers_.push_back(std::make_unique<ipc::Receiver<URLLoaderFactory>>(this));
    receivers_.back()->Bind(std::move(receiver));
    return std::move(remote);
  }
  void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t, uint32_t,
                            ResourceRequest request,
                            PendingRemote<URLLoaderClient> client) override {
    started_->push_back(request.url.spec());
    requests.push_back(request);
    loaders_.push_back(std::make_unique<FakeLoader>(scheme_, table_, std::move(loader),
                                                    std::move(client)));
    loaders_.back()->Go(request.url);
  }
  void Clone(PendingReceiver<URLLoaderFactory>) override {}

  // Every request started, as it came.
  std::vector<ResourceRequest> requests;

 private:
  std::string scheme_;
  const RedirectTable* table_;
  std::vector<std::string>* started_;
  std::vector<std::unique_ptr<FakeLoader>> loaders_;
  std::vector<std::unique_ptr<ipc::Receiver<URLLoaderFactory>>> receivers_;
};

}  // namespace platform::net::test
