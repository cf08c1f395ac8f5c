// The direction of the application's user-interface language.
#pragma once

namespace brivanel {

// True when the application locale's text runs from right to left. Browser
// process, after start-up (the process services must exist).
bool IsUiLocaleRightToLeft();

}  // namespace brivanel
