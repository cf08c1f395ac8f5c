// Where extension pages may run: an extension's pages need a renderer of
// their own privilege, never shared with ordinary sites, one per site.
#pragma once

#include <string_view>

#include "platform/base/url.h"

namespace platform::extensions {
class ProcessMap;
}

namespace brivanel {

class SessionExtensionSystem;

// The privilege of a site or a process: ordinary or extension.
enum class ProcessPrivilege : int { kNormal = 0, kExtension = 3 };

ProcessPrivilege PrivilegeForSite(const platform::base::Url& site_url);
ProcessPrivilege PrivilegeOfProcess(const platform::extensions::ProcessMap* map, int process_id);
// Exactly when the two privileges are equal.
bool IsSuitableProcessForSite(const platform::extensions::ProcessMap* map, int process_id,
                              const platform::base::Url& site_url);
// An enabled extension's URL of the session gets one process for its site.
bool NeedsProcessPerSite(SessionExtensionSystem* system, const platform::base::Url& url);
// The internal pages under a secure embedder, and the extension scheme.
bool IsTopLevelFirstPartyScheme(std::string_view scheme, bool embedded_origin_is_secure);

}  // namespace brivanel
