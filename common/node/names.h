// Fixed texts of start-up, the process model and the Node.js integration:
// variables, options, process properties, module and method names, keys
// and log texts. The built-in scripts read the ones they need through the
// constants object that every built-in script sees (builtin_scripts.h).
#pragma once

#include <array>
#include <string_view>

namespace brivanel {

// ---- Process entry -----------------------------------------------------------

// Set (to anything but the empty text) with the run-as-Node fuse on: the
// executable is a plain Node.js interpreter.
inline constexpr std::string_view kRunAsNodeEnvVar = "BRIVANEL_RUN_AS_NODE";
// Prints the runtime's version and exits, when it is the only argument.
inline constexpr std::string_view kVersionArgument = "--version";
// The exit code of a command line that fails the argument check.
inline constexpr int kBadCommandLineExitCode = -1;

// The run-as-Node road until Node.js is built in.
inline constexpr std::string_view kRunAsNodeUnavailable =
    "brivanel: running as Node.js is not available in this build yet";
inline constexpr int kRunAsNodeUnavailableExitCode = 1;
// What the browser process says until it can start applications.
inline constexpr std::string_view kApplicationsUnavailable =
    "brivanel: running applications is not available in this build yet";

// ---- Main delegate -----------------------------------------------------------

// Asks for the sandbox even where the platform's no-sandbox switch is set.
inline constexpr std::string_view kEnableSandboxSwitch = "brivanel-enable-sandbox";
// Basic start-up: the first makes fatal signals print a backtrace, the
// second adds the platform's no-sandbox switch.
inline constexpr std::string_view kEnableStackDumpingEnvVar = "BRIVANEL_ENABLE_STACK_DUMPING";
inline constexpr std::string_view kDisableSandboxEnvVar = "BRIVANEL_DISABLE_SANDBOX";
// The runtime's own resources, beside the executable.
inline constexpr std::string_view kDataPackFileName = "brivanel.pack";
static_assert(kDataPackFileName.size() == 13);
// The browser's script-engine start-up snapshot when the fuse asks for it.
inline constexpr std::string_view kAltSnapshotFileName = "browser_process_v8_snapshot.bin";
static_assert(kAltSnapshotFileName.size() == 31);
// The process type whose main waits for its parent to end and then starts
// a program again.
inline constexpr std::string_view kRelauncherProcessType = "relauncher";
static_assert(kRelauncherProcessType.size() == 10);

// Folders under the user-data folder.
inline constexpr std::string_view kAppLogsFolderName = "Logs";
static_assert(kAppLogsFolderName.size() == 4);
inline constexpr std::string_view kCrashDumpsFolderName = "CrashLog";
static_assert(kCrashDumpsFolderName.size() == 8);
inline constexpr std::string_view kDictionariesFolderName = "Dictionaries";
static_assert(kDictionariesFolderName.size() == 12);

// ---- Fuses -------------------------------------------------------------------

// The fuse block in the executable: the marker, one byte of format version,
// one byte with the number of fuses, then one byte per fuse, '1' for on.
inline constexpr std::string_view kFuseMarker = "BRIVANEL-FUSE-BLOCK";
inline constexpr char kFuseFormatVersion = 1;
inline constexpr int kFuseCount = 8;
// The fuses by index, as the fuse tool names them.
inline constexpr std::array<std::string_view, kFuseCount> kFuseNames = {
    "run-as-node",         "cookie-encryption",        "node-options-env",
    "node-inspect-args",   "archive-integrity-check",  "only-load-app-from-archive",
    "alt-browser-data-file", "file-protocol-privileges",
};

// ---- Crash reporting ---------------------------------------------------------

// Moves the crash-dump folder (path key 11004).
inline constexpr std::string_view kCrashDumpDirEnvVar = "BRIVANEL_CRASHDUMP_DIR";
static_assert(kCrashDumpDirEnvVar.size() == 22);
inline constexpr std::string_view kProductName = "Brivanel";
static_assert(kProductName.size() == 8);
inline constexpr std::string_view kRuntimeVersion = "0.10.0";
static_assert(kRuntimeVersion.size() == 6);
// Annotations every report carries, with the runtime's own values.
inline constexpr std::string_view kProductAnnotationKey = "prod";
inline constexpr std::string_view kVersionAnnotationKey = "ver";

// ---- Content client ----------------------------------------------------------

// The schemes the application registered as privileged, as the browser
// writes them for its children: one switch per privilege, the schemes
// joined by kSchemeListSeparator.
inline constexpr std::string_view kStandardSchemesSwitch = "standard-schemes";
inline constexpr std::string_view kSecureSchemesSwitch = "https-equivalent-schemes";
static_assert(kSecureSchemesSwitch.size() == 24);
inline constexpr std::string_view kBypassCspSchemesSwitch = "bypasscsp-schemes";
static_assert(kBypassCspSchemesSwitch.size() == 17);
inline constexpr std::string_view kServiceWorkerSchemesSwitch = "service-worker-schemes";
static_assert(kServiceWorkerSchemesSwitch.size() == 22);
inline constexpr std::string_view kCorsSchemesSwitch = "cors-schemes";
inline constexpr std::string_view kSchemeListSeparator = ",";
static_assert(kSchemeListSeparator.size() == 1);

// The built-in document viewer.
inline constexpr std::string_view kDocumentViewerPluginPath = "internal-document-viewer";
inline constexpr std::string_view kDocumentViewerPluginName = "Brivanel Document Viewer";
inline constexpr std::string_view kDocumentViewerDescription = "Portable Document Format";
static_assert(kDocumentViewerDescription.size() == 24);
// The type the viewer's internal plugin handles (the browser hands
// documents to it under this type).
inline constexpr std::string_view kDocumentViewerMimeType = "application/x-brivanel-document";
static_assert(kDocumentViewerMimeType.size() == 31);
inline constexpr std::string_view kDocumentExtension = "pdf";
// The browser-side record of the viewer.
inline constexpr std::string_view kDocumentViewerBrowserPluginPath =
    "brivanel-builtin-document-viewer";
static_assert(kDocumentViewerBrowserPluginPath.size() == 32);
inline constexpr std::string_view kDocumentMimeType = "application/pdf";

// ---- Served-process exit monitor ---------------------------------------------

inline constexpr std::string_view kExitWatcherThreadName = "ExitCodeWatcherThread";
static_assert(kExitWatcherThreadName.size() == 21 && kExitWatcherThreadName.ends_with("erThread"));
inline constexpr std::string_view kServedExitCodeHistogram = "Stability.BrowserExitCodes";
static_assert(kServedExitCodeHistogram.size() == 26);

}  // namespace brivanel
