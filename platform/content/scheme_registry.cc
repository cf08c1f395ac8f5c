/*
 * Keeps process-wide lists of URL schemes, one list per privilege, in a single lazily created
 * object. The add functions append without checking for duplicates or normalizing case, and the
 * getters expose the same vectors in registration order. Nothing here locks, so registration must
 * not overlap with reads on other threads. The secure origin allowlist is separate: it is parsed
 * from the command line on every call.
 */
#include "platform/content/scheme_registry.h"

#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

struct Registries {
  std::vector<StandardScheme> standard;
  std::vector<std::string> secure;
  std::vector<std::string> csp_bypassing;
  std::vector<std::string> cors_enabled;
  std::vector<std::string> code_cache;
  std::vector<std::string> web_safe;
  std::vector<std::string> service_worker;
};

Registries& Get() {
  // Never deleted, so references from the getters stay valid even during static destruction at
  // exit.
  static auto* registries = new Registries();
  return *registries;
}

}  // namespace

void AddStandardScheme(std::string_view scheme, SchemeType type) {
  Get().standard.push_back({std::string(scheme), type});
}
void AddSecureScheme(std::string_view scheme) { Get().secure.emplace_back(scheme); }
void AddCspBypassingScheme(std::string_view scheme) { Get().csp_bypassing.emplace_back(scheme); }
void AddCorsEnabledScheme(std::string_view scheme) { Get().cors_enabled.emplace_back(scheme); }
void AddCodeCacheScheme(std::string_view scheme) { Get().code_cache.emplace_back(scheme); }
void RegisterWebSafeScheme(std::string_view scheme) { Get().web_safe.emplace_back(scheme); }
void AddServiceWorkerScheme(std::string_view scheme) { Get().service_worker.emplace_back(scheme); }

// This is the live vector, not a copy: a later add shows through it but may reallocate,
// invalidating iterators held by a caller.
const std::vector<StandardScheme>& GetStandardSchemes() { return Get().standard; }
const std::vector<std::string>& GetSecureSchemes() { return Get().secure; }
const std::vector<std::string>& GetCspBypassingSchemes() { return Get().csp_bypassing; }
const std::vector<std::string>& GetCorsEnabledSchemes() { return Get().cors_enabled; }
const std::vector<std::string>& GetCodeCacheSchemes() { return Get().code_cache; }
const std::vector<std::string>& GetWebSafeSchemes() { return Get().web_safe; }
const std::vector<std::string>& GetServiceWorkerSchemes() { return Get().service_worker; }

// Exact entries come first, then those with a '*', each group in switch order: "a, *.b,,c" yields
// a, c, *.b, the empty entry being dropped.
std::vector<std::string> GetSecureOriginAllowlist() {
  std::vector<std::string> origins;
  std::vector<std::string> patterns;
  if (!base::CommandLine::InitializedForCurrentProcess()) return origins;
  for (std::string& entry : base::SplitString(
           base::CommandLine::ForCurrentProcess()->GetSwitchValue(kSecureOriginAllowlistSwitch),
           ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    (entry.find('*') == std::string::npos ? origins : patterns).push_back(std::move(entry));
  }
  origins.insert(origins.end(), patterns.begin(), patterns.end());
  return origins;
}

}  // namespace platform::content
