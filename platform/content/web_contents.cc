#include "platform/content/web_contents.h"

#include "platform/content/guest_delegate.h"

#include "platform/content/widget_view.h"
#include "platform/content/web_ui.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "platform/base/base64.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/content/blob_url_registry.h"
#include "platform/content/browser_context.h"
#include "platform/net/service/network_service.h"
#include "platform/content/content_client.h"
#include "platform/content/mime_handler_response.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/download/download_manager.h"
#include "platform/content/frame_site_for_cookies.h"
#include "platform/content/spare_renderer.h"
#include "platform/content/url_origin.h"
#include "platform/content/user_agent.h"
#include "platform/content/user_agent_metadata.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/ipc/self_owned_receiver.h"
#include "platform/net/filename_util.h"
#include "platform/net/net_errors.h"
#include "platform/net/redirect_follower.h"
#include "platform/net/referrer_policy.h"
#include "platform/net/url_loader_factories.h"

namespace platform::content {
namespace {

int64_t g_next_navigation_id = 1;
uint64_t g_next_page_id = 1;

// The live pages by number (UI thread).
std::map<uint64_t, WebContents*>& PagesById() {
  static auto* pages = new std::map<uint64_t, WebContents*>();
  return *pages;
}

enum Stage { kStart = 0, kRedirect = 1, kResponse = 2 };

// A page's proposed download name longer than this is dropped (a file
// name is at most 255 bytes anyway).
constexpr size_t kMaxSuggestedNameBytes = 4096;

// Types a document shows; a main-frame response of another type is kept
// as a file instead. An empty type is sniffed by the document.
bool IsRenderedMimeType(std::string_view type) {
  if (type.empty() || base::StartsWith(type, "text/") || base::StartsWith(type, "image/")) return true;
  for (std::string_view shown : {"application/xhtml+xml", "application/xml", "application/json",
                                 "application/javascript", "application/ecmascript", "multipart/x-mixed-replace"})
    if (type == shown) return true;
  return type.size() > 4 && type.substr(type.size() - 4) == "+xml";
}

// A main-frame response the user keeps rather than sees: one the server
// marks as an attachment, or a type no document shows. Only the web's
// responses; an error status is shown as the page the server sent. The
// response itself becomes the download, so a form's POST is sent once.
bool BecomesDownload(const NavigationHandle& handle) {
  if (!handle.GetURL().SchemeIsHTTPOrHTTPS()) return false;
  const net::HttpResponseHeaders* headers = handle.GetResponseHeaders();
  if (!headers || headers->response_code() < 200 || headers->response_code() >= 300 ||
      headers->response_code() == 204 || headers->response_code() == 205)
    return false;
  if (auto disposition = headers->GetNormalizedHeader("Content-Disposition");
      disposition && net::IsAttachmentDisposition(*disposition))
    return true;
  return !IsRenderedMimeType(base::ToLowerASCII(handle.GetMimeType()));
}

// Scheme and host: what frames must share to share a process. A blob:
// URL's document is of the origin that made it, and lives with its site.
std::string SiteOf(const base::Url& url) {
  if (url.SchemeIs("blob")) {
    const base::Url inner(url.path());
    if (inner.is_valid() && inner.has_authority()) return inner.scheme() + "://" + inner.host();
  }
  if (url.has_authority()) return url.scheme() + "://" + url.host();
  return url.scheme() + ":";
}

bool IsAboutBlank(const base::Url& url) {
  return url.SchemeIs("about") && url.path() == "blank";
}

bool IsAboutSrcdoc(const base::Url& url) {
  return url.SchemeIs("about") && url.path() == "srcdoc";
}

// The origin frames are told apart by (window access between documents,
// permission and media requests): scheme, host and port of any URL with a
// host, as pages of an application's schemes have long relied on. What a
// document's requests carry, and what its storage is keyed by, is the
// stricter origin of url_origin.h (opaque unless the scheme is standard).
std::string OriginOf(const base::Url& url) {
  // A blob: URL is of the origin of the URL it wraps.
  if (url.SchemeIs("blob")) {
    const base::Url inner(url.path());
    return inner.is_valid() && !inner.SchemeIs("blob") ? OriginOf(inner) : std::string("null");
  }
  if (!url.has_authority() || url.host().empty()) return "null";
  std::string origin = url.scheme() + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

bool IsNetworkScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// The browser's own factory of the page's session for http(s).
// The embedder may put its own factory in front (ids of the navigating
// frame's current host, when it has one).
net::PendingRemote<net::URLLoaderFactory> NetworkNavigationFactory(BrowserContext* context,
                                                                   FrameTreeNode* node,
                                                                   int64_t navigation_id,
                                                                   uint64_t page_id) {
  if (!context) return {};
  StoragePartition* partition = context->GetDefaultStoragePartition();
  if (!partition) return {};
  net::URLLoaderFactoryParams params;
  params.is_trusted = true;
  params.page_id = page_id;
  ContentBrowserClient* client = GetContentBrowserClient();
  if (!client || !partition->GetNetworkContext())
    return partition->CreateURLLoaderFactory(std::move(params));
  // The network factory is made once the wrapper has said whether it
  // wants the header calls of its loads.
  auto [factory, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!factory) return {};
  RenderFrameHost* frame = node ? node->current_frame_host() : nullptr;
  ContentBrowserClient::HeaderClientMaker header_clients;
  net::PendingRemote<net::URLLoaderFactory> wrapped = client->WrapURLLoaderFactoryWithHeaderClients(
      context, ContentBrowserClient::LoaderFactoryKind::kNavigation,
      frame ? frame->GetProcess()->GetID() : -1, frame ? frame->GetRoutingID() : -2,
      navigation_id, std::move(factory), &header_clients);
  net::PendingRemote<net::TrustedURLLoaderHeaderClient> header_client;
  if (header_clients) header_client = header_clients();
  if (net::NetworkContext* network = partition->GetNetworkContext()) {
    if (header_client.is_valid())
      network->CreateURLLoaderFactoryWithHeaderClient(std::move(receiver), std::move(params),
                                                      std::move(header_client));
    else
      network->CreateURLLoaderFactory(std::move(receiver), std::move(params));
  }
  return wrapped;
}

// The sub-resources of one document: each load goes to the factory of its
// URL's scheme; http(s), when the embedder gave no factory of its own, to
// the session's network with the document's rights; a scheme without one
// fails at once.
class SubresourceLoaderFactory : public net::SelfDeletingURLLoaderFactory {
 public:
  using NetworkMaker = std::function<net::PendingRemote<net::URLLoaderFactory>()>;

  static net::PendingRemote<net::URLLoaderFactory> Create(net::NonNetworkURLLoaderFactoryMap map,
                                                          NetworkMaker network = {}) {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    if (!remote) return {};
    new SubresourceLoaderFactory(std::move(receiver), std::move(map), std::move(network));
    return std::move(remote);
  }

  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader, int32_t request_id,
                            uint32_t options, net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> client) override {
    const std::string scheme = base::ToLowerASCII(request.url.scheme());
    auto it = factories_.find(scheme);
    if (it == factories_.end() && map_.Contains(scheme))
      it = factories_.emplace(scheme, ipc::Remote<net::URLLoaderFactory>(map_.Take(scheme))).first;
    const int generation = net::service::NetworkServiceHost::Get()->generation();
    if (IsNetworkScheme(scheme) && network_ &&
        (it == factories_.end() ||
         (network_generations_.count(scheme) &&
          (!it->second.is_connected() || network_generations_[scheme] != generation)))) {
      // Made again after the network service restarted.
      net::PendingRemote<net::URLLoaderFactory> made = network_();
      if (made) {
        network_generations_[scheme] = generation;
        factories_[scheme] = ipc::Remote<net::URLLoaderFactory>(std::move(made));
        it = factories_.find(scheme);
      }
    }
    if (it == factories_.end() || !it->second.is_bound()) {
      net::CompleteWithError(std::move(client), net::ERR_UNKNOWN_URL_SCHEME);
      return;
    }
    it->second->CreateLoaderAndStart(std::move(loader), request_id, options, std::move(request),
                                     std::move(client));
  }

 private:
  SubresourceLoaderFactory(net::PendingReceiver<net::URLLoaderFactory> receiver,
                           net::NonNetworkURLLoaderFactoryMap map, NetworkMaker network)
      : SelfDeletingURLLoaderFactory(std::move(receiver)),
        map_(std::move(map)),
        network_(std::move(network)) {}

  net::NonNetworkURLLoaderFactoryMap map_;
  NetworkMaker network_;
  // The service start each network factory is of.
  std::map<std::string, int> network_generations_;
  std::map<std::string, ipc::Remote<net::URLLoaderFactory>> factories_;
};

// A frame's network hints, until the embedder binds its own receiver: a
// preconnect opens one socket to the origin in the page's session. Owned
// by its pipe.
class DefaultNetworkHints : public net::NetworkHintsHandler {
 public:
  explicit DefaultNetworkHints(base::WeakPtr<WebContents> page) : page_(std::move(page)) {}

  static void Bind(base::WeakPtr<WebContents> page, ipc::PipeHandle pipe) {
    ipc::MakeSelfOwnedReceiver(std::make_unique<DefaultNetworkHints>(std::move(page)),
                               net::PendingReceiver<net::NetworkHintsHandler>(std::move(pipe)));
  }

  void Preconnect(base::Url url, bool allow_credentials) override {
    if (!page_ || !page_->GetBrowserContext()) return;
    StoragePartition* partition = page_->GetBrowserContext()->GetDefaultStoragePartition();
    net::NetworkContext* context = partition ? partition->GetNetworkContext() : nullptr;
    if (context) context->PreconnectSockets(1, std::move(url), allow_credentials);
  }

 private:
  base::WeakPtr<WebContents> page_;
};

void RegisterDefaultFrameBinders(WebContents* page, RenderFrameHost* frame) {
  frame->AddInterfaceBinder(std::string(net::NetworkHintsHandler::kName),
                            base::BindRepeating(&DefaultNetworkHints::Bind, page->GetWeakPtr()));
}

}  // namespace

// A data: URL: "data:[<mime>][;charset=<c>][;base64],<data>". False when it
// has no comma or its base64 does not decode.
bool ParseDataURL(const base::Url& url, std::string* mime_type, std::string* charset,
                  std::string* data) {
  std::string_view rest = url.possibly_invalid_spec();
  if (!base::StartsWith(rest, "data:")) return false;
  rest.remove_prefix(5);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view meta = rest.substr(0, comma);
  std::string_view payload = rest.substr(comma + 1);
  if (const size_t hash = payload.find('#'); hash != std::string_view::npos) {
    payload = payload.substr(0, hash);
  }
  bool base64 = false;
  std::vector<std::string> parts = base::SplitString(meta, ";", base::TRIM_WHITESPACE,
                                                     base::SPLIT_WANT_ALL);
  std::string mime = parts.empty() ? std::string() : base::ToLowerASCII(parts[0]);
  std::string cs;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string lower = base::ToLowerASCII(parts[i]);
    if (lower == "base64") {
      base64 = true;
    } else if (base::StartsWith(lower, "charset=")) {
      cs = lower.substr(8);
    }
  }
  if (mime.empty() || mime.find('/') == std::string::npos) {
    mime = "text/plain";
    if (cs.empty()) cs = "us-ascii";
  }
  std::string decoded = base::PercentDecode(payload);
  if (base64) {
    std::string clean;
    for (char c : decoded) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') clean += c;
    }
    while (clean.size() % 4 != 0) clean += '=';
    if (!base::Base64Decode(clean, &decoded)) return false;
  }
  *mime_type = std::move(mime);
  *charset = std::move(cs);
  *data = std::move(decoded);
  return true;
}

// A navigation's load handed to a download: it keeps the request (and the
// factories it came through) going and tells how it ends; nothing of the
// page is touched any more.
class HandedOverLoad : public DownloadItem::ResponseSource, public net::RedirectFollower::Delegate {
 public:
  HandedOverLoad(std::unique_ptr<net::RedirectFollower> follower,
                 std::map<std::string, ipc::Remote<net::URLLoaderFactory>> factories)
      : factories_(std::move(factories)), follower_(std::move(follower)) {
    follower_->set_delegate(this);
  }
  ~HandedOverLoad() override { follower_->Cancel(); }

  void OnceComplete(base::OnceCallback<void(int)> done) override {
    if (result_) return std::move(done).Run(*result_);
    done_ = std::move(done);
  }
  ipc::Remote<net::URLLoaderFactory>* FactoryFor(const std::string& scheme) override {
    auto it = factories_.find(scheme);
    return it == factories_.end() ? nullptr : &it->second;
  }
  // The response came already; no other is expected.
  void OnResponse(net::URLResponseHead, ipc::DataPipeConsumerHandle) override {}
  void OnComplete(const net::URLLoaderCompletionStatus& status) override {
    if (result_) return;
    result_ = status.error_code;
    if (done_) std::move(done_).Run(*result_);
  }

 private:
  std::map<std::string, ipc::Remote<net::URLLoaderFactory>> factories_;
  std::unique_ptr<net::RedirectFollower> follower_;
  std::optional<int> result_;
  base::OnceCallback<void(int)> done_;
};

// The body of one navigation, from the session's factory for each scheme
// its redirects lead to.
class WebContents::Loader : public net::RedirectFollower::Delegate {
 public:
  Loader(WebContents* owner, FrameTreeNode* node, int64_t id)
      : owner_(owner), node_(node), id_(id), follower_(std::make_unique<net::RedirectFollower>(this)) {}

  // The request of `handle`'s navigation: its URL, method, referrer (under
  // its policy), headers and body.
  void Start(net::PendingRemote<net::URLLoaderFactory> first, const NavigationHandle& handle) {
    const base::Url& url = handle.GetURL();
    factories_[url.scheme()].Bind(std::move(first));
    net::ResourceRequest request;
    request.url = url;
    request.method = handle.GetMethod();
    request.referrer_policy = ToNetReferrerPolicy(handle.GetReferrer().policy);
    if (handle.GetReferrer().url.is_valid())
      request.referrer = net::ComputeReferrer(handle.GetReferrer().url, url, request.referrer_policy);
    request.headers = handle.GetRequestHeaders();
    request.request_body = handle.GetRequestBody();
    request.has_user_gesture = handle.HasUserGesture();
    request.is_navigation = true;
    request.resource_type =
        handle.IsInMainFrame() ? net::ResourceType::kMainFrame : net::ResourceType::kSubFrame;
    if (!handle.IsInMainFrame()) {
      // A subframe's cookies are first-party only under a main frame of
      // their site with nothing of another site between.
      net::SiteForCookies site = SiteForCookiesOf(node_, nullptr);
      request.site_for_cookies = std::move(site.url);
      request.site_for_cookies_is_null = site.is_null;
    }
    follower_->Start(std::move(request));
  }
  // The referrer the request carries now, its redirects applied.
  const base::Url& sent_referrer() const { return follower_->request().referrer; }

  ipc::Remote<net::URLLoaderFactory>* FactoryFor(const std::string& scheme) override {
    auto it = factories_.find(scheme);
    if (it != factories_.end()) return &it->second;
    net::PendingRemote<net::URLLoaderFactory> factory;
    if (IsWebUIScheme(scheme)) {
      factory = CreateWebUIURLLoaderFactory(owner_->context_);
    } else if (ContentBrowserClient* client = GetContentBrowserClient()) {
      factory = client->CreateNavigationFactoryForScheme(owner_->context_, scheme);
    }
    if (!factory.is_valid() && IsNetworkScheme(scheme))
      factory = NetworkNavigationFactory(owner_->context_, node_, id_, owner_->page_id_);
    if (!factory.is_valid()) return nullptr;
    ipc::Remote<net::URLLoaderFactory>& bound = factories_[scheme];
    bound.Bind(std::move(factory));
    return &bound;
  }
  bool WillFollowRedirect(const net::RedirectInfo& info, const net::URLResponseHead&) override {
    return owner_->OnRedirect(node_, id_, info.new_url);
  }
  // The response is in hand and its load has not completed: the body is
  // still being written.
  bool draining() const { return responded_ && !completed_; }
  int64_t content_length() const { return content_length_; }
  // The load goes on as a download's; this loader is left with nothing.
  std::unique_ptr<DownloadItem::ResponseSource> HandOver() {
    if (!follower_ || completed_) return nullptr;
    return std::make_unique<HandedOverLoad>(std::move(follower_), std::move(factories_));
  }
  FrameTreeNode* node() const { return node_; }

  void OnResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    responded_ = true;
    content_length_ = head.content_length;
    std::shared_ptr<net::HttpResponseHeaders> headers = head.headers;
    // A response without a status line reads as a plain success.
    if (!headers) headers = std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK");
    owner_->OnResponse(node_, id_, std::move(headers), head.mime_type, std::move(body));
  }
  void OnComplete(const net::URLLoaderCompletionStatus& status) override {
    if (responded_) {
      // The body is whole (or its reader went): a committed document's
      // loader is no longer needed.
      completed_ = true;
      return owner_->OnCommittedBodyDone(id_);
    }
    // A certificate the checks refused: the embedder may take it, once
    // per navigation.
    if (net::IsCertificateError(status.error_code) && !status.ssl_certificate_chain.empty() &&
        !asked_about_certificate_) {
      if (ContentBrowserClient* client = GetContentBrowserClient()) {
        asked_about_certificate_ = true;
        client->AllowCertificateError(
            owner_, status.error_code, status.ssl_certificate_chain, follower_->request().url,
            node_->parent() == nullptr,
            base::BindOnce(&Loader::OnCertificateDecision, std::weak_ptr<bool>(alive_), this,
                           status.error_code, status.ssl_certificate_chain.front()));
        return;
      }
    }
    owner_->FailNavigation(node_, status.error_code ? status.error_code : net::ERR_FAILED);
  }

 private:
  WebContents* const owner_;
  FrameTreeNode* const node_;
  const int64_t id_;
  // The embedder's answer about a refused certificate: the navigation
  // fails, or the certificate is accepted for its host and the request
  // (its redirects applied) goes again.
  static void OnCertificateDecision(std::weak_ptr<bool> alive, Loader* self, int error,
                                    std::string leaf, bool allow) {
    if (alive.expired()) return;
    StoragePartition* partition =
        self->owner_->context_ ? self->owner_->context_->GetDefaultStoragePartition() : nullptr;
    net::NetworkContext* context = partition ? partition->GetNetworkContext() : nullptr;
    if (!allow || !context) return self->owner_->FailNavigation(self->node_, error);
    // The host as the service names it: an IPv6 literal without brackets.
    std::string host = self->follower_->request().url.host();
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    context->AllowCertificateError(
        std::move(host), std::move(leaf), error,
        base::BindOnce(
            [](std::weak_ptr<bool> alive, Loader* self) {
              if (alive.expired()) return;
              net::ResourceRequest request = self->follower_->request();
              self->follower_ = std::make_unique<net::RedirectFollower>(self);
              self->follower_->Start(std::move(request));
            },
            std::move(alive), self));
  }

  std::map<std::string, ipc::Remote<net::URLLoaderFactory>> factories_;
  std::unique_ptr<net::RedirectFollower> follower_;
  bool responded_ = false;
  bool completed_ = false;
  bool asked_about_certificate_ = false;
  // The body's length as the loader reads it (decoded), -1 unknown.
  int64_t content_length_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Hears the page's processes end.
class WebContents::ProcessWatcher : public RenderProcessHostObserver {
 public:
  explicit ProcessWatcher(WebContents* owner) : owner_(owner) {}
  void RenderProcessExited(RenderProcessHost* host, base::TerminationStatus status,
                           int code) override {
    owner_->OnProcessExited(host, status, code);
  }

 private:
  WebContents* const owner_;
};

std::unique_ptr<WebContents> WebContents::Create(const CreateParams& params) {
  return std::unique_ptr<WebContents>(new WebContents(params));
}

WebContents* WebContents::FromPageId(uint64_t page_id) {
  auto it = PagesById().find(page_id);
  return it == PagesById().end() ? nullptr : it->second;
}

std::vector<WebContents*> WebContents::GetAll() {
  std::vector<WebContents*> all;
  for (const auto& [id, contents] : PagesById()) all.push_back(contents);
  return all;
}

WebContents::WebContents(const CreateParams& params)
    : context_(params.browser_context),
      page_id_(g_next_page_id++),
      renderer_flags_(params.renderer_flags),
      extension_view_type_(params.extension_view_type),
      frame_tree_(this),
      controller_(this),
      process_watcher_(std::make_unique<ProcessWatcher>(this)),
      parent_native_view_(params.parent_native_view) {
  PagesById()[page_id_] = this;
  visible_ = !params.initially_hidden;
}

GuestDelegate* WebContents::GetGuestDelegate() const { return guest_delegate_.get(); }

WebContents::~WebContents() {
  PagesById().erase(page_id_);
  // The page's session storage goes with it (none is made once the
  // session is going down, and nothing is asked of a context that is gone:
  // its storage went with it).
  if (BrowserContext::IsLive(context_)) {
    if (StoragePartition* partition = context_->GetDefaultStoragePartition())
      partition->GetDOMStorageContext()->DeleteNamespace(page_id_);
  }
  for (WebContentsObserver& observer : observers_) observer.WebContentsDestroyed();
  // The page's user data (print manager, autofill hosts, ...) observe it:
  // they go while its observer list and frames still exist.
  ClearAllUserData();
  loaders_.clear();
  draining_loaders_.clear();
  data_bodies_.clear();
  throttles_.clear();
  FrameTreeNode* root = frame_tree_.root();
  while (root->child_count() > 0) RemoveSubtree(root->child_at(root->child_count() - 1));
  root->navigation_.reset();
  DeleteFrameHost(std::move(root->speculative_), true);
  DeleteFrameHost(std::move(root->current_), true);
  views_.clear();
  for (auto& [site, process] : processes_) process->RemoveObserver(process_watcher_.get());
  processes_.clear();
}

RenderFrameHost* WebContents::GetPrimaryMainFrame() const {
  return frame_tree_.root()->current_frame_host();
}

RenderViewHost* WebContents::GetRenderViewHost() const {
  RenderFrameHost* main = GetPrimaryMainFrame();
  return main ? main->GetRenderViewHost() : nullptr;
}

RenderWidgetHostView* WebContents::GetRenderWidgetHostView() const {
  RenderFrameHost* main = GetPrimaryMainFrame();
  return main ? main->GetView() : nullptr;
}

WebContents::CaptureHandle WebContents::IncrementCapturerCount(const ui::Size&, bool, bool,
                                                               bool) {
  ++capturer_count_;
  return CaptureHandle(GetWeakPtr());
}

void WebContents::CaptureHandle::Release() {
  if (WebContents* contents = contents_.get()) --contents->capturer_count_;
  contents_ = {};
}

WidgetView* WebContents::GetWidgetView() const {
  RenderFrameHost* main = GetPrimaryMainFrame();
  RenderWidgetHost* widget = main ? main->GetRenderWidgetHost() : nullptr;
  return widget ? widget->GetWidgetView() : nullptr;
}

void WebContents::ForEachRenderFrameHost(
    const base::RepeatingCallback<void(RenderFrameHost*)>& callback) {
  if (RenderFrameHost* main = GetPrimaryMainFrame()) main->ForEachRenderFrameHost(callback);
}

std::u16string WebContents::GetTitle() const {
  NavigationEntry* entry = controller_.GetLastCommittedEntry();
  if (!entry) return {};
  return entry->GetTitle().empty() ? entry->GetTitleForDisplay() : entry->GetTitle();
}

void WebContents::UpdateTitleForEntry(NavigationEntry* entry, std::u16string title) {
  if (!entry) return;
  entry->SetTitle(std::move(title));
  controller_.NotifyEntryChanged(entry);
  for (WebContentsObserver& observer : observers_) observer.TitleWasSet(entry);
}

const base::Url& WebContents::GetLastCommittedURL() const {
  static const base::Url kEmpty;
  NavigationEntry* entry = controller_.GetLastCommittedEntry();
  return entry ? entry->GetURL() : kEmpty;
}

base::Url WebContents::GetVisibleURL() const {
  NavigationEntry* entry = controller_.GetVisibleEntry();
  return entry ? entry->GetURL() : base::Url();
}

bool WebContents::IsWaitingForResponse() const {
  NavigationHandle* handle = frame_tree_.root()->navigation();
  return handle && !handle->GetRenderFrameHost() && !handle->IsSameDocument();
}

bool WebContents::IsCrashed() const {
  return crashed_status_ == base::TerminationStatus::kProcessCrashed ||
         crashed_status_ == base::TerminationStatus::kAbnormalTermination ||
         crashed_status_ == base::TerminationStatus::kProcessWasKilled ||
         crashed_status_ == base::TerminationStatus::kProcessWasKilledByOom ||
         crashed_status_ == base::TerminationStatus::kOom ||
         crashed_status_ == base::TerminationStatus::kLaunchFailed;
}

WebPreferences WebContents::ComputeWebPreferences() {
  WebPreferences preferences;
  preferences.javascript_enabled = (renderer_flags_ & kRendererFlagJavaScript) != 0;
  preferences.web_security_enabled = (renderer_flags_ & kRendererFlagWebSecurity) != 0;
  if (ContentBrowserClient* client = GetContentBrowserClient())
    client->ApplyWebPreferenceDefaults(this, &preferences);
  return preferences;
}

std::string WebContents::GetUserAgent() const {
  return ua_override_.empty() ? BuildUserAgentFromProduct("") : ua_override_;
}

void WebContents::SetPageBaseBackgroundColor(std::optional<uint32_t> color) {
  if (background_color_ == color) return;
  background_color_ = color;
  for (WebContentsObserver& observer : observers_) observer.OnBackgroundColorChanged();
}

void WebContents::SetMediaPlaying(bool playing) {
  if (media_playing_ == playing) return;
  media_playing_ = playing;
  for (WebContentsObserver& observer : observers_) {
    if (playing)
      observer.MediaStartedPlaying();
    else
      observer.MediaStoppedPlaying();
  }
}

void WebContents::SetAudible(bool audible) {
  if (audible_ == audible) return;
  audible_ = audible;
  for (WebContentsObserver& observer : observers_) observer.OnAudioStateChanged(audible);
}

void WebContents::NotifyFrameFocused(RenderFrameHost* frame) {
  for (WebContentsObserver& observer : observers_) observer.OnFrameFocused(frame);
}

void WebContents::NotifyTextSelectionChanged(RenderFrameHost* frame, bool has_selection) {
  for (WebContentsObserver& observer : observers_) observer.DidChangeTextSelection(frame, has_selection);
}

void WebContents::NotifyPluginCrashed(const base::FilePath& plugin_path, int plugin_pid) {
  for (WebContentsObserver& observer : observers_) observer.PluginCrashed(plugin_path, plugin_pid);
}

void WebContents::Stop() {
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    if (node->navigation_ && !node->navigation_->render_frame_host_) {
      AbortNavigation(node, net::ERR_ABORTED);
    }
  }
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    RenderFrameHost* frame = node->current_frame_host();
    if (Renderer* renderer = LiveRenderer(frame)) renderer->Stop(frame->GetRoutingID());
  }
}

void WebContents::Close() {
  if (delegate_) delegate_->CloseContents(this);
}

std::vector<RenderProcessHost*> WebContents::GetProcesses() const {
  std::vector<RenderProcessHost*> result;
  for (const auto& [site, process] : processes_) result.push_back(process.get());
  return result;
}

// Navigation ---------------------------------------------------------------

void WebContents::NavigateToPendingEntry(const PendingNavigation& navigation) {
  FrameTreeNode* root = frame_tree_.root();
  if (navigation.is_same_document && GetPrimaryMainFrame() &&
      GetPrimaryMainFrame()->IsRenderFrameLive() &&
      GetPrimaryMainFrame()->GetProcess()->IsInitializedAndNotDead()) {
    NavigationHandle* handle = BeginNavigationIn(root, navigation.url, navigation.entry_id);
    handle->is_same_document_ = true;
    handle->is_history_ = navigation.is_history_navigation;
    handle->transition_ = navigation.transition;
    handle->render_frame_host_ = GetPrimaryMainFrame();
    for (WebContentsObserver& observer : observers_) observer.DidStartNavigation(handle);
    if (root->navigation_.get() != handle) return;
    GetPrimaryMainFrame()->GetProcess()->GetRenderer()->CommitSameDocument(
        GetPrimaryMainFrame()->GetRoutingID(), handle->GetNavigationId(), navigation.url);
    return;
  }
  NavigationHandle* handle = BeginNavigationIn(root, navigation.url, navigation.entry_id);
  handle->method_ = navigation.method.empty() ? "GET" : navigation.method;
  handle->referrer_ = navigation.referrer;
  handle->request_headers_.AddHeadersFromString(navigation.extra_headers);
  handle->request_body_ = navigation.post_data;
  handle->is_history_ = navigation.is_history_navigation;
  handle->transition_ = navigation.transition;
  handle->is_renderer_initiated_ = navigation.is_renderer_initiated;
  handle->initiator_origin_ = navigation.initiator_origin;
  handle->has_user_gesture_ = navigation.has_user_gesture;
  handle->should_replace_ = navigation.should_replace_current_entry;
  handle->history_offset_ = navigation.history_offset;
  const int64_t id = handle->GetNavigationId();
  for (WebContentsObserver& observer : observers_) observer.DidStartNavigation(handle);
  if (!root->navigation_ || root->navigation_->GetNavigationId() != id) return;
  StartRequest(root, id);
}

NavigationHandle* WebContents::BeginNavigationIn(FrameTreeNode* node, base::Url url,
                                                 int pending_entry_id) {
  if (node->IsMainFrame()) AnswerWaitingDialogForNavigation();
  // A new navigation of the frame ends the one under way.
  if (node->navigation_) AbortNavigation(node, net::ERR_ABORTED);
  node->navigation_ = std::make_unique<NavigationHandle>(
      g_next_navigation_id++, this, node->frame_tree_node_id(), node->IsMainFrame(),
      std::move(url));
  node->navigation_->pending_entry_id_ = pending_entry_id;
  UpdateLoadingState();
  return node->navigation_.get();
}

NavigationThrottle::Result WebContents::RunThrottles(FrameTreeNode* node, int stage) {
  NavigationHandle* handle = node->navigation();
  const int64_t id = handle->GetNavigationId();
  const int node_id = node->frame_tree_node_id();
  // Held here while they run: a throttle's embedder code may end the
  // navigation (a new one of the frame), which lets its throttles go.
  std::vector<std::unique_ptr<NavigationThrottle>> throttles = std::move(throttles_[id]);
  throttles_.erase(id);
  if (stage == kStart) {
    if (ContentBrowserClient* client = GetContentBrowserClient()) {
      throttles = client->CreateThrottlesForNavigation(handle);
    }
  }
  auto current = [&] {
    FrameTreeNode* now = frame_tree_.FindByID(node_id);
    return now == node && node->navigation_ && node->navigation_->GetNavigationId() == id;
  };
  NavigationThrottle::Result verdict;
  for (auto& throttle : throttles) {
    NavigationThrottle::Result result = stage == kStart      ? throttle->WillStartRequest()
                                        : stage == kRedirect ? throttle->WillRedirectRequest()
                                                             : throttle->WillProcessResponse();
    // Gone meanwhile: the caller sees that, and nothing more is asked.
    if (!current()) return {};
    if (result.action != NavigationThrottle::Action::kProceed) {
      verdict = result;
      break;
    }
  }
  throttles_[id] = std::move(throttles);
  return verdict;
}

bool WebContents::PassThrottles(FrameTreeNode* node, int64_t id, int stage) {
  NavigationThrottle::Result verdict = RunThrottles(node, stage);
  // A throttle may have ended the navigation, or a new one replaced it.
  if (!node->navigation_ || node->navigation_->GetNavigationId() != id) return false;
  if (verdict.action == NavigationThrottle::Action::kCancel) {
    AbortNavigation(node, net::ERR_ABORTED);
    return false;
  }
  if (verdict.action == NavigationThrottle::Action::kBlockRequest) {
    CommitErrorPage(node, verdict.net_error ? verdict.net_error : net::ERR_FAILED);
    return false;
  }
  return true;
}

std::optional<std::string> WebContents::BlobNavigationInitiatorOrigin(FrameTreeNode* node) {
  NavigationHandle* handle = node->navigation_.get();
  RenderFrameHost* initiator = nullptr;
  if (handle->GetInitiatorFrameToken())
    initiator = RenderFrameHost::FromFrameToken(handle->GetInitiatorProcessId(),
                                                *handle->GetInitiatorFrameToken());
  if (!initiator) {
    RenderFrameHost* current = node->current_frame_host();
    if (current && current->GetDocumentSerial() != 0) initiator = current;
  }
  if (initiator) return BlobUrlOriginOf(initiator->GetLastCommittedURL());
  // A page's first navigation, asked for by the document that opened it.
  if (node->IsMainFrame() && opener_url_.is_valid()) return BlobUrlOriginOf(opener_url_);
  return std::nullopt;
}

void WebContents::StartBlobNavigation(FrameTreeNode* node, int64_t id, const base::Url& url) {
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  std::optional<std::string> origin = BlobUrlOriginOf(url);
  // The application may open any URL of the session; a document only one
  // of its own origin, as it may read only those.
  if (origin && node->navigation_->IsRendererInitiated() &&
      BlobNavigationInitiatorOrigin(node) != origin)
    origin.reset();
  std::optional<BlobUrlRegistry::Blob> blob;
  if (origin && partition) blob = partition->GetBlobUrlRegistry()->Find(url.spec(), *origin);
  if (!blob) {
    FailNavigation(node, net::ERR_FILE_NOT_FOUND);
    return;
  }
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  if (!pipe) {
    FailNavigation(node, net::ERR_INSUFFICIENT_RESOURCES);
    return;
  }
  auto producer = std::make_unique<ipc::DataPipeProducer>(std::move(pipe->producer),
                                                          base::SequencedTaskRunner::GetCurrentDefault());
  ipc::DataPipeProducer* raw = producer.get();
  data_bodies_[id] = std::move(producer);
  raw->Write(std::make_unique<ipc::StringDataSource>(blob->bytes),
             base::BindOnce(
                 [](base::WeakPtr<WebContents> self, int64_t id, ipc::DataPipeResult) {
                   if (self) self->data_bodies_.erase(id);
                 },
                 GetWeakPtr(), id));
  auto headers = std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK");
  std::string mime = blob->type.substr(0, blob->type.find(';'));
  OnResponse(node, id, std::move(headers), mime.empty() ? std::string("text/plain") : mime,
             std::move(pipe->consumer));
}

void WebContents::StartRequest(FrameTreeNode* node, int64_t id) {
  if (!PassThrottles(node, id, kStart)) return;
  const base::Url url = node->navigation_->GetURL();
  // The body comes later in every case, as it would from a network.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<WebContents> self, int node_id, int64_t id, base::Url url) {
        if (!self) return;
        FrameTreeNode* node = self->frame_tree_.FindByID(node_id);
        if (!node || !node->navigation_ || node->navigation_->GetNavigationId() != id) return;
        if (IsAboutBlank(url)) {
          self->OnResponse(node, id, nullptr, "text/html", std::nullopt);
          return;
        }
        const bool srcdoc = IsAboutSrcdoc(url);
        // Only an <iframe>'s document is about:srcdoc; no page is.
        if (srcdoc && node->IsMainFrame()) {
          self->FailNavigation(node, net::ERR_INVALID_URL);
          return;
        }
        if (url.SchemeIs("data") || srcdoc) {
          std::string mime = "text/html", charset;
          auto data = std::make_shared<std::string>();
          if (srcdoc) {
            *data = std::move(node->navigation_->srcdoc_);
          } else if (!ParseDataURL(url, &mime, &charset, data.get())) {
            self->FailNavigation(node, net::ERR_INVALID_URL);
            return;
          }
          std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
          if (!pipe) {
            self->FailNavigation(node, net::ERR_INSUFFICIENT_RESOURCES);
            return;
          }
          // A body may be larger than any pipe can hold: it is written as the
          // renderer reads, on this sequence (its bytes are in memory).
          auto producer = std::make_unique<ipc::DataPipeProducer>(
              std::move(pipe->producer), base::SequencedTaskRunner::GetCurrentDefault());
          ipc::DataPipeProducer* raw = producer.get();
          self->data_bodies_[id] = std::move(producer);
          raw->Write(std::make_unique<ipc::StringDataSource>(std::move(data)),
                     base::BindOnce(
                         [](base::WeakPtr<WebContents> self, int64_t id, ipc::DataPipeResult) {
                           if (self) self->data_bodies_.erase(id);
                         },
                         self, id));
          self->OnResponse(node, id,
                           srcdoc ? nullptr
                                  : std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK"),
                           mime, std::move(pipe->consumer));
          return;
        }
        if (url.SchemeIs("blob")) {
          self->StartBlobNavigation(node, id, url);
          return;
        }
        net::PendingRemote<net::URLLoaderFactory> factory;
        if (IsWebUIScheme(url.scheme())) {
          // Only the built-in pages' own sources serve these schemes.
          if (node->IsMainFrame()) self->UpdateWebUI(url);
          factory = CreateWebUIURLLoaderFactory(self->context_);
        } else if (ContentBrowserClient* client = GetContentBrowserClient()) {
          if (node->IsMainFrame()) self->web_ui_.reset();
          factory = client->CreateNavigationFactoryForScheme(self->context_, url.scheme());
        }
        if (!factory.is_valid() && IsNetworkScheme(url.scheme()))
          factory = NetworkNavigationFactory(self->context_, node, id, self->page_id_);
        if (!factory.is_valid()) {
          NavigationHandle* handle = node->navigation_.get();
          RenderFrameHost* initiator = node->current_frame_host();
          if (handle->GetInitiatorFrameToken()) {
            if (RenderFrameHost* found = RenderFrameHost::FromFrameToken(
                    handle->GetInitiatorProcessId(), *handle->GetInitiatorFrameToken()))
              initiator = found;
          }
          // Only a document's own navigations (links, script) go to an
          // external application; the embedder's loads fail as before.
          ContentBrowserClient* client = GetContentBrowserClient();
          if (client && handle->IsRendererInitiated() && client->HandleExternalProtocol(
                            url, self.get(), node->frame_tree_node_id(), node->IsMainFrame(),
                            handle->HasUserGesture(),
                            initiator ? initiator->GetProcess()->GetID() : -1,
                            initiator ? initiator->GetRoutingID() : -1)) {
            // Handed on: the document stays.
            self->AbortNavigation(node, net::ERR_ABORTED);
            return;
          }
          self->FailNavigation(node, net::ERR_UNKNOWN_URL_SCHEME);
          return;
        }
        auto loader = std::make_unique<Loader>(self.get(), node, id);
        Loader* raw = loader.get();
        self->loaders_[id] = std::move(loader);
        raw->Start(std::move(factory), *node->navigation_);
      },
      GetWeakPtr(), node->frame_tree_node_id(), id, url));
}

void WebContents::UpdateWebUI(const base::Url& url) {
  web_ui_.reset();
  WebUIControllerFactory* factory = WebUIControllerFactory::GetRegistered();
  if (!factory || !factory->UseWebUIForURL(context_, url)) return;
  auto web_ui = std::make_unique<WebUI>(this);
  std::unique_ptr<WebUIController> controller =
      factory->CreateWebUIControllerForURL(web_ui.get(), url);
  if (!controller) return;
  web_ui->SetController(std::move(controller));
  web_ui_ = std::move(web_ui);
}

bool WebContents::OnRedirect(FrameTreeNode* node, int64_t id, const base::Url& new_url) {
  NavigationHandle* handle = node->navigation();
  if (!handle || handle->GetNavigationId() != id) return false;
  handle->redirect_chain_.push_back(handle->url_);
  handle->url_ = new_url;
  for (WebContentsObserver& observer : observers_) observer.DidRedirectNavigation(handle);
  if (!node->navigation_ || node->navigation_->GetNavigationId() != id) return false;
  return PassThrottles(node, id, kRedirect);
}

void WebContents::OnResponse(FrameTreeNode* node, int64_t id,
                             std::shared_ptr<net::HttpResponseHeaders> headers,
                             std::string mime_type,
                             std::optional<ipc::DataPipeConsumerHandle> body) {
  NavigationHandle* handle = node->navigation();
  if (!handle || handle->GetNavigationId() != id) return;
  handle->response_headers_ = std::move(headers);
  handle->mime_type_ = std::move(mime_type);
  if (auto loader = loaders_.find(id); loader != loaders_.end())
    handle->sent_referrer_ = loader->second->sent_referrer();
  if (!PassThrottles(node, id, kResponse)) return;
  if (node->IsMainFrame() && BecomesDownload(*handle)) {
    // The page stays as it was; the response goes on as a download of
    // this page (fetched once more only when there is no body to take).
    DownloadItem::Request request;
    request.url = handle->GetURL();
    request.referrer = handle->GetSentReferrer();
    request.has_user_gesture = handle->HasUserGesture();
    request.page_id = static_cast<int64_t>(page_id_);
    request.method = handle->GetMethod();
    DownloadItem::StartedResponse response;
    auto loader = loaders_.find(id);
    if (body && body->is_valid() && loader != loaders_.end()) {
      response.content_length = loader->second->content_length();
      response.source = loader->second->HandOver();
    }
    DownloadManager* downloads = context_ ? context_->GetDownloadManager() : nullptr;
    if (response.source && downloads) {
      response.headers = handle->response_headers_;
      response.mime_type = handle->GetMimeType();
      response.body = std::move(*body);
      AbortNavigation(node, net::ERR_ABORTED);
      downloads->DownloadFromResponse(std::move(request), std::move(response));
      return;
    }
    AbortNavigation(node, net::ERR_ABORTED);
    // Without the response in hand only a GET may be asked again.
    if (downloads && request.method == "GET") downloads->DownloadUrl(std::move(request));
    return;
  }
  if (node->IsMainFrame() && body && body->is_valid()) {
    ContentBrowserClient* client = GetContentBrowserClient();
    base::Url handler =
        client ? client->GetMimeHandlerUrl(context_, base::ToLowerASCII(handle->GetMimeType()))
               : base::Url();
    auto loader = loaders_.find(id);
    if (handler.is_valid() && loader != loaders_.end()) {
      auto response = std::make_unique<MimeHandlerResponse>();
      response->url = handle->GetURL();
      response->mime_type = base::ToLowerASCII(handle->GetMimeType());
      response->headers = handle->response_headers_;
      response->content_length = loader->second->content_length();
      response->source = loader->second->HandOver();
      response->body = std::move(*body);
      response->handler_url = handler;
      const int node_id = node->frame_tree_node_id();
      AbortNavigation(node, net::ERR_ABORTED);
      // The handler page's document stands for the response's type.
      pending_handler_url_ = handler;
      pending_handler_mime_type_ = response->mime_type;
      client->HandOffMimeHandlerResponse(this, node_id, std::move(response));
      return;
    }
  }
  RenderFrameHost* frame = FrameForCommit(node, handle->GetURL());
  if (!frame) {
    AbortNavigation(node, net::ERR_FAILED);
    return;
  }
  handle->render_frame_host_ = frame;
  for (WebContentsObserver& observer : observers_) observer.ReadyToCommitNavigation(handle);
  if (!node->navigation_ || node->navigation_->GetNavigationId() != id) return;
  CommitNavigationParams params;
  params.navigation_id = id;
  params.url = handle->GetURL();
  // Decided here, from the frames the browser knows; the renderer's echo
  // of it at the commit is not believed.
  handle->origin_url_ = CommitOriginUrl(node, *handle);
  handle->origin_ = CommitOrigin(node, *handle);
  params.origin = handle->origin_;
  params.origin_url = handle->origin_url_;
  params.mime_type = handle->GetMimeType();
  if (const net::HttpResponseHeaders* h = handle->GetResponseHeaders()) {
    params.http_status_code = h->response_code();
    params.http_status_text = h->GetStatusText();
  }
  params.history_length = controller_.GetEntryCount();
  params.history_offset = std::clamp(controller_.GetCurrentEntryIndex(), 0, params.history_length);
  if (handle->GetSentReferrer().is_valid()) params.referrer = handle->GetSentReferrer().spec();
  params.preferences = ToDocumentPreferences(ComputeWebPreferences());
  ContentBrowserClient* browser_client = GetContentBrowserClient();
  params.user_agent_metadata =
      browser_client ? browser_client->GetUserAgentMetadata() : GetDefaultUserAgentMetadata();
  // The document's sub-resources load through the session's schemes; a
  // file: document also reads plain files (the embedder may widen or
  // replace that).
  net::NonNetworkURLLoaderFactoryMap subresources;
  if (params.url.SchemeIs("file")) subresources.Set("file", net::FileURLLoaderFactory::Create());
  // A built-in page reads its own scheme's sources, and only it does.
  if (IsWebUIScheme(params.url.scheme()))
    subresources.Set(params.url.scheme(), CreateWebUIURLLoaderFactory(context_));
  if (ContentBrowserClient* client = GetContentBrowserClient()) {
    client->AddSubresourceSchemeFactories(context_, (renderer_flags_ & kRendererFlagWebSecurity) != 0,
                                          &subresources);
    client->AddDocumentSchemeFactories(context_, params.url, &subresources);
  }
  // The document's http(s) loads carry its origin and no more rights.
  SubresourceLoaderFactory::NetworkMaker network;
  // Filled by the embedder's wrapper when it wants the header calls of the
  // loads it passes on; the network factories behind it are browser-held.
  auto header_clients = std::make_shared<StoragePartition::HeaderClientMaker>();
  net::PendingRemote<net::URLLoaderFactory> direct_network;
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  net::URLLoaderFactoryParams network_params;
  // The same rights once more, on a pipe straight to the network service,
  // so a load does not wait for this thread. Not when the embedder serves
  // http(s) itself; and only where the session's network is in use
  // already or the document came from it: other documents do not start
  // the service for nothing.
  bool wants_direct = false;
  if (partition) {
    network_params.request_initiator_origin_lock = SerializeOrigin(handle->origin_url_);
    network_params.site_for_cookies = SiteForCookiesOf(node, &params.url);
    network_params.disable_web_security = (renderer_flags_ & kRendererFlagWebSecurity) == 0;
    network_params.process_id = frame->GetProcess()->GetID();
    network_params.page_id = page_id_;
    wants_direct = !subresources.Contains("http") && !subresources.Contains("https") &&
                   (IsNetworkScheme(params.url.scheme()) || partition->HasNetworkContext());
    network = partition->GetFactoryMaker(network_params, header_clients);
  }
  net::PendingRemote<net::URLLoaderFactory> factory =
      SubresourceLoaderFactory::Create(std::move(subresources), std::move(network));
  ContentBrowserClient* wrapping_client = GetContentBrowserClient();
  if (wrapping_client) {
    // A document whose loads the embedder watches gets no pipe around
    // that watching: its http(s) loads all go through the wrapped factory.
    if (wrapping_client->WrapsURLLoaderFactories(context_)) wants_direct = false;
    factory = wrapping_client->WrapURLLoaderFactoryWithHeaderClients(
        context_, ContentBrowserClient::LoaderFactoryKind::kDocumentSubresources,
        frame->GetProcess()->GetID(), frame->GetRoutingID(), std::nullopt, std::move(factory),
        header_clients.get());
  }
  if (wants_direct && factory.is_valid()) {
    // Should the embedder start to watch later, the service sends the
    // direct pipe's loads through the same wrapped factory.
    ipc::Remote<net::URLLoaderFactory> bound(std::move(factory));
    auto [through, through_receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    if (through) {
      bound->Clone(std::move(through_receiver));
      direct_network = partition->CreateDirectURLLoaderFactory(network_params, std::move(through));
    }
    factory = bound.Unbind();
  }
  frame->GetProcess()->GetRenderer()->CommitNavigation(frame->GetRoutingID(), std::move(params),
                                                       std::move(body), std::move(factory),
                                                       std::move(direct_network));
}

void WebContents::FailNavigation(FrameTreeNode* node, int error) { CommitErrorPage(node, error); }

void WebContents::CommitErrorPage(FrameTreeNode* node, int error) {
  NavigationHandle* handle = node->navigation();
  if (!handle) return;
  handle->is_error_page_ = true;
  handle->net_error_ = error;
  RenderFrameHost* frame = FrameForCommit(node, handle->GetURL());
  if (!frame) {
    AbortNavigation(node, error);
    return;
  }
  handle->render_frame_host_ = frame;
  const int64_t id = handle->GetNavigationId();
  for (WebContentsObserver& observer : observers_) observer.ReadyToCommitNavigation(handle);
  if (!node->navigation_ || node->navigation_->GetNavigationId() != id) return;
  frame->GetProcess()->GetRenderer()->CommitFailedNavigation(frame->GetRoutingID(), id,
                                                             handle->GetURL(), error);
}

void WebContents::AbortNavigation(FrameTreeNode* node, int error) {
  std::unique_ptr<NavigationHandle> handle = std::move(node->navigation_);
  if (!handle) return;
  loaders_.erase(handle->GetNavigationId());
  throttles_.erase(handle->GetNavigationId());
  if (node->speculative_) DeleteFrameHost(std::move(node->speculative_), true);
  handle->net_error_ = error;
  handle->render_frame_host_ = nullptr;
  if (node->IsMainFrame() && handle->GetPendingEntryId() != 0 && controller_.GetPendingEntry() &&
      controller_.GetPendingEntry()->GetUniqueID() == handle->GetPendingEntryId()) {
    controller_.DiscardNonCommittedEntries();
  }
  for (WebContentsObserver& observer : observers_) observer.DidFinishNavigation(handle.get());
  UpdateLoadingState();
  DropUnusedViewsAndProcesses();
}

RenderProcessHost* WebContents::ProcessForSite(const std::string& site) {
  auto it = processes_.find(site);
  if (it == processes_.end()) {
    std::shared_ptr<RenderProcessHost> process = SpareRenderer::Get().TakeFor(this, site);
    if (!process) process = std::make_shared<RenderProcessHost>(context_, site);
    process->AddObserver(process_watcher_.get());
    it = processes_.emplace(site, std::move(process)).first;
  }
  return it->second.get();
}

void WebContents::ShareProcess(std::shared_ptr<RenderProcessHost> process) {
  process->AddObserver(process_watcher_.get());
  processes_[process->site()] = std::move(process);
}

RenderViewHost* WebContents::ViewForProcess(RenderProcessHost* process) {
  auto& view = views_[process->GetID()];
  if (!view) view = std::make_unique<RenderViewHost>(this, process, process->AllocateRoutingId());
  return view.get();
}

bool WebContents::MakeLive(RenderFrameHost* frame) {
  if (frame->IsRenderFrameLive()) return true;
  RenderProcessHost* process = frame->GetProcess();
  if (!process->IsInitializedAndNotDead() && !process->Init()) return false;
  CreateFrameParams params;
  params.routing_id = frame->GetRoutingID();
  params.frame_tree_node_id = frame->GetFrameTreeNodeId();
  params.parent_routing_id = frame->GetParent() ? frame->GetParent()->GetRoutingID() : kNoRoutingId;
  params.token = frame->GetFrameToken();
  params.name = frame->GetFrameName();
  params.accept_languages = renderer_prefs_.accept_languages;
  params.user_agent = GetUserAgent();
  params.renderer_flags = renderer_flags_;
  RegisterDefaultFrameBinders(this, frame);
  if (ContentBrowserClient* client = GetContentBrowserClient()) client->RegisterFrameBinders(frame);
  process->GetRenderer()->CreateFrame(std::move(params));
  frame->live_ = true;
  // A main frame made after the page was hidden or focused starts in that
  // state: the renderer's frames start visible and unfocused.
  if (!frame->GetParent()) {
    if (!visible_) process->GetRenderer()->SetVisibility(frame->GetRoutingID(), false);
    if (page_focused_) process->GetRenderer()->SetFocus(frame->GetRoutingID(), true);
    if (!frame->GetRenderViewHost()->scheduler_throttling())
      process->GetRenderer()->SetSchedulerThrottling(frame->GetRoutingID(), false);
    if (!renderer_prefs_.webrtc_ip_handling_policy.empty() || renderer_prefs_.webrtc_udp_min_port ||
        renderer_prefs_.webrtc_udp_max_port) {
      process->GetRenderer()->SetRendererPreferences(
          frame->GetRoutingID(), renderer_prefs_.webrtc_udp_min_port,
          renderer_prefs_.webrtc_udp_max_port, renderer_prefs_.webrtc_ip_handling_policy);
    }
    if (const std::optional<ViewGeometry> view = GeometryForMainFrame()) {
      process->GetRenderer()->SetViewGeometry(frame->GetRoutingID(), view->width, view->height,
                                              view->screen_width, view->screen_height,
                                              view->avail_width, view->avail_height, view->scale);
    }
    if (refresh_rate_ > 0) process->GetRenderer()->SetRefreshRate(frame->GetRoutingID(), refresh_rate_);
    RenderWidgetHost* widget = frame->GetRenderWidgetHost();
    if (widget && !widget->GetWidgetView()) {
      WidgetView* view = nullptr;
      if (contents_view_) {
        view = contents_view_->CreateViewForWidget(widget);
      } else {
        auto* drawn = new DefaultWidgetView();
        const ViewGeometry geometry = GeometryForMainFrame().value_or(ViewGeometry());
        drawn->SetGeometry(ui::Size(geometry.width, geometry.height),
                           static_cast<float>(geometry.scale));
        drawn->SetBackgroundColor(background_color_.value_or(0xFFFFFFFFu));
        view = drawn;
      }
      if (view) {
        widget->SetWidgetView(view);
        if (visible_) view->Show();
      }
    }
    const ui::Rect& area = window_controls_overlay_;
    if (area != ui::Rect())
      process->GetRenderer()->SetTitlebarArea(frame->GetRoutingID(), area.x(), area.y(),
                                              area.width(), area.height());
  }
  // A main frame live again in a new renderer ends the crashed state.
  if (!frame->GetParent()) {
    crashed_status_ = base::TerminationStatus::kStillRunning;
    crashed_error_code_ = 0;
  }
  for (WebContentsObserver& observer : observers_) observer.RenderFrameCreated(frame);
  return true;
}

base::Url WebContents::CommitOriginUrl(FrameTreeNode* node, const NavigationHandle& handle) const {
  const base::Url& url = handle.GetURL();
  if (!InheritsCreatorOrigin(url)) return OriginUrlOf(url);
  // An about:blank or about:srcdoc document is its creator's: a subframe's
  // is its parent document, a window's first one the frame that opened
  // it. Anything else (the application loading about:blank, a page that
  // was already elsewhere) gets an opaque origin.
  if (!node->IsMainFrame()) {
    RenderFrameHost* parent = node->parent()->current_frame_host();
    if (parent && parent->GetLastCommittedOriginURL().is_valid())
      return parent->GetLastCommittedOriginURL();
    return url;
  }
  RenderFrameHost* current = node->current_frame_host();
  const bool first_document = !current || !current->GetLastCommittedURL().is_valid();
  if (handle.IsRendererInitiated() && first_document && creator_origin_url_.is_valid() &&
      url.path() == "blank")
    return creator_origin_url_;
  return url;
}

std::string WebContents::CommitOrigin(FrameTreeNode* node, const NavigationHandle& handle) const {
  const base::Url& url = handle.GetURL();
  if (!InheritsCreatorOrigin(url)) return OriginOf(url);
  // The creator's as CommitOriginUrl found it: its origin URL came along.
  if (!node->IsMainFrame()) {
    RenderFrameHost* parent = node->parent()->current_frame_host();
    if (parent && parent->GetLastCommittedOriginURL().is_valid() &&
        parent->GetLastCommittedOriginURL() == handle.origin_url_)
      return parent->GetLastCommittedOrigin();
    return "null";
  }
  if (creator_origin_url_.is_valid() && handle.origin_url_ == creator_origin_url_)
    return creator_origin_;
  return "null";
}

RenderFrameHost* WebContents::FrameForCommit(FrameTreeNode* node, const base::Url& url) {
  RenderFrameHost* current = node->current_frame_host();
  if (!node->IsMainFrame()) {
    if (!current || !current->GetProcess()->IsInitializedAndNotDead()) return nullptr;
    return current;
  }
  const std::string site = IsAboutBlank(url) && current ? current->GetProcess()->site() : SiteOf(url);
  const bool held_by_opener = opener_holds_window_ && opener_ && current &&
                              current->GetProcess()->IsInitializedAndNotDead();
  if (current && (held_by_opener || current->GetProcess()->site() == site)) {
    if (!MakeLive(current)) return nullptr;
    return current;
  }
  RenderProcessHost* process = ProcessForSite(site);
  std::unique_ptr<RenderFrameHost>& slot = current ? node->speculative_ : node->current_;
  if (slot && slot->GetProcess() != process) DeleteFrameHost(std::move(slot), true);
  if (!slot) slot = std::make_unique<RenderFrameHost>(node, process, ViewForProcess(process));
  // Before the process launches (MakeLive), so that its command line knows
  // what it is for.
  if (ContentBrowserClient* client = GetContentBrowserClient())
    client->NotePendingSiteInstance(slot.get(), process);
  if (!MakeLive(slot.get())) return nullptr;
  return slot.get();
}

void WebContents::DeleteFrameHost(std::unique_ptr<RenderFrameHost> frame, bool tell_renderer) {
  if (!frame) return;
  if (frame->IsRenderFrameLive()) {
    if (tell_renderer && frame->GetProcess()->GetRenderer()) {
      frame->GetProcess()->GetRenderer()->DeleteFrame(frame->GetRoutingID());
    }
    frame->live_ = false;
    for (WebContentsObserver& observer : observers_) observer.RenderFrameDeleted(frame.get());
  }
  // Observers of the audio state run script: not in the middle of a
  // tree change.
  if (frame->audible_) {
    PostAudibleUpdate();
  }
}

void WebContents::RemoveSubtree(FrameTreeNode* node) {
  while (node->child_count() > 0) RemoveSubtree(node->child_at(node->child_count() - 1));
  loaders_.erase(node->navigation_ ? node->navigation_->GetNavigationId() : 0);
  // A frame that goes reads no more of its document.
  std::erase_if(draining_loaders_, [node](const auto& entry) { return entry.second->node() == node; });
  node->navigation_.reset();
  DeleteFrameHost(std::move(node->current_), false);
  const int id = node->frame_tree_node_id();
  FrameTreeNode* parent = node->parent();
  auto& siblings = parent->children_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [node](const auto& child) { return child.get() == node; }),
                 siblings.end());
  // A page shown in the node is shown nowhere now.
  ForgetInnersShownBy(id);
  for (WebContentsObserver& observer : observers_) observer.FrameDeleted(id);
}

void WebContents::SwapIn(FrameTreeNode* node) {
  std::unique_ptr<RenderFrameHost> old_host = std::move(node->current_);
  node->current_ = std::move(node->speculative_);
  while (node->child_count() > 0) RemoveSubtree(node->child_at(node->child_count() - 1));
  RenderViewHost* old_view = old_host->GetRenderViewHost();
  for (WebContentsObserver& observer : observers_) {
    observer.RenderFrameHostChanged(old_host.get(), node->current_.get());
  }
  for (WebContentsObserver& observer : observers_) {
    observer.RenderViewHostChanged(old_view, node->current_->GetRenderViewHost());
  }
  DeleteFrameHost(std::move(old_host), true);
  DropUnusedViewsAndProcesses();
}

void WebContents::DropUnusedViewsAndProcesses() {
  std::vector<FrameTreeNode*> nodes = frame_tree_.Nodes();
  auto used = [&](RenderProcessHost* process) {
    for (FrameTreeNode* node : nodes) {
      if ((node->current_ && node->current_->GetProcess() == process) ||
          (node->speculative_ && node->speculative_->GetProcess() == process)) {
        return true;
      }
    }
    return false;
  };
  for (auto it = processes_.begin(); it != processes_.end();) {
    RenderProcessHost* process = it->second.get();
    if (used(process)) {
      ++it;
      continue;
    }
    auto view = views_.find(process->GetID());
    if (view != views_.end()) {
      for (WebContentsObserver& observer : observers_) observer.RenderViewDeleted(view->second.get());
      views_.erase(view);
    }
    process->RemoveObserver(process_watcher_.get());
    it = processes_.erase(it);
  }
}

void WebContents::OnCommittedBodyDone(int64_t navigation_id) {
  // Not under the loader's own call.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<WebContents> self, int64_t id) {
        if (self) self->draining_loaders_.erase(id);
      },
      GetWeakPtr(), navigation_id));
}

void WebContents::FinishNavigation(FrameTreeNode* node) {
  std::unique_ptr<NavigationHandle> handle = std::move(node->navigation_);
  // A new document ends the frame's last one and whatever of its body was
  // still coming. The committed document reads its body on: the loader
  // stays until the load completes, so the rest of the body still comes.
  if (!handle->IsSameDocument()) {
    std::erase_if(draining_loaders_,
                  [node](const auto& entry) { return entry.second->node() == node; });
  }
  if (auto loader = loaders_.find(handle->GetNavigationId());
      loader != loaders_.end() && loader->second->draining())
    draining_loaders_[handle->GetNavigationId()] = std::move(loader->second);
  loaders_.erase(handle->GetNavigationId());
  throttles_.erase(handle->GetNavigationId());
  for (WebContentsObserver& observer : observers_) observer.DidFinishNavigation(handle.get());
  UpdateLoadingState();
  // A history move re-announces its entry's title; a new document's empty
  // title is announced too.
  if (node->IsMainFrame() && handle->GetNavigationEntry() &&
      (handle->GetNavigationEntry()->GetTransitionType() & kPageTransitionForwardBack ||
       (!handle->IsSameDocument() && handle->GetNavigationEntry()->GetTitle().empty()))) {
    for (WebContentsObserver& observer : observers_) {
      observer.TitleWasSet(handle->GetNavigationEntry());
    }
  }
}

void WebContents::NotifyNavigationEntryCommitted(const LoadCommittedDetails& details) {
  for (WebContentsObserver& observer : observers_) observer.NavigationEntryCommitted(details);
}

void WebContents::UpdateLoadingState() {
  bool loading = false;
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    if (node->navigation_ ||
        (node->current_ && node->current_->IsRenderFrameLive() &&
         node->current_->is_loading_document())) {
      loading = true;
      break;
    }
  }
  if (loading == is_loading_) return;
  is_loading_ = loading;
  for (WebContentsObserver& observer : observers_) {
    if (loading) {
      observer.DidStartLoading();
    } else {
      observer.DidStopLoading();
    }
  }
  if (delegate_) delegate_->LoadingStateChanged(this, loading);
}

// From the renderers ------------------------------------------------------

void WebContents::OnDidCommit(RenderFrameHost* frame, int64_t navigation_id, base::Url url,
                              std::string origin) {
  FrameTreeNode* node = frame->frame_tree_node();
  NavigationHandle* handle = node->navigation();
  // Only the navigation the browser sent to this very frame may commit.
  if (!handle || handle->GetNavigationId() != navigation_id ||
      handle->GetRenderFrameHost() != frame || handle->IsSameDocument() ||
      url != handle->GetURL()) {
    frame->GetProcess()->ShutdownForBadMessage(BadMessageReason::kUnexpectedCommit);
    return;
  }
  if (node->speculative_.get() == frame) SwapIn(node);
  static uint64_t next_document_serial = 0;
  frame->document_serial_ = ++next_document_serial;
  frame->url_ = url;
  // The new document plays nothing yet.
  if (frame->audible_) {
    frame->audible_ = false;
    PostAudibleUpdate();
  }
  // The browser's own decision (an error document's is opaque), whatever
  // the renderer says.
  (void)origin;
  frame->origin_ = handle->IsErrorPage() ? std::string("null") : handle->origin_;
  frame->origin_url_ = handle->IsErrorPage() ? base::Url() : handle->origin_url_;
  frame->loading_document_ = !handle->IsErrorPage();
  // The new document reports its own before-unload handlers.
  if (!frame->GetParent()) has_before_unload_handler_ = false;
  handle->has_committed_ = true;
  if (node->IsMainFrame()) {
    mime_type_ = handle->GetMimeType();
    if (pending_handler_url_.is_valid() && url == pending_handler_url_)
      mime_type_ = pending_handler_mime_type_;
    pending_handler_url_ = base::Url();
    theme_color_.reset();
    favicon_urls_.clear();
    CommitParams params;
    params.entry_id = handle->GetPendingEntryId();
    params.url = url;
    params.original_request_url =
        handle->GetRedirectChain().empty() ? url : handle->GetRedirectChain().front();
    params.transition = handle->GetPageTransition();
    params.method = handle->GetMethod();
    params.http_status_code =
        handle->GetResponseHeaders() ? handle->GetResponseHeaders()->response_code() : 0;
    params.is_error_page = handle->IsErrorPage();
    params.did_replace_entry = handle->should_replace_;
    params.has_user_gesture = handle->HasUserGesture();
    LoadCommittedDetails details;
    controller_.RendererDidNavigate(params, &details);
    handle->entry_ = details.entry;
    handle->did_replace_entry_ = details.did_replace_entry;
  }
  FinishNavigation(node);
}

Referrer WebContents::RendererReferrer(RenderFrameHost* frame, bool wanted) {
  if (!wanted || !frame->GetLastCommittedURL().is_valid()) return Referrer();
  return Referrer(frame->GetLastCommittedURL(), ReferrerPolicy::kDefault);
}

namespace {

std::shared_ptr<net::ResourceRequestBody> RendererBody(const std::string& method,
                                                       const std::vector<uint8_t>& body) {
  if (method != net::names::kPostMethod) return nullptr;
  return net::ResourceRequestBody::CreateFromBytes(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace

void WebContents::OnDownloadRequested(RenderFrameHost* frame, base::Url url, std::string suggested_name) {
  if (!frame->IsActive()) return;
  // The renderer names the URL: only the web's, which the session fetches
  // with the page's own rights; a file: or other local URL would have the
  // browser read what the page itself may not.
  if (!url.is_valid() || !url.SchemeIsHTTPOrHTTPS()) {
    LOG(WARNING) << "A frame's download of a URL that is not http(s) was refused";
    return;
  }
  DownloadManager* downloads = context_ ? context_->GetDownloadManager() : nullptr;
  if (!downloads) return;
  DownloadItem::Request request;
  request.url = std::move(url);
  // Only a proposal: the delegate makes it a safe name in any case.
  if (suggested_name.size() > kMaxSuggestedNameBytes) suggested_name.clear();
  request.suggested_name = std::move(suggested_name);
  // What the browser knows of the frame, not what the renderer says.
  const base::Url& document = frame->GetLastCommittedURL();
  if (document.SchemeIsHTTPOrHTTPS()) {
    request.referrer =
        net::ComputeReferrer(document, request.url, ToNetReferrerPolicy(ReferrerPolicy::kDefault));
    request.initiator = base::Url(OriginOf(document));
  }
  request.page_id = static_cast<int64_t>(page_id_);
  request.has_user_gesture = frame->HasTransientUserActivation();
  downloads->DownloadUrl(std::move(request));
}

void WebContents::OnBeginNavigation(RenderFrameHost* frame, BeginNavigationParams params) {
  FrameTreeNode* node = frame->frame_tree_node();
  if (!frame->IsActive()) return;
  RenderFrameHost* initiator = frame;
  if (params.initiator_frame_token) {
    if (RenderFrameHost* found = RenderFrameHost::FromFrameToken(frame->GetProcess()->GetID(),
                                                                 *params.initiator_frame_token))
      initiator = found;
  }
  const Referrer referrer = RendererReferrer(initiator, !params.referrer.empty());
  const std::string initiator_origin = initiator->GetLastCommittedOrigin();
  if (node->IsMainFrame()) {
    LoadURLParams load(params.url);
    load.is_renderer_initiated = true;
    load.initiator_origin = initiator_origin;
    load.has_user_gesture = params.has_user_gesture;
    load.should_replace_current_entry = params.should_replace_current_entry;
    load.referrer = referrer;
    if (params.method == net::names::kPostMethod) {
      load.load_type = LoadURLType::kHttpPost;
      load.post_data = RendererBody(params.method, params.body);
    }
    controller_.LoadURLWithParams(load);
    return;
  }
  NavigationHandle* handle = BeginNavigationIn(node, params.url, 0);
  handle->is_renderer_initiated_ = true;
  handle->method_ = params.method;
  handle->referrer_ = referrer;
  handle->request_body_ = RendererBody(params.method, params.body);
  handle->has_user_gesture_ = params.has_user_gesture;
  handle->transition_ = kPageTransitionAutoSubframe;
  handle->initiator_frame_token_ = params.initiator_frame_token;
  handle->initiator_process_id_ = frame->GetProcess()->GetID();
  handle->initiator_origin_ = initiator_origin;
  handle->srcdoc_ = std::move(params.srcdoc);
  const int64_t id = handle->GetNavigationId();
  for (WebContentsObserver& observer : observers_) observer.DidStartNavigation(handle);
  if (!node->navigation_ || node->navigation_->GetNavigationId() != id) return;
  StartRequest(node, id);
}

void WebContents::OnDidCommitSameDocument(RenderFrameHost* frame, base::Url url, bool replace) {
  FrameTreeNode* node = frame->frame_tree_node();
  NavigationHandle* handle = node->navigation();
  if (!handle || !handle->IsSameDocument() || handle->GetURL() != url) {
    // Started in the document itself (a fragment link, the history API).
    handle = BeginNavigationIn(node, url, 0);
    handle->is_same_document_ = true;
    handle->is_renderer_initiated_ = true;
    handle->render_frame_host_ = frame;
    for (WebContentsObserver& observer : observers_) observer.DidStartNavigation(handle);
    if (node->navigation_.get() != handle) return;
  }
  frame->url_ = url;
  handle->has_committed_ = true;
  if (node->IsMainFrame()) {
    CommitParams params;
    params.entry_id = handle->GetPendingEntryId();
    params.url = url;
    params.original_request_url = url;
    params.transition = handle->GetPageTransition();
    params.method = "GET";
    params.is_same_document = true;
    params.did_replace_entry = replace;
    LoadCommittedDetails details;
    controller_.RendererDidNavigate(params, &details);
    handle->entry_ = details.entry;
    handle->did_replace_entry_ = details.did_replace_entry;
  }
  FinishNavigation(node);
}

void WebContents::OnCreateChildFrame(RenderFrameHost* parent, base::UnguessableToken token,
                                     std::string name,
                                     RendererHost::CreateChildFrameCallback callback) {
  if (!parent->IsActive() || !parent->IsRenderFrameLive()) {
    std::move(callback).Run(-1, -1);
    return;
  }
  FrameTreeNode* parent_node = parent->frame_tree_node();
  auto node = std::make_unique<FrameTreeNode>(&frame_tree_, parent_node, std::move(name));
  FrameTreeNode* raw = node.get();
  parent_node->children_.push_back(std::move(node));
  raw->current_ = std::make_unique<RenderFrameHost>(raw, parent->GetProcess(),
                                                    parent->GetRenderViewHost());
  // The renderer made the frame; the token is its.
  const_cast<base::UnguessableToken&>(raw->current_->token_) = token;
  RegisterDefaultFrameBinders(this, raw->current_.get());
  if (ContentBrowserClient* client = GetContentBrowserClient())
    client->RegisterFrameBinders(raw->current_.get());
  raw->current_->live_ = true;
  std::move(callback).Run(raw->current_->GetRoutingID(), raw->frame_tree_node_id());
  for (WebContentsObserver& observer : observers_) observer.RenderFrameCreated(raw->current_.get());
}

void WebContents::OnDetached(RenderFrameHost* frame) {
  FrameTreeNode* node = frame->frame_tree_node();
  if (node->IsMainFrame()) {
    frame->GetProcess()->ShutdownForBadMessage(BadMessageReason::kDetachMainFrame);
    return;
  }
  RemoveSubtree(node);
  UpdateLoadingState();
}

void WebContents::OnTitleChanged(RenderFrameHost* frame, std::string title) {
  if (frame != GetPrimaryMainFrame()) return;
  NavigationEntry* entry = controller_.GetLastCommittedEntry();
  if (!entry) return;
  entry->SetTitle(base::UTF8ToUTF16(title));
  controller_.NotifyEntryChanged(entry);
  for (WebContentsObserver& observer : observers_) observer.TitleWasSet(entry);
}

void WebContents::OnDOMContentLoaded(RenderFrameHost* frame) {
  for (WebContentsObserver& observer : observers_) observer.DOMContentLoaded(frame);
}

void WebContents::OnDidFinishLoad(RenderFrameHost* frame, base::Url url) {
  frame->loading_document_ = false;
  if (RenderWidgetHost* widget = frame->GetRenderWidgetHost()) widget->OnDocumentChanged();
  for (WebContentsObserver& observer : observers_) observer.DidFinishLoad(frame, url);
  UpdateLoadingState();
}

void WebContents::OnDidFailLoad(RenderFrameHost* frame, base::Url url, int error) {
  frame->loading_document_ = false;
  for (WebContentsObserver& observer : observers_) observer.DidFailLoad(frame, url, error);
  UpdateLoadingState();
}

void WebContents::OnFaviconURLs(RenderFrameHost* frame, std::vector<FaviconURL> urls) {
  if (frame != GetPrimaryMainFrame()) return;
  favicon_urls_ = std::move(urls);
  for (WebContentsObserver& observer : observers_) observer.DidUpdateFaviconURL(frame, favicon_urls_);
}

void WebContents::OnAudibleChanged(RenderFrameHost* frame, bool audible) {
  frame->audible_ = audible;
  UpdateAudibleState();
}

void WebContents::PostAudibleUpdate() {
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<WebContents> contents) {
        if (contents) contents->UpdateAudibleState();
      },
      GetWeakPtr()));
}

void WebContents::UpdateAudibleState() {
  bool audible = false;
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    const RenderFrameHost* frame = node->current_frame_host();
    if (frame && frame->live_ && frame->audible_) audible = true;
  }
  SetAudible(audible);
}

void WebContents::OnThemeColor(RenderFrameHost* frame, std::optional<uint32_t> color) {
  if (frame != GetPrimaryMainFrame() || theme_color_ == color) return;
  theme_color_ = color;
  for (WebContentsObserver& observer : observers_) observer.DidChangeThemeColor();
}

void WebContents::OnTakeFocus(RenderFrameHost* frame, bool reverse) {
  if (delegate_) delegate_->TakeFocus(this, reverse);
}

void WebContents::OnProcessExited(RenderProcessHost* process, base::TerminationStatus status,
                                  int code) {
  RenderFrameHost* main = GetPrimaryMainFrame();
  const bool main_gone = main && main->GetProcess() == process;
  // The observers below run script, which may destroy this page.
  base::WeakPtr<WebContents> alive = GetWeakPtr();
  ResetPageStateForProcess(process);
  // The state first, the notices after: an observer may run script that
  // loads again at once, and it must find this process's frames dead (a
  // same-document commit into a renderer that is gone would crash).
  std::set<int> dead;
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    RenderFrameHost* frame = node->current_frame_host();
    if (frame && frame->GetProcess() == process && frame->live_) {
      frame->live_ = false;
      frame->loading_document_ = false;
      dead.insert(node->frame_tree_node_id());
    }
  }
  if (main_gone) {
    crashed_status_ = status;
    crashed_error_code_ = code;
  }
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    if (node->navigation_ && node->navigation_->GetRenderFrameHost() &&
        node->navigation_->GetRenderFrameHost()->GetProcess() == process) {
      AbortNavigation(node, net::ERR_ABORTED);
      if (!alive) return;
    }
  }
  if (main_gone) {
    FrameTreeNode* root = frame_tree_.root();
    while (root->child_count() > 0) RemoveSubtree(root->child_at(root->child_count() - 1));
  }
  for (FrameTreeNode* node : frame_tree_.Nodes()) {
    RenderFrameHost* frame = node->current_frame_host();
    // A frame made live again meanwhile (by a load an observer started)
    // was not deleted.
    if (frame && dead.count(node->frame_tree_node_id()) && !frame->live_) {
      for (WebContentsObserver& observer : observers_) observer.RenderFrameDeleted(frame);
      if (!alive) return;
    }
  }
  if (main_gone) {
    for (WebContentsObserver& observer : observers_) {
      observer.PrimaryMainFrameRenderProcessGone(status);
    }
    if (!alive) return;
  }
  // A dead renderer plays nothing.
  UpdateAudibleState();
  if (!alive) return;
  UpdateLoadingState();
}

}  // namespace platform::content
