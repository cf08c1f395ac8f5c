// The extension system of one on-disk session: its registry, preferences,
// loader, local-storage folders and the built-in viewer component, and a
// ready signal. A keyed service of the session context, made and
// initialised when the context is; in-memory sessions have none. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/extensions/extension_loader.h"
#include "browser/extensions/user_script_manager.h"
#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/keyed_service.h"
#include "platform/extensions/extension_prefs.h"
#include "platform/extensions/extension_registry.h"
#include "platform/extensions/process_map.h"
#include "platform/extensions/value_store_factory.h"

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

class ExtensionBackgroundHosts;
class SessionContext;

// Registers the system's factory (and the preferences it keeps); once per
// process, before the first context is made.
void EnsureExtensionServiceFactoriesBuilt();

class SessionExtensionSystem : public platform::content::KeyedService {
 public:
  // The system of an on-disk context; null for one in memory or gone.
  static SessionExtensionSystem* Get(platform::content::BrowserContext* context);

  explicit SessionExtensionSystem(SessionContext* context);
  ~SessionExtensionSystem() override;

  // Makes the loader and installs the built-in component. The flag is
  // accepted for the framework's sake and not read.
  void InitForRegularContext(bool extensions_enabled);
  // Signals ready: the tasks waiting for it are posted, in order.
  void FinishInitialization();
  bool is_ready() const { return ready_; }
  // Runs `task` once ready (posted at once when it is).
  void RunWhenReady(platform::base::OnceClosure task);

  void LoadExtension(const platform::base::FilePath& path, int flags,
                     ExtensionLoader::LoadReply reply);
  void ReloadExtension(const std::string& id);

  platform::extensions::ExtensionRegistry* registry() { return &registry_; }
  platform::extensions::ExtensionPrefs* extension_prefs() { return &prefs_; }
  // The renderers that host the session's extensions.
  platform::extensions::ProcessMap* process_map() { return &process_map_; }
  // Null before initialisation and after shutdown.
  ExtensionLoader* loader() { return loader_.get(); }
  // The content scripts of the session's extensions; null before
  // initialisation and after shutdown.
  UserScriptManager* user_script_manager() { return user_scripts_.get(); }
  // The background pages of the session's extensions; null before
  // initialisation.
  ExtensionBackgroundHosts* background_hosts() { return background_hosts_.get(); }
  std::shared_ptr<platform::extensions::ValueStoreFactory> store_factory() const {
    return store_factory_;
  }
  // An extension depends on none other here.
  std::vector<std::string> GetDependentExtensions(const std::string& id) const { return {}; }
  platform::base::WeakPtr<SessionExtensionSystem> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

  // KeyedService:
  void Shutdown() override;

  // The built-in component's folder: <executable's folder>/resources/<3>.
  static platform::base::FilePath BuiltInComponentFolder();
  static std::string_view BuiltInComponentManifest();

 private:
  void LoadBuiltInComponent();

  SessionContext* context_;
  platform::extensions::ExtensionRegistry registry_;
  platform::extensions::ExtensionPrefs prefs_;
  platform::extensions::ProcessMap process_map_;
  std::unique_ptr<ExtensionLoader> loader_;
  std::unique_ptr<UserScriptManager> user_scripts_;
  std::unique_ptr<ExtensionBackgroundHosts> background_hosts_;
  std::shared_ptr<platform::extensions::ValueStoreFactory> store_factory_;
  bool ready_ = false;
  std::vector<platform::base::OnceClosure> ready_tasks_;
  platform::base::WeakPtrFactory<SessionExtensionSystem> weak_factory_{this};
};

}  // namespace brivanel
