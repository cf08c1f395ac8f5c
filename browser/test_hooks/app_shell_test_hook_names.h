// Fixed texts of the application's shell test hooks: what the application
// object's Windows functions handed to the system stand-in, and the system
// version they see.
#pragma once

#include <string_view>

namespace brivanel {

// appSentInputs() -> [{type, key, flags}]: every synthesised input so far,
// oldest first (type 1 is the keyboard; key the virtual-key code).
inline constexpr std::string_view kAppSentInputsHook = "appSentInputs";
inline constexpr std::string_view kAppInputTypeKey = "type";
inline constexpr std::string_view kAppInputKeyKey = "key";
inline constexpr std::string_view kAppInputFlagsKey = "flags";
// appSetWindowsVersion("major.minor.build"): the system the stand-in
// reports from then on; a text of another form throws.
inline constexpr std::string_view kAppSetWindowsVersionHook = "appSetWindowsVersion";

}  // namespace brivanel
