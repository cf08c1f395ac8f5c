// What the running application calls itself before its lifecycle exists.
#pragma once

#include <string>

#include "platform/base/file_path.h"

namespace brivanel {

// The name the application set from script; empty when it set none. UI
// thread; the string lives for the whole process.
std::string& GetOverriddenAppName();
// The override when set, else the executable's product name.
std::string GetApplicationName();
// The product name the executable carries.
std::string GetExecutableProductName();

// The system's own folder for a runtime path key: for the recent-documents
// key, fills `path` and answers whether the system has that folder; for any
// other key leaves `path` alone and answers true.
bool GetPlatformFolderPath(int key, platform::base::FilePath* path);

}  // namespace brivanel
