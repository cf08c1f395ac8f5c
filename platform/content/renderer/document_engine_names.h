// Fixed texts of the document engine: what it logs for an uncaught error and
// the name its own script runs under.
#pragma once

#include <string_view>

namespace platform::content {

// Starts the console line of an exception nothing caught, before the
// exception's own text ("Uncaught Error: boom").
inline constexpr std::string_view kUncaughtPrefix = "Uncaught ";
static_assert(kUncaughtPrefix.size() == 9);
// The same without its space: the message a debugger's exception carries.
inline constexpr std::string_view kUncaughtExceptionText = kUncaughtPrefix.substr(0, 8);
static_assert(kUncaughtExceptionText.size() == 8);
// The same for a promise rejected without a handler.
inline constexpr std::string_view kUncaughtInPromisePrefix = "Uncaught (in promise) ";
static_assert(kUncaughtInPromisePrefix.size() == 22);
// The resource name of the engine's bundled script in stack traces.
inline constexpr std::string_view kEngineScriptName = "brivanel:document-engine";
// Builds with test hooks: a renderer started with this variable set (to
// anything) compiles the engine script without its code cache, so a
// benchmark can time a cold first frame.
inline constexpr std::string_view kEngineNoCodeCacheEnvVar = "BRIVANEL_TEST_NO_ENGINE_CODE_CACHE";
// Builds with test hooks: a renderer started with this variable set runs a
// full garbage collection before it answers each ping, so that its RSS read
// after the answer is what stays alive.
inline constexpr std::string_view kRendererCollectOnPingEnvVar = "BRIVANEL_TEST_RENDERER_COLLECT_ON_PING";
// Request interception. Builds with test hooks: a renderer started with
// this variable set to a number sends every page load with those
// load-option bits, as a renderer an attacker runs could; the browser must
// not believe them.
inline constexpr std::string_view kRendererLoadOptionsEnvVar = "BRIVANEL_TEST_RENDERER_LOAD_OPTIONS";
// The text of the TypeError a failed fetch() rejects with, before the
// network error's name.
inline constexpr std::string_view kFetchFailedPrefix = "Failed to fetch: ";
// The console line of a load a cross-origin check refused: this, the URL,
// then the reason.
inline constexpr std::string_view kCorsBlockedPrefix = "Cross-origin read blocked: ";
static_assert(kCorsBlockedPrefix.size() == 27);
// What touching the window of a frame of another origin throws: an error
// of this name with this message.
inline constexpr std::string_view kSecurityErrorName = "SecurityError";
inline constexpr std::string_view kCrossOriginAccessError =
    "A frame may not reach into a frame of another origin.";
// What a window of another origin's postMessage throws: a TypeError
// without a message, a SyntaxError for a target origin that is no URL.
inline constexpr std::string_view kPostMessageArgumentsError = "postMessage needs a message";
static_assert(kPostMessageArgumentsError.size() == 27);
inline constexpr std::string_view kPostMessageOriginError = "The target origin is not a valid URL";
static_assert(kPostMessageOriginError.size() == 36);
// The window member that tells its keepers the frame is gone.
inline constexpr std::string_view kWindowClosedProperty = "closed";

// The error document of a failed load, before the error's code.
inline constexpr std::string_view kErrorDocumentCodeLabel = "Error code: ";
static_assert(kErrorDocumentCodeLabel.size() == 12);

// What the browser's script execution answers when the frame has no
// document to run it in: an error of this name with this message.
inline constexpr std::string_view kErrorName = "Error";
inline constexpr std::string_view kExecuteNoDocumentError = "The frame has no document to run script in";

// ---- Dedicated workers ----
// The thread names of a worker and of its script loader.
inline constexpr std::string_view kWorkerThreadName = "DedicatedWorker";
inline constexpr std::string_view kWorkerLoaderThreadName = "WorkerLoader";
// What `new Worker` throws: without a script URL, for one that does not
// resolve against the document, for one of another origin (a SecurityError),
// and when no worker can start (the document is gone, or no platform).
inline constexpr std::string_view kWorkerNoUrlError = "Worker needs a script URL";
inline constexpr std::string_view kWorkerBadUrlError = "The worker's script URL is not valid";
inline constexpr std::string_view kWorkerOriginError =
    "A worker's script must be of the document's origin";
inline constexpr std::string_view kWorkerStartError = "The worker could not start";
// The resource names of the worker scope's and the page's Worker scripts.
inline constexpr std::string_view kWorkerScopeScriptName = "brivanel:worker-scope";
inline constexpr std::string_view kPageWorkerScriptName = "brivanel:worker";
// The names of the errors `new Worker` and importScripts throw for a URL
// that does not resolve and for a script that does not load.
inline constexpr std::string_view kSyntaxErrorName = "SyntaxError";
inline constexpr std::string_view kNetworkErrorName = "NetworkError";
// The worker's error event when its script could not be loaded, before
// the script's URL.
inline constexpr std::string_view kWorkerLoadError = "Failed to load the worker script ";
// What importScripts throws for a URL that does not resolve or a script
// that does not load, before the URL.
inline constexpr std::string_view kImportScriptsBadUrlError = "importScripts: not a valid URL: ";
inline constexpr std::string_view kImportScriptsLoadError = "importScripts: failed to load ";
// What `new Worker` throws (a TypeError) for a type other than classic and
// module, before the type.
inline constexpr std::string_view kWorkerTypeError = "Not a worker type: ";
// What a module graph fails with (a TypeError), in a document and in a
// module worker: a specifier that is neither a URL nor relative, and a
// module that does not load (or, in a worker, is of another origin than the
// worker's script), before the specifier or URL.
inline constexpr std::string_view kModuleResolveError = "Failed to resolve the module specifier ";
static_assert(kModuleResolveError.size() == 39);
inline constexpr std::string_view kModuleImportError = "Failed to import the module ";
static_assert(kModuleImportError.size() == 28);
// Leads the error of an import map that is not a JSON object.
inline constexpr std::string_view kImportMapError = "Invalid import map: ";
static_assert(kImportMapError.size() == 20);
// What import() rejects with (a TypeError) where no document's module map
// serves it: an isolated world, a context that is no document's.
inline constexpr std::string_view kImportUnavailableError = "import() is not available in this context";
static_assert(kImportUnavailableError.size() == 41);
// What importScripts throws in a module worker (a TypeError).
inline constexpr std::string_view kImportScriptsInModuleError =
    "importScripts is not available in a module worker";
// The resource name of the bundled web globals of a worker.
inline constexpr std::string_view kWorkerGlobalsScriptName = "brivanel:worker-globals";

// ---- Start-up snapshot ----
// The V8 flags of a renderer's isolate, set before V8 starts; the build
// makes the engine's code cache and its snapshot with the same text, since
// V8 refuses either when its flags differ.
inline constexpr std::string_view kRendererV8Flags = "--baseline-batch-compilation";
static_assert(kRendererV8Flags.size() == 28);
// Renderers start every main world from the bundled engine script (and its
// code cache) instead of the start-up snapshot.
inline constexpr std::string_view kNoPageSnapshotSwitch = "brivanel-no-page-snapshot";
// Builds with test hooks: the start-up snapshot a renderer reads, a file
// (header and blob) instead of the one built in.
inline constexpr std::string_view kPageSnapshotFileSwitch = "brivanel-test-page-snapshot-file";
// The first line of a snapshot file, with the header's version.
inline constexpr std::string_view kPageSnapshotMagic = "brivanel page snapshot 1";
static_assert(kPageSnapshotMagic.size() == 24);
// The one line a renderer logs when it refuses a snapshot, before the
// difference it found; its pages then start from the bundle.
inline constexpr std::string_view kPageSnapshotRefused = "Page snapshot refused, pages start from the bundle: ";
static_assert(kPageSnapshotRefused.size() == 52);
// The differences, each the start of the rest of that line.
inline constexpr std::string_view kSnapshotNotOurs = "not a page snapshot";
static_assert(kSnapshotNotOurs.size() == 19);
inline constexpr std::string_view kSnapshotTruncated = "truncated";
static_assert(kSnapshotTruncated.size() == 9);
inline constexpr std::string_view kSnapshotOtherVersion = "made for another V8 version";
static_assert(kSnapshotOtherVersion.size() == 27);
inline constexpr std::string_view kSnapshotOtherFlags = "made with other V8 flags";
static_assert(kSnapshotOtherFlags.size() == 24);
inline constexpr std::string_view kSnapshotOtherBundle = "made from another engine bundle";
static_assert(kSnapshotOtherBundle.size() == 31);
inline constexpr std::string_view kSnapshotOtherTable = "made for another table of native functions";
static_assert(kSnapshotOtherTable.size() == 42);
inline constexpr std::string_view kSnapshotUnreadable = "V8 cannot read its blob";
static_assert(kSnapshotUnreadable.size() == 23);

}  // namespace platform::content
