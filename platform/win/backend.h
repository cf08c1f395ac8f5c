// What lies under the shim: a window back end hears each change of a
// window's state, as the shim makes it, and feeds a user's actions back in
// through the drivers (drivers.h). The shim holds the truth; a back end only
// shows it (a display) or records it (headless).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace platform::win {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual void OnCreated(HWND hwnd) = 0;
  virtual void OnDestroyed(HWND hwnd) = 0;
  virtual void OnShown(HWND hwnd) = 0;
  virtual void OnHidden(HWND hwnd) = 0;
  // The window rectangle, in screen pixels.
  virtual void OnRectChanged(HWND hwnd, const RECT& rect) = 0;
  virtual void OnStylesChanged(HWND hwnd, DWORD style, DWORD ex_style) = 0;
  virtual void OnTitleChanged(HWND hwnd, const std::u16string& title) = 0;
  virtual void OnOwnerChanged(HWND hwnd, HWND owner) = 0;
  virtual void OnBackgroundChanged(HWND hwnd, COLORREF colour) = 0;
  // 0 transparent ... 255 opaque; 255 also when the window is not layered.
  virtual void OnOpacityChanged(HWND hwnd, BYTE alpha) = 0;
  // 1 normal, 2 minimized, 3 maximized (the placement's show commands).
  virtual void OnStateChanged(HWND hwnd, int32_t state) = 0;
  // The window's WM_GETMINMAXINFO answer may differ now. Windows asks it on
  // every drag; a window manager has to be told (NotifyTrackLimitsChanged).
  virtual void OnTrackLimitsChanged(HWND hwnd) {}

  // Whether the window system draws every window's frame outside the
  // window (an X11 window manager does). Then a window has no non-client
  // area of its own: the shim's frame insets are 0 and the client area is
  // the whole window. Otherwise they are Windows' insets for the styles.
  virtual bool FramesOutsideWindows() const { return false; }

  // The window system's own id of the window showing `hwnd` (an X11
  // window), so that another program's window can be made transient for
  // it; 0 when there is none.
  virtual uint64_t ExternalWindowId(HWND hwnd) const { return 0; }

  // The pointer as the window system knows it, in screen pixels; false
  // when it has no pointer of its own (then the shim's cursor answers).
  virtual bool QueryPointer(POINT* point) { return false; }
  // Milliseconds since the user's last keyboard or mouse input as the
  // window system counts them; false when it does not count them.
  virtual bool QueryIdleMilliseconds(uint32_t* idle) { return false; }

  // Capture. The window system's own top-level windows, other programs'
  // too, top first: `hwnd` names ours (null for another program's); false
  // when the window system has none of its own (the shim's windows are
  // then all there is).
  struct CaptureWindow {
    uint64_t external_id = 0;
    HWND hwnd = nullptr;
    std::u16string title;
    RECT rect{};
  };
  virtual bool ListCaptureWindows(std::vector<CaptureWindow>* windows) { return false; }
  // The pixels (straight 0xAARRGGBB, rows top first) of a listed window
  // (its whole area), or with `external_id` 0 of `area` of the screen, in
  // screen pixels; false when they cannot be read.
  virtual bool CapturePixels(uint64_t external_id, const RECT& area, int32_t* width,
                             int32_t* height, std::vector<uint32_t>* pixels) {
    return false;
  }
  // The icon a listed window's program gave it (its largest), as above.
  virtual bool WindowIconPixels(uint64_t external_id, int32_t* width, int32_t* height,
                                std::vector<uint32_t>* pixels) {
    return false;
  }
};

// The back end the shim tells; the headless one when none was set. Windows
// made before a back end is set are not announced to it.
WindowBackend* GetWindowBackend();
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);

// State only, deterministic: keeps what it heard, per window and, when
// asked to record (tests), in order.
class HeadlessBackend : public WindowBackend {
 public:
  struct Window {
    bool visible = false;
    RECT rect{};
    DWORD style = 0;
    DWORD ex_style = 0;
    std::u16string title;
    HWND owner = nullptr;
    COLORREF background = 0;
    BYTE alpha = 255;
    int32_t state = 1;
  };

  struct Options {
    // Keep every change as an event text. A running application never
    // asks for it: the list would only grow.
    bool record_events = false;
    // The frame rule of a display back end this one stands in for.
    bool frames_outside_windows = false;
  };
  HeadlessBackend() = default;
  explicit HeadlessBackend(Options options) : options_(options) {}

  void OnCreated(HWND hwnd) override;
  void OnDestroyed(HWND hwnd) override;
  void OnShown(HWND hwnd) override;
  void OnHidden(HWND hwnd) override;
  void OnRectChanged(HWND hwnd, const RECT& rect) override;
  void OnStylesChanged(HWND hwnd, DWORD style, DWORD ex_style) override;
  void OnTitleChanged(HWND hwnd, const std::u16string& title) override;
  void OnOwnerChanged(HWND hwnd, HWND owner) override;
  void OnBackgroundChanged(HWND hwnd, COLORREF colour) override;
  void OnOpacityChanged(HWND hwnd, BYTE alpha) override;
  void OnStateChanged(HWND hwnd, int32_t state) override;
  bool FramesOutsideWindows() const override { return options_.frames_outside_windows; }

  // Live windows as last heard; null when unknown or destroyed.
  const Window* Find(HWND hwnd) const;
  // "created 0x5", "rect 0x5 10,10 826x639", ... in order, when recording.
  const std::vector<std::string>& events() const { return events_; }
  void ClearEvents() { events_.clear(); }

 private:
  Options options_;
  std::map<HWND, Window> windows_;
  std::vector<std::string> events_;
};

}  // namespace platform::win
