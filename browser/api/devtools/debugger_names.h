// Fixed texts of a page's debugger object: its class and members, its
// events, the protocol's keys it reads and writes, and its errors.
#pragma once

#include <string_view>

#include "platform/content/names.h"

namespace brivanel {

inline constexpr std::string_view kDebuggerClassName = "Debugger";
static_assert(kDebuggerClassName.size() == 8);
inline constexpr std::string_view kDebuggerAttachMethod = "attach";
inline constexpr std::string_view kDebuggerIsAttachedMethod = "isAttached";
inline constexpr std::string_view kDebuggerDetachMethod = "detach";
inline constexpr std::string_view kDebuggerSendCommandMethod = "sendCommand";

inline constexpr std::string_view kDebuggerDetachEvent = "detach";
static_assert(kDebuggerDetachEvent.size() == 6);
inline constexpr std::string_view kDebuggerDetachReason = "session ended";
static_assert(kDebuggerDetachReason.size() == 13);
// The message event; the same text is the message key of a reply's error.
inline constexpr std::string_view kDebuggerMessageEvent = platform::content::kDevToolsMessageKey;
static_assert(kDebuggerMessageEvent.size() == 7);

// The protocol's keys (the agent host's own).
inline constexpr std::string_view kDebuggerIdKey = platform::content::kDevToolsIdKey;
static_assert(kDebuggerIdKey.size() == 2);
inline constexpr std::string_view kDebuggerMethodKey = platform::content::kDevToolsMethodKey;
static_assert(kDebuggerMethodKey.size() == 6);
inline constexpr std::string_view kDebuggerParamsKey = platform::content::kDevToolsParamsKey;
static_assert(kDebuggerParamsKey.size() == 6);
inline constexpr std::string_view kDebuggerSessionIdKey = platform::content::kDevToolsSessionIdKey;
static_assert(kDebuggerSessionIdKey.size() == 9);
inline constexpr std::string_view kDebuggerErrorKey = platform::content::kDevToolsErrorKey;
static_assert(kDebuggerErrorKey.size() == 5);
inline constexpr std::string_view kDebuggerResultKey = platform::content::kDevToolsResultKey;
static_assert(kDebuggerResultKey.size() == 6);

inline constexpr std::string_view kDebuggerAlreadyAttachedError =
    "This page has a debugger attached already.";
static_assert(kDebuggerAlreadyAttachedError.size() == 42);
inline constexpr std::string_view kDebuggerVersionError =
    "That protocol version is not supported here";
static_assert(kDebuggerVersionError.size() == 43);
// No agent host for the page, or not attached.
inline constexpr std::string_view kDebuggerNoTargetError = "No target available";
static_assert(kDebuggerNoTargetError.size() == 19);
inline constexpr std::string_view kDebuggerMethodError = "Invalid method";
static_assert(kDebuggerMethodError.size() == 14);
inline constexpr std::string_view kDebuggerEmptySessionError = "A session id must not be empty.";
static_assert(kDebuggerEmptySessionError.size() == 31);
// Each command still waiting when the agent host goes away.
inline constexpr std::string_view kDebuggerDetachedPendingError =
    "The debugger detached before a reply";
static_assert(kDebuggerDetachedPendingError.size() == 36);
// The class is for instanceof only: a page's debugger property makes them.
inline constexpr std::string_view kDebuggerConstructionError =
    "Debugger objects come from a page's debugger property";

}  // namespace brivanel
