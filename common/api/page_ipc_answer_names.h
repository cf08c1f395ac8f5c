// The runtime's own answers to a page's request (an invoke or a
// synchronous message): ordinary reply values {error: text}, written by the
// browser's reply channel and told apart by the renderer's page traffic,
// which turns them into failures.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kIpcErrorKey = "error";
static_assert(kIpcErrorKey.size() == 5);
// A request whose reply channel went away unanswered.
inline constexpr std::string_view kReplyNeverSentError = "Reply was never sent";
static_assert(kReplyNeverSentError.size() == 20 && kReplyNeverSentError.ends_with("sent"));
// A request for a page whose script object is gone or going.
inline constexpr std::string_view kIpcPageGoneError = "The page has been removed";
static_assert(kIpcPageGoneError.size() == 25);

}  // namespace brivanel
