// What the framework's runtime functions (reload, the update check,
// platform information, ...) ask of the embedder, per context. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platform::content {
class BrowserContext;
}

namespace platform::extensions {

// Enumerated values of the runtime's platform information; 0 is unknown.
struct PlatformInfo {
  int os = 0;
  int arch = 0;
  int nacl_arch = 0;
};

class RuntimeApiDelegate {
 public:
  // Whether an update check started and, when it did, its answer.
  using UpdateCheckCallback = std::function<void(bool started)>;

  virtual ~RuntimeApiDelegate() = default;

  virtual void ReloadExtension(const std::string& extension_id) = 0;
  // False when no check started; `reply` may then never run, so callers
  // answer their own caller at once.
  virtual bool CheckForUpdates(const std::string& extension_id, UpdateCheckCallback reply) = 0;
  virtual void OpenURL(const std::string& url) = 0;
  // True only when every value was recognised.
  virtual bool GetPlatformInfo(PlatformInfo* info) = 0;
  virtual bool RestartDevice(std::string* error) = 0;
};

using RuntimeApiDelegateFactory =
    std::function<std::unique_ptr<RuntimeApiDelegate>(platform::content::BrowserContext* context)>;

// The embedder installs its factory at start-up; null until then.
inline RuntimeApiDelegateFactory& RuntimeApiDelegateFactoryHolder() {
  static RuntimeApiDelegateFactory factory;
  return factory;
}
inline void SetRuntimeApiDelegateFactory(RuntimeApiDelegateFactory factory) {
  RuntimeApiDelegateFactoryHolder() = std::move(factory);
}
inline std::unique_ptr<RuntimeApiDelegate> CreateRuntimeApiDelegate(
    platform::content::BrowserContext* context) {
  auto& factory = RuntimeApiDelegateFactoryHolder();
  return factory ? factory(context) : nullptr;
}

}  // namespace platform::extensions
