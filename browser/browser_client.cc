/*
 * Supplies the engine with the browser process's decisions about child processes, resource
 * loading, navigation, logins and renderer lifetimes. A page announces its process through
 * NotePendingSiteInstance before launch, which records the page and kind of frame under the
 * process id; the later switch building reads those records back. Observer callbacks then file the
 * renderer with the delegate when it runs, drop it when it exits and clear the remaining records
 * when its host goes. Loading calls look up the session behind a browser context and pass the work
 * to its scheme handlers, extension system or request hooks. Wrapped factories and proxied
 * WebSockets share one request id counter owned by the client.
 */
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/browser_client.h"
#include "browser/page/spell_check_host.h"
#include "browser/page/print_manager.h"
#include "browser/devices/hid_access_delegate.h"
#include "browser/devices/serial_access_delegate.h"
#include "browser/devices/usb_access_delegate.h"
#include "browser/devices/bluetooth_access_delegate.h"

#include <array>
#include <string_view>

#include "browser/api/app/app.h"
#include "browser/api/ipc/frame_ipc_handler.h"
#include "browser/api/request_hooks.h"
#include "browser/badge_manager.h"
#include "browser/api/page/frame_utility_receiver.h"
#include "browser/browser_main_stages.h"
#include "browser/net/intercepted_web_socket.h"
#include "browser/net/intercepting_loader_factory.h"
#include "browser/names.h"
#include "browser/net/network_hints_receiver.h"
#include "browser/net/scheme_handler_table.h"
#include "browser/page/login_prompt_handler.h"
#include "browser/extensions/extension_navigation_throttle.h"
#include "browser/page/navigation_event_throttle.h"
#include "browser/page/page_services.h"
#include "browser/net/service_network_backend.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "browser/ui/notifications/web_notification_service.h"
#include "browser/win/toast_presenter.h"
#include "common/api/clipboard_ipc.h"
#include "common/app_paths.h"
#include "common/fuses.h"
#include "common/application_identity.h"
#include "browser/extensions/extension_url_loader_factory.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/extensions/user_script_manager.h"
#include "common/crash_keys.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/thread.h"
#include "platform/content/child_process_host.h"
#include "platform/content/content_paths.h"
#include "platform/content/frame_tree.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/names.h"
#include "platform/extensions/extension.h"
#include "platform/net/url_loader_factories.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scheme_registry.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
namespace net = platform::net;

// Not owning. The constructor sets it and the destructor clears it, so callers of Get must be
// ready for null at both ends of the client's life.
BrowserClient* g_browser_client = nullptr;

// The string is allocated once and never destroyed, so a reference to it stays valid even while
// other static objects are torn down at exit. It is written without a lock, which works only as
// long as the UI thread's copy stays away from the IO thread.
std::string& UiThreadLocale() {
  static auto* locale = new std::string();
  return *locale;
}
// The IO thread's counterpart, allocated and kept in the same way. After the IO thread is up, it
// is changed by a task posted there, so readers on that thread need no lock.
std::string& IoThreadLocale() {
  static auto* locale = new std::string();
  return *locale;
}

// What renderers and utility processes take from the browser's own command
// line: the privileged schemes, the request for a sandbox, and how pages
// start (from the start-up snapshot or the bundle).
constexpr std::array<std::string_view, 11> kCopiedChildSwitches = {
    kStandardSchemesSwitch,      kEnableSandboxSwitch,    kSecureSchemesSwitch,
    kBypassCspSchemesSwitch,     kCorsSchemesSwitch,      kFetchSchemesSwitch,
    kServiceWorkerSchemesSwitch, kStreamingSchemesSwitch, kCodeCacheSchemesSwitch,
    content::kNoPageSnapshotSwitch, content::kPageSnapshotFileSwitch,
};

// Cuts a path to the length reserved for the executable crash keys. Shorter text passes through
// whole; longer text keeps its beginning, so two long paths that differ only near their ends can
// look the same in a report.
std::string Truncated(const std::string& text) {
  return text.substr(0, kChildExeCrashKeyLength);
}

// Ends the browser unless `command_line` runs this very executable: a child
// of any other program would get the browser's channel and switches.
void CheckChildExecutable(const base::CommandLine& command_line) {
  base::FilePath expected;
  // Without a known child executable there is nothing to compare with, so the browser ends here
  // instead of launching an unchecked program.
  CHECK(base::PathService::Get(content::CHILD_PROCESS_EXE, &expected))
      << "no executable for child processes";
  base::FilePath program = command_line.GetProgram();
  // Both sides are made absolute before the comparison, so a relative spelling of the right path
  // still matches. An expected path that cannot be resolved comes back empty and is refused
  // explicitly below; otherwise two failed resolutions would compare as equal.
  const base::FilePath canonical_expected = base::MakeAbsoluteFilePath(expected);
  const base::FilePath canonical_program = base::MakeAbsoluteFilePath(program);
  // The keys are written before the final check because that check ends the process: set any
  // later, they would be absent from the very report that needs them. They hold the paths as
  // given, not the resolved forms.
  SetCrashKeyValue(kExpectedChildExeCrashKey, Truncated(expected.value()));
  SetCrashKeyValue(kActualChildExeCrashKey, Truncated(program.value()));
  // Exactly: two names that differ only in case are two files here.
  CHECK(!canonical_expected.empty() && canonical_program == canonical_expected)
      << "a child process would run " << program << " instead of " << expected;
}

}  // namespace

// The newest client becomes the one Get returns; constructing a second one replaces the first
// without destroying it.
BrowserClient::BrowserClient() { g_browser_client = this; }

// The global is cleared only if it still names this object, so destroying an older client leaves a
// newer one in place. Hosts are kept as ids and looked up again here, since a stored pointer could
// outlive its host; an id that no longer resolves is skipped. Leaving the live ones matters
// because they would otherwise call an observer that no longer exists.
BrowserClient::~BrowserClient() {
  if (g_browser_client == this) g_browser_client = nullptr;
  for (int id : observed_hosts_) {
    if (content::RenderProcessHost* host = content::RenderProcessHost::FromID(id))
      host->RemoveObserver(this);
  }
}

BrowserClient* BrowserClient::Get() { return g_browser_client; }

DesktopNotificationPresenter* BrowserClient::GetNotificationPresenter() {
  if (!notification_presenter_) notification_presenter_ = ToastPresenter::Create();
  return notification_presenter_.get();
}

WebNotificationService* BrowserClient::NotificationService() {
  if (!notification_service_) notification_service_ = std::make_unique<WebNotificationService>(this);
  return notification_service_.get();
}

void BrowserClient::ResetNotificationPresenterForTesting() { notification_presenter_.reset(); }

std::unique_ptr<content::BrowserMainParts> BrowserClient::CreateBrowserMainParts() {
  // The initializer held at this moment is what the stages get, so set_feature_list_initializer
  // has to be called before the engine asks for its main parts.
  auto stages = std::make_unique<BrowserMainStages>();
  stages->set_feature_list_initializer(feature_list_initializer_);
  return stages;
}

// Works from the general to the specific: the executable check covers every child, the user-data
// folder all but the zygote, the copied switches renderers and utility processes, and the page and
// application switches renderers alone. A GPU process, for example, passes the check, gets the
// user-data folder and leaves at the type test. Keep the check first, so that no switch is added
// for a wrong program.
void BrowserClient::AppendExtraCommandLineSwitches(base::CommandLine* command_line,
                                                   int child_process_id) {
  CheckChildExecutable(*command_line);
  const std::string type = command_line->GetSwitchValueASCII(content::kProcessTypeSwitch);

  const bool is_renderer = type == content::kRendererProcess;
  // The spare renderer was started with what a page's renderer would get
  // then (and is taken only by a page that would get exactly that).
  const int render_process_id = content::RenderProcessHost::LaunchingID();
  // A host with stored spare switches gets exactly those, then its own client id and the spare
  // marker. The id is added here because it belongs to the single process being launched. The
  // early return keeps the general path from adding the same switches again or looking for a page
  // the spare does not have yet.
  if (is_renderer) {
    content::RenderProcessHost* host = content::RenderProcessHost::FromID(render_process_id);
    if (host && host->spare_switches()) {
      for (const auto& [name, value] : host->spare_switches()->GetSwitches())
        command_line->AppendSwitchValue(name, value);
      command_line->AppendSwitchASCII(kRendererClientIdSwitch, std::to_string(render_process_id));
      command_line->AppendSwitch(content::kSpareRendererSwitch);
      return;
    }
  }

  base::FilePath user_data;
  // A folder that cannot be found just leaves the switch out; the launch goes on.
  if (type != content::kZygoteProcess &&
      base::PathService::Get(content::DIR_USER_DATA, &user_data)) {
    command_line->AppendSwitchPath(content::kUserDataDirSwitch, user_data);
  }

  if (!is_renderer && type != content::kUtilityProcess) return;

  // These are copied before the page's switches are appended, since the page's preferences look at
  // what is already on the command line.
  command_line->CopySwitchesFrom(
      *base::CommandLine::ForCurrentProcess(),
      std::vector<std::string_view>(kCopiedChildSwitches.begin(), kCopiedChildSwitches.end()));
  content::ChildProcessHost* host = content::ChildProcessHost::FromId(child_process_id);
  // A utility process always takes this branch. A renderer takes it only if the child id resolves
  // to a host whose type is renderer; note that this is the child host's id, not the render
  // process id used for the page lookup.
  if (!is_renderer || (host && host->process_type() == content::kRendererProcess))
    AppendSecureOriginAllowlist(command_line);
  if (!is_renderer) return;

  // The page's renderer process, by its own id (the child host's differs).
  command_line->AppendSwitchASCII(kRendererClientIdSwitch, std::to_string(render_process_id));
  AppendPageSwitches(command_line, render_process_id);
  AppendRendererAppSwitches(command_line);
}

// The origins are joined into one switch value. With an empty list no switch is added at all, so a
// child never sees the switch with an empty value.
void BrowserClient::AppendSecureOriginAllowlist(base::CommandLine* command_line) {
  std::vector<std::string> allowlist = content::GetSecureOriginAllowlist();
  if (!allowlist.empty()) {
    command_line->AppendSwitchValue(content::kSecureOriginAllowlistSwitch,
                                    base::JoinString(allowlist, kSchemeListSeparator));
  }
}

// Shared by a real renderer launch and by the switches computed for a page, so that both end with
// the same application switches. Before the application object exists there is no folder to pass;
// the profiling switch depends only on whether its variable is present, not on its value.
void BrowserClient::AppendRendererAppSwitches(base::CommandLine* command_line) {
  if (delegate_) command_line->AppendSwitchPath(kAppPathSwitch, delegate_->GetAppPath());
  if (base::HasEnvVar(kProfileInitScriptsEnvVar))
    command_line->AppendSwitch(kProfileInitScriptsSwitch);
}

// Computes the switches without launching anything. It has to stay in step with
// AppendExtraCommandLineSwitches: a switch added to one path only would make a page's computed
// switches differ from those of a real launch. The client id is left out because it differs for
// each process.
void BrowserClient::AppendRendererSwitchesForPage(content::WebContents* page,
                                                  base::CommandLine* switches) {
  // As a main frame's renderer launch adds them, in that order: the page's
  // preferences look at what was copied.
  base::FilePath user_data;
  const bool found = page ? base::PathService::Get(content::DIR_USER_DATA, &user_data)
                          : base::PathService::Peek(content::DIR_USER_DATA, &user_data);
  if (found) switches->AppendSwitchPath(content::kUserDataDirSwitch, user_data);
  switches->CopySwitchesFrom(
      *base::CommandLine::ForCurrentProcess(),
      std::vector<std::string_view>(kCopiedChildSwitches.begin(), kCopiedChildSwitches.end()));
  AppendSecureOriginAllowlist(switches);
  // Without a page the default preferences stand in. A page that has no preferences object adds
  // nothing here. The result is always that of a main frame, never of a sub frame.
  if (!page)
    PagePreferences::AppendDefaultCommandLineSwitches(switches);
  else if (PagePreferences* preferences = PagePreferences::FromWebPage(page))
    preferences->AppendCommandLineSwitches(switches, /*is_sub_frame=*/false);
  AppendRendererAppSwitches(switches);
}

// Compares the whole key, so a context differing in location, name or the last flag is not the
// default one. A null context is not the default either.
bool BrowserClient::IsDefaultBrowserContext(content::BrowserContext* context) {
  if (!context) return false;
  auto* session = static_cast<SessionContext*>(context);
  return session->key() == ContextMapKey{PartitionLocation::kName, std::string(), false};
}

// The IO copy is changed by a posted task, so the IO thread may still read the previous locale for
// a moment after this returns, while the UI copy is already new. If there is no IO runner, or it
// refuses the task, the copy is written directly; otherwise the IO thread's text would stay out of
// date. The task carries its own copy of the text, as the caller's may be gone when it runs.
void BrowserClient::SetApplicationLocale(const std::string& locale) {
  std::shared_ptr<base::SingleThreadTaskRunner> io =
      base::GetThreadTaskRunner(base::ThreadId::kIO);
  if (!io || !io->PostTask(FROM_HERE, base::BindOnce(
                                          [](std::string locale) { IoThreadLocale() = locale; },
                                          locale))) {
    IoThreadLocale() = locale;
  }
  UiThreadLocale() = locale;
}

// Any thread other than IO reads the UI copy, so this is meant for those two threads; a third one
// would read a string the UI thread may be changing.
std::string BrowserClient::GetApplicationLocale() {
  return base::CurrentlyOn(base::ThreadId::kIO) ? IoThreadLocale() : UiThreadLocale();
}

std::string BrowserClient::GetUserAgent() const {
  return user_agent_override_.empty() ? GetApplicationUserAgent() : user_agent_override_;
}

std::string BrowserClient::GetProductToken() const { return std::string(kProductToken); }

// The extension scheme is decided first and never reaches the handler table. For the others, a
// context without a table yields an empty remote, which means that no factory is offered.
net::PendingRemote<net::URLLoaderFactory> BrowserClient::CreateNavigationFactoryForScheme(
    content::BrowserContext* context, std::string_view scheme) {
  if (scheme == content::kExtensionScheme)
    return CreateExtensionNavigationURLLoaderFactory(static_cast<SessionContext*>(context));
  SchemeHandlerTable* table = GetSchemeHandlerTable(context);
  return table ? table->CreateNavigationFactory(scheme) : net::PendingRemote<net::URLLoaderFactory>();
}

// File access is refused here whatever the page's web security setting, as a worker's map is
// filled without looking at a page.
void BrowserClient::AddWorkerSchemeFactories(content::BrowserContext* context,
                                             net::NonNetworkURLLoaderFactoryMap* factories) {
  if (SchemeHandlerTable* table = GetSchemeHandlerTable(context))
    table->RegisterLoaderFactories(factories, /*allow_file=*/false);
}

void BrowserClient::AddServiceWorkerSchemeFactories(content::BrowserContext* context,
                                                    net::NonNetworkURLLoaderFactoryMap* factories) {
  if (SchemeHandlerTable* table = GetSchemeHandlerTable(context))
    table->RegisterLoaderFactories(factories, /*allow_file=*/false);
  // An extension's worker reads its own files.
  if (net::PendingRemote<net::URLLoaderFactory> extension =
          CreateExtensionNavigationURLLoaderFactory(static_cast<SessionContext*>(context)))
    factories->Set(content::kExtensionScheme, std::move(extension));
}

// The flag is inverted on the way: web security on gives allow_file false, and web security off
// gives true.
void BrowserClient::AddSubresourceSchemeFactories(content::BrowserContext* context,
                                                  bool web_security,
                                                  net::NonNetworkURLLoaderFactoryMap* factories) {
  // No context: nothing is added.
  if (SchemeHandlerTable* table = GetSchemeHandlerTable(context))
    table->RegisterLoaderFactories(factories, /*allow_file=*/!web_security);
}

// Runs in two steps. Any document of a session with an extension system may get the extension
// scheme, with the document URL deciding what that factory serves. Only a document that itself has
// the extension scheme goes on to the file step, where its host, in lower case, is looked up as
// the extension id.
void BrowserClient::AddDocumentSchemeFactories(content::BrowserContext* context,
                                               const base::Url& document_url,
                                               net::NonNetworkURLLoaderFactoryMap* factories) {
  auto* session = static_cast<SessionContext*>(context);
  SessionExtensionSystem* system = SessionExtensionSystem::Get(session);
  if (!system) return;
  if (net::PendingRemote<net::URLLoaderFactory> extension =
          CreateExtensionSubresourceURLLoaderFactory(session, document_url))
    factories->Set(content::kExtensionScheme, std::move(extension));
  if (!document_url.SchemeIs(content::kExtensionScheme)) return;
  std::shared_ptr<const platform::extensions::Extension> extension =
      system->registry()->GetEnabled(base::ToLowerASCII(document_url.host()));
  // A disabled or unknown extension is not found among the enabled ones and gets no file factory;
  // a component extension is turned away as well, before its preferences are consulted.
  if (!extension || platform::extensions::IsComponentLocation(extension->location())) return;
  // Files only for an extension the application allowed them; a file
  // factory already there (the page's own) stays.
  if (system->extension_prefs()->AllowFileAccess(extension->id()))
    factories->SetIfAbsent("file", net::FileURLLoaderFactory::Create());
}

namespace {

// The priority-domain switch, read once (kept for the process's life).
const std::vector<std::string>& PriorityDomains() {
  // Parsed at the first call and then fixed, so changes to the switch after that have no effect.
  // The vector is never destroyed, which keeps the returned reference valid until the process
  // ends.
  static const std::vector<std::string>* const domains = new std::vector<std::string>(
      InterceptingLoaderFactory::ParsePriorityDomains(
          base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(kPriorityDomainsSwitch)));
  return *domains;
}

}  // namespace

// Any one of three reasons is enough: a request listener, a non-empty list of priority domains, or
// an interception of http or https. An interception of some other scheme alone does not count. A
// null context answers false, even if priority domains are set.
bool BrowserClient::WrapsURLLoaderFactories(content::BrowserContext* context) {
  if (!context) return false;
  auto* session = static_cast<SessionContext*>(context);
  RequestHooks* hooks = RequestHooks::From(session);
  if (hooks && hooks->HasListener()) return true;
  // The priority domains are raised on every route, the direct one too.
  if (!PriorityDomains().empty()) return true;
  // The application serves the network's schemes itself: no load may
  // reach the network around its handler.
  SchemeHandlerTable* table = session->scheme_handlers();
  return table && (table->IsProtocolIntercepted("http") || table->IsProtocolIntercepted("https"));
}

namespace {

// What a wrapping factory looks up at each load. Every browser context of
// this runtime is a session context.
InterceptingLoaderFactory::Sources InterceptionSources(content::BrowserContext* context,
                                                       content::ContentBrowserClient::LoaderFactoryKind kind) {
  // Lookups hold the session weakly because a factory may outlive it. Once the session is gone,
  // the hooks lookup gives a null pointer and the scheme lookup gives no handler, so a late load
  // finds nothing instead of touching a destroyed session.
  base::WeakPtr<SessionContext> session = static_cast<SessionContext*>(context)->GetWeakPtr();
  InterceptingLoaderFactory::Sources sources;
  sources.hooks = base::BindRepeating(
      [](base::WeakPtr<SessionContext> session) -> base::WeakPtr<RequestStageHooks> {
        RequestHooks* hooks = session ? RequestHooks::From(session.get()) : nullptr;
        if (!hooks) return base::WeakPtr<RequestStageHooks>();
        return hooks->GetWeakPtr();
      },
      session);
  // A page's and a worker's own map serves their files and the
  // application's registered schemes: those stay with it.
  const bool page_client =
      kind == content::ContentBrowserClient::LoaderFactoryKind::kDocumentSubresources || kind == content::ContentBrowserClient::LoaderFactoryKind::kWorker;
  sources.intercepted_scheme = base::BindRepeating(
      [](base::WeakPtr<SessionContext> session, bool page_client,
         const std::string& scheme) -> std::optional<HandlerEntry> {
        SchemeHandlerTable* table = session ? session->scheme_handlers() : nullptr;
        if (!table) return std::nullopt;
        // For a page's sub-resource load of an intercepted file URL this returns nothing, and the
        // page's own map keeps serving it; the same URL in a navigation goes on to GetIntercepted.
        // Interceptions of http or https are returned for both kinds, unless the scheme is also
        // registered.
        if (page_client && (scheme == "file" || table->IsProtocolRegistered(scheme)))
          return std::nullopt;
        return table->GetIntercepted(scheme);
      },
      session, page_client);
  // True for loads made by the browser itself and for navigations; sub-resource and worker loads
  // get false.
  sources.trusted_client =
      kind == content::ContentBrowserClient::LoaderFactoryKind::kBrowser || kind == content::ContentBrowserClient::LoaderFactoryKind::kNavigation;
  sources.priority_domains = PriorityDomains();
  return sources;
}

}  // namespace

// The plain form is the header-client form with a null maker, so both share a single way of
// building the wrapper.
net::PendingRemote<net::URLLoaderFactory> BrowserClient::WrapURLLoaderFactory(
    content::BrowserContext* context, LoaderFactoryKind kind, int32_t render_process_id,
    int32_t frame_routing_id, std::optional<int64_t> navigation_id,
    net::PendingRemote<net::URLLoaderFactory> factory) {
  return WrapURLLoaderFactoryWithHeaderClients(context, kind, render_process_id,
                                               frame_routing_id, navigation_id,
                                               std::move(factory), nullptr);
}

net::PendingRemote<net::URLLoaderFactory> BrowserClient::WrapURLLoaderFactoryWithHeaderClients(
    content::BrowserContext* context, LoaderFactoryKind kind, int32_t render_process_id,
    int32_t frame_routing_id, std::optional<int64_t> navigation_id,
    net::PendingRemote<net::URLLoaderFactory> factory, HeaderClientMaker* header_clients) {
  // Every factory is wrapped, listeners or none: the hooks and the
  // intercepted schemes are looked up at each load, so a listener or an
  // interception set after a document committed still sees the document's
  // loads.
  if (!context) return factory;
  // The wrapper gets a pointer to the counter, not a number, so every wrapped factory and proxied
  // WebSocket draws from the same sequence and two requests do not share an id. The counter is a
  // member of this client and lives no longer than it does.
  return InterceptingLoaderFactory::Create(InterceptionSources(context, kind), render_process_id,
                                           frame_routing_id, next_request_id(),
                                           std::move(factory), header_clients);
}

namespace {
// Accepts a null frame, a frame without a process and a process without a context, answering null
// for each, so callers need only test the result.
RequestHooks* HooksOfFrame(content::RenderFrameHost* frame) {
  content::BrowserContext* context =
      frame && frame->GetProcess() ? frame->GetProcess()->GetBrowserContext() : nullptr;
  return context ? RequestHooks::From(static_cast<SessionContext*>(context)) : nullptr;
}
}  // namespace

// Needs a listener, not just a hooks object; without one the socket can take its ordinary route.
bool BrowserClient::ShouldProxyWebSocket(content::RenderFrameHost* frame) {
  RequestHooks* hooks = HooksOfFrame(frame);
  return hooks && hooks->HasListener();
}

void BrowserClient::ProxyWebSocket(content::RenderFrameHost* frame, WebSocketFactory factory,
                                   const platform::base::Url& url, const std::string& user_agent,
                                   platform::ipc::PendingRemote<net::WebSocketHandshakeClient> client) {
  RequestHooks* hooks = HooksOfFrame(frame);
  // Hooks can be missing even here, and the handshake must still go ahead. The socket is then
  // opened directly with the user agent as its one extra header. The factory and the client are
  // moved in either branch, so neither may be used after it.
  if (!hooks) {
    std::move(factory).Run(url, {{"User-Agent", user_agent}}, std::move(client), {}, {});
    return;
  }
  // The frame's document is the site its cookies are for.
  InterceptedWebSocket::StartProxying(hooks->GetWeakPtr(), std::move(factory), url,
                                      frame->GetLastCommittedURL(), user_agent, std::move(client),
                                      frame->GetProcess()->GetID(), frame->GetRoutingID(),
                                      frame->GetLastCommittedOrigin(), next_request_id());
}

void BrowserClient::RegisterFrameBinders(platform::content::RenderFrameHost* frame) {
  BindApiIpcForFrame(frame);
  BindFrameUtilityForFrame(frame);
  BindClipboardHostForFrame(frame);
  // A frame's hints become its session's events, never sockets.
  NetworkHintsReceiver::BindForFrame(frame);
}

content::BadgeService* BrowserClient::GetBadgeServiceForFrame(content::RenderFrameHost* frame) {
  return BindBadgeServiceForFrame(frame);
}

content::SpellCheckHost* BrowserClient::GetSpellCheckHost() { return SessionSpellCheckHost::Get(); }

content::ExtensionFrameHandler* BrowserClient::GetExtensionFrameHandler() {
  return ExtensionFunctionDispatcher::Get();
}

std::vector<base::FilePath> BrowserClient::GetNetworkContextDirectories() {
  // An empty path names no folder: no list entry for it.
  base::FilePath user_data;
  // A failed lookup and an empty path both give an empty list, so callers never receive an entry
  // that names no folder.
  if (!base::PathService::Get(DIR_SESSION_DATA, &user_data) || user_data.empty()) return {};
  return {user_data};
}

void BrowserClient::AllowCertificateError(content::WebContents* page, int error,
                                          const std::vector<std::string>& chain,
                                          const base::Url& url, bool is_main_frame,
                                          base::OnceCallback<void(bool)> callback) {
  // Without an application object nobody can accept the certificate, so the error is answered with
  // a refusal at once. Otherwise the callback is handed over and the answer may come later.
  if (!delegate_) return std::move(callback).Run(false);
  delegate_->OnCertificateError(page, error, chain, url, is_main_frame, std::move(callback));
}

std::vector<std::unique_ptr<content::NavigationThrottle>>
BrowserClient::CreateThrottlesForNavigation(content::NavigationHandle* handle) {
  // The order is that of the list: the page's navigation events come before the extension check.
  std::vector<std::unique_ptr<content::NavigationThrottle>> throttles;
  throttles.push_back(std::make_unique<NavigationEventThrottle>(handle));
  throttles.push_back(std::make_unique<ExtensionNavigationThrottle>(handle));
  return throttles;
}

std::unique_ptr<content::LoginDelegate> BrowserClient::CreateLoginDelegate(
    const net::AuthChallengeInfo& info, content::WebContents* web_contents,
    content::BrowserContext*, uint64_t, bool is_request_for_primary_main_frame,
    const base::Url& url, std::shared_ptr<const net::HttpResponseHeaders> response_headers,
    bool first_auth_attempt, content::LoginAuthRequiredCallback callback) {
  return std::make_unique<LoginPromptHandler>(info, web_contents,
                                              is_request_for_primary_main_frame, url,
                                              std::move(response_headers), first_auth_attempt,
                                              std::move(callback));
}

// No page is involved, so the challenge is routed by process and request id; the browser context
// is not used.
void BrowserClient::OnNonPageAuthRequired(content::BrowserContext*, int32_t process_id,
                                          uint64_t request_id, net::AuthChallengeInfo info,
                                          net::NetworkObserver::AuthCallback callback) {
  RouteApplicationLogin(process_id, request_id, info, std::move(callback));
}

void BrowserClient::ConfigureNetworkContext(content::BrowserContext* context, bool,
                                            const base::FilePath&,
                                            net::NetworkContextParams* params) {
  // What the context itself says counts, not the engine's arguments.
  if (!context) return;
  // The in-memory flag and partition path passed by the engine are ignored; a context without a
  // setup object leaves the parameters as they came.
  if (SessionNetworkSetup* setup = GetSessionNetworkSetup(context))
    setup->ConfigureContextParams(params);
}

// ---- Renderer processes ----------------------------------------------------------

void BrowserClient::NotePendingSiteInstance(content::RenderFrameHost* frame,
                                            content::RenderProcessHost* process) {
  // With either one missing there is nothing to link, and no record is made.
  if (!frame || !process) return;
  const int id = process->GetID();
  // Observed from now on, so that what is kept of it goes with its host
  // even when it never launches.
  HandleRendererLaunch(process);
  // A spare launched before it knew its session gets the session's
  // content scripts now, ahead of the page's first commit.
  UserScriptManager::OnRenderProcessAssigned(process);
  // A spare renderer a page just took was up before it was the page's.
  if (process->IsReady()) HandleRendererReady(process);
  content::WebContents* page = frame->GetWebContents();
  // The latest announcement wins and replaces an earlier page. The page is held weakly since it
  // may close before the process launches; a frame without a page still writes an empty entry,
  // which clears an older one.
  pending_process_pages_[id] = page ? page->GetWeakPtr() : base::WeakPtr<content::WebContents>();
  // A process of an extension's site hosts that extension.
  const std::string extension_site_prefix = std::string(content::kExtensionScheme) + "://";
  if (process->site().starts_with(extension_site_prefix)) {
    if (SessionExtensionSystem* system = SessionExtensionSystem::Get(process->GetBrowserContext())) {
      // What follows the scheme prefix is taken as the extension id: a site made of the prefix and
      // "abc" gives "abc". Only an enabled extension is entered in the process map.
      const std::string extension_id = process->site().substr(extension_site_prefix.size());
      if (system->registry()->GetEnabled(extension_id))
        system->process_map()->Insert(extension_id, id);
    }
  }
  // If process 7 is announced for a child frame, 7 enters the set and its page's switches are
  // those of a sub frame. A later announcement of 7 for a main frame takes it out again.
  if (frame->GetParent())
    sub_frame_processes_.insert(id);
  else
    sub_frame_processes_.erase(id);
}

void BrowserClient::SendContentScripts(content::RenderProcessHost* host) {
  UserScriptManager::OnRenderProcessWillLaunch(host);
}

// Called both on announcement and at launch. Removing before adding leaves a single registration,
// so each event arrives once; the id is kept for the destructor.
void BrowserClient::HandleRendererLaunch(content::RenderProcessHost* host) {
  host->RemoveObserver(this);
  host->AddObserver(this);
  observed_hosts_.insert(host->GetID());
}

void BrowserClient::HandleRendererReady(content::RenderProcessHost* host) {
  // A spare is none of the application's processes until a page takes it;
  // each run of a renderer is filed once.
  if (host->spare_switches() || !reported_ready_.insert(host->GetID()).second) return;
  if (delegate_) delegate_->OnRendererProcessReady(host);
}

void BrowserClient::HandleRendererExit(content::RenderProcessHost* host) {
  // Forgetting the id lets a relaunch under the same host be reported again. The page and
  // sub-frame records stay, because that relaunch needs them for its switches.
  reported_ready_.erase(host->GetID());
  if (delegate_) delegate_->OnRendererProcessExited(host);
}

void BrowserClient::HandleRendererHostGone(content::RenderProcessHost* host) {
  // The id is needed throughout the clean-up, including the extension process maps of every live
  // session, as the host's own session may no longer be there to ask. The delegate can be told of
  // an exit here after HandleRendererExit already told it, so its handler must accept a second
  // call for one host.
  const int id = host->GetID();
  // The host's context may be gone already: only live ones are asked.
  for (const auto& [key, live] : SessionContext::GetContextMap()) {
    if (SessionExtensionSystem* system = SessionExtensionSystem::Get(live.get()))
      system->process_map()->RemoveAllForProcess(id);
  }
  pending_process_pages_.erase(id);
  sub_frame_processes_.erase(id);
  reported_ready_.erase(id);
  // A host can go while its renderer still runs (its page closed, or left
  // for another site): the record would otherwise stay listed.
  if (delegate_) delegate_->OnRendererProcessExited(host);
  host->RemoveObserver(this);
  observed_hosts_.erase(id);
}

// Null means either that the process was never announced or that its page has since gone; callers
// cannot tell these apart.
content::WebContents* BrowserClient::PendingPageOf(int render_process_id) const {
  auto it = pending_process_pages_.find(render_process_id);
  return it == pending_process_pages_.end() ? nullptr : it->second.get();
}

// The announced page comes first because at launch the process may not run any of its frames yet.
// Only when there is none, or it has closed, is the page found through the process's existing
// frames. The sub-frame flag comes from the last announcement in both cases.
void BrowserClient::AppendPageSwitches(base::CommandLine* command_line, int render_process_id) {
  content::WebContents* page = PendingPageOf(render_process_id);
  if (!page) page = PagePreferences::FindWebPageByRenderProcess(render_process_id);
  if (PagePreferences* preferences = PagePreferences::FromWebPage(page))
    preferences->AppendCommandLineSwitches(command_line, IsSubFrameProcess(render_process_id));
}

}  // namespace brivanel

namespace brivanel {

// The page's print manager answers; a page without one, as a cancelled
// print dialog.
void BrowserClient::ScriptedPrint(platform::content::RenderFrameHost* frame, int32_t document_cookie,
                                  platform::base::OnceCallback<void(bool, bool)> reply) {
  // The reply runs exactly once, before this returns, on either path. A missing frame and a page
  // without a manager both answer cancelled true and empty parameters false.
  PrintManager* manager = frame ? PrintManager::FromWebContents(frame->GetWebContents()) : nullptr;
  if (!manager) return std::move(reply).Run(true, false);
  const PrintManager::ScriptedPrintAnswer answer = manager->ScriptedPrint(document_cookie);
  std::move(reply).Run(answer.cancelled, answer.empty_parameters);
}

}  // namespace brivanel
