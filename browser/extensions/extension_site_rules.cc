/*
 * Reduces a site and a process each to a privilege and compares them, and settles from scheme and
 * enabled state which URLs get a process per site.
 */
#include "browser/extensions/extension_site_rules.h"

#include "browser/extensions/session_extension_system.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/extensions/process_map.h"

namespace brivanel {

namespace content = platform::content;

ProcessPrivilege PrivilegeForSite(const platform::base::Url& site_url) {
  return site_url.is_valid() && site_url.SchemeIs(content::kExtensionScheme)
             ? ProcessPrivilege::kExtension
             : ProcessPrivilege::kNormal;
}

// A null map counts as holding no process: the result is kNormal, which no extension site matches.
ProcessPrivilege PrivilegeOfProcess(const platform::extensions::ProcessMap* map, int process_id) {
  return map && map->Contains(process_id) ? ProcessPrivilege::kExtension
                                          : ProcessPrivilege::kNormal;
}

bool IsSuitableProcessForSite(const platform::extensions::ProcessMap* map, int process_id,
                              const platform::base::Url& site_url) {
  return PrivilegeForSite(site_url) == PrivilegeOfProcess(map, process_id);
}

bool NeedsProcessPerSite(SessionExtensionSystem* system, const platform::base::Url& url) {
  if (!system || !url.SchemeIs(content::kExtensionScheme)) return false;
  // The host is lower-cased before the lookup, so a URL spelled with capitals finds the same id;
  // an unknown or disabled extension gives false.
  return system->registry()->GetEnabled(platform::base::ToLowerASCII(url.host())) != nullptr;
}

bool IsTopLevelFirstPartyScheme(std::string_view scheme, bool embedded_origin_is_secure) {
  if (scheme == content::kInternalPagesScheme && embedded_origin_is_secure) return true;
  return scheme == content::kExtensionScheme;
}

}  // namespace brivanel
