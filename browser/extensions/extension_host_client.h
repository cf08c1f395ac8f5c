// What the extensions framework asks the browser about its contexts: which
// are live, which on-disk one stands behind an in-memory one, their
// preferences, whether an extension's resources may load across
// renderers, and the broadcast of an event to every session's router.
// One per browser process. UI thread, but for the broadcast (any thread).
#pragma once

#include <memory>
#include <string>

#include "browser/extensions/component_resource_table.h"
#include "platform/base/task_runner.h"
#include "platform/content/media_capture_devices.h"
#include "platform/base/values.h"
#include "platform/content/keyed_service.h"
#include "platform/extensions/event_router.h"

namespace platform::content {
class BrowserContext;
}
namespace platform::extensions {
class Extension;
class RuntimeApiDelegate;
}
namespace platform::prefs {
class PrefService;
}

namespace brivanel {

// A session's event router: every session has one (in memory too), made on
// first request.
class ExtensionEventRouterService : public platform::content::KeyedService {
 public:
  static platform::extensions::EventRouter* Get(platform::content::BrowserContext* context);
  platform::extensions::EventRouter* router() { return &router_; }

 private:
  platform::extensions::EventRouter router_;
};

// What the framework asks about the pages it hosts for extensions
// (background pages).
class ExtensionBackgroundHostDelegate {
 public:
  // Whether `extension` may capture media of `type`: it must declare the
  // capture permission of that kind. The answer is the check's own.
  static bool CheckMediaAccessPermission(const platform::extensions::Extension* extension,
                                         platform::content::MediaStreamType type);
};

// The framework's process questions: background pages are allowed and made
// at once.
class ExtensionProcessDelegate {
 public:
  bool AreBackgroundPagesAllowed() const { return true; }
  bool DeferCreatingStartupBackgroundHosts() const { return false; }
};

// No extension runs as a kiosk application here.
class ExtensionKioskDelegate {
 public:
  bool IsAutoLaunchedKioskApp(const std::string&) const { return false; }
};

class ExtensionHostClient {
 public:
  // Made on the UI thread: the thread broadcasts are moved to.
  ExtensionHostClient();
  ~ExtensionHostClient();
  ExtensionHostClient(const ExtensionHostClient&) = delete;
  ExtensionHostClient& operator=(const ExtensionHostClient&) = delete;

  bool IsShuttingDown() const;
  // One of the live session contexts.
  bool IsValidContext(const platform::content::BrowserContext* context) const;
  bool IsSameContext(const platform::content::BrowserContext* a,
                     const platform::content::BrowserContext* b) const {
    return a == b;
  }
  // The default on-disk session for one in memory (made when missing);
  // any other context itself.
  platform::content::BrowserContext* GetOriginalContext(platform::content::BrowserContext* context);
  // None for a context in memory.
  platform::content::BrowserContext* GetContextForOriginalOnly(
      platform::content::BrowserContext* context) const;
  platform::prefs::PrefService* GetPrefServiceForContext(
      platform::content::BrowserContext* context) const;
  // An extension with a DevTools page may have its resources loaded by
  // the DevTools' renderer.
  static bool MayLoadResourceAcrossRenderers(const platform::extensions::Extension* extension);

  const ExtensionProcessDelegate* GetProcessManagerDelegate() const { return &process_delegate_; }
  // Made on the first request.
  const ExtensionKioskDelegate* GetKioskDelegate();
  std::unique_ptr<platform::extensions::RuntimeApiDelegate> CreateRuntimeApiDelegate(
      platform::content::BrowserContext* context) const;
  const ComponentResourceTable* GetComponentExtensionResourceManager() const {
    return resource_table_.get();
  }
  // The relative path of a component resource the request names, else
  // empty (and `resource_id` 0).
  platform::base::FilePath GetBundleResourcePath(const platform::base::Url& request_url,
                                                 const platform::base::FilePath& extension_folder,
                                                 int* resource_id) const;
  std::string GetApplicationLocale() const;

  // Every live session's router hears the event, in the context map's
  // order; a session in memory only when `allow_off_the_record`.
  void BroadcastEventToRenderers(int histogram_value, const std::string& event_name,
                                 platform::base::Value::List args, bool allow_off_the_record);

 private:
  platform::base::SingleThreadTaskRunnerPtr ui_runner_;
  ExtensionProcessDelegate process_delegate_;
  std::unique_ptr<ExtensionKioskDelegate> kiosk_delegate_;
  std::unique_ptr<ComponentResourceTable> resource_table_;
};

}  // namespace brivanel
