#include "platform/extensions/extension_registrar.h"

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/extensions/extension_prefs.h"

namespace platform::extensions {

ExtensionRegistrar::ExtensionRegistrar(ExtensionRegistry* registry, ExtensionPrefs* prefs,
                                       Delegate* delegate)
    : registry_(registry), prefs_(prefs), delegate_(delegate) {}

ExtensionRegistrar::~ExtensionRegistrar() = default;

void ExtensionRegistrar::AddExtension(std::shared_ptr<const Extension> extension) {
  if (!extension) return;
  const std::string id = extension->id();
  std::shared_ptr<const Extension> previous =
      registry_->GetExtensionById(id, ExtensionRegistry::kEverything);
  if (delegate_) delegate_->PreAddExtension(*extension, previous.get());
  if (previous) {
    const ExtensionRegistry::IncludeFlag state = registry_->StateOf(id);
    registry_->Remove(state, id);
    if (state == ExtensionRegistry::kEnabled)
      registry_->TriggerOnUnloaded(*previous, UnloadedReason::kUpdate);
  }
  if (prefs_ && prefs_->IsExtensionDisabled(id)) {
    registry_->Add(ExtensionRegistry::kDisabled, std::move(extension));
    return;
  }
  registry_->Add(ExtensionRegistry::kEnabled, extension);
  registry_->TriggerOnLoaded(*extension);
  if (base::SequencedTaskRunner::HasCurrentDefault()) {
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(&ExtensionRegistrar::NotifyReady, weak_factory_.GetWeakPtr(),
                                    std::weak_ptr<const Extension>(extension)));
  } else {
    registry_->TriggerOnReady(*extension);
  }
}

void ExtensionRegistrar::NotifyReady(std::weak_ptr<const Extension> weak) {
  std::shared_ptr<const Extension> extension = weak.lock();
  // Removed or replaced meanwhile: the one enabled now has its own turn.
  if (!extension || registry_->GetEnabled(extension->id()) != extension) return;
  registry_->TriggerOnReady(*extension);
}

void ExtensionRegistrar::RemoveExtension(const std::string& id, UnloadedReason reason) {
  const ExtensionRegistry::IncludeFlag state = registry_->StateOf(id);
  if (state == ExtensionRegistry::kNone) return;
  std::shared_ptr<const Extension> extension = registry_->GetExtensionById(id, state);
  registry_->Remove(state, id);
  if (state == ExtensionRegistry::kEnabled) registry_->TriggerOnUnloaded(*extension, reason);
  if (reason == UnloadedReason::kUninstall && prefs_) prefs_->DeleteExtensionPrefs(id);
}

void ExtensionRegistrar::ReloadExtension(const std::string& id, LoadErrorBehavior behavior) {
  std::shared_ptr<const Extension> extension =
      registry_->GetExtensionById(id, ExtensionRegistry::kEnabled | ExtensionRegistry::kDisabled);
  if (!extension) return;
  const base::FilePath path = extension->path();
  if (registry_->StateOf(id) == ExtensionRegistry::kEnabled) {
    // Marked so that a reload that fails leaves it disabled, and one that
    // succeeds enables it again.
    if (prefs_) prefs_->AddDisableReason(id, kDisableReload);
    registry_->Remove(ExtensionRegistry::kEnabled, id);
    registry_->TriggerOnUnloaded(*extension, UnloadedReason::kDisable);
  } else {
    registry_->Remove(ExtensionRegistry::kDisabled, id);
  }
  if (delegate_) delegate_->LoadExtensionForReload(id, path, behavior);
}

}  // namespace platform::extensions
