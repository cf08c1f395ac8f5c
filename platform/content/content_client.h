// The embedder's clients: what the engine asks the runtime in every process
// (ContentClient) and in each process kind (browser, GPU, renderer,
// utility). The main delegate creates them and owns them; the engine keeps
// non-owning pointers for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <v8-forward.h>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/net/auth_challenge_info.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/network_context_params.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/url_loader_factories.h"
#include "platform/net/websocket_interfaces.h"

namespace platform::base {
class CommandLine;
class RunLoop;
}  // namespace platform::base

namespace platform::content {

struct MimeHandlerResponse;

class DevToolsManagerDelegate;
class HidDelegate;
class SerialDelegate;
class UsbDelegate;
class BluetoothDelegate;

class BrowserContext;
struct ContentScriptItem;
struct ExtensionWorldItem;
class NavigationHandle;
class NavigationThrottle;

// What answers one authentication challenge of a page's load for the
// embedder; the engine owns it (ContentBrowserClient::CreateLoginDelegate).
class LoginDelegate {
 public:
  virtual ~LoginDelegate() = default;
};
using LoginAuthRequiredCallback =
    base::OnceCallback<void(std::optional<net::AuthCredentials> credentials)>;
class BadgeService;
class SpellCheckHost;
class RenderFrameHost;
class ExtensionFrameHandler;
class RenderProcessHost;
class WebContents;
struct CreateNewWindowParams;
struct UserAgentMetadata;
struct WebPreferences;
enum class WindowContainerType : int32_t;

// The extra URL schemes of this process, list by list. Each list carries
// one privilege; the engine registers them before it loads any page.
struct Schemes {
  Schemes();
  ~Schemes();
  Schemes(const Schemes&);
  Schemes& operator=(const Schemes&);

  std::vector<std::string> standard_schemes;        // parsed like http
  std::vector<std::string> referrer_schemes;        // may send a referrer
  std::vector<std::string> savable_schemes;         // pages may be saved
  std::vector<std::string> service_worker_schemes;  // may register service workers
  std::vector<std::string> local_schemes;           // treated like file
  std::vector<std::string> no_access_schemes;       // opaque origins
  std::vector<std::string> cors_enabled_schemes;    // may take part in CORS
  std::vector<std::string> csp_bypassing_schemes;   // content security policy does not apply
  std::vector<std::string> secure_schemes;          // count as secure contexts
  std::vector<std::string> empty_document_schemes;  // commit synchronously as empty documents

  // The lists in declaration order, labelled as kSchemeListLabels says.
  std::vector<const std::vector<std::string>*> Lists() const;
};

// The schemes this process registered at start-up (empty before).
const Schemes& GetRegisteredSchemes();

// One MIME type a plugin handles.
struct PluginMimeType {
  std::string mime_type;
  std::vector<std::string> file_extensions;
  std::u16string description;
};

// A plugin built into the executable, as the content client lists it.
struct ContentPluginInfo {
  ContentPluginInfo();
  ~ContentPluginInfo();
  ContentPluginInfo(const ContentPluginInfo&);

  bool is_internal = false;
  bool is_out_of_process = false;
  base::FilePath path;
  std::u16string name;
  std::u16string description;
  std::string version;
  std::vector<PluginMimeType> mime_types;
};

// A plugin as the browser's plugin service keeps it.
struct WebPluginInfo {
  enum PluginType : int {
    kInternal = 0,
    kExternal = 1,
    kBrowserPlugin = 2,
  };
  // Opaque white, the engine's default page background.
  static constexpr uint32_t kDefaultBackgroundColor = 0xFFFFFFFF;

  WebPluginInfo();
  ~WebPluginInfo();
  WebPluginInfo(const WebPluginInfo&);

  std::u16string name;
  base::FilePath path;
  std::u16string version;
  std::u16string description;
  std::vector<PluginMimeType> mime_types;
  int type = kInternal;
  uint32_t background_color = kDefaultBackgroundColor;
};

enum class ScaleFactor { kNone = 0, k100Percent = 1, k200Percent = 2 };

// Asked in every process kind.
class ContentClient {
 public:
  virtual ~ContentClient();

  virtual void AddAdditionalSchemes(Schemes* schemes);
  virtual void AddPlugins(std::vector<ContentPluginInfo>* plugins);
  virtual std::u16string GetLocalizedString(int message_id);
  // A view into the resource bundle's data; empty when it has none.
  virtual std::string_view GetDataResource(int resource_id, ScaleFactor scale_factor);
  virtual std::shared_ptr<const std::string> GetDataResourceBytes(int resource_id);
  // The encoded image of a resource; null when there is none.
  virtual std::shared_ptr<const std::string> GetNativeImageNamed(int resource_id);
};

// The stages the browser's default main runs, in this order. A non-zero
// result of an int stage ends start-up with that exit code.
class BrowserMainParts {
 public:
  virtual ~BrowserMainParts();

  virtual int PreEarlyInitialization();
  virtual void PostEarlyInitialization();
  virtual void ToolkitInitialized();
  virtual void PreCreateMainMessageLoop();
  virtual int PreCreateThreads();
  virtual void PostCreateThreads();
  virtual int PreMainMessageLoopRun();
  // The loop runs until something runs quit_closure().
  virtual void WillRunMainMessageLoop(base::RepeatingClosure quit_closure);
  virtual void PostMainMessageLoopRun();
  virtual void PostDestroyThreads();
  // The browser process's exit code, read after the last stage.
  virtual int GetExitCode();
};

// How a browser context's HTTP cache is kept: on or off, its most bytes
// (0: the cache's own choice) and its folder.
struct HttpCacheSettings {
  bool enabled = true;
  int64_t max_size = 0;
  base::FilePath directory;
};

class ContentBrowserClient {
 public:
  virtual ~ContentBrowserClient();

  // Null: the browser's default main runs no stages and exits with 0.
  virtual std::unique_ptr<BrowserMainParts> CreateBrowserMainParts();
  // Switches the embedder adds to the command line of every child process,
  // asked before the child is launched; `child_process_id` is the id of
  // its host (ChildProcessHost::id).
  virtual void AppendExtraCommandLineSwitches(base::CommandLine* command_line,
                                              int child_process_id);

  // Renderer processes, as the engine assigns and starts them. The defaults
  // do nothing.
  //
  // `frame` is about to get a new site instance whose process is `process`:
  // said before that process is launched for it, so that the command line
  // built at the launch can tell which page, and which kind of frame, it is
  // for.
  virtual void NotePendingSiteInstance(RenderFrameHost* frame, RenderProcessHost* process);
  // `host` is about to launch its renderer (again, after an exit): before
  // its command line is built and before it can become ready.
  virtual void RenderProcessWillLaunch(RenderProcessHost* host);
  // The switches a renderer for a main frame of `page` is started with
  // besides the platform's copied ones and its per-process ids (the spare
  // renderer serves a page only when they equal those it was started
  // with). Null `page`: a page with the default preferences in the default
  // session, asked before the application has run, so that the answer must
  // fix nothing for the process (a path is looked up, not kept). The
  // default adds none.
  virtual void AppendRendererSwitchesForPage(WebContents* page, base::CommandLine* switches);
  // Whether `context` is the default session's (the one the spare started
  // before any session existed is for). The default: false.
  virtual bool IsDefaultBrowserContext(BrowserContext* context);

  // How URLs that the network does not serve are loaded. The engine
  // passes the page's browser context (and, for a frame's sub-resources,
  // the page's web-security flag) rather than the frame: nothing else of
  // the frame bears on what these hooks add. The defaults add nothing.
  //
  // The factory for a navigation to `scheme`; invalid: the engine's own
  // handling applies.
  virtual net::PendingRemote<net::URLLoaderFactory> CreateNavigationFactoryForScheme(
      BrowserContext* context, std::string_view scheme);
  virtual void AddWorkerSchemeFactories(BrowserContext* context,
                                        net::NonNetworkURLLoaderFactoryMap* factories);
  virtual void AddServiceWorkerSchemeFactories(BrowserContext* context,
                                               net::NonNetworkURLLoaderFactoryMap* factories);
  virtual void AddSubresourceSchemeFactories(BrowserContext* context, bool web_security,
                                             net::NonNetworkURLLoaderFactoryMap* factories);
  // After the above, for a document at `document_url`: the factories that
  // depend on who is loading (an extension's files for its own pages and,
  // as far as it allows, for others).
  virtual void AddDocumentSchemeFactories(BrowserContext* context, const base::Url& document_url,
                                          net::NonNetworkURLLoaderFactoryMap* factories);
  // Who a URL loader factory loads for.
  enum class LoaderFactoryKind : int32_t {
    kDocumentSubresources = 0,  // a frame's document
    kNavigation = 1,
    kWorker = 2,
    kBrowser = 3,
  };
  // The factory the engine is to use instead of `factory`, which it has
  // just made: the embedder may put a factory of its own in front (request
  // hooks, say) and pass loads on to `factory`. `render_process_id` and
  // `frame_routing_id` name the loading frame (-1 and -2 for none);
  // `navigation_id` is given for a navigation's factory. The default
  // returns `factory` unchanged.
  // Whether WrapURLLoaderFactory puts something in front of `context`'s
  // factories now (then no load of its documents may go around it).
  // A navigation to a scheme nothing here loads (mailto:, tel:, ...): true
  // when the embedder takes it (the frame then stays where it is), false
  // to fail it as an unknown scheme. `initiator_*` name the document that
  // started it (-1 when none); it may be gone by the time anyone looks.
  // The page that shows a main frame's response of `mime_type` (lower
  // case) in `context` instead of the engine, or an invalid URL: the
  // response commits as usual. Asked only of responses that do not become
  // downloads.
  virtual base::Url GetMimeHandlerUrl(BrowserContext* context, const std::string& mime_type) {
    return {};
  }
  // Takes such a response; the page's navigation to it was aborted, and
  // `contents` is to load the handler page, whose document then stands
  // for the response's type.
  virtual void HandOffMimeHandlerResponse(WebContents* contents, int frame_tree_node_id,
                                          std::unique_ptr<MimeHandlerResponse> response) {}
  virtual bool HandleExternalProtocol(const base::Url& url, WebContents* contents,
                                      int frame_tree_node_id, bool is_primary_main_frame,
                                      bool has_user_gesture, int initiator_process_id,
                                      int initiator_routing_id) {
    return false;
  }
  // The embedder's decisions for navigator.hid; null: pages get no
  // device.
  virtual HidDelegate* GetHidDelegate() { return nullptr; }
  // A page script's print request for the frame's document: answered as a
  // cancelled print dialog unless the embedder says otherwise.
  virtual void ScriptedPrint(RenderFrameHost* frame, int32_t document_cookie,
                             base::OnceCallback<void(bool cancelled, bool empty_parameters)> reply) {
    std::move(reply).Run(true, false);
  }
  // The same for navigator.serial.
  virtual SerialDelegate* GetSerialDelegate() { return nullptr; }
  virtual UsbDelegate* GetUsbDelegate() { return nullptr; }
  virtual BluetoothDelegate* GetBluetoothDelegate() { return nullptr; }
  // The debugging server's embedder decisions, a new one for each server
  // that starts (the server owns it); null: the server decides alone.
  virtual std::unique_ptr<DevToolsManagerDelegate> CreateDevToolsManagerDelegate();
  virtual bool WrapsURLLoaderFactories(BrowserContext* context) { return false; }
  virtual net::PendingRemote<net::URLLoaderFactory> WrapURLLoaderFactory(
      BrowserContext* context, LoaderFactoryKind kind, int32_t render_process_id,
      int32_t frame_routing_id, std::optional<int64_t> navigation_id,
      net::PendingRemote<net::URLLoaderFactory> factory);
  // As WrapURLLoaderFactory, for a factory whose network factories the
  // engine makes (browser-held, never a renderer's) after this call: the
  // embedder's wrapper may want the network service's header calls of the
  // loads it passes on, and then sets `header_clients` to a maker of pipes
  // to itself, one per network factory. The default wraps and wants none.
  using HeaderClientMaker =
      std::function<net::PendingRemote<net::TrustedURLLoaderHeaderClient>()>;
  virtual net::PendingRemote<net::URLLoaderFactory> WrapURLLoaderFactoryWithHeaderClients(
      BrowserContext* context, LoaderFactoryKind kind, int32_t render_process_id,
      int32_t frame_routing_id, std::optional<int64_t> navigation_id,
      net::PendingRemote<net::URLLoaderFactory> factory, HeaderClientMaker* header_clients) {
    return WrapURLLoaderFactory(context, kind, render_process_id, frame_routing_id, navigation_id,
                                std::move(factory));
  }
  // The folders the network service may write in.
  virtual std::vector<base::FilePath> GetNetworkContextDirectories();
  // Fills the parameters of the network context of `context` (stored, for
  // a further partition, at `relative_partition_path` under its folder).
  virtual void ConfigureNetworkContext(BrowserContext* context, bool in_memory,
                                       const base::FilePath& relative_partition_path,
                                       net::NetworkContextParams* params);

  // A navigation's connection, or one of a page's sub-resources
  // (`is_main_frame` false), failed the server-certificate checks with
  // `error`; `chain` is the server's (DER, leaf first). `callback` (at
  // once or later) takes true to go on with this certificate for its host,
  // false to fail the load; it must be run (dropping it leaves a
  // navigation waiting). The default denies at once.
  virtual void AllowCertificateError(WebContents* page, int error,
                                     const std::vector<std::string>& chain, const base::Url& url,
                                     bool is_main_frame, base::OnceCallback<void(bool)> callback);

  // A page's load (its document or a sub-resource) met an authentication
  // challenge. The embedder answers through `callback`, at once or later,
  // with credentials or none (the challenge's own response is then the
  // answer). The engine keeps the delegate answered until `callback` ran,
  // and destroys it with the page's storage partition; a callback still
  // unrun then counts as none. `response_headers` are the challenge's. The
  // default makes no delegate: none at once.
  virtual std::unique_ptr<LoginDelegate> CreateLoginDelegate(
      const net::AuthChallengeInfo& info, WebContents* web_contents, BrowserContext* context,
      uint64_t request_id, bool is_request_for_primary_main_frame, const base::Url& url,
      std::shared_ptr<const net::HttpResponseHeaders> response_headers, bool first_auth_attempt,
      LoginAuthRequiredCallback callback);
  // A challenge of a load of no page of `context` (the browser's own, an
  // application's request, a child process's), as the network service
  // named it. The default answers none at once.
  virtual void OnNonPageAuthRequired(BrowserContext* context, int32_t process_id,
                                     uint64_t request_id, net::AuthChallengeInfo info,
                                     net::NetworkObserver::AuthCallback callback);

  // The throttles a navigation passes through, asked as it starts. The
  // default adds none.
  virtual std::vector<std::unique_ptr<NavigationThrottle>> CreateThrottlesForNavigation(
      NavigationHandle* handle);

  // Adds the binders of the interfaces the embedder serves to a frame's
  // renderer, as the frame comes to exist there and before anything of its
  // renderer is read. The default adds none.
  virtual void RegisterFrameBinders(RenderFrameHost* frame);

  // The badging service that a live frame's navigator.setAppBadge and
  // clearAppBadge reach; null drops the call. The default serves none.
  virtual BadgeService* GetBadgeServiceForFrame(RenderFrameHost* frame);
  // The spell checker a frame's renderer asks (words, edited texts); null:
  // nothing is misspelled. The default serves none.
  virtual SpellCheckHost* GetSpellCheckHost();
  // Where frames' extension calls and messages go; null: every call is
  // answered as dropped and other messages are ignored.
  virtual ExtensionFrameHandler* GetExtensionFrameHandler() { return nullptr; }

  // A page's web preferences, asked before each commit of one of its
  // documents: the embedder adjusts the engine's defaults (and may change
  // the page's renderer preferences). The default keeps them.
  virtual void ApplyWebPreferenceDefaults(WebContents* page, WebPreferences* preferences);
  // The structured data that accompanies the user-agent text, sent with
  // each commit. The default: GetDefaultUserAgentMetadata().
  virtual UserAgentMetadata GetUserAgentMetadata();

  // Whether the script of `opener` may open the window it asked for
  // (`params`), asked before the page's delegate is. `opener_suppressed`:
  // the features asked for no opener. `no_javascript_access` is false on
  // entry; an embedder that allows may set it to keep the opener's script
  // from the new window (state here: the opener's renderer decides). The
  // default allows.
  virtual bool MayCreateWindow(RenderFrameHost* opener, const base::Url& opener_url,
                               const base::Url& opener_top_level_url,
                               const std::string& source_origin,
                               WindowContainerType container_type,
                               const CreateNewWindowParams& params, bool opener_suppressed,
                               bool* no_javascript_access);

  // Schemes the embedder adds to those whose documents may use the file
  // system API, and the schemes of its internal pages. The defaults add
  // none.
  virtual void GetAdditionalFileSystemSchemes(std::vector<std::string>* schemes);
  virtual void GetInternalPageSchemes(std::vector<std::string>* schemes);

  // Answers for services the engine does not have yet (downloads, the
  // network service's cache, net log and location provider), kept for
  // them: nothing here asks them but tests.
  virtual HttpCacheSettings GetHttpCacheSettings(BrowserContext* context);
  virtual base::FilePath GetNetLogPath(const base::CommandLine& command_line);
  virtual base::FilePath GetDefaultDownloadDirectory();
  virtual std::string GetLocationServiceKey();
  // The salt of a frame's media device ids: `callback` hears whether there
  // is one, and the salt. The default has none.
  virtual void GetMediaDeviceIDSalt(RenderFrameHost* frame, const base::Url& site_for_cookies,
                                    const std::string& storage_key,
                                    base::OnceCallback<void(bool, const std::string&)> callback);

  // A page's WebSocket. True hands its handshake to ProxyWebSocket instead
  // of connecting at once (the default: false).
  virtual bool ShouldProxyWebSocket(RenderFrameHost* frame) { return false; }
  // Makes the real connection: the URL, the handshake's further headers
  // (the User-Agent among them), the handshake client to tell and,
  // optionally, the handler a 401/407 answer is told to before the
  // handshake fails and the header client that sees (and may replace) the
  // request headers just before they go; the frame's origin and subprotocols are already bound
  // in. Runs at most once.
  using WebSocketFactory = base::OnceCallback<void(
      base::Url url, std::vector<std::pair<std::string, std::string>> headers,
      ipc::PendingRemote<net::WebSocketHandshakeClient> client,
      ipc::PendingRemote<net::WebSocketAuthHandler> auth_handler,
      ipc::PendingRemote<net::WebSocketHeaderClient> header_client)>;
  // Stands between the page's handshake client and the factory; what it
  // forwards is all the page hears. The default connects at once.
  virtual void ProxyWebSocket(RenderFrameHost* frame, WebSocketFactory factory,
                              const base::Url& url, const std::string& user_agent,
                              ipc::PendingRemote<net::WebSocketHandshakeClient> client) {
    std::move(factory).Run(url, {{"User-Agent", user_agent}}, std::move(client), {}, {});
  }
};

class ContentGpuClient {
 public:
  virtual ~ContentGpuClient();
  // Called once the GPU process serves its channel.
  virtual void GpuServiceInitialized();
};

class RenderFrame;

// The kind of a worker's global scope. Only dedicated workers run here; the
// others are named so that a client can tell them apart and skip them.
enum class WorkerScopeKind : int { kDedicated = 0, kShared = 1, kService = 2 };

class ContentRendererClient {
 public:
  virtual ~ContentRendererClient();
  virtual void RenderThreadStarted();
  // The renderer's isolate and thread are up and no message of the browser
  // has been handled yet: what a first page would otherwise wait for can
  // be done now (the browser's first messages wait meanwhile).
  virtual void RenderThreadReady();
  // A frame of this renderer was made; observers added now hear its first
  // document.
  virtual void RenderFrameCreated(RenderFrame* frame);
  // A worker's global scope, on the worker's own thread with `context`
  // entered: ready before the worker's script runs, destroying before the
  // context goes (its isolate still usable, script no longer terminated).
  virtual void WorkerContextReady(v8::Local<v8::Context> context, WorkerScopeKind kind);
  virtual void WorkerContextDestroying(v8::Local<v8::Context> context, WorkerScopeKind kind);
  // The browser's content-script worlds and scripts for this renderer's
  // pages, replacing the earlier ones; the default keeps none.
  virtual void SetContentScripts(std::vector<ExtensionWorldItem> worlds,
                                 std::vector<ContentScriptItem> scripts);
};

// The interfaces a utility process exposes and the services it runs, by
// interface name. Registering a name again replaces the earlier entry.
struct BinderMap {
  std::map<std::string, base::RepeatingClosure, std::less<>> binders;
};
// The services it runs: service_process_host.h.
struct ServiceFactory;

class ContentUtilityClient {
 public:
  virtual ~ContentUtilityClient();
  virtual void ExposeBrowserBinders(BinderMap* binders);
  virtual void AddMainThreadServices(ServiceFactory* services);
  virtual void AddIoThreadServices(ServiceFactory* services);
};

// The process's clients, set by the engine as it creates them (null until
// then). Not owned.
void SetContentClient(ContentClient* client);
ContentClient* GetContentClient();
ContentBrowserClient* GetContentBrowserClient();
ContentGpuClient* GetContentGpuClient();
ContentRendererClient* GetContentRendererClient();
ContentUtilityClient* GetContentUtilityClient();

namespace internal {
void SetRegisteredSchemes(const Schemes& schemes);
void SetContentBrowserClient(ContentBrowserClient* client);
void SetContentGpuClient(ContentGpuClient* client);
void SetContentRendererClient(ContentRendererClient* client);
void SetContentUtilityClient(ContentUtilityClient* client);
}  // namespace internal

}  // namespace platform::content
