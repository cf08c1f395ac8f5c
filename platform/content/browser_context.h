// The engine's per-profile object: everything of one session (its storage
// partitions with their zoom levels, its keyed services, data the embedder
// attaches) hangs on a browser context. The embedder derives from it and
// answers the hooks. UI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/supports_user_data.h"
#include "platform/content/host_zoom_map.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"
#include "platform/content/service_worker_context.h"

namespace platform::content {

class BrowserContext;
class PlatformNotificationService;
class BlobUrlRegistry;
class BroadcastChannelHub;
class IndexedDBConnections;
class DOMStorageContext;
class IndexedDBContext;
class DownloadManager;
class FileSystemAccessPermissionContext;
class PartitionLoginRouter;
class PermissionControllerDelegate;

// The storage of one partition of a context: its folder, its zoom levels
// and its network context. Created by the context on first request.
class StoragePartition {
 public:
  StoragePartition(BrowserContext* context, base::FilePath path, base::FilePath relative_path,
                   std::unique_ptr<ZoomLevelDelegate> zoom_level_delegate);
  ~StoragePartition();
  StoragePartition(const StoragePartition&) = delete;
  StoragePartition& operator=(const StoragePartition&) = delete;

  const base::FilePath& GetPath() const { return path_; }
  HostZoomMap* GetHostZoomMap() { return &host_zoom_map_; }

  // The partition's network context in the network service, made on first
  // use with the parameters the embedder fills
  // (ContentBrowserClient::ConfigureNetworkContext); made again after the
  // service restarted. Null when the service cannot be reached.
  net::NetworkContext* GetNetworkContext();
  // The browser's own pipe to the context's cookie store (made with the
  // context, again after a service restart); null when the service
  // cannot be reached. One pipe for every browser-side user, so that a
  // change listener registered on it hears the changes of the calls made
  // after it.
  net::CookieManager* GetCookieManager();
  // document.cookie: the cookies of `url` page script may see (no
  // HttpOnly ones) as one Cookie value, empty when none or the store
  // cannot be reached; and a cookie line page script wrote (true when it
  // was stored). The reply comes once the store answered. `site` is the
  // frame's site for cookies: a frame not of it reads and writes no
  // SameSite cookie.
  void GetCookiesForScript(const base::Url& url, const net::SiteForCookies& site,
                           base::OnceCallback<void(std::string cookies)> reply);
  void SetCookieFromScript(const base::Url& url, const net::SiteForCookies& site,
                           const std::string& line,
                           base::OnceCallback<void(bool stored)> reply);
  // Runs `observer` each time the partition makes its network context
  // (the first time and again after a service restart), once the context
  // is in place; returns an id for RemoveNetworkContextObserver.
  int AddNetworkContextObserver(std::function<void()> observer);
  void RemoveNetworkContextObserver(int id);
  // Whether the partition holds a live context of the running service
  // (settings need not make one: a new context starts from them).
  bool HasNetworkContext() const;
  // The browser's own loader factory of the context (trusted: requests
  // go as they are).
  net::URLLoaderFactory* GetURLLoaderFactoryForBrowserProcess();
  // A new factory of the context with the rights of `params` (a
  // renderer's: locked to its frame's origin).
  net::PendingRemote<net::URLLoaderFactory> CreateURLLoaderFactory(
      net::URLLoaderFactoryParams params);
  // Such a factory for a renderer that reaches the context without a stop
  // in this thread, and whose loads go through `through_browser` once
  // RouteDirectLoadsThroughBrowser was called (the embedder must see
  // them from then on).
  net::PendingRemote<net::URLLoaderFactory> CreateDirectURLLoaderFactory(
      net::URLLoaderFactoryParams params,
      net::PendingRemote<net::URLLoaderFactory> through_browser);
  void RouteDirectLoadsThroughBrowser();
  // The same, its loads shown to `header_client` when they ask (an
  // invalid one: a plain factory). Never for a factory a renderer holds.
  net::PendingRemote<net::URLLoaderFactory> CreateURLLoaderFactory(
      net::URLLoaderFactoryParams params,
      net::PendingRemote<net::TrustedURLLoaderHeaderClient> header_client);
  // Where TLS and proxy settings reach the context when the embedder kept
  // no such client of its own (null otherwise, or without a context).
  net::SslConfigClient* GetSslConfigClient();
  // The certificate verifier the partition's next context asks, when the
  // embedder gave it none; the current context is let go, so the next use
  // makes one with it. Tests only.
  void SetCertVerifierForTesting(net::PendingRemote<net::CertVerifierClient> verifier);
  net::ProxyConfigClient* GetProxyConfigClient();
  // A maker of such factories that stays safe to call after the partition
  // is gone (it then makes none).
  std::function<net::PendingRemote<net::URLLoaderFactory>()> GetFactoryMaker(
      net::URLLoaderFactoryParams params);
  // The same, each factory taking a header client from `header_clients`
  // when that holds a maker by then.
  using HeaderClientMaker = std::function<net::PendingRemote<net::TrustedURLLoaderHeaderClient>()>;
  std::function<net::PendingRemote<net::URLLoaderFactory>()> GetFactoryMaker(
      net::URLLoaderFactoryParams params, std::shared_ptr<HeaderClientMaker> header_clients);

  // The partition's service workers, made on first use.
  ServiceWorkerContext* GetServiceWorkerContext();
  // The partition's web storage, made on first use: on disk in its folder,
  // in memory for an in-memory context.
  DOMStorageContext* GetDOMStorageContext();
  // The partition's broadcast channels, made on first use.
  BroadcastChannelHub* GetBroadcastChannelHub();
  // The blob: URLs the partition's documents registered, made on first use.
  BlobUrlRegistry* GetBlobUrlRegistry();
  // The partition's IndexedDB databases, made on first use: on disk in its
  // folder, in memory for an in-memory context.
  IndexedDBContext* GetIndexedDBContext();
  // The session's open IndexedDB connections and turns, made on first use.
  IndexedDBConnections* GetIndexedDBConnections();
  // Ends the service-worker context (its observers hear it); the next use
  // makes a new one. Tests only.
  void ResetServiceWorkerContextForTesting() { service_worker_context_.reset(); }

 private:
  BrowserContext* const context_;
  const base::FilePath path_;
  const base::FilePath relative_path_;
  ipc::Remote<net::NetworkContext> network_context_;
  ipc::Remote<net::URLLoaderFactory> browser_factory_;
  ipc::Remote<net::CookieManager> cookie_manager_;
  ipc::Remote<net::SslConfigClient> ssl_config_client_;
  ipc::Remote<net::ProxyConfigClient> proxy_config_client_;
  net::PendingRemote<net::CertVerifierClient> test_verifier_;
  int service_generation_ = 0;
  std::vector<std::pair<int, std::function<void()>>> context_observers_;
  int next_context_observer_ = 1;
  std::shared_ptr<StoragePartition*> self_ = std::make_shared<StoragePartition*>(this);
  // The network context's observer: its loads' authentication challenges,
  // and the login delegates answering them.
  std::unique_ptr<PartitionLoginRouter> login_router_;
  HostZoomMap host_zoom_map_;
  std::unique_ptr<ServiceWorkerContext> service_worker_context_;
  std::unique_ptr<DOMStorageContext> dom_storage_context_;
  std::unique_ptr<BroadcastChannelHub> broadcast_channel_hub_;
  std::unique_ptr<BlobUrlRegistry> blob_url_registry_;
  std::unique_ptr<IndexedDBContext> indexed_db_context_;
  std::unique_ptr<IndexedDBConnections> indexed_db_connections_;
  // Holds a subscription to the map: goes first.
  std::unique_ptr<ZoomLevelDelegate> zoom_level_delegate_;
};

class WebContents;

// The guest pages of a context by their embedders: what walks over an
// embedder's guests (leaving full screen, for one) asks.
class GuestManager {
 public:
  // Calls `callback` with each live guest of `embedder` in the manager's
  // order, until one call answers true; answers whether one did.
  virtual bool ForEachGuest(WebContents* embedder,
                            const base::RepeatingCallback<bool(WebContents*)>& callback) = 0;

 protected:
  virtual ~GuestManager() = default;
};

class BrowserContext : public base::SupportsUserData {
 public:
  BrowserContext();
  ~BrowserContext() override;

  // Whether `context` is a context not yet destroyed: pages can outlive
  // their session's context (a page object freed as the isolate goes).
  static bool IsLive(const BrowserContext* context);

  // The folder the context stores its data in.
  virtual base::FilePath GetPath() const = 0;
  // True for a context that writes nothing to disk.
  virtual bool IsOffTheRecord() const = 0;
  // The keeper of the zoom levels of the partition stored at
  // `partition_path`; null when they are not kept.
  virtual std::unique_ptr<ZoomLevelDelegate> CreateZoomLevelDelegate(
      const base::FilePath& partition_path) = 0;
  // The context's downloads (a page's attachment goes there, saving a page
  // is one); null when it keeps none or is going down.
  virtual DownloadManager* GetDownloadManager() { return nullptr; }
  // What the file-system access feature asks about grants and restricted
  // entries; null when pages of the context may not use the feature.
  virtual FileSystemAccessPermissionContext* GetFileSystemAccessPermissionContext() {
    return nullptr;
  }
  // Who answers the context's permission questions; null: every request
  // and check is denied.
  virtual PermissionControllerDelegate* GetPermissionControllerDelegate() { return nullptr; }
  // Who shows the context's page notifications; null: pages get none.
  virtual PlatformNotificationService* GetPlatformNotificationService() { return nullptr; }

  // The context's guest pages; null: it keeps none.
  virtual GuestManager* GetGuestManager() { return nullptr; }

  // The partition whose folder is the context's own.
  StoragePartition* GetDefaultStoragePartition();
  // A further partition of the context, under the context's folder; the
  // empty name is the default partition.
  StoragePartition* GetStoragePartition(std::string_view name);

  // The first step of the embedder's teardown: nothing new is created from
  // here on.
  void NotifyWillBeDestroyed();
  bool is_being_destroyed() const { return being_destroyed_; }
  // Destroys the partitions (and with them their zoom-level keepers).
  void ShutdownStoragePartitions();

 private:
  std::map<std::string, std::unique_ptr<StoragePartition>, std::less<>> partitions_;
  bool being_destroyed_ = false;
};

}  // namespace platform::content
