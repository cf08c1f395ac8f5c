// The window attribute that gives a window's frame the dark colours, and
// the Windows releases that have it.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace brivanel {

// The running Windows release as an ordinal that grows with each release:
// 0 unknown or older than XP, ... 16 Windows 10 2004 (build 19041, the
// first with the immersive dark-mode attribute), 20 Windows 10 22H2, 21
// Windows 11 21H2 (build 22000), 22 Windows 11 22H2 (build 22621), 23
// 23H2, 24 24H2.
int32_t GetWindowsVersionValue();
inline constexpr int32_t kWindowsVersionDarkModeAttribute = 16;
inline constexpr int32_t kWindowsVersion11_21H2 = 21;

bool SupportsImmersiveDarkMode();
// Sets the immersive dark-mode attribute of `hwnd` from the native theme's
// dark-colour state.
void ApplyImmersiveDarkMode(platform::win::HWND hwnd);

}  // namespace brivanel
