/*
 * Relays focus changes to registered listeners without storing the window, so a late listener
 * hears nothing until the next change.
 */
#include "platform/views/widget_focus_manager.h"

namespace platform::views {

WidgetFocusManager* WidgetFocusManager::GetInstance() {
  // Never deleted, so listeners can still unregister during static destruction.
  static WidgetFocusManager* instance = new WidgetFocusManager();
  return instance;
}

void WidgetFocusManager::AddFocusChangeListener(WidgetFocusChangeListener* listener) {
  // Added twice, a listener is still told once per change.
  if (!listeners_.HasObserver(listener)) listeners_.AddObserver(listener);
}

void WidgetFocusManager::RemoveFocusChangeListener(WidgetFocusChangeListener* listener) {
  listeners_.RemoveObserver(listener);
}

void WidgetFocusManager::OnNativeFocusChanged(NativeWindow* focused_now) {
  for (WidgetFocusChangeListener& listener : listeners_) listener.OnNativeFocusChanged(focused_now);
}

}  // namespace platform::views
