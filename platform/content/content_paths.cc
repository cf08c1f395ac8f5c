/*
 * Answers the engine's path keys by forwarding to other keys or giving a fixed path, once
 * RegisterPathProvider has run.
 */
#include "platform/content/content_paths.h"

#include <mutex>

#include "platform/base/file_path.h"
#include "platform/base/path_service.h"
#include "platform/content/child_process_host.h"

namespace platform::content {
namespace {

bool ContentPathProvider(int key, base::FilePath* result) {
  switch (key) {
    case DIR_LOGS:
      // DIR_USER_DATA is in the registered range too, but this provider answers false for it, so
      // the nested lookup can't recurse endlessly.
      return base::PathService::Get(DIR_USER_DATA, result);
    case DIR_DEFAULT_DOWNLOADS:
      return base::PathService::Get(base::DIR_DOWNLOADS, result);
    case CHILD_PROCESS_EXE:
      *result = base::FilePath("/proc/self/exe");
      return true;
    default:
      return false;
  }
}

}  // namespace

void RegisterPathProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    base::PathService::RegisterProvider(&ContentPathProvider, PATH_START, PATH_END);
    // A half-open range holding one key.
    base::PathService::RegisterProvider(&ContentPathProvider, CHILD_PROCESS_EXE,
                                        CHILD_PROCESS_EXE + 1);
  });
}

}  // namespace platform::content
