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

// ---- Node.js in dedicated workers ----
// The page globals (fetch, Response, FormData, Request, Headers) are kept
// under this prefix before Node.js starts, for its bootstrap.
inline constexpr std::string_view kPageGlobalPrefix = "_brv_";
static_assert(kPageGlobalPrefix.size() == 5);
// Builds with test hooks: a renderer started with this variable set acts
// as if its command line had the worker switch, until the browser writes
// that switch for pages that allow Node.js in workers.
inline constexpr std::string_view kTestNodeInWorkerEnvVar = "BRIVANEL_TEST_NODE_IN_WORKER";

}  // namespace brivanel
