// The content scripts of one session's enabled extensions -- those their
// manifests declare and those registered at run time -- and their delivery:
// every renderer of the session gets the whole set (with the files' texts,
// read inside each extension's folder) before its first page, and again on
// each change. Registered scripts whose record asks for it are kept in the
// extension's preferences and come back with the extension. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/values.h"
#include "platform/content/frame_interfaces.h"
#include "platform/extensions/extension_registry.h"

namespace platform::content {
class BrowserContext;
class RenderProcessHost;
}
namespace platform::prefs {
class PrefService;
}

namespace brivanel {

// One content script as a manifest or a registration gives it.
struct UserScriptSpec {
  std::string id;
  std::vector<std::string> matches;
  std::vector<std::string> exclude_matches;
  std::vector<std::string> js;
  std::vector<std::string> css;
  int32_t run_at = 2;  // document idle
  bool all_frames = false;
  bool match_about_blank = false;
  bool main_world = false;
  bool persist = true;
};

// The run time a manifest or record names ("document_start", ...); none
// for anything else.
std::optional<int32_t> ParseRunAt(std::string_view text);
std::string_view RunAtName(int32_t run_at);

// The world every renderer runs `extension_id`'s scripts in: the same id
// in each renderer for the life of the browser, from the first
// content-script world up.
int32_t ContentScriptWorldIdFor(const std::string& extension_id);

class UserScriptManager : public platform::extensions::ExtensionRegistryObserver {
 public:
  UserScriptManager(platform::content::BrowserContext* context,
                    platform::extensions::ExtensionRegistry* registry,
                    platform::prefs::PrefService* prefs);
  ~UserScriptManager() override;
  UserScriptManager(const UserScriptManager&) = delete;
  UserScriptManager& operator=(const UserScriptManager&) = delete;

  // The manager of `context`'s extension system; null for none.
  static UserScriptManager* Get(platform::content::BrowserContext* context);
  // `host` is about to launch a renderer: if it is for a session with
  // extensions, the renderer's first message is their scripts.
  static void OnRenderProcessWillLaunch(platform::content::RenderProcessHost* host);
  // `host` now serves a page of its session (a spare taken): it gets the
  // scripts unless it had them from its launch.
  static void OnRenderProcessAssigned(platform::content::RenderProcessHost* host);

  // Registered scripts of `extension_id`, in registration order.
  const std::vector<UserScriptSpec>& GetDynamicScripts(const std::string& extension_id) const;
  // Adds (or, for known ids, replaces) registered scripts, keeps those
  // that persist, and sends the new set.
  void SetDynamicScripts(const std::string& extension_id, std::vector<UserScriptSpec> scripts);
  // Removes the scripts of `ids` (every one without a list).
  void RemoveDynamicScripts(const std::string& extension_id,
                            const std::optional<std::vector<std::string>>& ids);

  // What a renderer of the session gets now.
  const std::vector<platform::content::ContentScriptItem>& items() const { return items_; }
  const std::vector<platform::content::ExtensionWorldItem>& worlds() const { return worlds_; }

  // ExtensionRegistryObserver
  void OnExtensionLoaded(const platform::extensions::Extension& extension) override;
  void OnExtensionUnloaded(const platform::extensions::Extension& extension,
                           platform::extensions::UnloadedReason reason) override;

 private:
  void Rebuild();
  void SendTo(platform::content::RenderProcessHost* host);
  void SendToAll();
  void LoadPersisted(const std::string& extension_id);
  void StorePersisted(const std::string& extension_id);

  platform::content::BrowserContext* const context_;
  platform::extensions::ExtensionRegistry* const registry_;
  platform::prefs::PrefService* const prefs_;
  std::map<std::string, std::vector<UserScriptSpec>> dynamic_;
  std::vector<platform::content::ContentScriptItem> items_;
  std::vector<platform::content::ExtensionWorldItem> worlds_;
  // The renderers launched for this session (ids; checked at each send).
  std::set<int> hosts_;
};

// The manifest's content scripts of `extension`, ids "manifest:<index>".
std::vector<UserScriptSpec> ManifestUserScripts(const platform::extensions::Extension& extension);
// The scripts' item for renderers: false (with the path in `*error`) when
// a file does not resolve inside the folder or cannot be read.
bool BuildContentScriptItem(const platform::extensions::Extension& extension,
                            const UserScriptSpec& spec, platform::content::ContentScriptItem* item,
                            std::string* error);

}  // namespace brivanel
