// Which native window of the process has the focus, for whoever must know
// when it moves (a popup that closes once its window loses the focus).
// The widgets tell it: a widget that becomes active names its window, one
// that loses activation names none. UI thread.
#pragma once

#include "platform/base/observer_list.h"

namespace platform::views {

class NativeWindow;

class WidgetFocusChangeListener {
 public:
  // `focused_now`: the window that has the focus now, or null (none of
  // the process's).
  virtual void OnNativeFocusChanged(NativeWindow* focused_now) = 0;

 protected:
  virtual ~WidgetFocusChangeListener() = default;
};

class WidgetFocusManager {
 public:
  static WidgetFocusManager* GetInstance();

  WidgetFocusManager(const WidgetFocusManager&) = delete;
  WidgetFocusManager& operator=(const WidgetFocusManager&) = delete;

  void AddFocusChangeListener(WidgetFocusChangeListener* listener);
  void RemoveFocusChangeListener(WidgetFocusChangeListener* listener);
  bool HasFocusChangeListener(const WidgetFocusChangeListener* listener) const {
    return listeners_.HasObserver(listener);
  }
  // A listener may remove itself (or others) while it is told.
  void OnNativeFocusChanged(NativeWindow* focused_now);

 private:
  WidgetFocusManager() = default;

  base::ObserverList<WidgetFocusChangeListener> listeners_;
};

}  // namespace platform::views
