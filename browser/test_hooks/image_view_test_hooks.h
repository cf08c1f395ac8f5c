// The test hooks of image views (built with test hooks only).
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallImageViewTestHooks();

}  // namespace brivanel
