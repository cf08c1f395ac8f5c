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

// What the browser process says until it can start applications.
inline constexpr std::string_view kApplicationsUnavailable =
    "brivanel: running applications is not available in this build yet";

// ---- Main delegate -----------------------------------------------------------

// Asks for the sandbox even where the platform's no-sandbox switch is set.
inline constexpr std::string_view kEnableSandboxSwitch = "brivanel-enable-sandbox";
// The internal synchronous message by which a frame's runtime asks the
// browser for its page's preload scripts. The answer, for the asking
// frame's own page only, is an array of entries in the order they run:
// {path} for a renderer that loads them itself; for a sandboxed one
// {path, source}, or {path, error} for a file the browser could not read.
// A frame that may not run the preload gets an empty array.
inline constexpr std::string_view kPreloadPathsChannel = "brivanel:preload-paths";
inline constexpr std::string_view kPreloadEntryPathKey = "path";
inline constexpr std::string_view kPreloadEntrySourceKey = "source";
inline constexpr std::string_view kPreloadEntryErrorKey = "error";
inline constexpr std::string_view kPreloadUnreadableError =
    "The preload script is not an absolute path of a readable file.";
// The renderer's client id, the first part of its context ids (the
// browser writes the process's id).
inline constexpr std::string_view kRendererClientIdSwitch = "renderer-client-id";
// A renderer started for a page whose dedicated workers get Node.js.
inline constexpr std::string_view kNodeInWorkerSwitch = "brivanel-node-in-worker";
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
// The application's identity when nothing set one: "$1" is the product name.
inline constexpr std::string_view kAppUserModelIdTemplate = "Brivanel.App.$1";
static_assert(kAppUserModelIdTemplate.size() == 15);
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
inline constexpr std::string_view kFetchSchemesSwitch = "fetch-schemes";
static_assert(kFetchSchemesSwitch.size() == 13);
inline constexpr std::string_view kStreamingSchemesSwitch = "streaming-schemes";
inline constexpr std::string_view kCodeCacheSchemesSwitch = "code-cache-schemes";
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
// The extension whose pages are the document viewer's own: only they run
// its internal plugin.
inline constexpr std::string_view kDocumentViewerExtensionId = "anjlgblhkpajocegnpmigmbnlloodnne";
static_assert(kDocumentViewerExtensionId.size() == 32);

// ---- Served-process exit monitor ---------------------------------------------

inline constexpr std::string_view kExitWatcherThreadName = "ExitCodeWatcherThread";
static_assert(kExitWatcherThreadName.size() == 21 && kExitWatcherThreadName.ends_with("erThread"));
inline constexpr std::string_view kServedExitCodeHistogram = "Stability.BrowserExitCodes";
static_assert(kServedExitCodeHistogram.size() == 26);

}  // namespace brivanel

// ---- Node.js options and the options variable --------------------------------

namespace brivanel {

// Node.js itself reads only this one; the runtime filters it first.
inline constexpr std::string_view kNodeOptionsVariable = "NODE_OPTIONS";
static_assert(kNodeOptionsVariable.size() == 12);
inline constexpr std::string_view kCertificatePathVariable = "NODE_EXTRA_CA_CERTS";
static_assert(kCertificatePathVariable.size() == 19);
// Set, it makes the executable count as a packaged application whatever
// its name.
inline constexpr std::string_view kPackagedAppVariable = "BRIVANEL_TREAT_AS_PACKAGED";
static_assert(kPackagedAppVariable.size() == 26);
// The executable's own base name; any other name means a packaged copy.
inline constexpr std::string_view kRuntimeExecutableName = "brivanel";

inline constexpr std::string_view kNodeOptionsDisabledWarning =
    "Node.js options from the environment are not honoured.";
static_assert(kNodeOptionsDisabledWarning.size() == 54);
inline constexpr std::string_view kPackagedOptionError =
    "Only a few Node.js options work in packaged programs.";
static_assert(kPackagedOptionError.size() == 53);
inline constexpr std::string_view kPackagedOptionRemoved = " Removed from the options variable: ";
static_assert(kPackagedOptionRemoved.size() == 36);
inline constexpr std::string_view kRefusedOptionPrefix = "Node.js option '";
static_assert(kRefusedOptionPrefix.size() == 16);
inline constexpr std::string_view kRefusedOptionSuffix = "' is not allowed; it was cut.";
static_assert(kRefusedOptionSuffix.size() == 29);

// The first element of the argument list Node.js is initialised with.
inline constexpr std::string_view kNodeProgramName = "brivanel";
// Passed to Node.js in place of the per-environment setting this Node.js
// does not expose.
inline constexpr std::string_view kUnhandledRejectionsOption =
    "--unhandled-rejections=warn-with-error-code";
// Appended for renderers and workers, whose pages bring their own fetch.
inline constexpr std::string_view kNoExperimentalFetchOption = "--no-experimental-fetch";
// Appended for renderers: a native addon that is not context-aware cannot
// serve several page environments of one isolate, so it fails to load.
inline constexpr std::string_view kForceContextAwareOption = "--force-context-aware";
// The help option in Node.js's spelling and in V8's single-dash one:
// exec arguments that are never handed to V8, which would print its help
// and end the process.
inline constexpr std::string_view kNodeHelpOption = "--help";
inline constexpr std::string_view kV8HelpOption = "-help";

// Node.js's warning hint asks for an option that this runtime's command
// line does not pass on; the hint says what works here instead: the
// options variable, else the `process` property that Node.js reads as it
// prints a warning. Node.js's options and properties for each kind:
inline constexpr std::string_view kTraceWarningsOption = "--trace-warnings";
inline constexpr std::string_view kTraceDeprecationOption = "--trace-deprecation";
inline constexpr std::string_view kTraceWarningsProperty = "traceProcessWarnings";
inline constexpr std::string_view kTraceDeprecationProperty = "traceDeprecation";
// "(Use `NODE_OPTIONS=--trace-warnings brivanel ...` to show where the
// warning was created)", or "(Set `process.traceProcessWarnings = true`
// to show ...)": the words around the option or property.
inline constexpr std::string_view kWarningHintUse = "(Use `";
static_assert(kWarningHintUse.size() == 6);
inline constexpr std::string_view kWarningHintSet = "(Set `process.";
static_assert(kWarningHintSet.size() == 14);
inline constexpr std::string_view kWarningHintSetValue = " = true";
static_assert(kWarningHintSetValue.size() == 7);
inline constexpr std::string_view kWarningHintEnd = "` to show where the warning was created)";
static_assert(kWarningHintEnd.size() == 40);

// A Node.js option on the command line that BuildNodeArguments does not
// pass on is named once on standard error, after the program name:
// prefix, the option, the middle, then the reason.
inline constexpr std::string_view kDroppedOptionPrefix = "the Node.js option ";
static_assert(kDroppedOptionPrefix.size() == 19);
inline constexpr std::string_view kDroppedOptionMiddle = " was not passed on: ";
static_assert(kDroppedOptionMiddle.size() == 20);
inline constexpr std::string_view kDroppedInspectorReason =
    "this executable lets no inspector options through";
static_assert(kDroppedInspectorReason.size() == 49);
inline constexpr std::string_view kDroppedOptionReason =
    "the command line passes only a few Node.js options";
static_assert(kDroppedOptionReason.size() == 50);
// Added to the reason where the options variable would pass it:
// the text, then the variable's name.
inline constexpr std::string_view kDroppedOptionVariableHint = "; it can be given in ";
static_assert(kDroppedOptionVariableHint.size() == 21);

// Inspector options that set where an inspector would listen but start
// none.
inline constexpr std::string_view kInspectPortOption = "--inspect-port";
inline constexpr std::string_view kInspectPublishUidOption = "--inspect-publish-uid";
inline constexpr std::string_view kDebugPortOption = "--debug-port";

// Option tables: sorted byte-wise for binary search.
inline constexpr std::array<std::string_view, 8> kInspectorOptions = {
    "--debug",       "--debug-brk",        "--debug-port",   "--inspect",
    "--inspect-brk", "--inspect-brk-node", "--inspect-port", "--inspect-publish-uid",
};
inline constexpr std::array<std::string_view, 5> kAlwaysAllowedOptions = {
    "--dns-result-order", "--enable-source-maps",      "--max-http-header-size",
    "--no-deprecation",   "--openssl-legacy-provider",
};
inline constexpr std::array<std::string_view, 10> kPackagedAllowedOptions = {
    "--dns-result-order", "--max-http-header-size", "--openssl-legacy-provider",
    "--tls-cipher-list",  "--tls-max-v1.2",         "--tls-max-v1.3",
    "--tls-min-v1.0",     "--tls-min-v1.1",         "--tls-min-v1.2",
    "--tls-min-v1.3",
};
// Never taken from the environment: they would change what the process
// trusts or how its cryptography is configured.
inline constexpr std::array<std::string_view, 6> kRefusedOptions = {
    "--enable-fips",          "--force-fips",      "--openssl-config",
    "--openssl-shared-config", "--use-bundled-ca", "--use-openssl-ca",
};

// ---- Node.js environments and the application's locations ------------------

// (The browser's type text is kBrowserProcessTypeName, bindings/names.h.)
inline constexpr std::string_view kWorkerProcessType = "worker";
static_assert(kWorkerProcessType.size() == 6);

inline constexpr std::string_view kAppArchiveLocation = "app.vesk";
inline constexpr std::string_view kAppFolderLocation = "app";
static_assert(kAppFolderLocation.size() == 3);
inline constexpr std::string_view kDefaultAppLocation = "builtin-app.vesk";
static_assert(kDefaultAppLocation.size() == 16);

// Private values of the global object that the browser's initialisation
// script reads.
inline constexpr std::string_view kAppLookupPathsKey = "appLookupPaths";
static_assert(kAppLookupPathsKey.size() == 14);
inline constexpr std::string_view kOnlyArchiveFuseKey = "onlyLoadAppFromArchiveFuse";
static_assert(kOnlyArchiveFuseKey.size() == 26);
// The native functions through which the browser's initialisation script
// applies the application's name and version from its package.json.
inline constexpr std::string_view kAppIdentityKey = "brivanelAppIdentity";
inline constexpr std::string_view kSetNameMethod = "setName";
inline constexpr std::string_view kSetVersionMethod = "setVersion";
// Where each kind's initialisation script publishes its public API object.
inline constexpr std::string_view kPublicApiKey = "brivanelPublicApi";
// What applications require to reach that object.
inline constexpr std::string_view kPublicModuleName = "brivanel";

// The identifier of a kind's initialisation script, inserted as the second
// element of process.argv: prefix, process type, suffix.
inline constexpr std::string_view kInitScriptPrefix = "brivanel/boot/";
static_assert(kInitScriptPrefix.size() == 14);
inline constexpr std::string_view kInitScriptSuffix = "/init";
static_assert(kInitScriptSuffix.size() == 5);
// A hidden value of `process`: the second argument Node.js was given (the
// identifier above, or the main script that names the inspector's target),
// which the initialisation script takes out of process.argv.
inline constexpr std::string_view kInsertedArgumentKey = "brivanelInsertedArgument";
static_assert(kInsertedArgumentKey.size() == 24);

// Child processes of this executable that Node.js's fork starts (those
// with an IPC channel) run as Node.js. A hidden value of `process` holds
// the function that reads the run-as-Node fuse; fork fails with the error
// when the fuse is off.
inline constexpr std::string_view kRunAsNodeFuseKey = "brivanelRunAsNodeFuse";
// A hidden value of `process` holds the function that tells whether the
// Node.js options variable reaches this process's Node.js (fuse 2 on and
// no packaged application's allow-list in the way): Node.js's warning hint
// names it then.
inline constexpr std::string_view kNodeOptionsVariableWorksKey = "brivanelNodeOptionsWork";
static_assert(kNodeOptionsVariableWorksKey.size() == 23);
inline constexpr std::string_view kForkWithoutRunAsNodeError =
    "child_process.fork cannot start this executable as Node.js: its run-as-Node fuse is off";

// Built-in script identifiers (paths under lib/ without ".js").
inline constexpr std::string_view kPreloadScriptId = "common/node_init";
// Makes the children that Node.js's fork starts from this executable run
// as Node.js; the preload runs it, and so does run-as-Node mode, which has
// no preload.
inline constexpr std::string_view kChildSpawnScriptId = "common/child_spawn";
// Unwinds Node.js's async context stack after an error nothing caught in a
// renderer's or a worker's Node.js context (its module exports the function).
inline constexpr std::string_view kAsyncContextUnwindScriptId = "common/async_context_unwind";

// What import() rejects with (a TypeError) in a renderer's Node.js context
// other than a document's main world (a preload's isolated world, a vm
// context): Node.js's loader cannot be asked from there.
inline constexpr std::string_view kNodeImportUnavailableError =
    "import() is not available in a renderer's Node.js context; use require()";
static_assert(kNodeImportUnavailableError.size() == 72);
inline constexpr std::string_view kProcessParameter = "process";
static_assert(kProcessParameter.size() == 7);
inline constexpr std::string_view kRequireParameter = "require";
static_assert(kRequireParameter.size() == 7);

// Properties the runtime adds to `process`.
inline constexpr std::string_view kProcessTypeProperty = "type";
static_assert(kProcessTypeProperty.size() == 4);
inline constexpr std::string_view kAppCodeLoadedMethod = "appCodeLoaded";
static_assert(kAppCodeLoadedMethod.size() == 13);
inline constexpr std::string_view kResourcesPathProperty = "resourcesPath";
static_assert(kResourcesPathProperty.size() == 13);
inline constexpr std::string_view kSubprocessPathProperty = "subprocessPath";
static_assert(kSubprocessPathProperty.size() == 14);
inline constexpr std::string_view kVersionsProperty = "versions";
static_assert(kVersionsProperty.size() == 8);
inline constexpr std::string_view kRuntimeVersionKey = "brivanel";
inline constexpr std::string_view kPlatformVersionKey = "engine";
static_assert(kPlatformVersionKey.size() == 6);
// The version of the platform layer the runtime stands on.
inline constexpr std::string_view kPlatformVersion = "0.1.0-platform";
static_assert(kPlatformVersion.size() == 14);
inline constexpr std::string_view kResourcesFolderName = "resources";
static_assert(kResourcesFolderName.size() == 9);
// Emitted on `process` once the environment has loaded.
inline constexpr std::string_view kLoadedEvent = "loaded";
static_assert(kLoadedEvent.size() == 6);
inline constexpr std::string_view kEmitWarningMethod = "emitWarning";
static_assert(kEmitWarningMethod.size() == 11);
inline constexpr std::string_view kActivateLoopMethod = "activateUvLoop";
static_assert(kActivateLoopMethod.size() == 14);

// Node.js's own properties of `process` that the runtime's exit event
// reads and sets.
inline constexpr std::string_view kExitCodeProperty = "exitCode";
static_assert(kExitCodeProperty.size() == 8);
inline constexpr std::string_view kExitingProperty = "_exiting";
static_assert(kExitingProperty.size() == 8);
// How long an orderly end waits for standard output and error to take what
// was written to them, and, in the browser, for its utility children to
// run their exit events and end.
inline constexpr int kExitOutputDrainTimeoutMs = 5000;
inline constexpr int kChildExitWaitTimeoutMs = 5000;

// Log texts and crash keys of environments and built-in scripts.
inline constexpr std::string_view kEnvironmentCreationError =
    "Could not create the Node.js environment of kind: ";
static_assert(kEnvironmentCreationError.size() == 50);
inline constexpr std::string_view kWithMessage = " with message: ";
static_assert(kWithMessage.size() == 15);
inline constexpr std::string_view kFatalErrorPrefix = "V8 fatal error in: ";
static_assert(kFatalErrorPrefix.size() == 19);
inline constexpr std::string_view kFatalLocationCrashKey = "script-fatal-error-source";
static_assert(kFatalLocationCrashKey.size() == 25);
inline constexpr std::string_view kFatalMessageCrashKey = "script-fatal-error-message";
static_assert(kFatalMessageCrashKey.size() == 26);
inline constexpr std::string_view kBuiltinScriptError = "An error was thrown by the built-in script";
static_assert(kBuiltinScriptError.size() == 42);
inline constexpr std::string_view kExecutionTerminated = "Script execution has been terminated";
static_assert(kExecutionTerminated.size() == 36);
inline constexpr std::string_view kUnknownFailure = "Unknown failure.";
static_assert(kUnknownFailure.size() == 16);

// ---- Modules of every process ------------------------------------------------

inline constexpr std::string_view kCommandLineModule = "brivanel_command_line";
inline constexpr std::string_view kEnvironmentModule = "brivanel_environment";
inline constexpr std::string_view kEmptyCommonModule = "brivanel_empty";
inline constexpr std::string_view kV8UtilModule = "brivanel_v8_util";
// Built with test hooks only: lets end-to-end tests drive the platform
// stand-ins (start a child process of a kind, end it).
inline constexpr std::string_view kTestHooksModule = "brivanel_test_hooks";
inline constexpr std::string_view kLaunchChildProcessFunction = "launchChildProcess";
inline constexpr std::string_view kChildProcessPidFunction = "childProcessPid";
inline constexpr std::string_view kStopChildProcessFunction = "stopChildProcess";
inline constexpr std::string_view kTestHooksBrowserOnlyError =
    "Child processes are started by the browser process";

// Sets the built-in layer up in a Worker thread, whose environment Node.js
// starts without the runtime's start-up; see lib/common/worker_threads.js.
inline constexpr std::string_view kWorkerThreadModule = "brivanel_worker_thread";
inline constexpr std::string_view kSetUpWorkerThreadFunction = "setUpWorkerThread";
inline constexpr std::string_view kInheritedExecArgvFunction = "inheritedExecArgv";
inline constexpr std::string_view kRunsAsNodeFunction = "runsAsNode";
inline constexpr std::string_view kWorkerThreadOnlyError =
    "The built-in layer is set up this way in Worker threads only";
inline constexpr std::string_view kWorkerSetUpArgumentsError =
    "setUpWorkerThread expects process and require";
// The Worker's bootstrap needs Node.js's internal modules.
inline constexpr std::string_view kExposeInternalsOption = "--expose-internals";
// Node.js options this runtime may pass on that hold for the whole process:
// a Worker refuses them in its own list, and has them anyway.
inline constexpr std::array<std::string_view, 1> kProcessWideNodeOptions = {
    "--openssl-legacy-provider",
};

// Command-line module methods.
inline constexpr std::string_view kHasSwitchMethod = "hasSwitch";
static_assert(kHasSwitchMethod.size() == 9);
inline constexpr std::string_view kGetSwitchValueMethod = "getSwitchValue";
static_assert(kGetSwitchValueMethod.size() == 14);
inline constexpr std::string_view kAppendSwitchMethod = "appendSwitch";
static_assert(kAppendSwitchMethod.size() == 12);
inline constexpr std::string_view kAppendArgumentMethod = "pushArgument";
static_assert(kAppendArgumentMethod.size() == 12);
inline constexpr std::string_view kRemoveSwitchMethod = "removeSwitches";
static_assert(kRemoveSwitchMethod.size() == 14);
// A switch whose name ends with this (any ASCII case) takes a file path.
inline constexpr std::string_view kPathSwitchSuffix = "-path";
static_assert(kPathSwitchSuffix.size() == 5);

// Environment module methods.
inline constexpr std::string_view kGetVariableMethod = "getVar";
static_assert(kGetVariableMethod.size() == 6);
inline constexpr std::string_view kHasVariableMethod = "hasVar";
static_assert(kHasVariableMethod.size() == 6);
inline constexpr std::string_view kSetVariableMethod = "setVar";
static_assert(kSetVariableMethod.size() == 6);

// V8-utility module functions.
inline constexpr std::string_view kGetHiddenValueFunction = "getHiddenValue";
static_assert(kGetHiddenValueFunction.size() == 14);
inline constexpr std::string_view kSetHiddenValueFunction = "setHiddenValue";
static_assert(kSetHiddenValueFunction.size() == 14);
inline constexpr std::string_view kGetObjectHashFunction = "getObjectHash";
static_assert(kGetObjectHashFunction.size() == 13);
// Also the name of the heap-snapshot method on `process`.
inline constexpr std::string_view kTakeHeapSnapshotFunction = "takeHeapSnapshot";
static_assert(kTakeHeapSnapshotFunction.size() == 16);
inline constexpr std::string_view kRequestGarbageCollectionFunction =
    "requestGarbageCollectionForTesting";
static_assert(kRequestGarbageCollectionFunction.size() == 34);
inline constexpr std::string_view kTriggerFatalErrorFunction = "triggerFatalErrorForTesting";
static_assert(kTriggerFatalErrorFunction.size() == 27);
inline constexpr std::string_view kRunUntilIdleFunction = "runUntilIdle";
static_assert(kRunUntilIdleFunction.size() == 12);
// The V8 flag that makes a full collection for testing safe to ask for.
inline constexpr std::string_view kExposeGcFlag = "--expose-gc";

// ---- Browser process services ------------------------------------------------

inline constexpr std::string_view kNoProxyServerSwitch = "no-proxy-server";
inline constexpr std::string_view kProxyPacUrlSwitch = "proxy-pac-url";
inline constexpr std::string_view kProxyAutoDetectSwitch = "proxy-auto-detect";
inline constexpr std::string_view kProxyServerSwitch = "proxy-server";
inline constexpr std::string_view kProxyBypassListSwitch = "proxy-bypass-list";
inline constexpr std::string_view kProxyPreference = "proxy";
static_assert(kProxyPreference.size() == 5);
inline constexpr std::string_view kLocalStateFileName = "local-state";
static_assert(kLocalStateFileName.size() == 11);

}  // namespace brivanel

// ---- Application identity and build features ---------------------------------

namespace brivanel {

// The user agent's product text while the application goes by the
// runtime's own name: the runtime and the platform layer with versions.
inline constexpr std::string_view kProductUserAgentText = "Brivanel/0.10.0 Engine/0.1.0-platform";
static_assert(kProductUserAgentText.size() == 37);
static_assert(kProductUserAgentText.starts_with(kProductName) &&
              kProductUserAgentText.substr(kProductName.size() + 1, kRuntimeVersion.size()) ==
                  kRuntimeVersion &&
              kProductUserAgentText.ends_with(kPlatformVersion));
// Any other name: the name without spaces, the application's version and
// the platform layer's version, in this order.
inline constexpr std::string_view kUserAgentProductFormat = "%s/%s Engine/%s";

inline constexpr std::string_view kBuildFeaturesModule = "brivanel_build_features";
// The six questions in the order the module answers them, with the answer
// this build gives.
inline constexpr std::string_view kSpellCheckerFeature = "isBuiltinSpellCheckerEnabled";
static_assert(kSpellCheckerFeature.size() == 28);
inline constexpr std::string_view kDocumentViewerFeature = "isDocViewerEnabled";
static_assert(kDocumentViewerFeature.size() == 18);
inline constexpr std::string_view kFakeLocationFeature = "isFakeLocationProviderEnabled";
static_assert(kFakeLocationFeature.size() == 29);
inline constexpr std::string_view kViewsApiFeature = "isViewsApiEnabled";
static_assert(kViewsApiFeature.size() == 17);
inline constexpr std::string_view kCastingFeature = "isCastingEnabled";
static_assert(kCastingFeature.size() == 16);
inline constexpr std::string_view kExtensionsFeature = "isExtensionsEnabled";
static_assert(kExtensionsFeature.size() == 19);

}  // namespace brivanel

// ---- Process methods ---------------------------------------------------------

namespace brivanel {

inline constexpr std::string_view kCrashMethod = "crash";
static_assert(kCrashMethod.size() == 5);
inline constexpr std::string_view kHangMethod = "hang";
static_assert(kHangMethod.size() == 4);
inline constexpr std::string_view kGetCreationTimeMethod = "getCreationTime";
static_assert(kGetCreationTimeMethod.size() == 15);
inline constexpr std::string_view kGetHeapStatisticsMethod = "getHeapStatistics";
static_assert(kGetHeapStatisticsMethod.size() == 17);
inline constexpr std::string_view kGetObjectHeapMethod = "getObjectHeapStats";
static_assert(kGetObjectHeapMethod.size() == 18);
inline constexpr std::string_view kGetProcessMemoryMethod = "getProcessMemoryInfo";
static_assert(kGetProcessMemoryMethod.size() == 20);
inline constexpr std::string_view kGetSystemMemoryMethod = "getSystemMemoryInfo";
static_assert(kGetSystemMemoryMethod.size() == 19);
inline constexpr std::string_view kGetSystemVersionMethod = "getSystemVersion";
static_assert(kGetSystemVersionMethod.size() == 16);
inline constexpr std::string_view kGetCpuUsageMethod = "getCPUUsage";
static_assert(kGetCpuUsageMethod.size() == 11);
// Read-only and true, present only where the process has a package identity.
inline constexpr std::string_view kPackagedProperty = "runsPackaged";
static_assert(kPackagedProperty.size() == 12);
// The heap-snapshot method is kTakeHeapSnapshotFunction, the activate
// method kActivateLoopMethod.

// Heap statistics, in KiB but the last.
inline constexpr std::string_view kTotalHeapSizeKey = "totalHeapSize";
static_assert(kTotalHeapSizeKey.size() == 13);
inline constexpr std::string_view kTotalHeapSizeExecutableKey = "totalHeapSizeExecutable";
static_assert(kTotalHeapSizeExecutableKey.size() == 23);
inline constexpr std::string_view kTotalPhysicalSizeKey = "totalPhysicalSize";
static_assert(kTotalPhysicalSizeKey.size() == 17);
inline constexpr std::string_view kTotalAvailableSizeKey = "totalAvailableSize";
static_assert(kTotalAvailableSizeKey.size() == 18);
inline constexpr std::string_view kUsedHeapSizeKey = "usedHeapSize";
static_assert(kUsedHeapSizeKey.size() == 12);
inline constexpr std::string_view kHeapSizeLimitKey = "heapSizeLimit";
static_assert(kHeapSizeLimitKey.size() == 13);
inline constexpr std::string_view kMallocedMemoryKey = "mallocedMemory";
static_assert(kMallocedMemoryKey.size() == 14);
inline constexpr std::string_view kPeakMallocedMemoryKey = "peakMallocedMemory";
static_assert(kPeakMallocedMemoryKey.size() == 18);
inline constexpr std::string_view kDoesZapGarbageKey = "doesZapGarbage";
static_assert(kDoesZapGarbageKey.size() == 14);
// The object heap, in KiB; the total is also the system memory's first key.
inline constexpr std::string_view kAllocatedKey = "allocated";
static_assert(kAllocatedKey.size() == 9);
inline constexpr std::string_view kTotalKey = "total";
static_assert(kTotalKey.size() == 5);
// System memory, in KiB.
inline constexpr std::string_view kFreeKey = "free";
static_assert(kFreeKey.size() == 4);
inline constexpr std::string_view kSwapTotalKey = "swapTotal";
static_assert(kSwapTotalKey.size() == 9);
inline constexpr std::string_view kSwapFreeKey = "swapFree";
static_assert(kSwapFreeKey.size() == 8);
// CPU usage.
inline constexpr std::string_view kPercentCpuUsageKey = "percentCPUUsage";
static_assert(kPercentCpuUsageKey.size() == 15);
inline constexpr std::string_view kIdleWakeupsKey = "idleWakeupsPerSecond";
static_assert(kIdleWakeupsKey.size() == 20);
// Process memory, in KiB.
inline constexpr std::string_view kResidentSetKey = "residentSet";
static_assert(kResidentSetKey.size() == 11);
inline constexpr std::string_view kPrivateKey = "private";
static_assert(kPrivateKey.size() == 7);
inline constexpr std::string_view kSharedKey = "shared";
static_assert(kSharedKey.size() == 6);

inline constexpr std::string_view kSystemMemoryError = "Failed to read the system memory information";
static_assert(kSystemMemoryError.size() == 44);
inline constexpr std::string_view kMemoryBeforeReadyError =
    "Process memory is known only after app ready.";
static_assert(kMemoryBeforeReadyError.size() == 45);
inline constexpr std::string_view kMemoryDumpMissingError =
    "The memory dump holds no figures for the process that asked.";
static_assert(kMemoryDumpMissingError.size() == 60);
inline constexpr std::string_view kMemoryDumpFailedError = "Failed to take a memory dump";
static_assert(kMemoryDumpFailedError.size() == 28);

}  // namespace brivanel

// ---- Run-as-Node -------------------------------------------------------------

namespace brivanel {

// The crash-keys object on `process` and its methods (the crash method is
// kCrashMethod).
inline constexpr std::string_view kCrashReporterProperty = "crashReporter";
static_assert(kCrashReporterProperty.size() == 13);
inline constexpr std::string_view kGetCrashParametersMethod = "getParameters";
static_assert(kGetCrashParametersMethod.size() == 13);
inline constexpr std::string_view kAddCrashParameterMethod = "addExtraParameter";
static_assert(kAddCrashParameterMethod.size() == 17);
inline constexpr std::string_view kRemoveCrashParameterMethod = "removeExtraParameter";
static_assert(kRemoveCrashParameterMethod.size() == 20);

// Options that would change what the interpreter trusts or how its
// cryptography is configured; sorted byte-wise for binary search. They are
// matched as Node.js reads them, '_' counting as '-' in the name.
inline constexpr std::array<std::string_view, 5> kRunAsNodeRefusedOptions = {
    "--enable-fips", "--force-fips", "--openssl-config", "--use-bundled-ca", "--use-openssl-ca",
};
inline constexpr std::string_view kRunAsNodeRefusedPrefix = "Refusing the option '";
static_assert(kRunAsNodeRefusedPrefix.size() == 21);
inline constexpr std::string_view kRunAsNodeRefusedSuffix = "': not allowed in this build.";
static_assert(kRunAsNodeRefusedSuffix.size() == 29);
inline constexpr int kRunAsNodeRefusedExitCode = 9;
// Node.js options (as Node.js reads their names) after which the
// interpreter runs something other than the script file named first among
// its arguments; sorted. Evaluation and the REPL are decided apart, as
// Node.js does (-i with -e and a script runs the script).
inline constexpr std::array<std::string_view, 9> kRunAsNodeOtherMainOptions = {
    "--build-snapshot", "--check", "--help", "--prof-process", "--test",
    "--watch", "--watch-path", "-c", "-h",
};
inline constexpr std::array<std::string_view, 5> kRunAsNodeEvalOptions = {
    "--eval", "--print", "-e", "-p", "-pe",
};
inline constexpr std::array<std::string_view, 2> kRunAsNodeReplOptions = {"--interactive", "-i"};
// Node.js's first argument that starts its debugger client instead.
inline constexpr std::string_view kRunAsNodeInspectCommand = "inspect";
// Runs a run-as-Node process's script file with the built-in layer.
inline constexpr std::string_view kRunAsNodeMainScriptId = "common/run_as_node_main";
inline constexpr std::string_view kCommandLineInitializedError = "Command line already initialised";
static_assert(kCommandLineInitializedError.size() == 32);
inline constexpr int kCommandLineInitializedExitCode = 1;

}  // namespace brivanel
