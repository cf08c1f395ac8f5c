/*
 * Works out the application's name, version, user-agent text and desktop identity. Values set by
 * the application win, with built-in constants as the fallback. The overrides and the identity
 * cache are process-wide strings without locking, so callers must stay on one thread. The identity
 * is settled on first use and then served from the cache.
 */
#include "common/application_identity.h"

#include <algorithm>

#include "common/app_paths.h"
#include "common/node/names.h"
#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/content/user_agent.h"
#include "platform/win/shell.h"

namespace brivanel {

std::string& GetOverriddenAppName() {
  // Allocated once and not freed, so the reference stays usable even while other statics are
  // destroyed at exit. Callers set the name by writing through it.
  static std::string* name = new std::string();
  return *name;
}

std::string& GetOverriddenAppVersion() {
  static std::string* version = new std::string();
  return *version;
}

std::string GetApplicationName() {
  const std::string& name = GetOverriddenAppName();
  // Empty means unset, so writing an empty string brings the product name back.
  return name.empty() ? GetExecutableProductName() : name;
}

std::string GetApplicationVersion() {
  const std::string& version = GetOverriddenAppVersion();
  return version.empty() ? GetExecutableFileVersion() : version;
}

std::string GetExecutableProductName() { return std::string(kProductName); }

std::string GetExecutableFileVersion() { return std::string(kRuntimeVersion); }

std::string GetApplicationUserAgent() {
  std::string name = GetApplicationName();
  // A space separates products in a user agent, so "My App" has to become "MyApp" to stay one
  // token.
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  std::string product;
  if (name == kProductName) {
    product = kProductUserAgentText;
  } else {
    const std::string version = GetApplicationVersion();
    const std::string platform_version(kPlatformVersion);
    // The argument order must match the format's placeholders: name, version, platform version.
    product = platform::base::StringPrintf(kUserAgentProductFormat.data(), name.c_str(),
                                           version.c_str(), platform_version.c_str());
  }
  return platform::content::BuildUserAgentFromProduct(product);
}

namespace {
std::u16string& CachedAppUserModelId() {
  static std::u16string* id = new std::u16string();
  return *id;
}
}  // namespace

const std::u16string& GetAppUserModelId() {
  std::u16string& cached = CachedAppUserModelId();
  if (!cached.empty()) return cached;
  // An identity the process already carries is adopted before one is made up; an empty answer
  // counts as none.
  if (platform::win::GetCurrentProcessExplicitAppUserModelID(&cached) == platform::win::S_OK &&
      !cached.empty())
    return cached;
  // "$1" in the template is the first (and only) substitution.
  std::string id(kAppUserModelIdTemplate);
  const size_t at = id.find("$1");
  if (at != std::string::npos) id.replace(at, 2, GetExecutableProductName());
  cached = platform::base::UTF8ToUTF16(id);
  // The result is ignored: even if the system refuses, the cached id is returned.
  platform::win::SetCurrentProcessExplicitAppUserModelID(cached.c_str());
  return cached;
}

int32_t SetProcessAppUserModelId(const std::u16string& id) {
  std::u16string& cached = CachedAppUserModelId();
  // The caller may pass the very reference GetAppUserModelId returned; then there is nothing to
  // copy.
  if (&id != &cached) cached = id;
  return platform::win::SetCurrentProcessExplicitAppUserModelID(cached.c_str());
}

void ResetAppUserModelIdCacheForTesting() { CachedAppUserModelId().clear(); }

bool IsRunningAsPackagedApp() {
  // Each package format tells its applications who they are: Flatpak with
  // a file at the sandbox's root, Snap with the package's name.
  static const bool packaged =
      platform::base::PathExists(platform::base::FilePath("/.flatpak-info")) ||
      !platform::base::GetEnvVar("SNAP_NAME").value_or("").empty();
  return packaged;
}

bool GetPlatformFolderPath(int key, platform::base::FilePath* path) {
  if (key != DIR_RECENT_DOCUMENTS) return true;
  return platform::base::PathService::Get(platform::base::DIR_RECENT, path);
}

}  // namespace brivanel
