// Fixed texts of the engine stand-in: its switches, process types, schemes,
// features and the start-up lines it logs. Every user reads them from here.
#pragma once

#include <array>
#include <string_view>

namespace platform::content {

// ---- Switches ---------------------------------------------------------------

// Names the kind of a child process; absent (or empty) in the browser.
inline constexpr std::string_view kProcessTypeSwitch = "type";
static_assert(kProcessTypeSwitch.size() == 4);
// Moves the user-data folder (and everything kept under it).
inline constexpr std::string_view kUserDataDirSwitch = "user-data-dir";
static_assert(kUserDataDirSwitch.size() == 13);
// The user-interface language a child loads its resources for.
inline constexpr std::string_view kLangSwitch = "lang";
inline constexpr std::string_view kNoSandboxSwitch = "no-sandbox";
// Goes with the sandbox-off switch: the child is started directly, never
// from a pre-forked template process.
inline constexpr std::string_view kNoZygoteSwitch = "no-zygote";
// A renderer's document features: the experimental ones all on, and named
// ones turned on or off (a comma-joined list as the value).
inline constexpr std::string_view kExperimentalWebFeaturesSwitch =
    "enable-experimental-web-platform-features";
inline constexpr std::string_view kEnableDocumentFeaturesSwitch = "enable-document-features";
inline constexpr std::string_view kDisableDocumentFeaturesSwitch = "disable-document-features";
inline constexpr std::string_view kEnableFeaturesSwitch = "enable-features";
inline constexpr std::string_view kDisableFeaturesSwitch = "disable-features";
// "Trial1/Group1/Trial2/Group2/": field trials forced into given groups.
inline constexpr std::string_view kForceFieldTrialsSwitch = "force-fieldtrials";
// The descriptor number of a child's channel to the process that started it.
inline constexpr std::string_view kChannelSwitch = "brivanel-channel";
// The crash handler's record of the process it serves: the number of an
// inherited pidfd of that process.
inline constexpr std::string_view kCrashClientHandleSwitch = "crash-client-handle";
static_assert(kCrashClientHandleSwitch.size() == 19);

// Origins (and host patterns) that count as secure although they are not:
// entries joined by ','.
inline constexpr std::string_view kSecureOriginAllowlistSwitch =
    "unsafely-treat-insecure-origin-as-secure";

// Turns the spare renderer off: every page's renderer starts when the page
// needs it.
inline constexpr std::string_view kNoSpareRendererSwitch = "brivanel-no-spare-renderer";
static_assert(kNoSpareRendererSwitch.size() == 26);
// Given to a renderer started before any page asked for it, so that it does
// ahead what a page would otherwise wait for. Nothing else of its command
// line differs from a page's own renderer's.
inline constexpr std::string_view kSpareRendererSwitch = "brivanel-spare-renderer";
static_assert(kSpareRendererSwitch.size() == 23);

// The descriptor a launched child finds its channel on.
inline constexpr int kChildChannelFd = 3;

// ---- Launch errors -----------------------------------------------------------

// "cannot start <program>: <step>: <errno text>", logged when a child
// process cannot be started.
inline constexpr std::string_view kLaunchErrorPrefix = "cannot start ";
inline constexpr std::string_view kLaunchErrorSeparator = ": ";
inline constexpr std::string_view kLaunchPrepareError = "invalid launch options";
inline constexpr std::string_view kLaunchForkError = "cannot create the process";
inline constexpr std::string_view kLaunchSetUpError = "cannot set up its descriptors and signals";
// Followed by the folder.
inline constexpr std::string_view kLaunchFolderError = "cannot enter the working folder ";
inline constexpr std::string_view kLaunchExecuteError = "cannot execute the program";

// ---- Files -------------------------------------------------------------------

// The single-instance lock and the socket beside it, in the user-data folder.
inline constexpr std::string_view kSingletonLockFileName = "InstanceLock";
inline constexpr std::string_view kSingletonSocketFileName = "InstanceSocket";

// The folder of a browser context's further storage partitions, below the
// context's own folder.
inline constexpr std::string_view kStoragePartitionsFolderName = "Storage";

// ---- Capture devices -----------------------------------------------------------

// Where Linux lists cameras (one folder per device, its name in "name") and
// sound devices (one line per device: "CC-DD: id : name : playback 1 :
// capture 1").
inline constexpr std::string_view kVideoDeviceClassFolder = "/sys/class/video4linux";
inline constexpr std::string_view kSoundPcmListFile = "/proc/asound/pcm";

// ---- Process types ----------------------------------------------------------

inline constexpr std::string_view kRendererProcess = "renderer";
inline constexpr std::string_view kUtilityProcess = "utility";
inline constexpr std::string_view kGpuProcess = "gpu-process";
inline constexpr std::string_view kPluginProcess = "plugin";
inline constexpr std::string_view kPluginBrokerProcess = "plugin-broker";
inline constexpr std::string_view kCrashHandlerProcess = "crash-handler";
// Forks renderers on platforms that pre-start one; started before anything
// of the embedder runs.
inline constexpr std::string_view kZygoteProcess = "zygote";

// The engine's English names of the process types (process_type.h).
inline constexpr std::string_view kBrowserProcessName = "Browser";
inline constexpr std::string_view kRendererProcessName = "Tab";
inline constexpr std::string_view kUtilityProcessName = "Utility";
inline constexpr std::string_view kZygoteProcessName = "Zygote";
inline constexpr std::string_view kSandboxHelperProcessName = "Sandbox helper";
inline constexpr std::string_view kGpuProcessName = "GPU";
inline constexpr std::string_view kPluginProcessName = "Pepper Plugin";
inline constexpr std::string_view kPluginBrokerProcessName = "Pepper Plugin Broker";
inline constexpr std::string_view kUnknownProcessName = "Unknown";

// ---- Graphics ------------------------------------------------------------------

// The accelerated features whose status the GPU data manager reports, and
// the statuses of a software renderer.
inline constexpr std::array<std::string_view, 10> kGpuFeatureNames = {
    "2d_canvas", "gpu_compositing", "opengl", "rasterization", "video_decode",
    "video_encode", "vulkan", "webgl", "webgl2", "webgpu",
};
inline constexpr std::string_view kRasterThreadsFeature = "multiple_raster_threads";
inline constexpr std::string_view kFeatureUnavailableSoftware = "unavailable_software";
inline constexpr std::string_view kFeatureDisabledSoftware = "disabled_software";
inline constexpr std::string_view kFeatureEnabledOn = "enabled_on";

// ---- Languages ----------------------------------------------------------------

// The language of a user whose locale names none (the C locale).
inline constexpr std::string_view kDefaultLanguageTag = "en-US";

// ---- Schemes ----------------------------------------------------------------

inline constexpr std::string_view kFileScheme = "file";
// Pages and scripts of browser extensions.
inline constexpr std::string_view kExtensionScheme = "extension-bundle";
static_assert(kExtensionScheme.size() == 16);
// The type of a plugin element that hosts a guest page.
inline constexpr std::string_view kBrowserPluginMimeType = "application/browser-plugin";
static_assert(kBrowserPluginMimeType.size() == 26);
// The pages of the DevTools front end, and the engine's own pages.
inline constexpr std::string_view kDevToolsScheme = "devtools";
// The host of the built-in DevTools front end under that scheme.
inline constexpr std::string_view kDevToolsHost = "devtools";
inline constexpr std::string_view kInternalPagesScheme = "engine";
// The DevTools front end's host under its scheme, and the path prefix of
// its files there.
inline constexpr std::string_view kDevToolsFrontEndHost = "devtools";
inline constexpr std::string_view kDevToolsFrontEndPathPrefix = "frontend";
// The global function of a built-in page that its browser end's events
// call: (event name, ...arguments).
inline constexpr std::string_view kWebUIListenerFunction = "webUIListenerCallback";

// ---- The engine itself ------------------------------------------------------

// Its product name and version, as its brand in user-agent metadata.
inline constexpr std::string_view kEngineProductName = "Engine";
inline constexpr std::string_view kEngineVersion = "120.0.6478.234";
// What user-agent metadata names as the system.
inline constexpr std::string_view kUserAgentPlatform = "Linux";

// ---- Web preferences ---------------------------------------------------------

// The script of text in no particular script (ISO 15924): the fonts a
// document gets are this script's.
inline constexpr std::string_view kCommonScript = "Zyyy";

// ---- Features ---------------------------------------------------------------

// Features of the engine that an embedder may switch off by name.
inline constexpr std::string_view kBackForwardCacheFeature = "BackForwardCache";
inline constexpr std::string_view kSpareRendererProcessFeature = "SpareRendererProcess";
inline constexpr std::string_view kBackgroundTimerThrottlingFeature = "BackgroundTimerThrottling";

// ---- What start-up logs (at INFO) --------------------------------------------

// Followed by the start-up snapshot file the browser would load, or by
// kDefaultSnapshotLogText.
inline constexpr std::string_view kSnapshotLogPrefix = "start-up snapshot: ";
inline constexpr std::string_view kDefaultSnapshotLogText = "(default)";
// Followed by a scheme list's label, "=" and its schemes joined by ",".
inline constexpr std::string_view kSchemeListLogPrefix = "scheme list ";
// The labels of the scheme lists, in the order of the Schemes record.
inline constexpr std::array<std::string_view, 10> kSchemeListLabels = {
    "standard", "referrer",     "savable",     "service-worker", "local",
    "no-access", "cors-enabled", "csp-bypassing", "secure",       "empty-document",
};

// Where in-process stack dumping starts its report on standard error; the
// signal number follows.
inline constexpr std::string_view kStackDumpSignalText = "Received signal ";
// The key of a crash report's line that names the process type its
// reporter was started for.
inline constexpr std::string_view kCrashReportProcessTypeKey = "ptype";
static_assert(kCrashReportProcessTypeKey.size() == 5);
// The uploader's record in the report folder: one line per upload,
// "<seconds since the Unix epoch>,<upload id>", oldest first.
inline constexpr std::string_view kCrashUploadListFileName = "uploads.log";
static_assert(kCrashUploadListFileName.size() == 11);

// A page's console line in the browser's log: the prefix, the text in
// quotes, the source separator, the source, then the line in parentheses.
inline constexpr std::string_view kConsoleLogPrefix = "CONSOLE: \"";
inline constexpr std::string_view kConsoleLogSourceText = "\", source: ";

// The kind words of desktop media ids' text form.
inline constexpr std::string_view kScreenMediaKind = "screen";
inline constexpr std::string_view kWindowMediaKind = "window";

// ---- Web storage ---------------------------------------------------------------

// The local storage file in a session's folder.
inline constexpr std::string_view kLocalStorageFileName = "Local Storage.sqlite";
static_assert(kLocalStorageFileName.size() == 20);
// What a file that could not be read as ours is renamed with.
inline constexpr std::string_view kDamagedStorageSuffix = ".damaged";
static_assert(kDamagedStorageSuffix.size() == 8);
// The one storage key of every file page.
inline constexpr std::string_view kFileStorageKey = "file://";
static_assert(kFileStorageKey.size() == 7);
// The IndexedDB file in a session's folder.
inline constexpr std::string_view kIndexedDBFileName = "IndexedDB.sqlite";
static_assert(kIndexedDBFileName.size() == 16);

// ---- Out of memory -------------------------------------------------------------

// Logged by a renderer that ends for want of memory, followed by where V8
// ran out: of its JavaScript heap, or of memory outside it.
inline constexpr std::string_view kOutOfHeapMemoryLog = "Out of JavaScript heap memory in ";
static_assert(kOutOfHeapMemoryLog.size() == 33);
inline constexpr std::string_view kOutOfMemoryLog = "Out of memory in ";
static_assert(kOutOfMemoryLog.size() == 17);

// ---- Debugging protocol ---------------------------------------------------------

// The target type of a page's agent host.
inline constexpr std::string_view kDevToolsPageTargetType = "page";
static_assert(kDevToolsPageTargetType.size() == 4);
// The target types of workers' agent hosts (no host of either is made: this
// platform runs no shared or service workers).
inline constexpr std::string_view kDevToolsSharedWorkerTargetType = "shared_worker";
static_assert(kDevToolsSharedWorkerTargetType.size() == 13);
inline constexpr std::string_view kDevToolsServiceWorkerTargetType = "service_worker";
static_assert(kDevToolsServiceWorkerTargetType.size() == 14);
// The protocol versions a client may ask for.
inline constexpr std::array<std::string_view, 4> kDevToolsProtocolVersions = {"1.0", "1.1", "1.2",
                                                                              "1.3"};
// The protocol's keys the agent host reads and writes.
inline constexpr std::string_view kDevToolsIdKey = "id";
static_assert(kDevToolsIdKey.size() == 2);
inline constexpr std::string_view kDevToolsMethodKey = "method";
static_assert(kDevToolsMethodKey.size() == 6);
inline constexpr std::string_view kDevToolsParamsKey = "params";
static_assert(kDevToolsParamsKey.size() == 6);
inline constexpr std::string_view kDevToolsSessionIdKey = "sessionId";
static_assert(kDevToolsSessionIdKey.size() == 9);
inline constexpr std::string_view kDevToolsResultKey = "result";
static_assert(kDevToolsResultKey.size() == 6);
inline constexpr std::string_view kDevToolsErrorKey = "error";
static_assert(kDevToolsErrorKey.size() == 5);
inline constexpr std::string_view kDevToolsCodeKey = "code";
static_assert(kDevToolsCodeKey.size() == 4);
inline constexpr std::string_view kDevToolsMessageKey = "message";
static_assert(kDevToolsMessageKey.size() == 7);
// The methods the host answers itself; every other method of a domain in
// kDevToolsRendererDomains goes to the page's renderer.
inline constexpr std::string_view kDevToolsPageNavigate = "Page.navigate";
inline constexpr std::string_view kDevToolsPageReload = "Page.reload";
inline constexpr std::string_view kDevToolsTargetGetTargets = "Target.getTargets";
inline constexpr std::array<std::string_view, 6> kDevToolsRendererDomains = {
    "Runtime", "Debugger", "Profiler", "HeapProfiler", "Console", "Schema"};
// The protocol's error codes and the host's texts for them.
inline constexpr int kDevToolsParseErrorCode = -32700;
inline constexpr int kDevToolsInvalidRequestCode = -32600;
inline constexpr int kDevToolsMethodNotFoundCode = -32601;
inline constexpr int kDevToolsInvalidParamsCode = -32602;
inline constexpr int kDevToolsServerErrorCode = -32000;
inline constexpr std::string_view kDevToolsParseErrorText = "Message must be a valid JSON object";
static_assert(kDevToolsParseErrorText.size() == 35);
inline constexpr std::string_view kDevToolsInvalidRequestText =
    "Message must have an integer id and a method name";
static_assert(kDevToolsInvalidRequestText.size() == 49);
// Method-not-found: the method's name in quotes, then this.
inline constexpr std::string_view kDevToolsMethodNotFoundSuffix = "' wasn't found";
static_assert(kDevToolsMethodNotFoundSuffix.size() == 14);
inline constexpr std::string_view kDevToolsNoSessionText = "No session with the given id";
static_assert(kDevToolsNoSessionText.size() == 28);
inline constexpr std::string_view kDevToolsBadUrlText = "Cannot navigate to that URL";
static_assert(kDevToolsBadUrlText.size() == 27);
inline constexpr std::string_view kDevToolsTargetInfosKey = "targetInfos";
static_assert(kDevToolsTargetInfosKey.size() == 11);

// ---- Bad messages -------------------------------------------------------------

// What the browser logs when it kills a renderer for a bad message, followed
// by the renderer's id, ": " and the reason's name below.
inline constexpr std::string_view kBadMessageLogPrefix = "Killing renderer for a bad message: ";
// The names of the BadMessageReason values, in their order.
inline constexpr std::array<std::string_view, 17> kBadMessageReasonNames = {
    "unknown frame",          "unexpected commit",        "main frame detached",
    "frame message refused",  "runtime message refused",  "channel broken",
    "negative size",          "second dialog",            "cookie of another origin",
    "bad websocket request",  "notification number reused", "storage of another origin",
    "broadcast of another origin", "blob URL of another origin",
    "debugging session not attached", "indexeddb connection not held",
    "find reply of no request",
};

// ---- Tracing -----------------------------------------------------------------

// Carries the browser's running trace configuration to a child started
// while it records ("category filter|trace options").
inline constexpr std::string_view kTraceStartupSwitch = "brivanel-trace-startup";
static_assert(kTraceStartupSwitch.size() == 22);
// The category of the runtime's own spans.
inline constexpr std::string_view kRuntimeTraceCategory = "brivanel";
static_assert(kRuntimeTraceCategory.size() == 8);
// Categories that only those who name them record.
inline constexpr std::string_view kDisabledByDefaultPrefix = "disabled-by-default-";
static_assert(kDisabledByDefaultPrefix.size() == 20);
// The runtime's spans and their argument: a page's IPC message reaching
// the browser, a renderer blocked on its sync IPC call, a call across the
// world bridge, a browser message reaching a renderer frame, a Node.js
// environment's start.
inline constexpr std::string_view kPageIpcSpan = "PageIpcMessage";
inline constexpr std::string_view kBlockingIpcSpan = "BlockingIpcCall";
inline constexpr std::string_view kWorldBridgeSpan = "WorldBridgeCall";
inline constexpr std::string_view kMessageReceiverSpan = "RendererMessage";
inline constexpr std::string_view kNodeStartSpan = "NodeEnvironmentStart";
inline constexpr std::string_view kChannelSpanArgument = "channel";
static_assert(kChannelSpanArgument.size() == 7);
// What a trace names each process kind.
inline constexpr std::string_view kBrowserTraceLabel = "Browser";
inline constexpr std::string_view kRendererTraceLabel = "Renderer";
inline constexpr std::string_view kUtilityTraceLabel = "Utility";

}  // namespace platform::content
