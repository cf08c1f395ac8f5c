// What the framework's runtime functions ask of the embedder for one
// session (reload, update check, uninstall URL, platform information,
// restart), and what its management functions ask (launch, URLs, icons,
// enable prompts). UI thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/url.h"
#include "platform/extensions/runtime_api_delegate.h"

namespace platform::content {
class BrowserContext;
}
namespace platform::extensions {
class Extension;
}

namespace brivanel {

class ExtensionRuntimeDelegate : public platform::extensions::RuntimeApiDelegate {
 public:
  explicit ExtensionRuntimeDelegate(platform::content::BrowserContext* context)
      : context_(context) {}

  // Makes the framework ask a delegate of this kind for every context.
  static void Install();

  // Reloads the extension from its folder through the session's loader.
  void ReloadExtension(const std::string& extension_id) override;
  // Updates are not supported: logged, the reply dropped unrun, false.
  bool CheckForUpdates(const std::string& extension_id, UpdateCheckCallback reply) override;
  // Logged; nothing is opened.
  void OpenURL(const std::string& url) override;
  bool GetPlatformInfo(platform::extensions::PlatformInfo* info) override;
  bool RestartDevice(std::string* error) override;

  // The platform information of the given names (the platform's own for
  // GetPlatformInfo): true only when every name is recognised; values found
  // before the first unknown one stay filled.
  static bool FillPlatformInfo(std::string_view os, std::string_view arch,
                               std::string_view nacl_arch,
                               platform::extensions::PlatformInfo* info);
  // This machine's names.
  static std::string_view PlatformOsName();
  static std::string_view PlatformArchName();
  static std::string_view PlatformNaclArchName();

 private:
  platform::content::BrowserContext* context_;
};

// The prompt an enable that needs the user's word gets: nothing is shown.
class InertEnablePrompt {
 public:
  InertEnablePrompt() = default;
};
// The second dialog factory the management functions ask for.
class InertManagementDialog {};

class ExtensionManagementDelegate {
 public:
  struct LaunchRecord {
    std::string extension_id;
    int launch_kind = 0;
  };

  // Records the launch; true (launched).
  bool LaunchAppFunctionDelegate(const platform::extensions::Extension& extension);
  // The app's launch URL ("app.launch.web_url", else its local path under
  // the base URL); empty when it has none.
  platform::base::Url GetFullLaunchUrl(const platform::extensions::Extension& extension) const;
  platform::base::Url GetEffectiveUpdateUrl(const platform::extensions::Extension&) const {
    return {};
  }
  platform::base::Url GetIconUrl(const platform::extensions::Extension& extension, int icon_size,
                                 int match, bool grayscale) const;
  std::unique_ptr<InertEnablePrompt> CreateEnablePrompt() const {
    return std::make_unique<InertEnablePrompt>();
  }
  std::unique_ptr<InertManagementDialog> CreateDialogFactory() const {
    return std::make_unique<InertManagementDialog>();
  }

  // The launches recorded in this process, oldest first.
  static const std::vector<LaunchRecord>& RecordedLaunches();
};

}  // namespace brivanel
