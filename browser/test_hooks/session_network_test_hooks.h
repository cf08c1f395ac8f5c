// The test hooks of sessions' network state (built with test hooks only):
// what each session's network context was told, holding and restarting the
// in-process network answers, and a frame's preconnect hint.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallSessionNetworkTestHooks();

}  // namespace brivanel
