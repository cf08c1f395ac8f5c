/*
 * Builds the table from MIME type to handling extension out of the manifests of allow-listed
 * extensions that are enabled. The table is built anew on each call, so it follows the registry
 * without any cache to refresh. Lookup and the plugin type set both start from it.
 */
#include "browser/extensions/mime_handler_map.h"

#include <algorithm>

#include "browser/extensions/extension_names.h"
#include "browser/extensions/session_extension_system.h"
#include "common/node/names.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"

namespace brivanel {

namespace extensions = platform::extensions;

namespace {

// The extensions that may handle MIME types.
constexpr std::string_view kMimeHandlerAllowList[] = {kBuiltInComponentId};

}  // namespace

ExtensionMimeHandlerMap GetExtensionMimeHandlerMap(platform::content::BrowserContext* context) {
  ExtensionMimeHandlerMap map;
  SessionExtensionSystem* system = SessionExtensionSystem::Get(context);
  if (!system) return map;
  for (std::string_view id : kMimeHandlerAllowList) {
    std::shared_ptr<const extensions::Extension> extension =
        system->registry()->GetEnabled(std::string(id));
    if (!extension) continue;
    const std::string* handler = extension->manifest().FindString(extensions::kMimeTypesHandlerKey);
    const platform::base::Value::List* types =
        extension->manifest().FindList(extensions::kMimeTypesKey);
    // An extension counts only if its manifest has both the handler and the type list.
    if (!handler || !types) continue;
    std::vector<std::string> sorted;
    for (const platform::base::Value& type : *types)
      if (type.is_string()) sorted.push_back(type.GetString());
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& type : sorted) {
      // The insertion point from lower_bound keeps the map ordered by type, which the binary
      // search in the lookup relies on. A type already present is not added twice; its id is
      // overwritten, so a later allow-list entry would win.
      auto it = std::lower_bound(map.begin(), map.end(), type,
                                 [](const auto& entry, const std::string& t) { return entry.first < t; });
      if (it == map.end() || it->first != type) it = map.insert(it, {type, std::string()});
      it->second = extension->id();
    }
  }
  return map;
}

std::string LookupExtensionMimeHandler(platform::content::BrowserContext* context,
                                       const std::string& mime_type) {
  const ExtensionMimeHandlerMap map = GetExtensionMimeHandlerMap(context);
  auto it = std::lower_bound(map.begin(), map.end(), mime_type,
                             [](const auto& entry, const std::string& t) { return entry.first < t; });
  // lower_bound gives the first entry not less than the type, so equality must still be tested.
  // The match is exact, including letter case.
  return it != map.end() && it->first == mime_type ? it->second : std::string();
}

std::set<std::string> PluginTypesOfExtensions(platform::content::BrowserContext* context) {
  std::set<std::string> types;
  for (const auto& [type, id] : GetExtensionMimeHandlerMap(context)) types.insert(type);
  // Added whatever the table holds, so the set is never empty, even without an extension system.
  types.insert(std::string(kDocumentViewerMimeType));
  return types;
}

}  // namespace brivanel
