// What a host window tells those who watch it. Every notification has an
// empty default, so an observer overrides what it needs. Notifications are
// synchronous; a refusable one passes one prevent flag, false at the start
// and shared by every observer of the walk (each is called, even after one
// has set it, and one may clear it again).
//
// The window references its observers weakly: an observer destroyed while
// still registered is skipped, never called.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/win/types.h"

namespace brivanel {

class HostWindow;

// The edge or corner a user resize drags.
enum class ResizeEdge : int32_t {
  kTopLeft = 0,
  kTopRight = 1,
  kBottomRight = 2,
  kBottomLeft = 3,
  kTop = 4,
  kRight = 5,
  kBottom = 6,
  kLeft = 7,
};

class HostWindowObserver {
 public:
  HostWindowObserver() = default;
  virtual ~HostWindowObserver() = default;
  HostWindowObserver(const HostWindowObserver&) = delete;
  HostWindowObserver& operator=(const HostWindowObserver&) = delete;

  // The user asked to close the window; setting the flag refuses.
  virtual void OnWindowWillClose(bool* prevent_default) {}
  // Second round of the same request; setting the flag stops the close
  // that would follow at once (the observer closes the window later).
  virtual void OnWindowCloseButtonClicked(bool* prevent_default) {}
  virtual void OnWindowClosed() {}
  virtual void OnWindowEndSession() {}
  virtual void OnWindowBlur() {}
  virtual void OnWindowFocus() {}
  virtual void OnWindowShow() {}
  virtual void OnWindowHide() {}
  virtual void OnWindowMaximize() {}
  virtual void OnWindowUnmaximize() {}
  virtual void OnWindowMinimize() {}
  // Left the minimized state.
  virtual void OnWindowRestore() {}
  // A user resize is about to apply `new_bounds` (screen, DIP); setting
  // the flag keeps the old bounds.
  virtual void OnWindowWillResize(const platform::ui::Rect& new_bounds, ResizeEdge edge,
                                  bool* prevent_default) {}
  virtual void OnWindowResize() {}
  // A user resize ended.
  virtual void OnWindowResized() {}
  // A user move is about to apply `new_bounds`; setting the flag keeps the
  // old position.
  virtual void OnWindowWillMove(const platform::ui::Rect& new_bounds, bool* prevent_default) {}
  virtual void OnWindowMove() {}
  // A user move ended.
  virtual void OnWindowMoved() {}
  virtual void OnWindowEnterFullScreen() {}
  virtual void OnWindowLeaveFullScreen() {}
  // A page of the window entered or left its own full screen.
  virtual void OnWindowEnterHtmlFullScreen() {}
  virtual void OnWindowLeaveHtmlFullScreen() {}
  virtual void OnWindowAlwaysOnTopChanged() {}
  // The system context menu would open at (x, y); setting the flag
  // suppresses it.
  virtual void OnWindowSystemContextMenu(int32_t x, int32_t y, bool* prevent_default) {}
  // Every Windows message of the window, before the window handles it.
  virtual void OnWindowMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                               platform::win::LPARAM l_param) {}
  virtual void OnExecuteAppCommand(const std::string& command_name) {}
  // The window-controls overlay rectangle (DIP, window coordinates).
  virtual void OnWindowOverlayRectChanged(const platform::ui::Rect& overlay) {}

 private:
  friend class HostWindow;

  platform::base::WeakPtr<HostWindowObserver> GetObserverWeakPtr() {
    return observer_weak_factory_.GetWeakPtr();
  }

  platform::base::WeakPtrFactory<HostWindowObserver> observer_weak_factory_{this};
};

}  // namespace brivanel
