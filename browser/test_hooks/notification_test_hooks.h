// The test hooks of toasts (built with test hooks only): the toasts the
// platform keeps, the user's and the platform's doings with them raised
// on the platform's own thread, failing platform operations, the
// presenter's icon folder and its end.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallNotificationTestHooks();

}  // namespace brivanel
