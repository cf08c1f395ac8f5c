// Fixed texts of page traffic in the browser process: the page's message
// events, the keys its IPC event objects carry, and the reply channel's
// name, method and error answers.
#pragma once

#include <string_view>

#include "browser/net/protocol_names.h"

namespace brivanel {

// Events of the page object, one per kind of message a frame sends.
inline constexpr std::string_view kPageMessageEvent = "page-message";
static_assert(kPageMessageEvent.size() == 12);
inline constexpr std::string_view kPageInvokeEvent = "page-invoke";
static_assert(kPageInvokeEvent.size() == 11);
inline constexpr std::string_view kPagePostMessageEvent = "page-ports";
static_assert(kPagePostMessageEvent.size() == 10);
inline constexpr std::string_view kPageSyncMessageEvent = "page-message-sync";
static_assert(kPageSyncMessageEvent.size() == 17);
inline constexpr std::string_view kPageHostMessageEvent = "message-for-host";
static_assert(kPageHostMessageEvent.size() == 16);

// Properties of the IPC event object: the reply channel (requests only)
// and the sending frame's ids (when the frame is known).
inline constexpr std::string_view kIpcReplyChannelKey = "_replyChannel";
static_assert(kIpcReplyChannelKey.size() == 13);
inline constexpr std::string_view kIpcFrameIdKey = "frameId";
static_assert(kIpcFrameIdKey.size() == 7);
inline constexpr std::string_view kIpcProcessIdKey = "processId";
static_assert(kIpcProcessIdKey.size() == 9);

// The reply channel's class name and its one method.
inline constexpr std::string_view kIpcReplyChannelTypeName = "ReplyChannel";
inline constexpr std::string_view kIpcReplyMethod = "sendReply";

// Error answers are {error: text}: the key every error detail uses.
inline constexpr std::string_view kIpcErrorKey = kAnswerErrorKey;
static_assert(kIpcErrorKey.size() == 5);
// A request whose reply channel went away unanswered.
inline constexpr std::string_view kReplyNeverSentError = "Reply was never sent";
static_assert(kReplyNeverSentError.size() == 20 && kReplyNeverSentError.ends_with("sent"));
// A request for a page whose script object is gone or going.
inline constexpr std::string_view kIpcPageGoneError = "The page has been removed";
static_assert(kIpcPageGoneError.size() == 25);

}  // namespace brivanel
