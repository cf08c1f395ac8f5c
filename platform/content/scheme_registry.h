// The process-wide registries of URL schemes with extra privileges, as the
// URL library and the security policy keep them. The embedder fills them
// before any page loads; entries are never removed. Duplicates are kept,
// in registration order. UI thread (start-up), no lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::content {

// How a standard scheme's URLs are parsed.
enum class SchemeType : int {
  kWithHostPortAndUserInformation = 0,
  kWithHostAndPort = 1,
  kWithHost = 2,  // a host, no port, no user information
  kWithoutAuthority = 3,
};

struct StandardScheme {
  std::string scheme;
  SchemeType type;
};

void AddStandardScheme(std::string_view scheme, SchemeType type);
void AddSecureScheme(std::string_view scheme);
void AddCspBypassingScheme(std::string_view scheme);
void AddCorsEnabledScheme(std::string_view scheme);
void AddCodeCacheScheme(std::string_view scheme);
// Pages of any origin may request URLs of a web-safe scheme.
void RegisterWebSafeScheme(std::string_view scheme);
// Schemes whose pages may register service workers.
void AddServiceWorkerScheme(std::string_view scheme);

const std::vector<StandardScheme>& GetStandardSchemes();
const std::vector<std::string>& GetSecureSchemes();
const std::vector<std::string>& GetCspBypassingSchemes();
const std::vector<std::string>& GetCorsEnabledSchemes();
const std::vector<std::string>& GetCodeCacheSchemes();
const std::vector<std::string>& GetWebSafeSchemes();
const std::vector<std::string>& GetServiceWorkerSchemes();

// Origins the platform treats as secure although they are not: the entries
// of its allow-list switch on this process's command line, then its
// patterns (entries holding '*'), each trimmed, empty ones dropped.
std::vector<std::string> GetSecureOriginAllowlist();

}  // namespace platform::content
