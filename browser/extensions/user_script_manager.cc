/*
 * Keeps the content scripts of a session's extensions and sends them to its renderers. Scripts
 * come from two sources, the manifest and the list registered at run time, which is kept in
 * `dynamic_` and partly saved in the preferences. Whenever an extension or a registered script
 * changes, Rebuild makes the full set of worlds and items anew and SendToAll passes it to the
 * known render processes. A process that starts later gets the set as it then stands. Rebuild must
 * come before sending, since SendTo hands over whatever was built last.
 */
#include "browser/extensions/user_script_manager.h"

#include <utility>

#include "browser/extensions/session_extension_system.h"
#include "browser/extensions/user_script_names.h"
#include "common/extensions/content_style_script.h"
#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/browser_context.h"
#include "platform/content/render_process_host.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace extensions = platform::extensions;

namespace {

// A missing key or a value that is no list gives an empty result, and entries that are not strings
// are skipped: ["a.js", 5, "b.js"] yields two paths.
std::vector<std::string> StringList(const base::Value::Dict& dict, std::string_view key) {
  std::vector<std::string> out;
  if (const base::Value::List* list = dict.FindList(key)) {
    for (const base::Value& value : *list) {
      if (value.is_string()) out.push_back(value.GetString());
    }
  }
  return out;
}

base::Value::List ToList(const std::vector<std::string>& texts) {
  base::Value::List list;
  for (const std::string& text : texts) list.Append(text);
  return list;
}

// The stored form of a registered script (the same members as the
// records the scripting functions take).
base::Value::Dict SpecToDict(const UserScriptSpec& spec) {
  // These key names must match those SpecFromDict reads. They differ from the manifest's:
  // `match_about_blank` is stored as "matchOriginAsFallback", for example.
  base::Value::Dict dict;
  dict.Set("id", spec.id);
  dict.Set("matches", ToList(spec.matches));
  dict.Set("excludeMatches", ToList(spec.exclude_matches));
  dict.Set("js", ToList(spec.js));
  dict.Set("css", ToList(spec.css));
  dict.Set("runAt", std::string(RunAtName(spec.run_at)));
  dict.Set("allFrames", spec.all_frames);
  dict.Set("matchOriginAsFallback", spec.match_about_blank);
  dict.Set("world", std::string(spec.main_world ? kMainWorldName : kIsolatedWorldName));
  return dict;
}

std::optional<UserScriptSpec> SpecFromDict(const base::Value::Dict& dict) {
  const std::string* id = dict.FindString("id");
  // The id is the one member a record cannot do without, because scripts are replaced and removed
  // by it. Other missing members fall back to defaults.
  if (!id || id->empty()) return std::nullopt;
  UserScriptSpec spec;
  spec.id = *id;
  spec.matches = StringList(dict, "matches");
  spec.exclude_matches = StringList(dict, "excludeMatches");
  spec.js = StringList(dict, "js");
  spec.css = StringList(dict, "css");
  // An absent "runAt" keeps the default of UserScriptSpec, while an unknown word becomes 2,
  // document idle.
  if (const std::string* run_at = dict.FindString("runAt"))
    spec.run_at = ParseRunAt(*run_at).value_or(2);
  spec.all_frames = dict.FindBool("allFrames").value_or(false);
  spec.match_about_blank = dict.FindBool("matchOriginAsFallback").value_or(false);
  if (const std::string* world = dict.FindString("world")) spec.main_world = *world == kMainWorldName;
  return spec;
}

// A file of the extension as the renderer gets it: resolved inside the
// folder now (a link changed since the load counts), bounded in size.
bool ReadInjectionFile(const extensions::Extension& extension, const std::string& relative,
                       std::u16string* text) {
  base::FilePath resolved;
  if (extensions::ResolveInsideFolder(extension.path(), relative, &resolved) !=
      extensions::ResolveResult::kOk)
    return false;
  std::string bytes;
  // `text` is written only after the read has succeeded, so a failure leaves the caller's string
  // as it was.
  if (!base::ReadFileToStringWithMaxSize(resolved, &bytes, kMaxInjectionFileSize)) return false;
  *text = base::UTF8ToUTF16(bytes);
  return true;
}

}  // namespace

// The numbers 0, 1 and 2 are what specs and items carry as `run_at`. Unknown text gives no value,
// which leaves the choice of a fallback to the caller.
std::optional<int32_t> ParseRunAt(std::string_view text) {
  if (text == kRunAtDocumentStart) return 0;
  if (text == kRunAtDocumentEnd) return 1;
  if (text == kRunAtDocumentIdle) return 2;
  return std::nullopt;
}

std::string_view RunAtName(int32_t run_at) {
  switch (run_at) {
    case 0: return kRunAtDocumentStart;
    case 1: return kRunAtDocumentEnd;
    // Covers 2 and also numbers outside the range, so there is a valid name for every input.
    default: return kRunAtDocumentIdle;
  }
}

// Gives an extension the same world id for the life of the process, in whichever session it runs.
// The map has no lock, so calls must stay on one thread.
int32_t ContentScriptWorldIdFor(const std::string& extension_id) {
  static auto* worlds = new std::map<std::string, int32_t>();
  auto it = worlds->find(extension_id);
  if (it != worlds->end()) return it->second;
  // The next id is the first one plus the number already given: the third extension gets
  // kFirstContentScriptWorldId + 2. Entries are not removed, since a shrinking map would hand out
  // an id that is still in use.
  const int32_t id = content::kFirstContentScriptWorldId + static_cast<int32_t>(worlds->size());
  worlds->emplace(extension_id, id);
  return id;
}

std::vector<UserScriptSpec> ManifestUserScripts(const extensions::Extension& extension) {
  std::vector<UserScriptSpec> specs;
  const base::Value::List* scripts = extension.manifest().FindList(extensions::kContentScriptsKey);
  if (!scripts) return specs;
  for (size_t index = 0; index < scripts->size(); ++index) {
    const base::Value& entry = (*scripts)[index];
    if (!entry.is_dict()) continue;
    const base::Value::Dict& dict = entry.GetDict();
    UserScriptSpec spec;
    // The id uses the position in the manifest's list, counting skipped entries too: if entry 0 is
    // not a dictionary, the script of entry 1 still ends in "1".
    spec.id = std::string(kManifestScriptIdPrefix) + std::to_string(index);
    spec.matches = StringList(dict, extensions::kMatchesKey);
    spec.exclude_matches = StringList(dict, "exclude_matches");
    spec.js = StringList(dict, "js");
    spec.css = StringList(dict, "css");
    if (const std::string* run_at = dict.FindString("run_at"))
      spec.run_at = ParseRunAt(*run_at).value_or(2);
    spec.all_frames = dict.FindBool("all_frames").value_or(false);
    spec.match_about_blank = dict.FindBool("match_about_blank").value_or(false);
    if (const std::string* world = dict.FindString("world"))
      spec.main_world = *world == kMainWorldName;
    specs.push_back(std::move(spec));
  }
  return specs;
}

// Succeeds only if all files of the script can be read. On failure `error` holds the relative path
// of the first unreadable one and `item` is half filled, so the caller must discard it.
bool BuildContentScriptItem(const extensions::Extension& extension, const UserScriptSpec& spec,
                            content::ContentScriptItem* item, std::string* error) {
  item->extension_id = extension.id();
  item->script_id = spec.id;
  item->world_id = ContentScriptWorldIdFor(extension.id());
  item->run_at = spec.run_at;
  item->matches = spec.matches;
  item->exclude_matches = spec.exclude_matches;
  item->all_frames = spec.all_frames;
  item->match_about_blank = spec.match_about_blank;
  item->main_world = spec.main_world;
  for (const std::string& path : spec.js) {
    std::u16string text;
    if (!ReadInjectionFile(extension, path, &text)) {
      *error = path;
      return false;
    }
    // URL and text are added together, after the read, so that entry n of one list belongs to
    // entry n of the other. The CSS keys and texts below are paired in the same way.
    item->js_urls.push_back(extension.GetResourceUrl(path));
    item->js_texts.push_back(std::move(text));
  }
  for (const std::string& path : spec.css) {
    std::u16string text;
    if (!ReadInjectionFile(extension, path, &text)) {
      *error = path;
      return false;
    }
    item->css_keys.push_back(MakeStyleInjectionKey(extension.id(), extension.GetResourceUrl(path)));
    item->css_texts.push_back(std::move(text));
  }
  return true;
}

UserScriptManager::UserScriptManager(content::BrowserContext* context,
                                     extensions::ExtensionRegistry* registry,
                                     platform::prefs::PrefService* prefs)
    : context_(context), registry_(registry), prefs_(prefs) {
  // The registry keeps a bare pointer to this object from here until the destructor removes it, so
  // the registry has to outlive the manager.
  registry_->AddObserver(this);
}

UserScriptManager::~UserScriptManager() { registry_->RemoveObserver(this); }

// static
UserScriptManager* UserScriptManager::Get(content::BrowserContext* context) {
  // Null for a context without an extension system, and also before that system is initialised or
  // after it is shut down.
  SessionExtensionSystem* system = SessionExtensionSystem::Get(context);
  return system ? system->user_script_manager() : nullptr;
}

// static
void UserScriptManager::OnRenderProcessWillLaunch(content::RenderProcessHost* host) {
  UserScriptManager* manager = Get(host->GetBrowserContext());
  if (!manager) return;
  // Inserting a known id changes nothing, but the scripts are sent regardless: a process launched
  // again under the same host needs them again.
  manager->hosts_.insert(host->GetID());
  manager->SendTo(host);
}

// static
void UserScriptManager::OnRenderProcessAssigned(content::RenderProcessHost* host) {
  UserScriptManager* manager = Get(host->GetBrowserContext());
  // A host already on record was sent the scripts when it was added and gets later changes through
  // SendToAll, so it is skipped here.
  if (!manager || manager->hosts_.contains(host->GetID())) return;
  manager->hosts_.insert(host->GetID());
  manager->SendTo(host);
}

const std::vector<UserScriptSpec>& UserScriptManager::GetDynamicScripts(
    const std::string& extension_id) const {
  // The empty list is static because the function returns a reference, which must stay valid after
  // the call.
  static const std::vector<UserScriptSpec> kNone;
  auto it = dynamic_.find(extension_id);
  return it == dynamic_.end() ? kNone : it->second;
}

void UserScriptManager::SetDynamicScripts(const std::string& extension_id,
                                          std::vector<UserScriptSpec> scripts) {
  // Merges by id and does not replace the whole list: with a and b known, passing b and c gives a,
  // the new b in its old place, then c.
  std::vector<UserScriptSpec>& known = dynamic_[extension_id];
  for (UserScriptSpec& script : scripts) {
    auto it = std::find_if(known.begin(), known.end(),
                           [&](const UserScriptSpec& old) { return old.id == script.id; });
    if (it != known.end())
      *it = std::move(script);
    else
      known.push_back(std::move(script));
  }
  StorePersisted(extension_id);
  Rebuild();
  SendToAll();
}

void UserScriptManager::RemoveDynamicScripts(const std::string& extension_id,
                                             const std::optional<std::vector<std::string>>& ids) {
  auto it = dynamic_.find(extension_id);
  if (it == dynamic_.end()) return;
  // No list at all means all scripts, while an empty list removes none. The extension's entry
  // stays in `dynamic_` even when emptied, so loading the extension again does not bring back
  // stored scripts.
  if (!ids) {
    it->second.clear();
  } else {
    std::erase_if(it->second, [&](const UserScriptSpec& spec) {
      return std::find(ids->begin(), ids->end(), spec.id) != ids->end();
    });
  }
  StorePersisted(extension_id);
  Rebuild();
  SendToAll();
}

void UserScriptManager::OnExtensionLoaded(const extensions::Extension& extension) {
  // Stored scripts are read only if memory has no entry for the extension. LoadPersisted appends
  // without comparing ids, so reading them again on a reload would double them.
  if (!dynamic_.contains(extension.id())) LoadPersisted(extension.id());
  Rebuild();
  SendToAll();
}

void UserScriptManager::OnExtensionUnloaded(const extensions::Extension& extension,
                                            extensions::UnloadedReason reason) {
  // Removed for good: its registered scripts go with it.
  if (reason == extensions::UnloadedReason::kUninstall) dynamic_.erase(extension.id());
  Rebuild();
  SendToAll();
}

void UserScriptManager::Rebuild() {
  // Both lists are made from nothing, and the script files are read from disk again on each
  // rebuild, so a changed file is picked up here.
  items_.clear();
  worlds_.clear();
  for (const auto& [id, extension] : registry_->enabled_extensions()) {
    // The built-in component runs in pages of its own only.
    if (extensions::IsComponentLocation(extension->location())) continue;
    // The world is listed even for an extension that has no scripts.
    worlds_.push_back({id, ContentScriptWorldIdFor(id)});
    std::vector<UserScriptSpec> specs = ManifestUserScripts(*extension);
    // Registered scripts follow the manifest's, and that order carries over to the items sent.
    for (const UserScriptSpec& spec : GetDynamicScripts(id)) specs.push_back(spec);
    for (const UserScriptSpec& spec : specs) {
      content::ContentScriptItem item;
      std::string error;
      if (!BuildContentScriptItem(*extension, spec, &item, &error)) {
        LOG(WARNING) << kUnreadableScriptFileLog << extension->path().Append(error).AsUTF8Unsafe();
        // One unreadable file costs only its own script; the extension's other scripts are still
        // sent.
        continue;
      }
      items_.push_back(std::move(item));
    }
  }
}

void UserScriptManager::SendTo(content::RenderProcessHost* host) {
  // A host without a renderer is passed over silently.
  if (content::Renderer* renderer = host->GetRenderer()) renderer->SetContentScripts(worlds_, items_);
}

void UserScriptManager::SendToAll() {
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    content::RenderProcessHost* host = content::RenderProcessHost::FromID(*it);
    if (!host || host->GetBrowserContext() != context_) {
      // Hosts that are gone or belong to another context are dropped during the walk. erase
      // returns the next position, so the loop must not advance again: from {3, 5, 8} with 5 gone,
      // it goes straight on to 8.
      it = hosts_.erase(it);
      continue;
    }
    // A host that exists but is not running stays on record; OnRenderProcessWillLaunch sends it
    // the current set when it starts.
    if (host->IsInitializedAndNotDead()) SendTo(host);
    ++it;
  }
}

void UserScriptManager::LoadPersisted(const std::string& extension_id) {
  if (!prefs_) return;
  const base::Value::Dict* settings = prefs_->GetDict(extensions::kExtensionSettingsPreference);
  const base::Value::Dict* entry = settings ? settings->FindDict(extension_id) : nullptr;
  const base::Value::List* stored = entry ? entry->FindList(kDynamicScriptsPrefKey) : nullptr;
  // Leaving before `dynamic_` is touched matters: without an entry there, the next load of the
  // extension looks in the preferences again.
  if (!stored) return;
  std::vector<UserScriptSpec>& scripts = dynamic_[extension_id];
  for (const base::Value& value : *stored) {
    if (!value.is_dict()) continue;
    if (std::optional<UserScriptSpec> spec = SpecFromDict(value.GetDict()))
      scripts.push_back(std::move(*spec));
  }
}

void UserScriptManager::StorePersisted(const std::string& extension_id) {
  if (!prefs_) return;
  base::Value::List stored;
  for (const UserScriptSpec& spec : GetDynamicScripts(extension_id)) {
    // Only scripts marked to persist are written. The stored list is replaced as a whole, so
    // removing the last such script writes an empty list over the old one.
    if (spec.persist) stored.Append(SpecToDict(spec));
  }
  platform::prefs::ScopedDictPrefUpdate update(prefs_, extensions::kExtensionSettingsPreference);
  base::Value::Dict* entry = update->FindDict(extension_id);
  if (!entry) {
    // An extension the preferences do not know keeps nothing.
    return;
  }
  entry->Set(kDynamicScriptsPrefKey, std::move(stored));
}

}  // namespace brivanel
