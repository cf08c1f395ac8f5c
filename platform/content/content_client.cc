/*
 * Keeps the process-wide pointers to the content clients and the registered schemes, and gives the
 * client classes their base behaviour. The setters and getters at the end share one static record,
 * with no lock around it. The base methods mostly do nothing or return an empty value, so a client
 * need supply only what it wants to differ. Those handed a callback that expects an answer run it
 * before they return, with a refusal or an empty value.
 */
#include "platform/content/content_client.h"

#include <v8.h>

#include "platform/base/command_line.h"
#include "platform/content/devtools_manager_delegate.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/navigation_handle.h"
#include "platform/content/user_agent_metadata.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/content/web_preferences.h"

namespace platform::content {
namespace {

// Plain pointers that own nothing: whoever sets a client keeps it alive for as long as the getters
// may be used. Each one is null until it is set.
struct Clients {
  ContentClient* content = nullptr;
  ContentBrowserClient* browser = nullptr;
  ContentGpuClient* gpu = nullptr;
  ContentRendererClient* renderer = nullptr;
  ContentUtilityClient* utility = nullptr;
};

Clients& TheClients() {
  // Made at first use, so a setter called during static initialisation works too. The record has
  // no destructor work, so reading it late in shutdown is fine.
  static Clients clients;
  return clients;
}

Schemes& RegisteredSchemes() {
  // Allocated once and not deleted, so references from GetRegisteredSchemes stay good while other
  // static objects are destroyed at exit.
  static Schemes* schemes = new Schemes();
  return *schemes;
}

}  // namespace

Schemes::Schemes() = default;
Schemes::~Schemes() = default;
Schemes::Schemes(const Schemes&) = default;
Schemes& Schemes::operator=(const Schemes&) = default;

// Returns the addresses of this object's own ten lists, not copies. They last no longer than the
// object, so do not call this on a temporary and keep the result. Callers that walk the result see
// a new list only once it is added here.
std::vector<const std::vector<std::string>*> Schemes::Lists() const {
  return {&standard_schemes,     &referrer_schemes,      &savable_schemes, &service_worker_schemes,
          &local_schemes,        &no_access_schemes,     &cors_enabled_schemes,
          &csp_bypassing_schemes, &secure_schemes,       &empty_document_schemes};
}

// The reference always names the same object, so a holder sees the new contents after
// SetRegisteredSchemes. Pointers to single strings inside it may not survive that call.
const Schemes& GetRegisteredSchemes() { return RegisteredSchemes(); }

ContentPluginInfo::ContentPluginInfo() = default;
ContentPluginInfo::~ContentPluginInfo() = default;
ContentPluginInfo::ContentPluginInfo(const ContentPluginInfo&) = default;

WebPluginInfo::WebPluginInfo() = default;
WebPluginInfo::~WebPluginInfo() = default;
WebPluginInfo::WebPluginInfo(const WebPluginInfo&) = default;

ContentClient::~ContentClient() = default;
void ContentClient::AddAdditionalSchemes(Schemes*) {}
void ContentClient::AddPlugins(std::vector<ContentPluginInfo>*) {}
// An empty string stands for a missing one here; the caller gets no separate sign of failure.
std::u16string ContentClient::GetLocalizedString(int) { return {}; }
// The empty view has a null data pointer, so check its size before handing the pointer on.
std::string_view ContentClient::GetDataResource(int, ScaleFactor) { return {}; }
// Null, unlike a pointer to an empty string: test it before dereferencing.
std::shared_ptr<const std::string> ContentClient::GetDataResourceBytes(int) { return nullptr; }
std::shared_ptr<const std::string> ContentClient::GetNativeImageNamed(int) { return nullptr; }

BrowserMainParts::~BrowserMainParts() = default;
// The stages that return an int give 0 by default and the others do nothing, so a subclass can
// take up a single stage and leave the rest.
int BrowserMainParts::PreEarlyInitialization() { return 0; }
void BrowserMainParts::PostEarlyInitialization() {}
void BrowserMainParts::ToolkitInitialized() {}
void BrowserMainParts::PreCreateMainMessageLoop() {}
int BrowserMainParts::PreCreateThreads() { return 0; }
void BrowserMainParts::PostCreateThreads() {}
int BrowserMainParts::PreMainMessageLoopRun() { return 0; }
// The closure is taken by value and dropped here; a subclass that wants to run it later has to
// store it.
void BrowserMainParts::WillRunMainMessageLoop(base::RepeatingClosure) {}
void BrowserMainParts::PostMainMessageLoopRun() {}
void BrowserMainParts::PostDestroyThreads() {}
int BrowserMainParts::GetExitCode() { return 0; }

ContentBrowserClient::~ContentBrowserClient() = default;
std::unique_ptr<BrowserMainParts> ContentBrowserClient::CreateBrowserMainParts() {
  // Null is a normal result here, so the caller has to manage without main parts.
  return nullptr;
}
std::unique_ptr<DevToolsManagerDelegate> ContentBrowserClient::CreateDevToolsManagerDelegate() {
  return nullptr;
}
// Adds nothing: the command line stays as the caller built it.
void ContentBrowserClient::AppendExtraCommandLineSwitches(base::CommandLine*, int) {}
void ContentBrowserClient::NotePendingSiteInstance(RenderFrameHost*, RenderProcessHost*) {}
void ContentBrowserClient::RenderProcessWillLaunch(RenderProcessHost*) {}
void ContentBrowserClient::AppendRendererSwitchesForPage(WebContents*, base::CommandLine*) {}
bool ContentBrowserClient::IsDefaultBrowserContext(BrowserContext*) { return false; }
void ContentBrowserClient::AllowCertificateError(WebContents*, int, const std::vector<std::string>&,
                                                 const base::Url&, bool,
                                                 base::OnceCallback<void(bool)> callback) {
  // Answers false before returning. The callback has to be run even though nothing is decided
  // here, or whoever waits for the answer would go on waiting.
  std::move(callback).Run(false);
}

net::PendingRemote<net::URLLoaderFactory> ContentBrowserClient::CreateNavigationFactoryForScheme(
    BrowserContext*, std::string_view) {
  // An empty remote is the answer for every scheme: there is no factory to bind, so the caller
  // checks it before use.
  return {};
}
net::PendingRemote<net::URLLoaderFactory> ContentBrowserClient::WrapURLLoaderFactory(
    BrowserContext*, LoaderFactoryKind, int32_t, int32_t, std::optional<int64_t>,
    net::PendingRemote<net::URLLoaderFactory> factory) {
  // Hands back the factory it was given, so loading goes on unwrapped. The parameter is held by
  // value: an override that neither returns it nor keeps it inside its own factory lets that end
  // go when the call is over.
  return factory;
}
// Leaves the map untouched, as the three methods after it do: entries the caller put in beforehand
// stay.
void ContentBrowserClient::AddWorkerSchemeFactories(BrowserContext*,
                                                    net::NonNetworkURLLoaderFactoryMap*) {}
void ContentBrowserClient::AddServiceWorkerSchemeFactories(BrowserContext*,
                                                           net::NonNetworkURLLoaderFactoryMap*) {}
void ContentBrowserClient::AddSubresourceSchemeFactories(BrowserContext*, bool,
                                                         net::NonNetworkURLLoaderFactoryMap*) {}
void ContentBrowserClient::AddDocumentSchemeFactories(BrowserContext*, const base::Url&,
                                                      net::NonNetworkURLLoaderFactoryMap*) {}
std::vector<base::FilePath> ContentBrowserClient::GetNetworkContextDirectories() { return {}; }
void ContentBrowserClient::ConfigureNetworkContext(BrowserContext*, bool, const base::FilePath&,
                                                   net::NetworkContextParams*) {}
void ContentBrowserClient::ApplyWebPreferenceDefaults(WebContents*, WebPreferences*) {}
UserAgentMetadata ContentBrowserClient::GetUserAgentMetadata() {
  // One of the few defaults with content: without an embedder's own, the library's default
  // metadata is reported.
  return GetDefaultUserAgentMetadata();
}
bool ContentBrowserClient::MayCreateWindow(RenderFrameHost*, const base::Url&, const base::Url&,
                                           const std::string&, WindowContainerType,
                                           const CreateNewWindowParams&, bool, bool*) {
  // Allows each window. The bool pointer at the end is not written, so the caller has to
  // initialise what it points to before the call.
  return true;
}
void ContentBrowserClient::GetAdditionalFileSystemSchemes(std::vector<std::string>*) {}
void ContentBrowserClient::GetInternalPageSchemes(std::vector<std::string>*) {}
HttpCacheSettings ContentBrowserClient::GetHttpCacheSettings(BrowserContext*) { return {}; }
base::FilePath ContentBrowserClient::GetNetLogPath(const base::CommandLine&) { return {}; }
base::FilePath ContentBrowserClient::GetDefaultDownloadDirectory() { return {}; }
std::string ContentBrowserClient::GetLocationServiceKey() { return {}; }
void ContentBrowserClient::GetMediaDeviceIDSalt(
    RenderFrameHost*, const base::Url&, const std::string&,
    base::OnceCallback<void(bool, const std::string&)> callback) {
  // The flag is false and the string empty, and the callback runs inside this call, so the caller
  // has to be ready for the answer before it asks.
  std::move(callback).Run(false, std::string());
}

ContentGpuClient::~ContentGpuClient() = default;
void ContentGpuClient::GpuServiceInitialized() {}

ContentRendererClient::~ContentRendererClient() = default;
void ContentRendererClient::RenderThreadStarted() {}
void ContentRendererClient::RenderThreadReady() {}
void ContentRendererClient::RenderFrameCreated(RenderFrame*) {}
// The context handle is passed by value, so this definition needs the full type from v8.h, not
// just a forward declaration.
void ContentRendererClient::WorkerContextReady(v8::Local<v8::Context>, WorkerScopeKind) {}
void ContentRendererClient::WorkerContextDestroying(v8::Local<v8::Context>, WorkerScopeKind) {}
// Both vectors are taken by value and end with the call; a client that needs the scripts later has
// to move them into its own storage.
void ContentRendererClient::SetContentScripts(std::vector<ExtensionWorldItem>,
                                              std::vector<ContentScriptItem>) {}

ContentUtilityClient::~ContentUtilityClient() = default;
void ContentUtilityClient::ExposeBrowserBinders(BinderMap*) {}
void ContentUtilityClient::AddMainThreadServices(ServiceFactory*) {}
void ContentUtilityClient::AddIoThreadServices(ServiceFactory*) {}

// Stores the one pointer only: the browser, GPU, renderer and utility clients are set apart,
// through the internal functions below. Passing null clears it.
void SetContentClient(ContentClient* client) { TheClients().content = client; }
ContentClient* GetContentClient() { return TheClients().content; }
ContentBrowserClient* GetContentBrowserClient() { return TheClients().browser; }
ContentGpuClient* GetContentGpuClient() { return TheClients().gpu; }
ContentRendererClient* GetContentRendererClient() { return TheClients().renderer; }
ContentUtilityClient* GetContentUtilityClient() { return TheClients().utility; }

namespace internal {
// Copies the lists into the existing object, so the caller may let its own go afterwards. Readers
// are not locked out while the copy runs.
void SetRegisteredSchemes(const Schemes& schemes) { RegisteredSchemes() = schemes; }
void SetContentBrowserClient(ContentBrowserClient* client) { TheClients().browser = client; }
void SetContentGpuClient(ContentGpuClient* client) { TheClients().gpu = client; }
void SetContentRendererClient(ContentRendererClient* client) { TheClients().renderer = client; }
void SetContentUtilityClient(ContentUtilityClient* client) { TheClients().utility = client; }
}  // namespace internal

std::unique_ptr<LoginDelegate> ContentBrowserClient::CreateLoginDelegate(
    const net::AuthChallengeInfo&, WebContents*, BrowserContext*, uint64_t, bool,
    const base::Url&, std::shared_ptr<const net::HttpResponseHeaders>, bool,
    LoginAuthRequiredCallback callback) {
  // The callback runs with no credentials before the null delegate is returned. The caller thus
  // gets the answer while still inside this call, before it has a delegate to store, and must not
  // wait for a second one.
  std::move(callback).Run(std::nullopt);
  return nullptr;
}

void ContentBrowserClient::OnNonPageAuthRequired(BrowserContext*, int32_t, uint64_t,
                                                 net::AuthChallengeInfo,
                                                 net::NetworkObserver::AuthCallback callback) {
  // Answers with no credentials at once, as there is no page here to ask through.
  std::move(callback).Run(std::nullopt);
}

std::vector<std::unique_ptr<NavigationThrottle>> ContentBrowserClient::CreateThrottlesForNavigation(
    NavigationHandle*) {
  // An empty list: no throttle is added to the navigation.
  return {};
}

void ContentBrowserClient::RegisterFrameBinders(RenderFrameHost*) {}

// Null for every frame, so callers test the pointer before each use; the same goes for the
// spell-check host below.
BadgeService* ContentBrowserClient::GetBadgeServiceForFrame(RenderFrameHost*) { return nullptr; }
SpellCheckHost* ContentBrowserClient::GetSpellCheckHost() { return nullptr; }

}  // namespace platform::content
