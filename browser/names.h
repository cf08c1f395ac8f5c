// Fixed texts of the application lifecycle and the browser client: the
// relauncher's command line, the application object (its module, events,
// members, errors, paths and keys), the browser client's switches and the
// protocol module's privileged schemes. Every user reads them from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/node/names.h"
#include "platform/content/names.h"

namespace brivanel {

// Element 1 of the relauncher's command line: the process-type switch with
// the relauncher type, so that the main delegate runs the relauncher.
inline constexpr std::string_view kRelauncherTypeArgument = "--type=relauncher";
static_assert(kRelauncherTypeArgument.substr(0, 2) == "--" &&
              kRelauncherTypeArgument.substr(2, platform::content::kProcessTypeSwitch.size()) ==
                  platform::content::kProcessTypeSwitch &&
              kRelauncherTypeArgument.substr(2 + platform::content::kProcessTypeSwitch.size()) ==
                  std::string_view("=relauncher") &&
              kRelauncherTypeArgument.ends_with(kRelauncherProcessType));
// Element 2: tells the relauncher's start-up what it is.
inline constexpr std::string_view kRelauncherSwitch = "--relauncher";
static_assert(kRelauncherSwitch.size() == 12);
// Divides the relauncher's own arguments from the program it starts. It is
// the command line's end of switches, so nothing after it (the target's own
// switches included) is read as a switch of the relauncher.
inline constexpr std::string_view kRelauncherArgumentSeparator = "--";
// A relauncher argument: "<read fd>,<write fd>", the descriptors of the
// handshake. The relauncher's parent is gone when the first reaches end of
// file; the relauncher writes one byte on the second once it waits.
inline constexpr std::string_view kRelaunchPipesSwitch = "brivanel-relaunch-pipes";
// The descriptors the front end gives the relauncher.
inline constexpr int kRelaunchParentPipeFd = 3;
inline constexpr int kRelaunchReadyPipeFd = 4;

// ---- The application module ------------------------------------------------

inline constexpr std::string_view kAppModule = "brivanel_app";
// The module's one export, and the application object's class name.
inline constexpr std::string_view kAppExportKey = "app";
static_assert(kAppExportKey.size() == 3);
inline constexpr std::string_view kAppTypeName = "App";
static_assert(kAppTypeName.size() == 3);

// Events of the application object.
inline constexpr std::string_view kBeforeQuitEvent = "before-quit";
static_assert(kBeforeQuitEvent.size() == 11);
inline constexpr std::string_view kWillQuitEvent = "will-quit";
static_assert(kWillQuitEvent.size() == 9);
inline constexpr std::string_view kAllWindowsClosedEvent = "window-all-closed";
static_assert(kAllWindowsClosedEvent.size() == 17);
inline constexpr std::string_view kQuitEvent = "quit";
static_assert(kQuitEvent.size() == 4);
inline constexpr std::string_view kWillFinishLaunchingEvent = "will-finish-launching";
static_assert(kWillFinishLaunchingEvent.size() == 21);
inline constexpr std::string_view kReadyEvent = "ready";
static_assert(kReadyEvent.size() == 5);
inline constexpr std::string_view kAccessibilityChangedEvent = "accessibility-support-changed";
static_assert(kAccessibilityChangedEvent.size() == 29);
inline constexpr std::string_view kGpuInfoUpdateEvent = "gpu-info-update";
static_assert(kGpuInfoUpdateEvent.size() == 15);
// Node.js's events on `process` for the signals that quit the application
// when no script listens for them, and the method that counts listeners.
inline constexpr std::string_view kSigtermEvent = "SIGTERM";
inline constexpr std::string_view kSigintEvent = "SIGINT";
inline constexpr std::string_view kSighupEvent = "SIGHUP";
inline constexpr std::string_view kListenerCountMethod = "listenerCount";
static_assert(kListenerCountMethod.size() == 13);
inline constexpr std::string_view kChildProcessGoneEvent = "child-process-gone";
static_assert(kChildProcessGoneEvent.size() == 18);
inline constexpr std::string_view kSecondInstanceEvent = "second-instance";
static_assert(kSecondInstanceEvent.size() == 15);

// Members of the application object, in binding order.
inline constexpr std::string_view kQuitMember = "quit";
inline constexpr std::string_view kExitMember = "exit";
static_assert(kExitMember.size() == 4);
inline constexpr std::string_view kFocusMember = "focus";
static_assert(kFocusMember.size() == 5);
inline constexpr std::string_view kGetVersionMember = "getVersion";
inline constexpr std::string_view kSetVersionMember = "setVersion";
inline constexpr std::string_view kGetNameMember = "getName";
inline constexpr std::string_view kSetNameMember = "setName";
static_assert(kSetNameMember.size() == 7);
inline constexpr std::string_view kIsReadyMember = "isReady";
inline constexpr std::string_view kWhenReadyMember = "whenReady";
inline constexpr std::string_view kAddRecentDocumentMember = "addRecentDocument";
inline constexpr std::string_view kClearRecentDocumentsMember = "clearRecentDocuments";
inline constexpr std::string_view kSetAppUserModelIdMember = "setAppUserModelId";
inline constexpr std::string_view kIsDefaultProtocolClientMember = "isDefaultProtocolClient";
inline constexpr std::string_view kSetAsDefaultProtocolClientMember = "setAsDefaultProtocolClient";
inline constexpr std::string_view kRemoveAsDefaultProtocolClientMember =
    "removeAsDefaultProtocolClient";
inline constexpr std::string_view kGetApplicationInfoForProtocolMember =
    "getApplicationInfoForProtocol";
inline constexpr std::string_view kGetApplicationNameForProtocolMember =
    "getApplicationNameForProtocol";
inline constexpr std::string_view kSetBadgeCountMember = "setBadgeCount";
inline constexpr std::string_view kGetBadgeCountMember = "getBadgeCount";
inline constexpr std::string_view kGetLoginItemSettingsMember = "getLoginItemSettings";
inline constexpr std::string_view kSetLoginItemSettingsMember = "setLoginItemSettings";
inline constexpr std::string_view kIsWindowsVersionAbove11Member = "isWindowsVersionAbove11";
inline constexpr std::string_view kSetAboutPanelOptionsMember = "setAboutPanelOptions";
inline constexpr std::string_view kShowAboutPanelMember = "showAboutPanel";
inline constexpr std::string_view kShowEmojiPanelMember = "showEmojiPanel";
inline constexpr std::string_view kSetUserTasksMember = "setUserTasks";
inline constexpr std::string_view kGetJumpListSettingsMember = "getJumpListSettings";
inline constexpr std::string_view kSetJumpListMember = "setJumpList";
inline constexpr std::string_view kIsPackagedMember = "isPackaged";
inline constexpr std::string_view kSetAppPathMember = "setAppPath";
inline constexpr std::string_view kGetAppPathMember = "getAppPath";
inline constexpr std::string_view kSetPathMember = "setPath";
inline constexpr std::string_view kGetPathMember = "getPath";
inline constexpr std::string_view kSetAppLogsPathMember = "setAppLogsPath";
inline constexpr std::string_view kSetDesktopEntryNameMember = "setDesktopEntryName";
inline constexpr std::string_view kGetLocaleMember = "getLocale";
inline constexpr std::string_view kGetPreferredSystemLanguagesMember =
    "getPreferredSystemLanguages";
inline constexpr std::string_view kGetSystemLocaleMember = "getSystemLocale";
inline constexpr std::string_view kGetLocaleCountryCodeMember = "getLocaleCountryCode";
inline constexpr std::string_view kHasSingleInstanceLockMember = "hasSingleInstanceLock";
inline constexpr std::string_view kRequestSingleInstanceLockMember = "requestSingleInstanceLock";
inline constexpr std::string_view kReleaseSingleInstanceLockMember = "releaseSingleInstanceLock";
inline constexpr std::string_view kRelaunchMember = "relaunch";
// The relaunch options: the program to start (the running executable when
// absent or empty) and its arguments.
inline constexpr std::string_view kRelaunchExecPathKey = "execPath";
static_assert(kRelaunchExecPathKey.size() == 8);
inline constexpr std::string_view kRelaunchArgsKey = "args";
static_assert(kRelaunchArgsKey.size() == 4);
inline constexpr std::string_view kIsAccessibilitySupportEnabledMember =
    "isAccessibilitySupportEnabled";
inline constexpr std::string_view kSetAccessibilitySupportEnabledMember =
    "setAccessibilitySupportEnabled";
inline constexpr std::string_view kDisableHardwareAccelerationMember =
    "disableHardwareAcceleration";
inline constexpr std::string_view kDisableDomainBlockingFor3DAPIsMember =
    "disableDomainBlockingFor3DAPIs";
// A file's icon as the desktop shows it: a promise of an image. The
// option picks the size by its two texts; any other value, or none, gives
// the normal size.
inline constexpr std::string_view kGetFileIconMember = "getFileIcon";
inline constexpr std::string_view kFileIconSizeOption = "size";
static_assert(kFileIconSizeOption.size() == 4);
inline constexpr std::string_view kFileIconSizeSmall = "small";
inline constexpr std::string_view kFileIconSizeLarge = "large";
inline constexpr std::string_view kFileIconNotFoundError = "Failed to get file icon.";
static_assert(kFileIconNotFoundError.size() == 24);
inline constexpr std::string_view kGetAppMetricsMember = "getAppMetrics";
inline constexpr std::string_view kGetGpuFeatureStatusMember = "getGPUFeatureStatus";
inline constexpr std::string_view kGetGpuInfoMember = "getGPUInfo";
inline constexpr std::string_view kRunningUnderTranslationMember = "runningUnderTranslation";
inline constexpr std::string_view kUserAgentFallbackMember = "userAgentFallback";
inline constexpr std::string_view kEnableSandboxMember = "enableSandbox";

// The about panel's options: its lines in display order (the name and
// version lines default to the executable's version information), and the
// path of the image file it shows.
inline constexpr std::string_view kAboutApplicationNameKey = "applicationName";
inline constexpr std::string_view kAboutApplicationVersionKey = "applicationVersion";
static_assert(kAboutApplicationVersionKey.size() == 18 &&
              kAboutApplicationVersionKey.ends_with("on"));
inline constexpr std::string_view kAboutCopyrightKey = "copyright";
inline constexpr std::string_view kAboutCreditsKey = "credits";
inline constexpr std::string_view kAboutIconPathKey = "iconPath";
static_assert(kAboutIconPathKey.size() == 8);
// What ends each line of the about panel's text.
inline constexpr std::string_view kAboutLineEnd = "\r\n";
// The executable's version when its path is not known.
inline constexpr std::string_view kUnknownExecutableVersion = "(none)";
static_assert(kUnknownExecutableVersion.size() == 6);

// Errors of the application object.
inline constexpr std::string_view kGetPathErrorPrefix = "Failed to get '";
static_assert(kGetPathErrorPrefix.size() == 15);
inline constexpr std::string_view kGetPathErrorSuffix = "' path";
static_assert(kGetPathErrorSuffix.size() == 6);
inline constexpr std::string_view kPathNotAbsoluteError = "Path must be absolute";
static_assert(kPathNotAbsoluteError.size() == 21);
inline constexpr std::string_view kSetPathError = "Failed to set path";
static_assert(kSetPathError.size() == 18);
inline constexpr std::string_view kSystemLocaleBeforeReadyError =
    "The system locale can only be read after the app gets ready";
static_assert(kSystemLocaleBeforeReadyError.size() == 59);
inline constexpr std::string_view kAccessibilityBeforeReadyError =
    "Accessibility support can only be turned on or off after the app is ready.";
static_assert(kAccessibilityBeforeReadyError.size() == 74);
inline constexpr std::string_view kHardwareAccelerationAfterReadyError =
    "Hardware acceleration can only be disabled before the app becomes ready.";
static_assert(kHardwareAccelerationAfterReadyError.size() == 72);
inline constexpr std::string_view kDomainBlockingAfterReadyError =
    "Domain blocking for 3D APIs can only be turned off before the app is ready.";
static_assert(kDomainBlockingAfterReadyError.size() == 75);
inline constexpr std::string_view kSandboxAfterReadyError =
    "The sandbox can only be turned on before the app is ready.";
static_assert(kSandboxAfterReadyError.size() == 58);
inline constexpr std::string_view kGpuInfoKindError = "The info kind must be \"complete\" or \"basic\".";
static_assert(kGpuInfoKindError.size() == 44);
inline constexpr std::string_view kGpuAccessNotAllowedPrefix = "GPU access is not allowed since ";
static_assert(kGpuAccessNotAllowedPrefix.size() == 32);

// The kinds of GPU information.
inline constexpr std::string_view kGpuInfoComplete = "complete";
inline constexpr std::string_view kGpuInfoBasic = "basic";

// Where the application's logs go when it asks for the default.
// (kAppLogsFolderName, "Logs", in common/node/names.h.)

// The named paths: name -> path key, sorted byte-wise by name.
inline constexpr std::string_view kAppDataPathName = "appData";
inline constexpr std::string_view kCachePathName = "cache";
inline constexpr std::string_view kCrashDumpsPathName = "crashDumps";
inline constexpr std::string_view kDesktopPathName = "desktop";
inline constexpr std::string_view kDocumentsPathName = "documents";
inline constexpr std::string_view kDownloadsPathName = "downloads";
inline constexpr std::string_view kExePathName = "exe";
inline constexpr std::string_view kExeFolderPathName = "exeFolder";
inline constexpr std::string_view kHomePathName = "home";
inline constexpr std::string_view kLocalDataPathName = "localData";
inline constexpr std::string_view kLogsPathName = "logs";
inline constexpr std::string_view kModulePathName = "module";
inline constexpr std::string_view kMusicPathName = "music";
inline constexpr std::string_view kPicturesPathName = "pictures";
inline constexpr std::string_view kRecentPathName = "recent";
inline constexpr std::string_view kSessionDataPathName = "sessionData";
inline constexpr std::string_view kTempPathName = "temp";
inline constexpr std::string_view kUserDataPathName = "userData";
inline constexpr std::string_view kVideosPathName = "videos";
inline constexpr std::array<std::string_view, 19> kNamedPathNames = {
    kAppDataPathName,  kCachePathName,    kCrashDumpsPathName, kDesktopPathName,
    kDocumentsPathName, kDownloadsPathName, kExePathName,       kExeFolderPathName,
    kHomePathName,     kLocalDataPathName, kLogsPathName,       kModulePathName,
    kMusicPathName,    kPicturesPathName,  kRecentPathName,     kSessionDataPathName,
    kTempPathName,     kUserDataPathName,  kVideosPathName,
};

// Keys of the details of a lost child process and of the process metrics.
inline constexpr std::string_view kProcessTypeKey = "type";
static_assert(kProcessTypeKey.size() == 4);
inline constexpr std::string_view kReasonKey = "reason";
static_assert(kReasonKey.size() == 6);
inline constexpr std::string_view kExitCodeKey = "exitCode";
static_assert(kExitCodeKey.size() == 8);
inline constexpr std::string_view kServiceNameKey = "serviceName";
static_assert(kServiceNameKey.size() == 11);
inline constexpr std::string_view kDisplayNameKey = "name";
static_assert(kDisplayNameKey.size() == 4);
inline constexpr std::string_view kCpuKey = "cpu";
static_assert(kCpuKey.size() == 3);
// (The CPU record's keys, kPercentCpuUsageKey and kIdleWakeupsKey, are the
// process methods' own: common/node/names.h.)
inline constexpr std::string_view kPidKey = "pid";
static_assert(kPidKey.size() == 3);
inline constexpr std::string_view kCreationTimeKey = "creationTime";
static_assert(kCreationTimeKey.size() == 12);
inline constexpr std::string_view kMemoryKey = "memory";
static_assert(kMemoryKey.size() == 6);
inline constexpr std::string_view kWorkingSetSizeKey = "workingSetSize";
static_assert(kWorkingSetSizeKey.size() == 14);
inline constexpr std::string_view kPeakWorkingSetSizeKey = "peakWorkingSetSize";
static_assert(kPeakWorkingSetSizeKey.size() == 18);
inline constexpr std::string_view kPrivateBytesKey = "privateBytes";
static_assert(kPrivateBytesKey.size() == 12);
inline constexpr std::string_view kIntegrityLevelKey = "integrityLevel";
static_assert(kIntegrityLevelKey.size() == 14);
inline constexpr std::string_view kSandboxedKey = "sandboxed";
static_assert(kSandboxedKey.size() == 9);

// The integrity level of a process metric: levels 1 to 4, then any other.
inline constexpr std::array<std::string_view, 5> kIntegrityLevelTexts = {
    "untrusted", "low", "medium", "high", "unknown",
};

// The sections of the GPU information, in the order the record walks them.
inline constexpr std::string_view kGpuDeviceSection = "gpuDevice";
static_assert(kGpuDeviceSection.size() == 9);
inline constexpr std::string_view kVideoDecodeSection = "videoDecodeAcceleratorSupportedProfile";
static_assert(kVideoDecodeSection.size() == 38);
inline constexpr std::string_view kVideoEncodeSection = "videoEncodeAcceleratorSupportedProfile";
static_assert(kVideoEncodeSection.size() == 38);
inline constexpr std::string_view kImageDecodeSection = "imageDecodeAcceleratorSupportedProfile";
static_assert(kImageDecodeSection.size() == 38);
inline constexpr std::string_view kAuxAttributesSection = "auxAttributes";
static_assert(kAuxAttributesSection.size() == 13);
inline constexpr std::string_view kOverlayInfoSection = "overlayInfo";
static_assert(kOverlayInfoSection.size() == 11);

// ---- The browser client ------------------------------------------------------

// What a renderer is told about the application's folder.
inline constexpr std::string_view kAppPathSwitch = "brivanel-app-path";
// Set (to anything), renderers profile the runtime's initialisation
// scripts: they get the switch below.
inline constexpr std::string_view kProfileInitScriptsEnvVar = "BRIVANEL_PROFILE_INIT_SCRIPTS";
static_assert(kProfileInitScriptsEnvVar.size() == 29);
inline constexpr std::string_view kProfileInitScriptsSwitch = "brivanel-profile-init";
static_assert(kProfileInitScriptsSwitch.size() == 21);
// The key the network service's location provider would present; its
// value is never logged.
inline constexpr std::string_view kLocationServiceKeyEnvVar = "BRIVANEL_TOKEN";
static_assert(kLocationServiceKeyEnvVar.size() == 14);
// Crash keys of a child launched from an executable that is not ours.
inline constexpr std::string_view kExpectedChildExeCrashKey = "child-exe-expected";
inline constexpr std::string_view kActualChildExeCrashKey = "child-exe-actual";
inline constexpr size_t kChildExeCrashKeyLength = 256;
// The engine's product token in user agents.
inline constexpr std::string_view kProductToken = "Engine/120.0.6478.234";
static_assert(kProductToken.size() == 21 && kProductToken.ends_with("6478.234"));
// The engine's own name and version, as its user-agent metadata has them.
static_assert(kProductToken.starts_with(platform::content::kEngineProductName) &&
              kProductToken.ends_with(platform::content::kEngineVersion) &&
              kProductToken.size() == platform::content::kEngineProductName.size() + 1 +
                                          platform::content::kEngineVersion.size());

// ---- Privileged schemes (the protocol module) -----------------------------------

inline constexpr std::string_view kProtocolModule = "brivanel_protocol";
// Its name in the public API object.
inline constexpr std::string_view kProtocolPublicName = "protocol";
inline constexpr std::string_view kRegisterSchemesAsPrivilegedFunction =
    "registerSchemesAsPrivileged";
static_assert(kRegisterSchemesAsPrivilegedFunction.size() == 27);
inline constexpr std::string_view kSchemeKey = "scheme";
inline constexpr std::string_view kPrivilegesKey = "privileges";
inline constexpr std::string_view kStandardPrivilege = "standard";
inline constexpr std::string_view kSecurePrivilege = "secure";
static_assert(kSecurePrivilege.size() == 6);
inline constexpr std::string_view kBypassCspPrivilege = "bypassCSP";
inline constexpr std::string_view kServiceWorkersPrivilege = "allowServiceWorkers";
static_assert(kServiceWorkersPrivilege.size() == 19);
inline constexpr std::string_view kSupportFetchApiPrivilege = "supportFetchAPI";
inline constexpr std::string_view kCorsEnabledPrivilege = "corsEnabled";
inline constexpr std::string_view kStreamPrivilege = "stream";
inline constexpr std::string_view kCodeCachePrivilege = "codeCache";
inline constexpr std::string_view kPrivilegedSchemesError =
    "Expected an array of objects with a \"scheme\"";
static_assert(kPrivilegedSchemesError.size() == 44);
inline constexpr std::string_view kCodeCacheWithoutStandardError =
    "The \"codeCache\" privilege needs \"standard\" too: each code-cache scheme must be standard";
static_assert(kCodeCacheWithoutStandardError.size() == 87);
inline constexpr std::string_view kPrivilegedSchemesAfterReadyError =
    "Privileged schemes can only be registered before the app has become ready";
static_assert(kPrivilegedSchemesAfterReadyError.size() == 73);

// Utility processes.
inline constexpr std::string_view kUtilityProcessModule = "brivanel_utility_process";
inline constexpr std::string_view kUtilityProcessPublicName = "utilityProcess";
inline constexpr std::string_view kForkFunction = "_fork";
static_assert(kForkFunction.size() == 5);
inline constexpr std::string_view kUtilityProcessTypeName = "UtilityProcessWrapper";
static_assert(kUtilityProcessTypeName.size() == 21);
// Option keys.
inline constexpr std::string_view kModulePathKey = "modulePath";
static_assert(kModulePathKey.size() == 10);
inline constexpr std::string_view kOptionsKey = "options";
static_assert(kOptionsKey.size() == 7);
inline constexpr std::string_view kEnvKey = "env";
static_assert(kEnvKey.size() == 3);
inline constexpr std::string_view kExecArgvKey = "execArgv";
static_assert(kExecArgvKey.size() == 8);
inline constexpr std::string_view kCwdKey = "cwd";
static_assert(kCwdKey.size() == 3);
inline constexpr std::string_view kStdioKey = "stdio";
static_assert(kStdioKey.size() == 5);
inline constexpr std::string_view kStdioPipe = "pipe";
inline constexpr std::string_view kStdioInherit = "inherit";
inline constexpr std::string_view kStdioIgnore = "ignore";
// Members and events.
inline constexpr std::string_view kUtilityPostMessageMember = "postMessage";
inline constexpr std::string_view kKillMember = "kill";
inline constexpr std::string_view kPidMember = "pid";
inline constexpr std::string_view kStdoutEvent = "stdout";
static_assert(kStdoutEvent.size() == 6);
inline constexpr std::string_view kStderrEvent = "stderr";
static_assert(kStderrEvent.size() == 6);
inline constexpr std::string_view kSpawnEvent = "spawn";
static_assert(kSpawnEvent.size() == 5);
inline constexpr std::string_view kExitEvent = "exit";
static_assert(kExitEvent.size() == 4);
// Errors.
inline constexpr std::string_view kForkOptionsError = "Options must be an object.";
static_assert(kForkOptionsError.size() == 26);
inline constexpr std::string_view kForkArgsError = "Invalid value for args";
static_assert(kForkArgsError.size() == 22);
inline constexpr std::string_view kForkEnvError = "Invalid value for env";
static_assert(kForkEnvError.size() == 21);
inline constexpr std::string_view kForkExecArgvError = "Invalid value for execArgv";
static_assert(kForkExecArgvError.size() == 26);
inline constexpr std::string_view kUtilityTransferListError = "Invalid value for transfer";
static_assert(kUtilityTransferListError.size() == 26);
inline constexpr std::string_view kNullDeviceError = "Cannot open the null device.";
static_assert(kNullDeviceError.size() == 28);
inline constexpr std::string_view kStdioPipeError = "Cannot create a pipe";
static_assert(kStdioPipeError.size() == 20);
inline constexpr std::string_view kDefaultServiceName = "Node Utility Process";
static_assert(kDefaultServiceName.size() == 20);
inline constexpr std::string_view kNullDevice = "/dev/null";
// The public fork's own checks.
inline constexpr std::string_view kForkModulePathError = "The module path must be a string";
inline constexpr std::string_view kForkStdioError =
    "stdio must be \"pipe\", \"inherit\", \"ignore\" or an array of three of them";

// ---- Session contexts ---------------------------------------------------------

// A partition text that starts with this names a session kept on disk (the
// rest is its name); any other non-empty text an in-memory one.
inline constexpr std::string_view kPersistentPartitionPrefix = "persist:";
static_assert(kPersistentPartitionPrefix.size() == 8);
// Below the user-data folder: one folder per on-disk partition, named by
// its escaped, lower-cased name.
inline constexpr std::string_view kPartitionsFolderName = "Partitions";
static_assert(kPartitionsFolderName.size() == 10);
// Each on-disk session's preferences, in its folder.
inline constexpr std::string_view kSessionPreferencesFileName = "Preferences";
static_assert(kSessionPreferencesFileName.size() == 11);
// A session option: false turns its HTTP cache off, true on.
inline constexpr std::string_view kSessionCacheOption = "cache";
static_assert(kSessionCacheOption.size() == 5);
// Switches every session reads: the HTTP cache off; its size in bytes.
inline constexpr std::string_view kDisableHttpCacheSwitch = "brivanel-disable-http-cache";
inline constexpr std::string_view kDiskCacheSizeSwitch = "brivanel-disk-cache-size";
// Comma-separated hosts whose loads (their subdomains' too) go at the
// highest priority and around the per-host connection limit.
inline constexpr std::string_view kPriorityDomainsSwitch = "brivanel-priority-domains";

// Which back end shows the native windows: kWindowBackendX11 or
// kWindowBackendHeadless. Without it: X11 when DISPLAY is set and answers.
inline constexpr std::string_view kWindowBackendSwitch = "brivanel-window-backend";
static_assert(kWindowBackendSwitch.size() == 23);
inline constexpr std::string_view kWindowBackendX11 = "x11";
inline constexpr std::string_view kWindowBackendHeadless = "headless";
// Logged once, followed by the reason, when X11 was wanted and cannot be had.
inline constexpr std::string_view kX11UnavailableWarning =
    "the X11 window back end is unavailable, windows are headless: ";

// Preferences every session registers.
inline constexpr std::string_view kSelectFileFolderPreference = "selectfile.last_directory";
static_assert(kSelectFileFolderPreference.size() == 25);
inline constexpr std::string_view kDownloadFolderPreference = "download.default_directory";
static_assert(kDownloadFolderPreference.size() == 26);
inline constexpr std::string_view kWorkspaceFoldersPreference = "devtools.workspace_folders";
static_assert(kWorkspaceFoldersPreference.size() == 26);
inline constexpr std::string_view kDeviceIdSaltPreference = "media.capture_device_ids_salt";
static_assert(kDeviceIdSaltPreference.size() == 29);
// Keyed by partition key (the decimal text of a hash of the partition's
// folder): the default level, and a dictionary host -> level.
inline constexpr std::string_view kDefaultZoomLevelPreference = "partition.default_zoom_level";
static_assert(kDefaultZoomLevelPreference.size() == 28);
inline constexpr std::string_view kPerHostZoomLevelsPreference = "partition.per_host_zoom_levels";
static_assert(kPerHostZoomLevelsPreference.size() == 30);

// Keys of the device records the choosers store in the granted-device
// table: HID and USB devices by vendor, product and serial number, serial
// ports by the system's persistent id.
inline constexpr std::string_view kDeviceVendorIdKey = "vendorId";
static_assert(kDeviceVendorIdKey.size() == 8);
inline constexpr std::string_view kDeviceProductIdKey = "productId";
static_assert(kDeviceProductIdKey.size() == 9);
inline constexpr std::string_view kDeviceSerialNumberKey = "serialNumber";
inline constexpr std::string_view kSerialPortPersistentIdKey = "persistentDeviceId";
static_assert(kSerialPortPersistentIdKey.size() == 18);
// A port reached over Bluetooth is kept by its path instead.
inline constexpr std::string_view kSerialPortBluetoothPathKey = "bluetoothPortFilePath";
static_assert(kSerialPortBluetoothPathKey.size() == 21);

// Test hooks of sessions (built with test hooks only). A session is named
// by its partition text or by {path}.
inline constexpr std::string_view kSessionInfoFunction = "sessionInfo";
inline constexpr std::string_view kGetZoomLevelFunction = "getZoomLevel";
inline constexpr std::string_view kSetZoomLevelFunction = "setZoomLevel";
inline constexpr std::string_view kGetDeviceIdSaltFunction = "getDeviceIdSalt";
inline constexpr std::string_view kResetDeviceIdSaltFunction = "resetDeviceIdSalt";
inline constexpr std::string_view kSetCaptureDevicesFunction = "setCaptureDevices";
inline constexpr std::string_view kGetCaptureDevicesFunction = "getCaptureDevices";
inline constexpr std::string_view kGetPreferredCaptureDeviceFunction = "getPreferredCaptureDevice";
inline constexpr std::string_view kRecordContextTeardownFunction = "recordContextTeardown";
// networkContextParams(session) -> what the browser client tells the
// network service of the session's network context; networkContext-
// Directories() -> the folders the service may write in.
inline constexpr std::string_view kNetworkContextParamsFunction = "networkContextParams";
inline constexpr std::string_view kNetworkContextDirectoriesFunction = "networkContextDirectories";
inline constexpr std::string_view kNetworkPathKey = "path";
inline constexpr std::string_view kNetworkInMemoryKey = "inMemory";
inline constexpr std::string_view kNetworkUserAgentKey = "userAgent";
inline constexpr std::string_view kNetworkAcceptLanguageKey = "acceptLanguage";
inline constexpr std::string_view kNetworkCacheEnabledKey = "cacheEnabled";
inline constexpr std::string_view kNetworkCacheSizeKey = "cacheSize";
inline constexpr std::string_view kNetworkEncryptedCookiesKey = "encryptedCookies";
// Keys of what sessionInfo answers and of the devices the hooks take.
inline constexpr std::string_view kSessionInfoIdKey = "id";
inline constexpr std::string_view kSessionInfoPathKey = "path";
inline constexpr std::string_view kSessionInfoInMemoryKey = "inMemory";
inline constexpr std::string_view kSessionInfoUseCacheKey = "useCache";
inline constexpr std::string_view kSessionInfoCacheSizeKey = "cacheSize";
inline constexpr std::string_view kSessionInfoPreferencesKey = "preferencesFile";
inline constexpr std::string_view kCaptureDeviceIdKey = "id";
inline constexpr std::string_view kCaptureDeviceNameKey = "name";
inline constexpr std::string_view kAudioCaptureKind = "audio";
inline constexpr std::string_view kVideoCaptureKind = "video";
// The label of the default session in teardown records; other sessions
// are recorded by their key ("partition:<name>", "memory:<name>",
// "path:<path>").
inline constexpr std::string_view kDefaultSessionLabel = "default";
inline constexpr std::string_view kPartitionLabelPrefix = "partition:";
inline constexpr std::string_view kMemoryLabelPrefix = "memory:";
inline constexpr std::string_view kPathLabelPrefix = "path:";
inline constexpr std::string_view kSessionArgumentError =
    "A session is a partition text or {path: absolute path}";

// ---- Event flags handed to menu and tray listeners ------------------------------

inline constexpr std::string_view kEventShiftKey = "shiftKey";
static_assert(kEventShiftKey.size() == 8);
inline constexpr std::string_view kEventControlKey = "ctrlKey";
static_assert(kEventControlKey.size() == 7);
inline constexpr std::string_view kEventAltKey = "altKey";
static_assert(kEventAltKey.size() == 6);
inline constexpr std::string_view kEventMetaKey = "metaKey";
static_assert(kEventMetaKey.size() == 7);
// True when no pointer button took part: a key triggered the event.
inline constexpr std::string_view kEventTriggeredByKeyboardKey = "triggeredByAccelerator";
static_assert(kEventTriggeredByKeyboardKey.size() == 22);

}  // namespace brivanel
