// The application's badge on the taskbar: the text and the localised
// description of a badge request, and the overlay icon one window's taskbar
// button gets. AppLifecycle::SetBadgeCount applies a request to every
// window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/types.h"

namespace brivanel {

class TaskbarController;

// No count: the bullet; 100 or more: the more-than text made from 99; any
// other count (negative ones too): the count as a localised number.
std::string FormatBadgeText(std::optional<int32_t> count);
// The accessible description: the count's plural form for 0 to 99, the
// dot's description without a count, the more-than form for 99 otherwise.
std::string FormatBadgeDescription(std::optional<int32_t> count);
// A number as the user's locale writes it (this build: English, with
// thousands separators).
std::string FormatLocalizedNumber(int64_t number);

// Hands `window`'s taskbar button the badge image of `text` (no text: no
// image, which removes the overlay) and `description`.
void SetBadgeOverlayIcon(TaskbarController* taskbar, platform::win::HWND window,
                         const std::optional<std::string>& text, const std::string& description);

}  // namespace brivanel
