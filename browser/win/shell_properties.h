// A window's entries in the shell's property store: the application id the
// taskbar groups its button by, and what a pinned button relaunches (the
// command, its display name and icon).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/types.h"

namespace brivanel {

// Opens the window's property store and sets each entry whose text is not
// empty; the icon resource is the path and the index joined by
// kIconResourceSeparator. Answers whether the store opened and took every
// change.
bool SetAppDetailsForWindow(std::u16string_view app_id, std::u16string_view icon_path,
                            int32_t icon_index, std::u16string_view relaunch_command,
                            std::u16string_view relaunch_display_name, platform::win::HWND hwnd);

}  // namespace brivanel
