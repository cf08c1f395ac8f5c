// Test hooks of the suggestion popup (built with test hooks only).
#pragma once

namespace brivanel {
void InstallAutofillTestHooks();
}  // namespace brivanel
