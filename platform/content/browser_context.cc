/*
 * Gives a browser context its storage partitions by name, and each partition its stores, network
 * context and loader factories, made when first asked for. Network use goes through
 * GetNetworkContext, which notices a restarted service by its generation and builds the context,
 * its config pipes and its login router anew; the cookie manager and the browser's own factory are
 * dropped with the old context and made again on demand. Teardown has an order:
 * NotifyWillBeDestroyed stops new partitions, ShutdownStoragePartitions destroys the present ones,
 * and the base destructor expects none left.
 */
#include "platform/content/browser_context.h"

#include <map>
#include <set>

#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/blob_url_registry.h"
#include "platform/content/broadcast_channel_hub.h"
#include "platform/content/content_client.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/indexed_db_context.h"
#include "platform/content/frame_site_for_cookies.h"
#include "platform/content/names.h"
#include "platform/content/spare_renderer.h"
#include "platform/content/web_contents.h"
#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/service/network_service.h"

namespace platform::content {

// Each challenge of a page's load gets a login delegate of the embedder,
// kept until its answer ran; any other load's goes to the embedder as the
// service named it. Replaced by the next context's router, so a late
// answer for a context gone is dropped with its pipe.
class PartitionLoginRouter : public net::NetworkObserver {
 public:
  explicit PartitionLoginRouter(BrowserContext* context) : context_(context) {}
  // The local map dies at the end of this body, so the delegates are destroyed while the router's
  // other members still exist.
  ~PartitionLoginRouter() override {
    // Unrun answers are dropped with their delegates: none.
    auto delegates = std::move(delegates_);
  }

  // An empty remote means the pipe could not be made or bound; GetNetworkContext then sets no
  // observer.
  net::PendingRemote<net::NetworkObserver> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::NetworkObserver>();
    if (!remote || !receiver_.Bind(std::move(receiver))) return {};
    return std::move(remote);
  }

  void OnAuthRequired(int32_t process_id, uint64_t request_id, net::AuthChallengeInfo info,
                      AuthCallback callback) override {
    ContentBrowserClient* client = GetContentBrowserClient();
    if (!client) return std::move(callback).Run(std::nullopt);
    // Page id 0 marks a load that belongs to no page, so there is no WebContents to give a
    // delegate.
    if (info.page_id == 0)
      return client->OnNonPageAuthRequired(context_, process_id, request_id, std::move(info),
                                           std::move(callback));
    WebContents* page = WebContents::FromPageId(info.page_id);
    // A page of another context cannot be asked for this one's load.
    if (!page || page->GetBrowserContext() != context_) return std::move(callback).Run(std::nullopt);
    const int id = next_id_++;
    // The answer runs the service's callback once, then lets the delegate
    // go (after the call that ran it has returned).
    struct Pending {
      AuthCallback callback;
    };
    // Shared between the answer and this method, because the embedder may answer while
    // CreateLoginDelegate is still running. Running the callback empties it, and the tests below
    // read that to learn whether an answer was given.
    auto pending = std::make_shared<Pending>(Pending{std::move(callback)});
    LoginAuthRequiredCallback answer = base::BindOnce(
        [](base::WeakPtr<PartitionLoginRouter> self, int id, std::shared_ptr<Pending> pending,
           std::optional<net::AuthCredentials> credentials) {
          // Testing the callback first makes a second answer do nothing. It does not need the
          // router; only the delegate's removal does.
          if (pending->callback) std::move(pending->callback).Run(std::move(credentials));
          if (!self) return;
          // The delegate may be the very object calling this answer, and erasing it at once would
          // destroy it under its own call. If the answer came before the delegate was stored, the
          // task finds no such id and erases nothing.
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](base::WeakPtr<PartitionLoginRouter> self, int id) {
                if (self) self->delegates_.erase(id);
              },
              self, id));
        },
        weak_factory_.GetWeakPtr(), id, pending);
    auto headers = std::make_shared<const net::HttpResponseHeaders>(info.response_headers);
    const base::Url url(info.url);
    const bool main_frame = info.is_main_frame;
    const bool first = info.first_auth_attempt;
    std::unique_ptr<LoginDelegate> delegate =
        client->CreateLoginDelegate(info, page, context_, request_id, main_frame, url,
                                    std::move(headers), first, std::move(answer));
    if (!delegate) {
      // Nothing answers: none, unless the embedder answered already.
      if (pending->callback) std::move(pending->callback).Run(std::nullopt);
      return;
    }
    // A delegate that answered while being created is not stored; it is destroyed when this method
    // returns.
    if (pending->callback) delegates_[id] = std::move(delegate);
  }

 private:
  BrowserContext* const context_;
  ipc::Receiver<net::NetworkObserver> receiver_{this};
  std::map<int, std::unique_ptr<LoginDelegate>> delegates_;
  int next_id_ = 1;
  // Declared last and so destroyed first: weak pointers to the router are already null when the
  // members above go.
  base::WeakPtrFactory<PartitionLoginRouter> weak_factory_{this};
};

StoragePartition::StoragePartition(BrowserContext* context, base::FilePath path,
                                   base::FilePath relative_path,
                                   std::unique_ptr<ZoomLevelDelegate> zoom_level_delegate)
    : context_(context),
      path_(std::move(path)),
      relative_path_(std::move(relative_path)),
      zoom_level_delegate_(std::move(zoom_level_delegate)) {
  // The delegate is given a pointer to this partition's own zoom map, so it must not outlive the
  // map; the destructor resets it explicitly, ahead of the members.
  if (zoom_level_delegate_) zoom_level_delegate_->InitHostZoomMap(&host_zoom_map_);
}

// Clearing the shared cell first turns the makers handed out by GetFactoryMaker into ones that
// return an empty remote, before any member they would use is gone. The resets then fix the order
// in which the parts go, whatever the order of their declarations.
StoragePartition::~StoragePartition() {
  *self_ = nullptr;
  // What local storage still holds unwritten goes to its file now.
  dom_storage_context_.reset();
  indexed_db_context_.reset();
  service_worker_context_.reset();
  login_router_.reset();
  zoom_level_delegate_.reset();
}

BroadcastChannelHub* StoragePartition::GetBroadcastChannelHub() {
  if (!broadcast_channel_hub_) broadcast_channel_hub_ = std::make_unique<BroadcastChannelHub>();
  return broadcast_channel_hub_.get();
}

BlobUrlRegistry* StoragePartition::GetBlobUrlRegistry() {
  if (!blob_url_registry_) blob_url_registry_ = std::make_unique<BlobUrlRegistry>();
  return blob_url_registry_.get();
}

DOMStorageContext* StoragePartition::GetDOMStorageContext() {
  if (!dom_storage_context_) {
    // An empty path is passed for storage that must not reach the disk: with no context, an
    // off-the-record one, or a partition without a directory.
    const bool in_memory = !context_ || context_->IsOffTheRecord() || path_.empty();
    dom_storage_context_ = std::make_unique<DOMStorageContext>(
        in_memory ? base::FilePath() : path_.Append(std::string(kLocalStorageFileName)));
  }
  return dom_storage_context_.get();
}

IndexedDBContext* StoragePartition::GetIndexedDBContext() {
  if (!indexed_db_context_) {
    // The same rule as for local storage, so the two agree on whether a session leaves files.
    const bool in_memory = !context_ || context_->IsOffTheRecord() || path_.empty();
    indexed_db_context_ = std::make_unique<IndexedDBContext>(
        in_memory ? base::FilePath() : path_.Append(std::string(kIndexedDBFileName)));
  }
  return indexed_db_context_.get();
}

ServiceWorkerContext* StoragePartition::GetServiceWorkerContext() {
  if (!service_worker_context_) service_worker_context_ = std::make_unique<ServiceWorkerContext>();
  return service_worker_context_.get();
}

// Returns the present context if it is still connected to the running service, else builds one.
// Null means the pipe could not be made, and the next call tries again. The pointer is good only
// until the context is replaced, so callers ask each time instead of keeping it.
net::NetworkContext* StoragePartition::GetNetworkContext() {
  net::service::NetworkServiceHost* host = net::service::NetworkServiceHost::Get();
  // A restarted service knows nothing of the old context.
  if (network_context_.is_bound() &&
      (!network_context_.is_connected() || service_generation_ != host->generation())) {
    // The factory and the cookie manager came from the old context and would be dead ends if kept.
    network_context_.reset();
    browser_factory_.reset();
    cookie_manager_.reset();
  }
  if (network_context_.is_bound()) return network_context_.get();
  net::NetworkContextParams params;
  params.file_path = path_;
  params.in_memory = context_ && context_->IsOffTheRecord();
  // The embedder fills in the parameters first; whatever client or receiver it put there is kept
  // by the tests below.
  if (ContentBrowserClient* client = GetContentBrowserClient())
    client->ConfigureNetworkContext(context_, params.in_memory, relative_path_, &params);
  // Both stay unbound when the embedder brought its own receivers, and GetSslConfigClient and
  // GetProxyConfigClient then return null.
  ssl_config_client_.reset();
  proxy_config_client_.reset();
  // The verifier is moved out, so it serves one context; one built later goes without unless a
  // test sets it again.
  if (!params.cert_verifier_client.is_valid() && test_verifier_.is_valid())
    params.cert_verifier_client = std::move(test_verifier_);
  if (!params.ssl_config_client_receiver.is_valid()) {
    auto [ssl_remote, ssl_receiver] = ipc::CreateInterfacePipe<net::SslConfigClient>();
    params.ssl_config_client_receiver = std::move(ssl_receiver);
    ssl_config_client_.Bind(std::move(ssl_remote));
  }
  if (!params.proxy_config_client_receiver.is_valid()) {
    auto [proxy_remote, proxy_receiver] = ipc::CreateInterfacePipe<net::ProxyConfigClient>();
    params.proxy_config_client_receiver = std::move(proxy_receiver);
    proxy_config_client_.Bind(std::move(proxy_remote));
  }
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::NetworkContext>();
  if (!remote) return nullptr;
  host->CreateNetworkContext(std::move(receiver), std::move(params));
  // Read after the request, so that if the request itself changed the generation, the new value is
  // recorded. An older value would make the next call discard this context.
  service_generation_ = host->generation();
  network_context_.Bind(std::move(remote));
  // Replacing the router destroys the old one along with the login delegates still waiting in it.
  login_router_ = std::make_unique<PartitionLoginRouter>(context_);
  if (net::PendingRemote<net::NetworkObserver> observer = login_router_->Bind())
    network_context_->SetNetworkObserver(std::move(observer));
  // A copy: an observer may add or remove observers.
  auto observers = context_observers_;
  // Run last, when the context is bound and has its login router: an observer that calls
  // GetNetworkContext gets this one instead of starting another. One removed by an earlier
  // observer in this round still runs, as the copy holds it.
  for (auto& [id, observer] : observers) observer();
  // Tested again because an observer may have dropped the context meanwhile.
  return network_context_.is_bound() ? network_context_.get() : nullptr;
}

net::CookieManager* StoragePartition::GetCookieManager() {
  // Must come before the test of the manager, since it is what drops a manager left from a service
  // that restarted.
  net::NetworkContext* context = GetNetworkContext();
  if (!context) return nullptr;
  if (!cookie_manager_.is_bound() || !cookie_manager_.is_connected()) {
    cookie_manager_.reset();
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::CookieManager>();
    if (!remote) return nullptr;
    context->GetCookieManager(std::move(receiver));
    cookie_manager_.Bind(std::move(remote));
  }
  return cookie_manager_.get();
}

namespace {

// Page script reads and writes as its frame's loads would: same-site when
// the frame and its ancestors are of the main frame's site, else
// cross-site (no SameSite cookie either way); never an HttpOnly cookie.
net::CookieOptions ScriptCookieOptions(const net::SiteForCookies& site, const base::Url& url) {
  net::CookieOptions options;
  options.include_httponly = false;
  options.same_site_context = IsFirstPartyForCookies(site, url)
                                  ? net::CookieOptions::SameSiteContext::kSameSiteStrict
                                  : net::CookieOptions::SameSiteContext::kCrossSite;
  return options;
}

}  // namespace

void StoragePartition::GetCookiesForScript(const base::Url& url, const net::SiteForCookies& site,
                                           base::OnceCallback<void(std::string)> reply) {
  net::CookieManager* manager = GetCookieManager();
  if (!manager) {
    std::move(reply).Run(std::string());
    return;
  }
  // The lambda ignores the error code and the second list, the cookies held back from this read,
  // so a failed read looks to script like having no cookies.
  manager->GetCookieList(
      url, ScriptCookieOptions(site, url),
      base::BindOnce(
          [](base::OnceCallback<void(std::string)> reply, int32_t,
             std::vector<net::CookieWithAccessResult> included,
             std::vector<net::CookieWithAccessResult>) {
            std::string line;
            for (const net::CookieWithAccessResult& entry : included) {
              // The store never hands these to a script read; checked all
              // the same, as this text goes to the renderer.
              if (entry.cookie.httponly) continue;
              // Two cookies give the first pair, "; " and the second pair, with nothing after the
              // last. None give an empty string, the same reply as when there is no manager.
              if (!line.empty()) line += "; ";
              line += net::cookies::CookieLinePair(entry.cookie);
            }
            std::move(reply).Run(std::move(line));
          },
          std::move(reply)));
}

void StoragePartition::SetCookieFromScript(const base::Url& url, const net::SiteForCookies& site,
                                           const std::string& line,
                                           base::OnceCallback<void(bool)> reply) {
  net::CookieInclusionStatus status;
  std::optional<net::CanonicalCookie> cookie =
      net::cookies::CreateFromLine(url, line, base::Time::Now(), &status);
  // The manager is asked for only once the line has given a cookie that script may set, so a
  // refused line does not start a network context.
  net::CookieManager* manager = cookie && !cookie->httponly ? GetCookieManager() : nullptr;
  if (!manager) {
    // No cookie in the line, or one marked HttpOnly: script cannot make it.
    std::move(reply).Run(false);
    return;
  }
  manager->SetCanonicalCookie(
      std::move(*cookie), url, ScriptCookieOptions(site, url),
      base::BindOnce(
          [](base::OnceCallback<void(bool)> reply, int32_t net_error,
             net::CookieAccessResult result) {
            // True needs both a call that succeeded and a store that took the cookie; a cookie
            // delivered but refused by policy gives false.
            std::move(reply).Run(net_error == 0 && result.status.IsInclude());
          },
          std::move(reply)));
}

// The observer runs at the next creation of a network context, not for one that exists already.
// Ids count up and are not reused, so removing an old id cannot hit a newer observer.
int StoragePartition::AddNetworkContextObserver(std::function<void()> observer) {
  const int id = next_context_observer_++;
  context_observers_.emplace_back(id, std::move(observer));
  return id;
}

void StoragePartition::RemoveNetworkContextObserver(int id) {
  std::erase_if(context_observers_, [id](const auto& entry) { return entry.first == id; });
}

// Applies the same tests as GetNetworkContext but creates nothing, for callers that should not
// start a context just to ask.
bool StoragePartition::HasNetworkContext() const {
  return network_context_.is_bound() && network_context_.is_connected() &&
         service_generation_ == net::service::NetworkServiceHost::Get()->generation();
}

net::PendingRemote<net::URLLoaderFactory> StoragePartition::CreateURLLoaderFactory(
    net::URLLoaderFactoryParams params) {
  // Asking here on each call means a factory requested after a restart comes from the new service.
  // An empty remote tells the caller there is none.
  net::NetworkContext* context = GetNetworkContext();
  if (!context) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  context->CreateURLLoaderFactory(std::move(receiver), std::move(params));
  return std::move(remote);
}

// Differs from the plain factory in handing the service a second one, through_browser, which
// passes into the service's ownership. If no context or pipe can be had, it is dropped on return.
net::PendingRemote<net::URLLoaderFactory> StoragePartition::CreateDirectURLLoaderFactory(
    net::URLLoaderFactoryParams params, net::PendingRemote<net::URLLoaderFactory> through_browser) {
  net::NetworkContext* context = GetNetworkContext();
  if (!context) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  context->CreateDirectURLLoaderFactory(std::move(receiver), std::move(params),
                                        std::move(through_browser));
  return std::move(remote);
}

void StoragePartition::RouteDirectLoadsThroughBrowser() {
  // A service that restarted made no direct factories of the old one: the
  // renderers found their pipes closed and went through the browser.
  if (HasNetworkContext()) network_context_->RouteDirectLoadsThroughBrowser();
}

net::PendingRemote<net::URLLoaderFactory> StoragePartition::CreateURLLoaderFactory(
    net::URLLoaderFactoryParams params,
    net::PendingRemote<net::TrustedURLLoaderHeaderClient> header_client) {
  // An invalid header client is an ordinary case, not an error: GetFactoryMaker passes one when
  // its maker is empty.
  if (!header_client.is_valid()) return CreateURLLoaderFactory(std::move(params));
  net::NetworkContext* context = GetNetworkContext();
  if (!context) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  context->CreateURLLoaderFactoryWithHeaderClient(std::move(receiver), std::move(params),
                                                  std::move(header_client));
  return std::move(remote);
}

net::URLLoaderFactory* StoragePartition::GetURLLoaderFactoryForBrowserProcess() {
  // Called for its effect: after a restart it resets browser_factory_, which the test below would
  // otherwise take for a usable one.
  GetNetworkContext();
  if (!browser_factory_.is_bound()) {
    net::URLLoaderFactoryParams params;
    params.is_trusted = true;
    net::PendingRemote<net::URLLoaderFactory> factory = CreateURLLoaderFactory(params);
    if (!factory) return nullptr;
    // The embedder may watch the browser's own loads too.
    if (ContentBrowserClient* client = GetContentBrowserClient()) {
      // Wrapped before binding, so the browser's own loads go through whatever the embedder
      // returns. This happens once per factory, not per load, and again after a restart.
      factory = client->WrapURLLoaderFactory(context_, ContentBrowserClient::LoaderFactoryKind::kBrowser,
                                             -1, -2, std::nullopt, std::move(factory));
    }
    browser_factory_.Bind(std::move(factory));
  }
  return browser_factory_.get();
}

void StoragePartition::SetCertVerifierForTesting(
    net::PendingRemote<net::CertVerifierClient> verifier) {
  // Dropping the context and what was made from it forces the next GetNetworkContext to build one
  // that takes this verifier. Pointers got earlier from this partition's getters for them are no
  // longer good.
  test_verifier_ = std::move(verifier);
  network_context_.reset();
  browser_factory_.reset();
  cookie_manager_.reset();
}

net::SslConfigClient* StoragePartition::GetSslConfigClient() {
  // The call is needed even though its result is only tested: it rebinds the client when the
  // service has restarted.
  if (!GetNetworkContext()) return nullptr;
  return ssl_config_client_.is_bound() ? ssl_config_client_.get() : nullptr;
}

net::ProxyConfigClient* StoragePartition::GetProxyConfigClient() {
  if (!GetNetworkContext()) return nullptr;
  return proxy_config_client_.is_bound() ? proxy_config_client_.get() : nullptr;
}

// The maker may outlive the partition. It holds weakly a cell with the partition's address, which
// the destructor sets to null, and returns an empty remote once that is gone. Each call opens a
// new pipe with the same copied parameters, so a holder can call again after its factory
// disconnects.
std::function<net::PendingRemote<net::URLLoaderFactory>()> StoragePartition::GetFactoryMaker(
    net::URLLoaderFactoryParams params) {
  return [weak = std::weak_ptr<StoragePartition*>(self_), params]() {
    auto self = weak.lock();
    if (!self || !*self) return net::PendingRemote<net::URLLoaderFactory>();
    return (*self)->CreateURLLoaderFactory(params);
  };
}

std::function<net::PendingRemote<net::URLLoaderFactory>()> StoragePartition::GetFactoryMaker(
    net::URLLoaderFactoryParams params, std::shared_ptr<HeaderClientMaker> header_clients) {
  if (!header_clients) return GetFactoryMaker(std::move(params));
  return [weak = std::weak_ptr<StoragePartition*>(self_), params, header_clients]() {
    auto self = weak.lock();
    if (!self || !*self) return net::PendingRemote<net::URLLoaderFactory>();
    // The function inside header_clients is read at each call, so one assigned or cleared after
    // the maker was handed out takes effect. The maker shares ownership of it.
    return (*self)->CreateURLLoaderFactory(
        params, *header_clients ? (*header_clients)()
                                : net::PendingRemote<net::TrustedURLLoaderHeaderClient>());
  };
}

namespace {
// Never freed, so a context destroyed late in the program's exit can still take itself out.
std::set<const BrowserContext*>& LiveContexts() {
  static auto* contexts = new std::set<const BrowserContext*>();
  return *contexts;
}
}  // namespace

BrowserContext::BrowserContext() { LiveContexts().insert(this); }

// Compares the address only and does not dereference it, so it may be asked about a context
// already deleted. It tells that some context lives at that address, not that it is the one the
// caller once knew.
bool BrowserContext::IsLive(const BrowserContext* context) {
  return context && LiveContexts().count(context);
}

BrowserContext::~BrowserContext() {
  // Done first, so that code reached during the rest of the teardown already sees this context as
  // gone.
  LiveContexts().erase(this);
  // The embedder's destructor has run: its zoom-level keepers cannot
  // outlive the preferences they write to.
  DCHECK(partitions_.empty()) << "storage partitions outlived their context's teardown";
  // Still clears what is left where the check above does not stop the program.
  partitions_.clear();
  // Repeated from NotifyWillBeDestroyed, for a spare renderer started since or an embedder that
  // did not call it.
  SpareRenderer::Get().DropForContext(this);
}

StoragePartition* BrowserContext::GetDefaultStoragePartition() { return GetStoragePartition({}); }

StoragePartition* BrowserContext::GetStoragePartition(std::string_view name) {
  auto it = partitions_.find(name);
  if (it != partitions_.end()) return it->second.get();
  // Placed after the lookup: during teardown existing partitions are still returned, but a new
  // name gets null, so callers must expect it.
  if (being_destroyed_) return nullptr;
  base::FilePath path = GetPath();
  // With a context path of /p, the name "a" gives the folder "a" inside the partitions folder
  // under /p, and the relative path is the same without /p. The empty name gives /p itself and an
  // empty relative path.
  if (!name.empty()) path = path.Append(kStoragePartitionsFolderName).Append(name);
  std::unique_ptr<ZoomLevelDelegate> delegate = CreateZoomLevelDelegate(path);
  auto partition = std::make_unique<StoragePartition>(
      this, path,
      name.empty() ? base::FilePath()
                   : base::FilePath(std::string(kStoragePartitionsFolderName)).Append(name),
      std::move(delegate));
  StoragePartition* raw = partition.get();
  partitions_.emplace(std::string(name), std::move(partition));
  return raw;
}

// Comes before ShutdownStoragePartitions; otherwise a late GetStoragePartition would create a
// partition again after they were cleared.
void BrowserContext::NotifyWillBeDestroyed() {
  being_destroyed_ = true;
  // A renderer started for this session must not outlive it.
  SpareRenderer::Get().DropForContext(this);
}

// To be called while the embedder's preferences still exist, since the partitions' zoom-level
// delegates write to them. Partition pointers handed out earlier end here.
void BrowserContext::ShutdownStoragePartitions() { partitions_.clear(); }

}  // namespace platform::content
