#include "common/application_identity.h"

#include "common/app_paths.h"
#include "common/node/names.h"
#include "platform/base/path_service.h"

namespace brivanel {

std::string& GetOverriddenAppName() {
  static std::string* name = new std::string();
  return *name;
}

std::string GetApplicationName() {
  const std::string& name = GetOverriddenAppName();
  return name.empty() ? GetExecutableProductName() : name;
}

std::string GetExecutableProductName() { return std::string(kProductName); }

bool GetPlatformFolderPath(int key, platform::base::FilePath* path) {
  if (key != DIR_RECENT_DOCUMENTS) return true;
  return platform::base::PathService::Get(platform::base::DIR_RECENT, path);
}

}  // namespace brivanel
