// The page-saving test hooks (built with test hooks only).
#pragma once

#include <string_view>

namespace brivanel {

// cancelSavePages() -> number: cancels every page save still under way
// (their download items, which script never sees), as a user would; answers
// how many it cancelled.
inline constexpr std::string_view kCancelSavePagesHook = "cancelSavePages";
static_assert(kCancelSavePagesHook.size() == 15);

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallSavePageTestHooks();

}  // namespace brivanel
