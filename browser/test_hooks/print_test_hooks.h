// The test hooks of printing (built with test hooks only).
#pragma once

#include <string_view>

namespace brivanel {

// removePrintManager(page): the page's contents lose their print manager.
inline constexpr std::string_view kRemovePrintManagerHook = "removePrintManager";
static_assert(kRemovePrintManagerHook.size() == 18);

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallPrintTestHooks();

}  // namespace brivanel
