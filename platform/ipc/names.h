// Fixed texts of the IPC layer.
#pragma once

#include <string_view>

namespace platform::ipc {

// The description a pipe is closed with when a message fails validation.
inline constexpr std::string_view kBadMessageDescription = "A message failed validation.";
static_assert(kBadMessageDescription.size() == 28);
// Logged for a refused message (followed by DescribeBadMessage) unless the
// one who ends its sender names it in a line of its own.
inline constexpr std::string_view kRefusedMessageLogPrefix = "Refused a message of ";
// The description when the channel under a pipe fails or reaches its end.
inline constexpr std::string_view kChannelClosedDescription = "The channel closed.";
static_assert(kChannelClosedDescription.size() == 19);
// The description when the channel under a pipe carried bytes that are no
// frame (a header out of bounds, descriptors that did not come).
inline constexpr std::string_view kCorruptStreamDescription = "The channel carried no valid frame.";

// What a sender raises (a RangeError) for a message over the limit of one
// message (kMaxScriptMessageBytes); nothing is sent.
inline constexpr std::string_view kMessageTooLargeError =
    "The message is too large to send: its structured clone is over 128 MiB.";

}  // namespace platform::ipc
