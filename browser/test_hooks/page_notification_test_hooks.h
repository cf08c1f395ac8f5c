// The test hooks of page notifications (built with test hooks only): a
// page's muted state, which pages here have no other way to set, and what
// the engine keeps of page notifications.
#pragma once

#include <string_view>

namespace brivanel {

// pageSetAudioMuted(page object, muted): the page's sound muted or not.
inline constexpr std::string_view kPageSetAudioMutedHook = "pageSetAudioMuted";
// pageNotificationCount() -> the page notifications the engine still
// routes events for.
inline constexpr std::string_view kPageNotificationCountHook = "pageNotificationCount";
inline constexpr std::string_view kPageNotificationHookArgumentError =
    "the hook takes a page object";
static_assert(kPageNotificationHookArgumentError.size() == 28);

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallPageNotificationTestHooks();

}  // namespace brivanel
