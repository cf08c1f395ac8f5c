// The fixed texts of the remote-debugging server and the pipe transport:
// switch names, paths, the active-port file, protocol error texts.
#pragma once

#include <string_view>

namespace brivanel {

// The switch that opens the debugging server on the loopback address; its
// value is the port (0 or anything not a port below 65535: a free one).
inline constexpr std::string_view kRemoteDebuggingPortSwitch = "remote-debugging-port";
static_assert(kRemoteDebuggingPortSwitch.size() == 21);
// The switch that speaks the protocol on inherited descriptors 3 (in) and
// 4 (out) instead; with it no port opens.
inline constexpr std::string_view kRemoteDebuggingPipeSwitch = "remote-debugging-pipe";
static_assert(kRemoteDebuggingPipeSwitch.size() == 21);
inline constexpr int kRemoteDebuggingPipeReadFd = 3;
inline constexpr int kRemoteDebuggingPipeWriteFd = 4;

inline constexpr std::string_view kRemoteDebuggingAddress = "127.0.0.1";
static_assert(kRemoteDebuggingAddress.size() == 9);
inline constexpr int kRemoteDebuggingBacklog = 10;

// In the user-data folder while the server listens: the port, a newline,
// the browser endpoint's path.
inline constexpr std::string_view kActivePortFileName = "DevToolsActivePort";
static_assert(kActivePortFileName.size() == 18);

// HTTP paths.
inline constexpr std::string_view kJsonVersionPath = "/json/version";
inline constexpr std::string_view kJsonListPath = "/json/list";
inline constexpr std::string_view kJsonPath = "/json";
inline constexpr std::string_view kPageSocketPrefix = "/devtools/page/";
inline constexpr std::string_view kBrowserSocketPrefix = "/devtools/browser/";

// The one browser-level command the runtime handles itself: it quits the
// application and is never answered.
inline constexpr std::string_view kBrowserCloseMethod = "Browser.close";
static_assert(kBrowserCloseMethod.size() == 13);
inline constexpr std::string_view kBrowserGetVersionMethod = "Browser.getVersion";
inline constexpr std::string_view kTargetAttachMethod = "Target.attachToTarget";
inline constexpr std::string_view kTargetDetachMethod = "Target.detachFromTarget";
inline constexpr std::string_view kTargetAttachedEvent = "Target.attachedToTarget";
inline constexpr std::string_view kTargetDetachedEvent = "Target.detachedFromTarget";
inline constexpr std::string_view kProtocolVersion = "1.3";

// Errors of the browser endpoint's own (the protocol's general ones are
// the agent host's, in platform/content/names.h).
inline constexpr std::string_view kNoSuchTargetError = "No target with the given id";
static_assert(kNoSuchTargetError.size() == 27);
inline constexpr std::string_view kOnlyFlatSessionsError = "Only flat sessions are supported";
static_assert(kOnlyFlatSessionsError.size() == 32);

// HTTP answers.
inline constexpr std::string_view kForbiddenBody = "Host or Origin not allowed";
static_assert(kForbiddenBody.size() == 26);
inline constexpr std::string_view kNotFoundBody = "Not found";
static_assert(kNotFoundBody.size() == 9);
inline constexpr std::string_view kNoSuchPageBody = "No page with the given id";
static_assert(kNoSuchPageBody.size() == 25);
inline constexpr std::string_view kMethodNotAllowedBody = "Only GET is served";
static_assert(kMethodNotAllowedBody.size() == 18);

// Logged when the port cannot be listened on, followed by the reason.
inline constexpr std::string_view kListenFailedLog = "remote debugging cannot listen: ";
static_assert(kListenFailedLog.size() == 32);
// Logged when the pipe switch is given without descriptors 3 and 4 open
// as pipes or sockets.
inline constexpr std::string_view kPipeMissingLog =
    "remote debugging pipe: descriptors 3 and 4 are no pipes";
static_assert(kPipeMissingLog.size() == 55);
// Logged with the URL once the server listens, as users look for it on
// standard error.
inline constexpr std::string_view kListeningLog = "DevTools listening on ";
static_assert(kListeningLog.size() == 22);

// The discovery page at "/": where the lists are. (No script: a page of
// ours has no business running any on the debugging port.)
inline constexpr std::string_view kDiscoveryPageHtml =
    "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Inspectable pages</title>\n"
    "<h1>Inspectable pages</h1>\n<ul>\n"
    "<li><a href=\"/json/list\">/json/list</a>: each page and its WebSocket</li>\n"
    "<li><a href=\"/json/version\">/json/version</a>: the runtime and the browser endpoint</li>\n"
    "</ul>\n";

}  // namespace brivanel
