// Adds, removes and reloads the extensions of one context: it moves them
// between the registry's sets, keeps their preferences and lets its
// delegate take part. UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/file_path.h"
#include "platform/base/weak_ptr.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_registry.h"

namespace platform::extensions {

class ExtensionPrefs;

class ExtensionRegistrar {
 public:
  // How a reload reports a failure.
  enum class LoadErrorBehavior : int { kQuiet = 0, kNoisy = 1 };

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Before `extension` joins the registry; `previous` is the version it
    // replaces, or null.
    virtual void PreAddExtension(const Extension& extension, const Extension* previous) = 0;
    // Loads the extension of `id` from `path` again and adds it back.
    virtual void LoadExtensionForReload(const std::string& id, const base::FilePath& path,
                                        LoadErrorBehavior behavior) = 0;
  };

  ExtensionRegistrar(ExtensionRegistry* registry, ExtensionPrefs* prefs, Delegate* delegate);
  ~ExtensionRegistrar();
  ExtensionRegistrar(const ExtensionRegistrar&) = delete;
  ExtensionRegistrar& operator=(const ExtensionRegistrar&) = delete;

  // An extension its preferences mark disabled joins the disabled set;
  // any other is enabled: the observers hear it loaded, and ready on a
  // later turn of the loop (if it is still the one enabled then).
  void AddExtension(std::shared_ptr<const Extension> extension);
  // Out of whatever set holds it; the observers hear an enabled one
  // unloaded. An uninstall drops its preferences too. An unknown id
  // changes nothing.
  void RemoveExtension(const std::string& id, UnloadedReason reason);
  // Unloads an enabled (or disabled) extension and asks the delegate to
  // load it again from its folder.
  void ReloadExtension(const std::string& id, LoadErrorBehavior behavior);

 private:
  void NotifyReady(std::weak_ptr<const Extension> extension);

  ExtensionRegistry* registry_;
  ExtensionPrefs* prefs_;
  Delegate* delegate_;
  base::WeakPtrFactory<ExtensionRegistrar> weak_factory_{this};
};

}  // namespace platform::extensions
