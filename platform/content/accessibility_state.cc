/*
 * Provides the one process-wide accessibility state, made on first use and never destroyed.
 */
#include "platform/content/accessibility_state.h"

namespace platform::content {

BrowserAccessibilityState* BrowserAccessibilityState::GetInstance() {
  static auto* state = new BrowserAccessibilityState();
  return state;
}

}  // namespace platform::content
