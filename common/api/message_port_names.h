// Fixed texts of message ports: the module, the port object's names and
// events, the message event's keys and the errors of postMessage.
#pragma once

#include <string_view>

namespace brivanel {

// The linked module that makes new channels (browser process only), its one
// function and the two keys of the pair it returns.
inline constexpr std::string_view kMessagePortModule = "brivanel_message_port";
inline constexpr std::string_view kCreatePairFunction = "createPair";
static_assert(kCreatePairFunction.size() == 10);
inline constexpr std::string_view kFirstPortKey = "port1";
static_assert(kFirstPortKey.size() == 5);
inline constexpr std::string_view kSecondPortKey = "port2";
static_assert(kSecondPortKey.size() == 5);
// The public export of a new channel's pair: require('brivanel').MessageChannel.
inline constexpr std::string_view kMessageChannelPublicName = "MessageChannel";

// The port object: its class name, methods and events.
inline constexpr std::string_view kMessagePortTypeName = "MessagePort";
inline constexpr std::string_view kPostMessageMethod = "postMessage";
inline constexpr std::string_view kStartMethod = "start";
inline constexpr std::string_view kCloseMethod = "close";
inline constexpr std::string_view kPortMessageEvent = "message";
static_assert(kPortMessageEvent.size() == 7);
inline constexpr std::string_view kPortCloseEvent = "close";
static_assert(kPortCloseEvent.size() == 5);

// The message event object: the value and the ports that came with it.
inline constexpr std::string_view kMessageDataKey = "data";
static_assert(kMessageDataKey.size() == 4);
inline constexpr std::string_view kMessagePortsKey = "ports";
static_assert(kMessagePortsKey.size() == 5);

// postMessage called without a value.
inline constexpr std::string_view kNoMessageValueError =
    "The value to post must be the first argument.";
static_assert(kNoMessageValueError.size() == 45);
// The transfer list given is not an array of objects.
inline constexpr std::string_view kTransferListError =
    "The transfer list must be an array of objects.";
static_assert(kTransferListError.size() == 46);
// An object of the transfer list that is a native object, but no port.
inline constexpr std::string_view kTransferNotPortError = "Only ports can be transferred";
static_assert(kTransferNotPortError.size() == 29);

// Errors about one entry of the transfer list: the prefix, the entry's index
// in decimal, then one of the texts below.
inline constexpr std::string_view kTransferIndexPrefix = "Item at index ";
static_assert(kTransferIndexPrefix.size() == 14);
// The entry is no native object at all.
inline constexpr std::string_view kTransferNotNativeError = " is not a valid port";
static_assert(kTransferNotNativeError.size() == 20 && kTransferNotNativeError.ends_with("port"));
// The entry is the port that posts the message.
inline constexpr std::string_view kTransferSelfError = " is the source port itself";
static_assert(kTransferSelfError.size() == 26);
// A port that cannot be taken for transfer: the infix, a reason, the end.
inline constexpr std::string_view kTransferReasonInfix = " is ";
inline constexpr std::string_view kTransferReasonEnd = ".";
inline constexpr std::string_view kTransferNullReason = "null";
inline constexpr std::string_view kTransferDetachedReason = "already detached";
static_assert(kTransferDetachedReason.size() == 16);
inline constexpr std::string_view kTransferDuplicateReason = "a duplicate";

// The system would not give a new channel its pipe (out of descriptors).
inline constexpr std::string_view kChannelCreateError = "A new message channel could not be made.";
static_assert(kChannelCreateError.size() == 40);

}  // namespace brivanel
