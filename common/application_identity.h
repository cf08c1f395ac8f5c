// What the running application calls itself: the name and version it set
// from script (process-wide overrides, empty while unset), the names used
// before its lifecycle exists, and the user-agent text built from them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/file_path.h"

namespace brivanel {

// The name the application set from script; empty when it set none. UI
// thread; the string lives for the whole process.
std::string& GetOverriddenAppName();
// The version the application set from script; empty when it set none.
std::string& GetOverriddenAppVersion();

// The name override when set, else the executable's product name.
std::string GetApplicationName();
// The version override when set, else the executable's own version.
std::string GetApplicationVersion();
// The product name the executable carries.
std::string GetExecutableProductName();
// The version the executable carries.
std::string GetExecutableFileVersion();

// The user agent of pages and requests: the application's name (spaces
// removed) and version in the platform's user-agent form; the runtime's
// own product text when the name is the runtime's.
std::string GetApplicationUserAgent();

// The identity the desktop groups the application under (windows, recent
// documents, login items): the id set last, else the one the process was
// started with, else one made from the executable's product name (and set,
// so later windows carry the same). UI thread; the reference stays valid
// until the next change.
const std::u16string& GetAppUserModelId();
// Stores `id` as the application's identity and hands it to the system;
// the system's result code (a refused id is still kept for the caller's
// own later reads, as the cache is ours).
int32_t SetProcessAppUserModelId(const std::u16string& id);
// Forgets the cached identity (unit tests start each case afresh).
void ResetAppUserModelIdCacheForTesting();

// Whether the process runs with a package identity: inside a Flatpak or
// Snap package. Read once, on the first call.
bool IsRunningAsPackagedApp();

// The system's own folder for a runtime path key: for the recent-documents
// key, fills `path` and answers whether the system has that folder; for any
// other key leaves `path` alone and answers true.
bool GetPlatformFolderPath(int key, platform::base::FilePath* path);

}  // namespace brivanel
