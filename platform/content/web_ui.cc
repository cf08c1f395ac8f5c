/*
 * Serves built-in pages from per-context data sources and carries messages between such a page and
 * its browser end. A load goes from the loader factory to a self-owned loader, which finds the
 * source by host, asks it for bytes and streams them through a data pipe. Messages from the page
 * arrive at RenderProcessHost::WebUISend, which checks the frame before the page's WebUI runs the
 * registered callback; events travel back as a script call. The source map is owned through the
 * browser context and reached weakly by factories, so a load started after the context is gone
 * finds no source.
 */
#include "platform/content/web_ui.h"

#include <utility>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "platform/content/browser_context.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"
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

// The key is its own address, which no other object shares, so it cannot collide with other user
// data.
const void* const kSourcesKey = &kSourcesKey;

// With `create` false a context that has no sources stays untouched and the result is null. The
// raw pointer stays usable after the move because the context then owns the same object.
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

// Returns a reference to the static pointer so that one function serves both reading and
// registering. The factory is not owned.
WebUIControllerFactory*& RegisteredFactory() {
  static WebUIControllerFactory* factory = nullptr;
  return factory;
}

// One load: the source's bytes into a pipe, then the completion.
class DataSourceLoader : public net::URLLoader {
 public:
  // The loader owns itself: each path from here must end in Complete, which deletes it. The source
  // may answer before StartDataRequest returns, so `self` must not be used after that call.
  static void Start(std::weak_ptr<Sources> sources, net::ResourceRequest request,
                    net::PendingReceiver<net::URLLoader> loader,
                    net::PendingRemote<net::URLLoaderClient> client) {
    auto* self = new DataSourceLoader(std::move(loader), std::move(client));
    // Holding the locked pointer keeps the map alive while the source is being called.
    std::shared_ptr<Sources> live = sources.lock();
    URLDataSource* source = nullptr;
    if (live) {
      // AddDataSource stores hosts in lower case, so the lookup has to lower the host too.
      auto it = live->find(base::ToLowerASCII(request.url.host()));
      if (it != live->end()) source = it->second.get();
    }
    if (!source) return self->Complete(net::ERR_FILE_NOT_FOUND);
    std::string mime = source->GetMimeType(request.url);
    std::string csp = source->GetContentSecurityPolicy();
    source->StartDataRequest(
        request.url, base::BindOnce(&DataSourceLoader::OnData, self->weak_factory_.GetWeakPtr(),
                                    std::move(mime), std::move(csp)));
  }

  // The loader never reports a redirect to its client, so there is none to follow.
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

  void OnData(std::string mime, std::string csp, std::optional<std::string> bytes) {
    // No value means a missing file; an empty string is a valid answer and gives a response of
    // length 0.
    if (!bytes) return Complete(net::ERR_FILE_NOT_FOUND);
    // The pipe is made before the head is sent, so a failure here reaches the client as a
    // completion alone, with no response before it.
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    if (!pipe) return Complete(net::ERR_INSUFFICIENT_RESOURCES);
    net::URLResponseHead head;
    head.request_start = head.response_start = base::TimeTicks::Now();
    head.request_time = head.response_time = base::Time::Now();
    head.headers = net::HttpResponseHeaders::Create(net::names::kDefaultStatusLine);
    head.headers->AddHeader("Content-Type", mime);
    if (!csp.empty()) head.headers->AddHeader("Content-Security-Policy", csp);
    head.mime_type = std::move(mime);
    head.content_length = static_cast<int64_t>(bytes->size());
    // Kept for OnWritten, because the bytes are moved away below. A source answer of 1200 bytes
    // gives a content length of 1200 here and the same three lengths in the final status.
    total_ = bytes->size();
    if (client_.is_bound()) client_->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    producer_ = std::make_unique<ipc::DataPipeProducer>(std::move(pipe->producer));
    auto body = std::make_shared<const std::string>(std::move(*bytes));
    producer_->Write(std::make_unique<ipc::StringDataSource>(body),
                     base::BindOnce(&DataSourceLoader::OnWritten, weak_factory_.GetWeakPtr()));
  }

  // Success is reported only once the producer has finished, so the client never gets an OK status
  // for a body cut short.
  void OnWritten(ipc::DataPipeResult result) {
    producer_.reset();
    if (result != ipc::DataPipeResult::kOk) return Complete(net::ERR_FAILED);
    net::URLLoaderCompletionStatus status(net::OK);
    status.encoded_data_length = status.encoded_body_length = status.decoded_body_length =
        static_cast<int64_t>(total_);
    Complete(status);
  }

  // The last step of every load. The object is gone on return, so callers return at once and touch
  // no member afterwards.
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
  // Declared last so that it is destroyed first, which invalidates the weak pointers before the
  // other members go.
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

// Events fired before AllowJavascript, or before the handler was added to a WebUI, are dropped and
// not queued.
void WebUIMessageHandler::FireWebUIListener(std::string_view event, base::Value::List args) {
  if (!javascript_allowed_ || !web_ui_) return;
  web_ui_->FireWebUIListener(event, args);
}

// Members are destroyed in reverse order of declaration: the callbacks go before the handlers they
// may be bound to, and the controller goes last.
WebUI::~WebUI() = default;

// The back pointer is set first because RegisterMessages needs web_ui() to register its callbacks.
// `raw` is needed since `handler` is empty after the move.
void WebUI::AddMessageHandler(std::unique_ptr<WebUIMessageHandler> handler) {
  if (!handler) return;
  handler->set_web_ui(this);
  WebUIMessageHandler* raw = handler.get();
  handlers_.push_back(std::move(handler));
  raw->RegisterMessages();
}

// A second registration of the same message replaces the first.
void WebUI::RegisterMessageCallback(std::string_view message, MessageCallback callback) {
  callbacks_[std::string(message)] = std::move(callback);
}

void WebUI::ProcessWebUIMessage(std::string_view message, const base::Value::List& args) {
  auto it = callbacks_.find(message);
  if (it == callbacks_.end()) return;
  // The callback may replace this page's WebUI: it runs on a copy.
  MessageCallback callback = it->second;
  callback.Run(args);
}

// With f for the listener function, event "ready" and arguments 1 and "a" give: typeof f ===
// 'function' && f("ready",1,"a"). The typeof test keeps a page that has not defined the function
// from throwing. If any value cannot be written as JSON, nothing is sent.
void WebUI::FireWebUIListener(std::string_view event, const base::Value::List& args) {
  RenderFrameHost* main = contents_ ? contents_->GetPrimaryMainFrame() : nullptr;
  if (!main) return;
  std::string script = "typeof " + std::string(kWebUIListenerFunction) + " === 'function' && " +
                       std::string(kWebUIListenerFunction) + "(";
  std::string json;
  if (!base::JSONWriter::Write(base::Value(std::string(event)), &json)) return;
  script += json;
  for (const base::Value& arg : args) {
    if (!base::JSONWriter::Write(arg, &json)) return;
    script += "," + json;
  }
  script += ")";
  main->ExecuteJavaScriptInWorld(base::UTF8ToUTF16(script), 0, false, false,
                                 base::BindOnce([](ExecuteScriptResult) {}));
}

void RenderProcessHost::WebUISend(int32_t routing_id, std::string message, std::string args) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  // Child frames are ignored, even those inside a built-in page.
  if (!frame || frame->GetParent()) return;
  // What the frame's document is now decides, not what its renderer
  // believes: only a built-in page of the internal scheme with a browser
  // end hears its page.
  const base::Url& url = frame->GetLastCommittedURL();
  if (!url.is_valid() || !url.SchemeIs(kInternalPagesScheme)) return;
  WebContents* contents = frame->GetWebContents();
  WebUI* web_ui = contents ? contents->GetWebUI() : nullptr;
  // A frame without a parent need not be the primary main frame, and the WebUI belongs to the page
  // that is primary now.
  if (!web_ui || contents->GetPrimaryMainFrame() != frame) return;
  // The arguments come as JSON text and must parse to a list; anything else is dropped silently.
  std::optional<base::Value> parsed = base::JSONReader::ReadValue(args);
  if (!parsed || !parsed->is_list()) return;
  web_ui->ProcessWebUIMessage(message, *parsed->GetIfList());
}

void URLDataManager::AddDataSource(BrowserContext* context, std::unique_ptr<URLDataSource> source) {
  std::shared_ptr<Sources> sources = SourcesOf(context, true);
  if (!sources || !source) return;
  // The host is read before `source` is moved into the map. Replacing an entry destroys the old
  // source, so pointers from GetDataSource must not be kept across this call.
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

// The map is created here if absent, so sources added later are seen by this factory; an empty
// weak pointer would never find them. A null context yields a factory whose loads all fail. The
// explicit move is needed because a structured binding is not moved implicitly on return.
net::PendingRemote<net::URLLoaderFactory> CreateWebUIURLLoaderFactory(BrowserContext* context) {
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  new WebUIURLLoaderFactory(std::move(receiver), SourcesOf(context, true));
  return std::move(remote);
}

}  // namespace platform::content
