// Fixed texts of the runtime's renderer side: the IPC object's module and
// methods, its errors, the receiver's log lines and the test IPC object.
#pragma once

#include <string_view>

namespace brivanel {

// The renderer IPC module and the export its initializer sets.
inline constexpr std::string_view kRendererIpcModule = "renderer_ipc";
inline constexpr std::string_view kRendererIpcExport = "ipc";
inline constexpr std::string_view kRendererIpcTypeName = "RendererIpc";

// The IPC object's methods: one-way, synchronous, to the embedding page,
// request (a promise of the answer) and with transferred ports.
inline constexpr std::string_view kIpcSendMethod = "send";
inline constexpr std::string_view kIpcSendSyncMethod = "sendSync";
inline constexpr std::string_view kIpcSendToHostMethod = "sendToHost";
inline constexpr std::string_view kIpcInvokeMethod = "invoke";
inline constexpr std::string_view kIpcPostMessageMethod = "postMessage";

// Any method after the object's frame or context has gone.
inline constexpr std::string_view kIpcObjectGoneError =
    "The frame or context of this object is gone.";
static_assert(kIpcObjectGoneError.size() == 44);
// A transfer list that is not an array of distinct, usable message ports.
inline constexpr std::string_view kIpcTransferListError = "Invalid value for transfer";
static_assert(kIpcTransferListError.size() == 26);
// A request whose connection closed, or whose reply was dropped, before an
// answer came.
inline constexpr std::string_view kIpcRequestLostError =
    "The main process did not answer the request.";
// The module initialised in a context that belongs to no frame.
inline constexpr std::string_view kIpcNoFrameError =
    "The IPC module needs a context of a frame.";

// The hidden key of a context's script IPC object, and the method of it
// that receives the main process's messages.
inline constexpr std::string_view kScriptIpcHiddenKey = "brivanel:script-ipc";
inline constexpr std::string_view kScriptIpcOnMessage = "onMessage";
// The built-in script of the script IPC object.
inline constexpr std::string_view kScriptIpcBuiltin = "renderer/ipc";
// The script IPC object's listener methods.
inline constexpr std::string_view kScriptIpcOn = "on";
inline constexpr std::string_view kScriptIpcOff = "off";
// What the script IPC object's on() raises for a bad channel or listener.
inline constexpr std::string_view kScriptIpcChannelTypeError = "The channel must be a string.";
inline constexpr std::string_view kScriptIpcListenerTypeError = "The listener must be a function.";

// Logged for a message whose context has no script IPC object.
inline constexpr std::string_view kNoScriptIpcLog =
    "A message came for a frame context that has no IPC object.";
static_assert(kNoScriptIpcLog.size() == 58);
// Logged for a heap-snapshot request whose file cannot be used.
inline constexpr std::string_view kSnapshotFileLog = "The heap snapshot file cannot be opened.";
static_assert(kSnapshotFileLog.size() == 40);

// The test IPC object of flagged pages' main worlds (test builds only).
inline constexpr std::string_view kTestIpcGlobal = "__brivanelTestIpc";
inline constexpr std::string_view kTestIpcObjectKey = "ipc";
inline constexpr std::string_view kTestIpcRawSend = "rawSend";
// encode(internal, channel, value): the payload of that one-way message.
inline constexpr std::string_view kTestIpcEncode = "encode";

// ---- Node.js in page contexts ----------------------------------------------

// The values the runtime puts on a page context's `process`: whether the
// frame is its page's main frame, whether the page isolates its preload,
// and the context's id (the renderer's client id, then a counter).
inline constexpr std::string_view kProcessIsMainFrameKey = "isMainFrame";
static_assert(kProcessIsMainFrameKey.size() == 11);
inline constexpr std::string_view kProcessContextIsolatedKey = "contextIsolated";
static_assert(kProcessContextIsolatedKey.size() == 15);
inline constexpr std::string_view kProcessContextIdKey = "contextId";
static_assert(kProcessContextIdKey.size() == 9);
// Between the client id and the counter of a context id.
inline constexpr std::string_view kContextIdSeparator = "-";
// The world of the preload with context isolation.
inline constexpr int kIsolatedWorldId = 999;
// The hidden mark of a frame element that hosts a guest page.
inline constexpr std::string_view kGuestElementMarkKey = "brv:guest";
static_assert(kGuestElementMarkKey.size() == 9);

// Emitted on a page environment's `process` as its document starts and
// when it has been parsed.
inline constexpr std::string_view kDocumentStartEvent = "document-start";
static_assert(kDocumentStartEvent.size() == 14);
inline constexpr std::string_view kDocumentEndEvent = "document-end";
static_assert(kDocumentEndEvent.size() == 12);
// Emitted as a page environment's context goes.
inline constexpr std::string_view kProcessExitEvent = "exit";

// The page's own globals kept under a prefix before Node.js bootstraps,
// which the renderer's initialisation script puts back.
inline constexpr std::string_view kPageGlobalPrefix = "_brv_";
static_assert(kPageGlobalPrefix.size() == 5);
inline constexpr std::string_view kPageGlobalNames[] = {"fetch", "Response", "FormData", "Request",
                                                        "Headers"};
// The same names for scripts, comma-separated.
inline constexpr std::string_view kPageGlobalNameList = "fetch,Response,FormData,Request,Headers";

// Hidden values of `process` that the renderer's initialisation script
// reads: whether the page's own scripts keep Node.js, and the world the
// preload runs in.
inline constexpr std::string_view kNodeIntegrationHiddenKey = "brivanel:node-integration";
// The renderer's public API: the page-traffic wrapper's export key.
inline constexpr std::string_view kPageIpcExportKey = "pageIpc";
// Logged when a preload script throws; the error follows.
inline constexpr std::string_view kPreloadErrorLog = "Unable to load preload script: ";

}  // namespace brivanel
