/*
 * Steers a process through its start, from path providers and environment switches to crash
 * reporting, logging and the clients for its role. The process-type switch decides most branches,
 * and an empty type means the browser process. Providers are registered in BasicStartupComplete,
 * before PreSandboxStartup overrides the user-data folder and starts the crash reporter, which may
 * need paths below it. The delegate owns the clients it creates and hands out plain pointers, so
 * it must outlive their use. GetPathForKey resolves the runtime's folders and creates those that
 * are missing.
 */
#include "app/main_delegate.h"

#include "app/content_client.h"
#include "app/crash_client.h"
#include "common/fuses.h"
#include "app/placeholder_clients.h"
#include "app/startup_support.h"
#include "browser/browser_client.h"
#include "browser/relauncher.h"
#include "common/app_paths.h"
#include "common/application_identity.h"
#include "common/crash_keys.h"
#include "common/logging_setup.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/content/content_paths.h"
#include "platform/content/crash_reporter.h"
#include "platform/content/names.h"
#include "platform/content/resource_bundle.h"
#include "platform/content/tracing.h"
#include "utility/utility_client.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;

// Empty when the switch is absent, which the callers take to mean the browser process.
std::string ProcessType() {
  return base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(content::kProcessTypeSwitch);
}

// The folder of `key` with `name` appended.
bool SubFolder(int key, std::string_view name, base::FilePath* path) {
  // The parent is asked of the path service, so an override counts: with user data moved to
  // /tmp/a, a subfolder named "logs" becomes /tmp/a/logs. On failure the caller's path is left as
  // it was.
  base::FilePath parent;
  if (!base::PathService::Get(key, &parent)) return false;
  *path = parent.Append(name);
  return true;
}

}  // namespace

bool IsSandboxEnabled(const base::CommandLine& command_line) {
  // The enabling switch wins. With both switches present the answer is true; with only the
  // no-sandbox switch it is false; with neither it is true.
  if (command_line.HasSwitch(kEnableSandboxSwitch)) return true;
  return !command_line.HasSwitch(content::kNoSandboxSwitch);
}

std::string LoadResourceBundle(const std::string& locale) {
  // The shared instance has to exist before the data pack can be added to it. If the executable's
  // folder is unknown the pack is skipped, and the locale's result is still returned.
  std::string loaded = content::ResourceBundle::InitSharedInstanceWithLocale(locale);
  base::FilePath exe_dir;
  if (base::PathService::Get(base::DIR_EXE, &exe_dir)) {
    content::ResourceBundle::GetSharedInstance().AddDataPackFromPath(
        exe_dir.Append(kDataPackFileName), content::ScaleFactor::kNone);
  }
  return loaded;
}

bool GetPathForKey(int key, base::FilePath* path) {
  // Filled first and copied to the caller only at the end, so a failed lookup or folder creation
  // leaves the caller's path alone.
  base::FilePath result;
  switch (key) {
    case DIR_APP_DATA:
    case content::DIR_USER_DATA: {
      base::FilePath roaming;
      if (!base::PathService::Get(base::DIR_ROAMING_APP_DATA, &roaming)) return false;
      // Both keys give the same folder by default: roaming folder /r and application name "demo"
      // make /r/demo. An override of the user-data key does not move the application-data folder,
      // which is still built here.
      result = roaming.Append(GetApplicationName());
      // The browser process cannot run without its user-data folder (the
      // application-data key only answers no path).
      if (key == content::DIR_USER_DATA && ProcessType().empty())
        base::ExitIfUserDataFolderIsBlocked(result);
      break;
    }
    case DIR_APP_LOGS:
      // This asks the path service for another key and so may enter this function again.
      // Dictionaries go through session data to user data; a new case must not close such a chain
      // into a loop.
      if (!SubFolder(content::DIR_USER_DATA, kAppLogsFolderName, &result)) return false;
      break;
    case DIR_SESSION_DATA:
      // As the platform gives the user-data folder, created or not.
      return base::PathService::Get(content::DIR_USER_DATA, path);
    case DIR_RECENT_DOCUMENTS:
      if (!GetPlatformFolderPath(key, &result)) return false;
      break;
    case DIR_CRASH_DUMPS:
      if (!SubFolder(content::DIR_USER_DATA, kCrashDumpsFolderName, &result)) return false;
      break;
    case content::DIR_APP_DICTIONARIES:
      if (!SubFolder(DIR_SESSION_DATA, kDictionariesFolderName, &result)) return false;
      break;
    default:
      // False tells the path service that this provider has no answer for the key.
      return false;
  }
  // The runtime's folders hold the user's data: the user's alone. The
  // recent-documents folder is the desktop's, shared with other programs.
  if (!base::DirectoryExists(result) &&
      !(key == DIR_RECENT_DOCUMENTS ? base::CreateDirectory(result, 0777)
                                    : base::CreatePrivateDirectory(result)))
    return false;
  *path = result;
  return true;
}

MainDelegate::MainDelegate() = default;

MainDelegate::~MainDelegate() {
  // The explicit resets fix the order of destruction whatever order the fields are declared in:
  // the tracer goes first and the browser client last.
  main_thread_tracer_.reset();
  utility_client_.reset();
  renderer_client_.reset();
  gpu_client_.reset();
  content_client_.reset();
  browser_client_.reset();
}

content::ContentClient* MainDelegate::CreateContentClient() {
  // The delegate keeps ownership. The pointer is valid until the delegate is destroyed or this is
  // called again.
  content_client_ = std::make_unique<ContentClient>();
  return content_client_.get();
}

std::optional<int> MainDelegate::BasicStartupComplete() {
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  if (base::HasEnvVar(kEnableStackDumpingEnvVar)) content::EnableInProcessStackDumping();
  // Written into the command line so that later readers, such as IsSandboxEnabled when the
  // renderer client is chosen, see it as a switch. The enabling switch still overrides it.
  if (base::HasEnvVar(kDisableSandboxEnvVar)) command_line->AppendSwitch(content::kNoSandboxSwitch);

  main_thread_tracer_ = std::make_unique<content::ThreadTracer>("main");

  // A provider is asked only for keys of its ranges, so the user-data and
  // dictionaries keys of the platform's range are registered for the
  // runtime's provider as well; registered last, it is asked first.
  content::RegisterPathProvider();
  base::PathService::RegisterProvider(&GetPathForKey, PATH_START, PATH_END);
  base::PathService::RegisterProvider(&GetPathForKey, content::DIR_USER_DATA,
                                      content::DIR_USER_DATA + 1);
  base::PathService::RegisterProvider(&GetPathForKey, content::DIR_APP_DICTIONARIES,
                                      content::DIR_APP_DICTIONARIES + 1);
  return std::nullopt;
}

std::string_view MainDelegate::GetAltBrowserDataFile() {
  // Only the browser process with the fuse on names a file; otherwise the view is empty.
  if (ProcessType().empty() && IsAltBrowserDataFileEnabled()) return kAltSnapshotFileName;
  return {};
}

void MainDelegate::PreSandboxStartup() {
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  const std::string process_type = ProcessType();

  base::FilePath user_data = command_line.GetSwitchValuePath(content::kUserDataDirSwitch);
  // Checked before the folder is created or becomes the override. A default folder, used when no
  // switch names one, gets the same check in GetPathForKey.
  if (process_type.empty()) base::ExitIfUserDataFolderIsBlocked(user_data);
  // Made here rather than by the override, so that it is the user's alone.
  if (!user_data.empty() && !base::DirectoryExists(user_data))
    base::CreatePrivateDirectory(user_data);
  if (!user_data.empty() &&
      !base::PathService::OverrideAndCreateIfNeeded(content::DIR_USER_DATA, user_data,
                                                    /*is_absolute=*/false, /*create=*/true)) {
    // A failed override is only logged; the start goes on without it.
    LOG(ERROR) << "cannot use " << user_data << " as the user-data folder";
  }

  // Other types get no bundle here, and until one is loaded ContentClient answers resource
  // requests with empty values or null.
  if (process_type == content::kPluginProcess || process_type == content::kRendererProcess ||
      process_type == content::kUtilityProcess) {
    LoadResourceBundle(command_line.GetSwitchValueASCII(content::kLangSwitch));
  }

  if (!process_type.empty()) {
    // This follows the user-data override because the default report folder lies below that
    // folder. Create comes before the start so that the reporter finds its client and any folder
    // set by the environment. The browser process skips both steps here.
    CrashClient::Create();
    content::StartCrashReporter(process_type);
  }
  SetProcessTypeCrashKey(command_line);
  SetPlatformCrashKey();
}

void MainDelegate::SandboxInitialized(const std::string& process_type) {
  // The second argument is true only in the browser process.
  InitializeLogging(*base::CommandLine::ForCurrentProcess(), process_type.empty());
}

bool MainDelegate::ShouldCreateFeatureList(content::InvokedIn invoked_in) {
  // True for a child process alone. PostEarlyInitialization sets up the feature list itself and
  // does not look at who invoked it.
  return invoked_in == content::InvokedIn::kChildProcess;
}

bool MainDelegate::ShouldInitializeMessaging(content::InvokedIn invoked_in) {
  return invoked_in == content::InvokedIn::kChildProcess;
}

std::optional<int> MainDelegate::PostEarlyInitialization(content::InvokedIn) {
  InitializeFeatureList();
  content::InitializeMessaging();
  // No value means that there is no exit code to report, as in BasicStartupComplete.
  return std::nullopt;
}

std::variant<int, content::MainFunctionParams> MainDelegate::RunProcess(
    const std::string& process_type, content::MainFunctionParams params) {
  // The relauncher does its whole work in this call and gives back an exit code. Any other type
  // gets its parameters back unchanged, which leaves the running of the process to the engine.
  if (process_type == kRelauncherProcessType) return RunRelauncherProcess(params);
  return params;
}

content::ContentBrowserClient* MainDelegate::CreateBrowserClient() {
  // Reset first so that an earlier client is gone before the new one is constructed; assignment
  // alone would build the new one while the old still lived.
  browser_client_.reset();
  browser_client_ = std::make_unique<BrowserClient>();
  // The work is only stored here and runs when the browser client calls it, features before field
  // trials. The lambda captures nothing, so it does not depend on the delegate's lifetime.
  browser_client_->set_feature_list_initializer([] {
    InitializeFeatureList();
    InitializeFieldTrials();
  });
  return browser_client_.get();
}

content::ContentGpuClient* MainDelegate::CreateGpuClient() {
  gpu_client_ = std::make_unique<GpuClient>();
  return gpu_client_.get();
}

content::ContentRendererClient* MainDelegate::CreateRendererClient() {
  // The choice is made once for the process, from the switches as they stand now. If the
  // environment variable added the no-sandbox switch and the enabling one is absent, the Node
  // client is made.
  if (IsSandboxEnabled(*base::CommandLine::ForCurrentProcess())) {
    renderer_client_ = std::make_unique<SandboxedRendererClient>();
  } else {
    renderer_client_ = std::make_unique<NodeRendererClient>();
  }
  return renderer_client_.get();
}

content::ContentUtilityClient* MainDelegate::CreateUtilityClient() {
  // Kept by the delegate like the other clients, and released in its destructor before the
  // renderer, GPU, content and browser clients.
  utility_client_ = std::make_unique<UtilityClient>();
  return utility_client_.get();
}

}  // namespace brivanel
