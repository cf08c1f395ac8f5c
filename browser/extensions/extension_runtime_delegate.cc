/*
 * Answers the framework's runtime and management calls for extensions. Reloads are passed to the
 * session's extension system, platform questions are answered from uname and fixed name tables,
 * and update checks, uninstall pages and device restarts are turned down or merely logged. App
 * launches are recorded in one process-wide list instead of being carried out.
 */
#include "browser/extensions/extension_runtime_delegate.h"

#include <sys/utsname.h>

#include "browser/extensions/api/api_names.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/extensions/extension.h"

namespace brivanel {

namespace base = platform::base;
namespace extensions = platform::extensions;

namespace {

// Finds an exact, case-sensitive name in a table. On failure it logs the name and leaves `value`
// as it was.
template <size_t N>
bool Lookup(const std::array<PlatformName, N>& names, std::string_view name, int* value) {
  for (const PlatformName& entry : names) {
    if (entry.name == name) {
      *value = entry.value;
      return true;
    }
  }
  LOG(WARNING) << kUnknownPlatformNameMessage << name;
  return false;
}

std::string Machine() {
  struct utsname info {};
  // A failed uname gives an empty name, which PlatformArchName passes on unchanged.
  if (uname(&info) != 0) return {};
  return info.machine;
}

// Function-local, so the list is built on first use; all delegates share it, whatever their
// context.
std::vector<ExtensionManagementDelegate::LaunchRecord>& Launches() {
  static std::vector<ExtensionManagementDelegate::LaunchRecord> launches;
  return launches;
}

}  // namespace

// static
void ExtensionRuntimeDelegate::Install() {
  extensions::SetRuntimeApiDelegateFactory([](platform::content::BrowserContext* context) {
    return std::unique_ptr<extensions::RuntimeApiDelegate>(
        std::make_unique<ExtensionRuntimeDelegate>(context));
  });
}

void ExtensionRuntimeDelegate::ReloadExtension(const std::string& extension_id) {
  // A context without an extension system makes this a silent no-op.
  if (SessionExtensionSystem* system = SessionExtensionSystem::Get(context_))
    system->ReloadExtension(extension_id);
}

bool ExtensionRuntimeDelegate::CheckForUpdates(const std::string& extension_id,
                                               UpdateCheckCallback reply) {
  LOG(INFO) << kUpdateCheckMessage;
  // No check runs, so the reply would never come: it goes unrun and the
  // caller answers its own caller now.
  reply = nullptr;
  return false;
}

void ExtensionRuntimeDelegate::OpenURL(const std::string& url) { LOG(INFO) << kUninstallUrlMessage; }

bool ExtensionRuntimeDelegate::GetPlatformInfo(extensions::PlatformInfo* info) {
  return FillPlatformInfo(PlatformOsName(), PlatformArchName(), PlatformNaclArchName(), info);
}

bool ExtensionRuntimeDelegate::RestartDevice(std::string* error) {
  if (error) *error = std::string(kRestartDeviceError);
  return false;
}

// static
bool ExtensionRuntimeDelegate::FillPlatformInfo(std::string_view os, std::string_view arch,
                                                std::string_view nacl_arch,
                                                extensions::PlatformInfo* info) {
  // The lookups run in order and stop at the first unknown name, so after a false return `info`
  // may be partly filled: a known os with an unknown arch has set only os.
  return Lookup(kPlatformOsNames, os, &info->os) && Lookup(kPlatformArchNames, arch, &info->arch) &&
         Lookup(kPlatformNaclArchNames, nacl_arch, &info->nacl_arch);
}

// static
std::string_view ExtensionRuntimeDelegate::PlatformOsName() { return kPlatformOsNames[2].name; }

// static
std::string_view ExtensionRuntimeDelegate::PlatformArchName() {
  // Static because the last return hands out a view into it; uname is thus also asked only once.
  static const std::string machine = Machine();
  if (machine == "x86_64") return "x86-64";
  // Must come before the "arm" prefix test below, which would otherwise report "arm64" as "arm".
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  // Matches i386 to i686: four characters, an "i", any digit and "86".
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86-32";
  if (machine.starts_with("arm")) return "arm";
  // Other machines keep their own name, and the table lookup in FillPlatformInfo decides whether
  // it is known.
  return machine;
}

// static
std::string_view ExtensionRuntimeDelegate::PlatformNaclArchName() {
  std::string_view arch = PlatformArchName();
  // Differs from the plain architecture in one case: "arm64" is reported as "arm".
  return arch == "arm64" ? std::string_view("arm") : arch;
}

bool ExtensionManagementDelegate::LaunchAppFunctionDelegate(const extensions::Extension& extension) {
  Launches().push_back(LaunchRecord{extension.id(), kAppLaunchKind});
  return true;
}

base::Url ExtensionManagementDelegate::GetFullLaunchUrl(const extensions::Extension& extension) const {
  const base::Value::Dict& manifest = extension.manifest();
  // A web URL wins over a local path when the manifest has both; with neither the result is an
  // empty URL.
  if (const std::string* web_url = manifest.FindStringByDottedPath("app.launch.web_url"))
    return base::Url(*web_url);
  if (const std::string* local = manifest.FindStringByDottedPath("app.launch.local_path"))
    return base::Url(extension.GetResourceUrl(*local));
  return {};
}

base::Url ExtensionManagementDelegate::GetIconUrl(const extensions::Extension& extension,
                                                  int icon_size, int match, bool grayscale) const {
  // The string views are copied into std::string because the format call needs terminated C
  // strings; the temporaries live until the call is done.
  base::Url url(base::StringPrintf(std::string(kIconUrlFormat).c_str(),
                                   std::string(kIconUrlPrefix).c_str(), extension.id().c_str(),
                                   icon_size, match,
                                   grayscale ? std::string(kIconUrlGrayscaleSuffix).c_str() : ""));
  DCHECK(url.is_valid());
  return url;
}

// static
const std::vector<ExtensionManagementDelegate::LaunchRecord>&
ExtensionManagementDelegate::RecordedLaunches() {
  return Launches();
}

}  // namespace brivanel
