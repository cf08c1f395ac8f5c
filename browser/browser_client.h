// The runtime's answers to the engine's questions in the browser process:
// the switches every child process gets, the bookkeeping of renderer
// processes (which page and kind of frame each is started for, and the
// application object's records of them), the application locale, the user
// agent and the product token. One per browser process, made by the main
// delegate; the application object is its delegate once it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/content/content_client.h"
#include "platform/content/render_process_host.h"

namespace platform::content {
class WebContents;
}

namespace brivanel {

class App;
class DesktopNotificationPresenter;
class HidAccessDelegate;
class SerialAccessDelegate;
class UsbAccessDelegate;
class BluetoothAccessDelegate;
class WebNotificationService;

class BrowserClient : public platform::content::ContentBrowserClient,
                      public platform::content::RenderProcessHostObserver {
 public:
  BrowserClient();
  ~BrowserClient() override;
  BrowserClient(const BrowserClient&) = delete;
  BrowserClient& operator=(const BrowserClient&) = delete;

  // The browser process's client; null before one is made and after it is
  // gone.
  static BrowserClient* Get();

  // Run by the main stages once the application's main script has run (it
  // may have appended feature switches).
  void set_feature_list_initializer(std::function<void()> initializer) {
    feature_list_initializer_ = std::move(initializer);
  }

  std::unique_ptr<platform::content::BrowserMainParts> CreateBrowserMainParts() override;

  // For every child before it starts:
  //  - a child that would not run this very executable ends the browser
  //    (the canonical paths are compared exactly);
  //  - every type but the zygote gets the user-data folder;
  //  - renderers and utility processes get the scheme lists and the
  //    sandbox request from the browser's own command line, and the
  //    secure-origin allow-list when it has entries (renderers only with a
  //    host of their own);
  //  - renderers get their page's switches (the page it was last announced
  //    for, else the page whose frames it runs; sandboxed when announced
  //    for a sub frame that may not have Node.js), the application's folder
  //    and, with its variable set, the switch that profiles the
  //    initialisation scripts.
  void AppendExtraCommandLineSwitches(platform::base::CommandLine* command_line,
                                      int child_process_id) override;

  // Loading of the schemes the network does not serve, from the session's
  // scheme handler table: navigations get the archive-aware file factory
  // (file-protocol fuse on) or the registered scheme's protocol factory;
  // workers and service workers get the registered schemes but never a
  // new file entry; a page's sub-resources get a new file entry only when
  // the page's web security is off. Entries already in a map stay, but for
  // the file one that the fuse replaces.
  platform::net::PendingRemote<platform::net::URLLoaderFactory> CreateNavigationFactoryForScheme(
      platform::content::BrowserContext* context, std::string_view scheme) override;
  void AddWorkerSchemeFactories(platform::content::BrowserContext* context,
                                platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  void AddServiceWorkerSchemeFactories(
      platform::content::BrowserContext* context,
      platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  void AddSubresourceSchemeFactories(
      platform::content::BrowserContext* context, bool web_security,
      platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  // The extension scheme for every document (what a document of another
  // origin may load is the extension's to say); for a page of an
  // extension granted file access, file URLs too.
  void AddDocumentSchemeFactories(platform::content::BrowserContext* context,
                                  const platform::base::Url& document_url,
                                  platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  bool WrapsURLLoaderFactories(platform::content::BrowserContext* context) override;
  // While the context's request hooks have listeners, a factory that runs
  // their stages goes in front of `factory`; otherwise `factory` itself.
  platform::net::PendingRemote<platform::net::URLLoaderFactory> WrapURLLoaderFactory(
      platform::content::BrowserContext* context, LoaderFactoryKind kind,
      int32_t render_process_id, int32_t frame_routing_id, std::optional<int64_t> navigation_id,
      platform::net::PendingRemote<platform::net::URLLoaderFactory> factory) override;
  // The same; the factory in front also takes the network service's header
  // calls of the loads it passes on.
  platform::net::PendingRemote<platform::net::URLLoaderFactory>
  WrapURLLoaderFactoryWithHeaderClients(
      platform::content::BrowserContext* context, LoaderFactoryKind kind,
      int32_t render_process_id, int32_t frame_routing_id, std::optional<int64_t> navigation_id,
      platform::net::PendingRemote<platform::net::URLLoaderFactory> factory,
      HeaderClientMaker* header_clients) override;
  // While the frame's session has request listeners, a page's WebSocket
  // handshake passes their stages (InterceptedWebSocket).
  bool ShouldProxyWebSocket(platform::content::RenderFrameHost* frame) override;
  void ProxyWebSocket(platform::content::RenderFrameHost* frame, WebSocketFactory factory,
                      const platform::base::Url& url, const std::string& user_agent,
                      platform::ipc::PendingRemote<platform::net::WebSocketHandshakeClient> client)
      override;
  // Page traffic: the main frame's renderer may always bind it, a
  // subframe's when its page allows.
  void RegisterFrameBinders(platform::content::RenderFrameHost* frame) override;
  platform::content::BadgeService* GetBadgeServiceForFrame(
      platform::content::RenderFrameHost* frame) override;
  // The spell checker of each frame's session.
  platform::content::SpellCheckHost* GetSpellCheckHost() override;
  platform::content::ExtensionFrameHandler* GetExtensionFrameHandler() override;
  // The user-data folder alone (an empty list when it is not set).
  std::vector<platform::base::FilePath> GetNetworkContextDirectories() override;
  // The session's folder and memory state, user agent, locale, cache and
  // cookie encryption (fuse 1).
  void AllowCertificateError(platform::content::WebContents* page, int error,
                             const std::vector<std::string>& chain, const platform::base::Url& url,
                             bool is_main_frame,
                             platform::base::OnceCallback<void(bool)> callback) override;
  // Every navigation passes the page's navigation events first.
  std::vector<std::unique_ptr<platform::content::NavigationThrottle>> CreateThrottlesForNavigation(
      platform::content::NavigationHandle* handle) override;
  // A page load's challenge asks the page's login event; any other goes
  // where the application's own logins go (the net module's requests, a
  // child process's).
  std::unique_ptr<platform::content::LoginDelegate> CreateLoginDelegate(
      const platform::net::AuthChallengeInfo& info, platform::content::WebContents* web_contents,
      platform::content::BrowserContext* context, uint64_t request_id,
      bool is_request_for_primary_main_frame, const platform::base::Url& url,
      std::shared_ptr<const platform::net::HttpResponseHeaders> response_headers,
      bool first_auth_attempt, platform::content::LoginAuthRequiredCallback callback) override;
  // The HID delegate, made on the first request and kept for the
  // client's life.
  platform::content::HidDelegate* GetHidDelegate() override;
  void ScriptedPrint(platform::content::RenderFrameHost* frame, int32_t document_cookie,
                     platform::base::OnceCallback<void(bool, bool)> reply) override;
  platform::content::SerialDelegate* GetSerialDelegate() override;
  platform::content::UsbDelegate* GetUsbDelegate() override;
  platform::content::BluetoothDelegate* GetBluetoothDelegate() override;
  // A new DevToolsServerDelegate for each debugging server.
  std::unique_ptr<platform::content::DevToolsManagerDelegate> CreateDevToolsManagerDelegate()
      override;
  void OnNonPageAuthRequired(platform::content::BrowserContext* context, int32_t process_id,
                             uint64_t request_id, platform::net::AuthChallengeInfo info,
                             platform::net::NetworkObserver::AuthCallback callback) override;
  void ConfigureNetworkContext(platform::content::BrowserContext* context, bool in_memory,
                               const platform::base::FilePath& relative_partition_path,
                               platform::net::NetworkContextParams* params) override;

  // What a page gets with each commit (browser_client_pages.cc): ten
  // preferences on, the file-protocol pair as the file-protocol fuse says,
  // insecure content off, page scale fixed at 1, load drops refused, the
  // system theme, the engine's default fonts, then the page's own
  // preferences over all of these.
  void ApplyWebPreferenceDefaults(platform::content::WebContents* page,
                                  platform::content::WebPreferences* preferences) override;
  // The engine's own metadata: never the user-agent override.
  platform::content::UserAgentMetadata GetUserAgentMetadata() override;
  // Refused for a page whose preferences disable popups; a page with
  // preferences may, and its opener keeps script access. A page without
  // any asks the application object (which reports the request on the
  // opener's page object and refuses); without one, refused.
  bool MayCreateWindow(platform::content::RenderFrameHost* opener,
                       const platform::base::Url& opener_url,
                       const platform::base::Url& opener_top_level_url,
                       const std::string& source_origin,
                       platform::content::WindowContainerType container_type,
                       const platform::content::CreateNewWindowParams& params,
                       bool opener_suppressed, bool* no_javascript_access) override;
  // The standard schemes, then the DevTools and internal-page schemes; the
  // DevTools scheme.
  void GetAdditionalFileSystemSchemes(std::vector<std::string>* schemes) override;
  void GetInternalPageSchemes(std::vector<std::string>* schemes) override;
  // On, the cache's own size, in the session's folder.
  platform::content::HttpCacheSettings GetHttpCacheSettings(
      platform::content::BrowserContext* context) override;
  // Where the log goes.
  platform::base::FilePath GetNetLogPath(const platform::base::CommandLine& command_line) override;
  // The downloads folder when one is known, else an empty path.
  platform::base::FilePath GetDefaultDownloadDirectory() override;
  // The value of its variable; empty when it is not set.
  std::string GetLocationServiceKey() override;
  // The session's media device-id salt.
  void GetMediaDeviceIDSalt(
      platform::content::RenderFrameHost* frame, const platform::base::Url& site_for_cookies,
      const std::string& storage_key,
      platform::base::OnceCallback<void(bool, const std::string&)> callback) override;

  // A response an enabled extension's MIME handler shows
  // (extensions/mime_handler_stream.cc): its page's URL, and the hand-off
  // of the response to it.
  platform::base::Url GetMimeHandlerUrl(platform::content::BrowserContext* context,
                                        const std::string& mime_type) override;
  void HandOffMimeHandlerResponse(
      platform::content::WebContents* contents, int frame_tree_node_id,
      std::unique_ptr<platform::content::MimeHandlerResponse> response) override;
  // A link to an external application (browser_client_permissions.cc):
  // taken, and on a later task asked of the page's permission decider;
  // an allowed link goes to the external opener.
  bool HandleExternalProtocol(const platform::base::Url& url,
                              platform::content::WebContents* contents, int frame_tree_node_id,
                              bool is_primary_main_frame, bool has_user_gesture,
                              int initiator_process_id, int initiator_routing_id) override;
  // Whether a notification of the frame's page may be shown: (silent,
  // allowed). A frame without a page is refused at once.
  void CheckNotificationPermission(
      platform::content::RenderFrameHost* frame,
      platform::base::OnceCallback<void(bool silent, bool allowed)> callback);

  // The notification presenter, made on first use; null when it could not
  // be made, and then the next call tries again. Clients ask at each use
  // and keep no pointer: the client destroys it when it goes.
  DesktopNotificationPresenter* GetNotificationPresenter();
  // The service of every session's page notifications, made on first use.
  WebNotificationService* NotificationService();
  // Destroys the presenter now (every live notification tells its
  // delegate); the next request makes a new one.
  void ResetNotificationPresenterForTesting();
  // The presenter when there is one; never makes it.
  DesktopNotificationPresenter* notification_presenter_for_testing() const {
    return notification_presenter_.get();
  }

  // Kept twice, for the UI thread and the IO thread; each copy is written
  // and read on its own thread (the IO copy directly while there is no IO
  // thread yet).
  static void SetApplicationLocale(const std::string& locale);
  static std::string GetApplicationLocale();

  // The override when set, else the application's own user agent.
  std::string GetUserAgent() const;
  // An empty text restores the application's own.
  void SetUserAgent(const std::string& user_agent) { user_agent_override_ = user_agent; }
  std::string GetProductToken() const;

  // ---- Renderer processes ----
  // Which page each renderer process is started for and whether it was
  // last assigned to a sub frame (its page's switches then say so), and
  // the application object's records of running renderers.
  //
  // The frame will get a new site instance in `process`: the process is
  // for the frame's page, and a sub-frame process when the frame has a
  // parent (a main frame's clears that).
  void NotePendingSiteInstance(platform::content::RenderFrameHost* frame,
                               platform::content::RenderProcessHost* process) override;
  // About to launch (or announced): observed once, however often it
  // launches.
  void HandleRendererLaunch(platform::content::RenderProcessHost* host);
  // Running: the delegate files it among the application's processes.
  void HandleRendererReady(platform::content::RenderProcessHost* host);
  // Ended: the delegate drops its record.
  void HandleRendererExit(platform::content::RenderProcessHost* host);
  // The host is going: nothing of it is kept, its record neither.
  void HandleRendererHostGone(platform::content::RenderProcessHost* host);
  // The page the process was last announced for while it is alive; null
  // for none.
  platform::content::WebContents* PendingPageOf(int render_process_id) const;
  bool IsSubFrameProcess(int render_process_id) const {
    return sub_frame_processes_.contains(render_process_id);
  }

  App* delegate() const { return delegate_; }
  void set_delegate(App* delegate) { delegate_ = delegate; }

  // The counter every request id of every session is taken from.
  uint64_t* next_request_id() { return &next_request_id_; }

 private:
  // ContentBrowserClient:
  void RenderProcessWillLaunch(platform::content::RenderProcessHost* host) override {
    HandleRendererLaunch(host);
    // The session's content scripts go first, so that the renderer has
    // them before its first document.
    SendContentScripts(host);
  }
  static void SendContentScripts(platform::content::RenderProcessHost* host);
  // RenderProcessHostObserver:
  void RenderProcessReady(platform::content::RenderProcessHost* host) override {
    HandleRendererReady(host);
  }
  void RenderProcessExited(platform::content::RenderProcessHost* host,
                           platform::base::TerminationStatus, int) override {
    HandleRendererExit(host);
  }
  void RenderProcessHostDestroyed(platform::content::RenderProcessHost* host) override {
    HandleRendererHostGone(host);
  }

  void AppendRendererSwitchesForPage(platform::content::WebContents* page,
                                     platform::base::CommandLine* switches) override;
  bool IsDefaultBrowserContext(platform::content::BrowserContext* context) override;

  // The renderer switches of the page the process is for.
  void AppendPageSwitches(platform::base::CommandLine* command_line, int render_process_id);
  static void AppendSecureOriginAllowlist(platform::base::CommandLine* command_line);
  // The application's folder and what the environment asks of renderers.
  void AppendRendererAppSwitches(platform::base::CommandLine* command_line);

  // By render process id. A page may go before its process host does.
  std::map<int, platform::base::WeakPtr<platform::content::WebContents>> pending_process_pages_;
  std::set<int> sub_frame_processes_;
  // The renderers filed with the delegate as running.
  std::set<int> reported_ready_;
  // The hosts this client observes, so that it can leave them when it goes
  // first.
  std::set<int> observed_hosts_;
  App* delegate_ = nullptr;
  std::string user_agent_override_;
  uint64_t next_request_id_ = 0;
  std::function<void()> feature_list_initializer_;
  // The page notification service goes here, before the presenter: the
  // presenter is destroyed first, and its notifications' page delegates
  // may still reach the service as they go.
  std::unique_ptr<WebNotificationService> notification_service_;
  std::unique_ptr<DesktopNotificationPresenter> notification_presenter_;
  // Last: it goes first, and its pickers answer their pages as it goes.
  std::unique_ptr<HidAccessDelegate> hid_delegate_;
  std::unique_ptr<SerialAccessDelegate> serial_delegate_;
  std::unique_ptr<UsbAccessDelegate> usb_delegate_;
  std::unique_ptr<BluetoothAccessDelegate> bluetooth_delegate_;
};

}  // namespace brivanel
