// The desktop's colour-scheme preference, from the settings portal's
// appearance namespace, asked once through `dbus-send` (by argument
// vector, within a second) when the process has a session bus. There is
// no change signal: a later change of the desktop's setting is not heard.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ui {

// The portal's colour-scheme values.
enum class DesktopColorScheme : uint32_t { kNoPreference = 0, kPreferDark = 1, kPreferLight = 2 };

// The value in `dbus-send --print-reply=literal` output of the portal's
// Read call ("variant variant uint32 1"); none for anything else.
std::optional<DesktopColorScheme> ParsePortalColorSchemeReply(std::string_view output);

// Asks the portal; none without a session bus, without dbus-send, or
// when no answer comes within `timeout_ms`. Blocks: call it off the UI
// thread.
std::optional<DesktopColorScheme> ReadDesktopColorScheme(int timeout_ms = 1000);

// Reads the preference on a worker and, back on the calling sequence,
// makes the system's dark setting of both theme instances follow it
// (unless a test has set the setting meanwhile).
void ApplyDesktopColorSchemeInBackground();

}  // namespace platform::ui
