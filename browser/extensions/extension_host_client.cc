/*
 * Answers the extensions framework's questions about sessions and carries events to their routers.
 * Constructing the client also sets up the process: it publishes itself in g_client, installs the
 * runtime delegate and registers the extension functions. Routers are keyed services, one to a
 * session, found or made through ExtensionEventRouterService::Get. A broadcast from another thread
 * is posted to the UI thread, finds the client again through g_client and only then walks the
 * session map.
 */
#include "browser/extensions/extension_host_client.h"

#include "browser/app_lifecycle.h"
#include "browser/browser_client.h"
#include "browser/extensions/api/api_names.h"
#include "browser/extensions/extension_function_provider.h"
#include "browser/extensions/extension_runtime_delegate.h"
#include "browser/extensions/mime_handler_stream.h"
#include "browser/session_context.h"
#include "platform/base/callback.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"
#include "platform/extensions/names.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace extensions = platform::extensions;

namespace {

// Registration and lookup both use this key, and the static_cast in Get relies on it naming an
// ExtensionEventRouterService.
constexpr std::string_view kEventRouterServiceName = "ExtensionEventRouter";

// The live client, for broadcasts posted to the UI thread (read there).
ExtensionHostClient* g_client = nullptr;

// The function-local static runs its initializer once, even with concurrent first calls, so
// calling this before each lookup registers the factory a single time.
void EnsureEventRouterRegistered() {
  static const bool registered = [] {
    content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
        kEventRouterServiceName,
        base::BindRepeating([](content::BrowserContext*) -> std::unique_ptr<content::KeyedService> {
          return std::make_unique<ExtensionEventRouterService>();
        }));
    return true;
  }();
  (void)registered;
}

}  // namespace

// static
extensions::EventRouter* ExtensionEventRouterService::Get(content::BrowserContext* context) {
  // Has to come before the lookup, which can make the service only from a registered factory.
  // Doing it here lets Get work without an ExtensionHostClient having been built.
  EnsureEventRouterRegistered();
  auto* service = static_cast<ExtensionEventRouterService*>(
      content::KeyedServiceRegistry::GetInstance()->GetServiceForContext(
          context, kEventRouterServiceName, /*create=*/true));
  // Points into the service, so it is valid only as long as the session's service is.
  return service ? service->router() : nullptr;
}

// With no default task runner on the constructing thread, ui_runner_ stays null and broadcasts run
// directly on whichever thread calls.
ExtensionHostClient::ExtensionHostClient()
    : ui_runner_(base::SingleThreadTaskRunner::HasCurrentDefault()
                     ? base::SingleThreadTaskRunner::GetCurrentDefault()
                     : nullptr) {
  g_client = this;
  resource_table_ = std::make_unique<ComponentResourceTable>();
  ExtensionRuntimeDelegate::Install();
  ExtensionFunctionProvider::RegisterFunctions(extensions::ExtensionFunctionRegistry::GetInstance());
  RegisterStreamFunctions(extensions::ExtensionFunctionRegistry::GetInstance());
}

// static
bool ExtensionBackgroundHostDelegate::CheckMediaAccessPermission(
    const extensions::Extension* extension, content::MediaStreamType type) {
  if (!extension) return false;
  std::string_view needed;
  // Device microphone and camera each map to one permission; any other type is refused whatever
  // the extension declares. An extension with only kAudioCapturePermission gets true for
  // kDeviceAudioCapture and false for kDeviceVideoCapture.
  switch (type) {
    case content::MediaStreamType::kDeviceAudioCapture:
      needed = kAudioCapturePermission;
      break;
    case content::MediaStreamType::kDeviceVideoCapture:
      needed = kVideoCapturePermission;
      break;
    default:
      return false;
  }
  return extension->HasPermission(needed);
}

// The client keeps ownership; later calls return the same pointer.
const ExtensionKioskDelegate* ExtensionHostClient::GetKioskDelegate() {
  if (!kiosk_delegate_) kiosk_delegate_ = std::make_unique<ExtensionKioskDelegate>();
  return kiosk_delegate_.get();
}

std::unique_ptr<extensions::RuntimeApiDelegate> ExtensionHostClient::CreateRuntimeApiDelegate(
    content::BrowserContext* context) const {
  return std::make_unique<ExtensionRuntimeDelegate>(context);
}

base::FilePath ExtensionHostClient::GetBundleResourcePath(const base::Url& request_url,
                                                          const base::FilePath& extension_folder,
                                                          int* resource_id) const {
  *resource_id = 0;
  return resource_table_ ? resource_table_->GetBundleResourcePath(request_url, extension_folder,
                                                                  resource_id)
                         : base::FilePath();
}

std::string ExtensionHostClient::GetApplicationLocale() const {
  return BrowserClient::GetApplicationLocale();
}

ExtensionHostClient::~ExtensionHostClient() {
  // If a newer client has replaced this one in g_client, destroying the older one must not clear
  // it.
  if (g_client == this) g_client = nullptr;
}

bool ExtensionHostClient::IsShuttingDown() const {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // With no lifecycle object the answer is false, the same as for a running browser.
  return lifecycle && lifecycle->is_shutting_down();
}

bool ExtensionHostClient::IsValidContext(const content::BrowserContext* context) const {
  if (!context) return false;
  // Compares addresses and never dereferences `context`, so a pointer to a session already
  // destroyed can be asked about.
  for (const auto& [key, live] : SessionContext::GetContextMap())
    if (live.get() == context) return true;
  return false;
}

content::BrowserContext* ExtensionHostClient::GetOriginalContext(content::BrowserContext* context) {
  // Nothing of the given context goes into the lookup, so different in-memory sessions share one
  // original. Null falls through and comes back as null.
  if (context && context->IsOffTheRecord())
    return SessionContext::FromPartition("", /*in_memory=*/false);
  return context;
}

content::BrowserContext* ExtensionHostClient::GetContextForOriginalOnly(
    content::BrowserContext* context) const {
  // Unlike GetOriginalContext, puts no other session in place of an in-memory one; callers must
  // handle null.
  return context && context->IsOffTheRecord() ? nullptr : context;
}

platform::prefs::PrefService* ExtensionHostClient::GetPrefServiceForContext(
    content::BrowserContext* context) const {
  // The cast is unchecked: it requires that every context passed here is a SessionContext.
  return context ? static_cast<SessionContext*>(context)->prefs() : nullptr;
}

// static
bool ExtensionHostClient::MayLoadResourceAcrossRenderers(const extensions::Extension* extension) {
  if (!extension) return false;
  // A missing key and an empty page name both count as having no DevTools page.
  const std::string* page = extension->manifest().FindString(extensions::kDevToolsPageKey);
  return page && !page->empty();
}

void ExtensionHostClient::BroadcastEventToRenderers(int histogram_value,
                                                    const std::string& event_name,
                                                    base::Value::List args,
                                                    bool allow_off_the_record) {
  if (ui_runner_ && !ui_runner_->BelongsToCurrentThread()) {
    // The task binds its own copy of the name and takes over the arguments, since the caller's may
    // be gone when it runs. It doesn't bind `this`, as the client could be destroyed first.
    ui_runner_->PostTask(base::BindOnce(
        [](int histogram_value, std::string name, base::Value::List args, bool allow) {
          // Gone by then: the browser is past its main loop.
          if (g_client)
            g_client->BroadcastEventToRenderers(histogram_value, name, std::move(args), allow);
        },
        histogram_value, event_name, std::move(args),
        allow_off_the_record));
    // `args` has been moved from by now, and the posted call does the delivery.
    return;
  }
  for (const auto& [key, context] : SessionContext::GetContextMap()) {
    // Events about what an application does on disk are not for its
    // in-memory sessions unless the caller says so.
    if (context->IsInMemory() && !allow_off_the_record) continue;
    // Get makes a missing router, so a broadcast also creates one for a session that had none.
    // Each event takes ownership of its list, hence the clone: with two on-disk sessions, one in
    // memory and `allow_off_the_record` false, two clones are made.
    if (extensions::EventRouter* router = ExtensionEventRouterService::Get(context.get()))
      router->BroadcastEvent(
          std::make_unique<extensions::Event>(histogram_value, event_name, args.Clone()));
  }
}

}  // namespace brivanel
