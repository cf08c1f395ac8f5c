// Fixed texts of the net module's test hooks.
#pragma once

#include <string_view>

namespace brivanel {

// netSetOnline(true | false | null): what the online test answers in the
// browser process; null gives the machine's own answer back.
inline constexpr std::string_view kNetSetOnlineHook = "netSetOnline";

}  // namespace brivanel
