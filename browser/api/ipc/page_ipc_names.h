// Fixed texts of page traffic in the browser process: the page's message
// events, the keys its IPC event objects carry, and the reply channel's
// name, method and error answers.
#pragma once

#include <string_view>

#include "browser/net/protocol_names.h"
#include "common/api/page_ipc_answer_names.h"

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
// Also on every IPC event: the page, and the sending frame's object (read
// anew each time: undefined once the frame has gone, or when it is not
// known); on a posted message's event, its ports (the event's last
// argument too).
inline constexpr std::string_view kIpcSenderKey = "sender";
inline constexpr std::string_view kIpcFrameKey = "frame";
inline constexpr std::string_view kIpcPortsKey = "ports";

// The reply channel's class name and its one method.
inline constexpr std::string_view kIpcReplyChannelTypeName = "ReplyChannel";
inline constexpr std::string_view kIpcReplyMethod = "sendReply";

// Error answers are {error: text} (common/api/page_ipc_answer_names.h):
// the key every error detail uses.
static_assert(kIpcErrorKey == kAnswerErrorKey);

// A request that no listener of its event can answer, answered at once
// with an Error: the event's name, then the channel.
inline constexpr std::string_view kIpcNoListenerFormat =
    "No %s listener in the main process for channel '%s'";
// Logged with what a request's listener threw, or its promise rejected
// with (the requester gets an Error of the same kind and message): the
// event's name, then the channel.
inline constexpr std::string_view kIpcListenerFailedLog = "A %s listener failed on channel '%s':";
// The message of that Error when what was thrown has no text of its own.
inline constexpr std::string_view kIpcListenerThrewValueError =
    "A main-process listener threw a value that is not an Error";
// The built-in script that hands a request to its event's listeners, and
// the hidden key under which a context keeps what it made.
inline constexpr std::string_view kPageRequestsBuiltin = "browser/page_requests";
inline constexpr std::string_view kRequestDispatcherKey = "brivanel:page-request-dispatch";
// Logged when that script cannot be made (the requests then wait for their
// reply channels' collection).
inline constexpr std::string_view kNoRequestDispatcherLog =
    "The page request dispatcher could not be made.";

}  // namespace brivanel
