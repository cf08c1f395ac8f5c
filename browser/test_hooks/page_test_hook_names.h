// Fixed texts of the page test hooks: end-to-end tests make pages without
// windows, load them in real renderer processes, read the events each page
// would emit, in order, and end their renderers.
#pragma once

#include <string_view>

namespace brivanel {

// pageCreate({partition, webPreferences, testIpc}) -> id.
inline constexpr std::string_view kPageCreateHook = "pageCreate";
// pageLoad(id, url, until?) -> promise of the events recorded from the
// call until an `until` event (default: the stop-loading one) or the
// renderer-gone one; at once when nothing was started.
inline constexpr std::string_view kPageLoadHook = "pageLoad";
// pageReload(id, until?) -> the same promise, for a reload.
inline constexpr std::string_view kPageReloadHook = "pageReload";
// pageWaitFor(id, name) -> promise of the events recorded from the call
// until one named `name` (or the renderer-gone one).
inline constexpr std::string_view kPageWaitForHook = "pageWaitFor";
// pageEvents(id) -> every event so far: [name, ...arguments] each.
inline constexpr std::string_view kPageEventsHook = "pageEvents";
// pageKillRenderer(id, signal) -> bool: the main frame's renderer ends.
inline constexpr std::string_view kPageKillRendererHook = "pageKillRenderer";
// pageRendererPid(id) -> the main frame's renderer pid (0: none runs).
inline constexpr std::string_view kPageRendererPidHook = "pageRendererPid";
// pageDevToolsCommands(id) -> the protocol commands (JSON texts) the page's
// agent host got from its clients, in order.
inline constexpr std::string_view kPageDevToolsCommandsHook = "pageDevToolsCommands";
// pageRendererRoundTrips(id, n) -> promise of n times in microseconds,
// each of one request to the main frame's renderer and its answer, made
// one after the other on the renderer's channel.
inline constexpr std::string_view kPageRendererRoundTripsHook = "pageRendererRoundTrips";
// pageCrashed(id) -> bool: the page's renderer died and no reload has
// brought it back.
inline constexpr std::string_view kPageCrashedHook = "pageCrashed";
// pageDestroy(id).
inline constexpr std::string_view kPageDestroyHook = "pageDestroy";
// pageObject(id) -> the page's script object (the page traffic's events
// are emitted on it).
inline constexpr std::string_view kPageObjectHook = "pageObject";
// pageSend(id, channel, value, internal?) -> bool: a message to the main
// frame's script IPC object.
inline constexpr std::string_view kPageSendHook = "pageSend";
// pageSendPorts(id, channel, value, portCount) -> the other ends of the
// ports sent with the message, as ports of the main process.
inline constexpr std::string_view kPageSendPortsHook = "pageSendPorts";
// pageSetSessionPreloads(partition, [path, ...]): the preload list of the
// session of that partition ('' : the default one), replacing any.
inline constexpr std::string_view kPageSetSessionPreloadsHook = "pageSetSessionPreloads";

// spareRendererPid() -> promise of the pid of the spare renderer there is
// now, once it is launched (0: there is none, or it ended first).
inline constexpr std::string_view kSpareRendererPidHook = "spareRendererPid";
// spareRendererIdle() -> promise of the spare renderer's pid once it is up
// and has done what it does ahead (0: there is none, or it ended first).
inline constexpr std::string_view kSpareRendererIdleHook = "spareRendererIdle";

// pageExecute(id, code, worldId?, gesture?) -> promise of [exception,
// isError, value, errorName, errorMessage] of script run (a promise
// awaited) in the main frame; rejected when the renderer went.
inline constexpr std::string_view kPageExecuteHook = "pageExecute";

// (on) offscreen views made from now on take their frames the way an
// accelerated compositor would, from a capturer of the view.
inline constexpr std::string_view kOffscreenHardwareFramesHook = "offscreenHardwareFrames";

// pageCreate's option keys.
inline constexpr std::string_view kPagePartitionOption = "partition";
inline constexpr std::string_view kPageWebPreferencesOption = "webPreferences";
// The page's renderer runs the test IPC object in its main worlds.
inline constexpr std::string_view kPageTestIpcOption = "testIpc";
// Web preference keys the hooks read (booleans).
inline constexpr std::string_view kPageJavascriptPreference = "javascript";
inline constexpr std::string_view kPageNodeIntegrationPreference = "nodeIntegration";
inline constexpr std::string_view kPageContextIsolationPreference = "contextIsolation";
inline constexpr std::string_view kPageSandboxPreference = "sandbox";
inline constexpr std::string_view kPageWebSecurityPreference = "webSecurity";
inline constexpr std::string_view kPageOffscreenPreference = "offscreen";

// Keys of frame ids in recorded arguments.
inline constexpr std::string_view kPageHookProcessIdKey = "processId";
inline constexpr std::string_view kPageHookRoutingIdKey = "routingId";
// The pseudo event under which a page's load warnings are recorded.
inline constexpr std::string_view kPageHookWarningEvent = "warning";

inline constexpr std::string_view kPageHookArgumentError = "the page hooks take a page id";

}  // namespace brivanel
