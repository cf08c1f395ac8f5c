#include "platform/content/web_ui.h"

#include <utility>
#include <vector>

#include "platform/base/strings.h"
#include "platform/content/browser_context.h"
#include "platform/content/names.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_factories.h"

namespace platform::content {
namespace {

using Sources = std::map<std::string, std::unique_ptr<URLDataSource>, std::less<>>;

// The sources of one context, shared with its factories only weakly.
class ContextSources : public base::SupportsUserData::Data {
 public:
  std::shared_ptr<Sources> sources = std::make_shared<Sources>();
};

const void* const kSourcesKey = &kSourcesKey;

std::shared_ptr<Sources> SourcesOf(BrowserContext* context, bool create) {
  if (!context) return nullptr;
  auto* data = static_cast<ContextSources*>(context->GetUserData(kSourcesKey));
  if (!data) {
    if (!create) return nullptr;
    auto made = std::make_unique<ContextSources>();
    data = made.get();
    context->SetUserData(kSourcesKey, std::move(made));
  }
  return data->sources;
}

WebUIControllerFactory*& RegisteredFactory() {
  static WebUIControllerFactory* factory = nullptr;
  return factory;
}

// One load: the source's bytes into a pipe, then the completion.
class DataSourceLoader : public net::URLLoader {
 public:
  static void Start(std::weak_ptr<Sources> sources, net::ResourceRequest request,
                    net::PendingReceiver<net::URLLoader> loader,
                    net::PendingRemote<net::URLLoaderClient> client) {
    auto* self = new DataSourceLoader(std::move(loader), std::move(client));
    std::shared_ptr<Sources> live = sources.lock();
    URLDataSource* source = nullptr;
    if (live) {
      auto it = live->find(base::ToLowerASCII(request.url.host()));
      if (it != live->end()) source = it->second.get();
    }
    if (!source) return self->Complete(net::ERR_FILE_NOT_FOUND);
    std::string mime = source->GetMimeType(request.url);
    source->StartDataRequest(
        request.url, base::BindOnce(&DataSourceLoader::OnData, self->weak_factory_.GetWeakPtr(),
                                    std::move(mime)));
  }

  void FollowRedirect(std::vector<std::string>, net::HttpRequestHeaders, net::HttpRequestHeaders,
                      std::optional<base::Url>) override {}

 private:
  DataSourceLoader(net::PendingReceiver<net::URLLoader> loader,
                   net::PendingRemote<net::URLLoaderClient> client)
      : receiver_(this) {
    if (loader.is_valid()) receiver_.Bind(std::move(loader));
    client_.Bind(std::move(client));
  }
  ~DataSourceLoader() override = default;

  void OnData(std::string mime, std::optional<std::string> bytes) {
    if (!bytes) return Complete(net::ERR_FILE_NOT_FOUND);
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    if (!pipe) return Complete(net::ERR_INSUFFICIENT_RESOURCES);
    net::URLResponseHead head;
    head.request_start = head.response_start = base::TimeTicks::Now();
    head.request_time = head.response_time = base::Time::Now();
    head.headers = net::HttpResponseHeaders::Create(net::names::kDefaultStatusLine);
    head.headers->AddHeader("Content-Type", mime);
    head.mime_type = std::move(mime);
    head.content_length = static_cast<int64_t>(bytes->size());
    total_ = bytes->size();
    if (client_.is_bound()) client_->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    producer_ = std::make_unique<ipc::DataPipeProducer>(std::move(pipe->producer));
    auto body = std::make_shared<const std::string>(std::move(*bytes));
    producer_->Write(std::make_unique<ipc::StringDataSource>(body),
                     base::BindOnce(&DataSourceLoader::OnWritten, weak_factory_.GetWeakPtr()));
  }

  void OnWritten(ipc::DataPipeResult result) {
    producer_.reset();
    if (result != ipc::DataPipeResult::kOk) return Complete(net::ERR_FAILED);
    net::URLLoaderCompletionStatus status(net::OK);
    status.encoded_data_length = status.encoded_body_length = status.decoded_body_length =
        static_cast<int64_t>(total_);
    Complete(status);
  }

  void Complete(net::URLLoaderCompletionStatus status) {
    status.completion_time = base::TimeTicks::Now();
    if (client_.is_bound()) client_->OnComplete(status);
    delete this;
  }
  void Complete(int error) { Complete(net::URLLoaderCompletionStatus(error)); }

  ipc::Receiver<net::URLLoader> receiver_;
  ipc::Remote<net::URLLoaderClient> client_;
  std::unique_ptr<ipc::DataPipeProducer> producer_;
  uint64_t total_ = 0;
  base::WeakPtrFactory<DataSourceLoader> weak_factory_{this};
};

class WebUIURLLoaderFactory : public net::SelfDeletingURLLoaderFactory {
 public:
  WebUIURLLoaderFactory(net::PendingReceiver<net::URLLoaderFactory> receiver,
                        std::weak_ptr<Sources> sources)
      : SelfDeletingURLLoaderFactory(std::move(receiver)), sources_(std::move(sources)) {}

  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader, int32_t, uint32_t,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> client) override {
    DataSourceLoader::Start(sources_, std::move(request), std::move(loader), std::move(client));
  }

 private:
  const std::weak_ptr<Sources> sources_;
};

}  // namespace

bool IsWebUIScheme(std::string_view scheme) {
  return base::EqualsCaseInsensitiveASCII(scheme, kDevToolsScheme) ||
         base::EqualsCaseInsensitiveASCII(scheme, kInternalPagesScheme);
}

void URLDataManager::AddDataSource(BrowserContext* context, std::unique_ptr<URLDataSource> source) {
  std::shared_ptr<Sources> sources = SourcesOf(context, true);
  if (!sources || !source) return;
  std::string host = base::ToLowerASCII(source->GetSource());
  (*sources)[std::move(host)] = std::move(source);
}

URLDataSource* URLDataManager::GetDataSource(BrowserContext* context, std::string_view host) {
  std::shared_ptr<Sources> sources = SourcesOf(context, false);
  if (!sources) return nullptr;
  auto it = sources->find(base::ToLowerASCII(host));
  return it == sources->end() ? nullptr : it->second.get();
}

void WebUIControllerFactory::RegisterFactory(WebUIControllerFactory* factory) {
  RegisteredFactory() = factory;
}

WebUIControllerFactory* WebUIControllerFactory::GetRegistered() { return RegisteredFactory(); }

net::PendingRemote<net::URLLoaderFactory> CreateWebUIURLLoaderFactory(BrowserContext* context) {
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  new WebUIURLLoaderFactory(std::move(receiver), SourcesOf(context, true));
  return std::move(remote);
}

}  // namespace platform::content
