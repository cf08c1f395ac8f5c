// The window tree host: the object that owns a widget's shim HWND and
// receives its messages. Its procedure gives PreHandleMSG the first look
// (the message observers, in order of adding; one that handles a message
// ends it), then handles what the toolkit handles itself: activation,
// WM_MOVE, WM_SIZE (the show state follows the size type), WM_GETMINMAXINFO
// (the widget's limits, scaled to pixels), WM_SIZING (aspect ratio),
// WM_NCCALCSIZE (frameless: the client is the window less the inset hook),
// WM_NCHITTEST (the non-client view's hit test), WM_CLOSE (the widget is
// asked), WM_APPCOMMAND and WM_DESTROY (the widget's destroying and
// destroyed notices). Anything else goes to DefWindowProcW.
//
// Any handler may destroy the window (and with it the widget, the native
// widget and this host): dispatch checks a weak pointer after every call
// out and then answers without touching this object again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/ui/screen.h"
#include "platform/views/native_widget.h"
#include "platform/win/types.h"

namespace platform::views {

// Sees each message of the window before the toolkit does. True (with
// *result set) when it handled the message.
class WindowMessageObserver {
 public:
  virtual bool PreHandleMessage(win::UINT message, win::WPARAM w_param, win::LPARAM l_param,
                                win::LRESULT* result) = 0;

 protected:
  virtual ~WindowMessageObserver() = default;
};

// It is a native-theme observer for its subclasses; it does not observe the
// theme itself.
class DesktopWindowTreeHost : public ui::NativeTheme::Observer {
 public:
  explicit DesktopWindowTreeHost(NativeWidgetDelegate* delegate);
  ~DesktopWindowTreeHost() override;
  DesktopWindowTreeHost(const DesktopWindowTreeHost&) = delete;
  DesktopWindowTreeHost& operator=(const DesktopWindowTreeHost&) = delete;

  // The window class every tree host's window is of.
  static constexpr char16_t kWindowClassName[] = u"BrivanelDesktopWindow";

  // Makes the window (hidden) at `params.bounds` (DIP). False when the
  // shim refused, or the window went away while being made.
  bool Init(const NativeWidgetInitParams& params);
  win::HWND hwnd() const { return hwnd_; }
  bool frameless() const { return frameless_; }

  // The styles for these parameters (`resizable`: a sizing border and the
  // maximize box).
  static win::DWORD StyleFor(bool frameless, bool resizable);
  static win::DWORD ExStyleFor(const NativeWidgetInitParams& params);

  void AddMessageObserver(WindowMessageObserver* observer);
  void RemoveMessageObserver(WindowMessageObserver* observer);

  // Window and client rectangles in DIP, by the screen's pixel rule.
  ui::Rect GetWindowBoundsInDIP() const;
  ui::Rect GetClientBoundsInDIP() const;
  // The window rectangle (DIP) whose client area is `client` (DIP).
  ui::Rect WindowBoundsForClientBounds(const ui::Rect& client) const;
  void SetBoundsInDIP(const ui::Rect& bounds);

  void set_aspect_ratio(const std::optional<ui::SizeF>& ratio) { aspect_ratio_ = ratio; }
  ShowState show_state() const { return state_; }
  bool active() const { return active_; }
  // Whether the frame was last painted active (WM_NCACTIVATE asks
  // ShouldPaintAsActive).
  bool frame_painted_active() const { return frame_painted_active_; }
  // Re-reads whether the widget can resize, maximize and minimize: the
  // sizing border and the two boxes follow, the other style bits stay
  // (SetWindowPos with SWP_FRAMECHANGED). Popup and child windows are left
  // alone.
  void UpdateResizable();

  // Destroys the window now (its WM_DESTROY runs the destroyed sequence).
  void DestroyNow();

  base::WeakPtr<DesktopWindowTreeHost> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 protected:
  // Hooks for a subclass.
  // First look at every message: by default the message observers.
  virtual bool PreHandleMSG(win::UINT message, win::WPARAM w_param, win::LPARAM l_param,
                            win::LRESULT* result);
  // Insets (pixels) of the client area within a frameless window; false:
  // none, the client is the whole window.
  virtual bool GetClientAreaInsets(ui::Insets* insets) const { return false; }
  // Insets (pixels) of the DWM frame drawn into the client area; false:
  // the default.
  virtual bool GetDwmFrameInsets(ui::Insets* insets) const { return false; }
  // Whether the window draws its caption buttons over its client area.
  virtual bool UsesWindowControlsOverlay() const { return false; }
  virtual bool ShouldPaintAsActive() const { return active_; }
  // Whether the window needs a layered (translucent) surface: WS_EX_LAYERED
  // from the start.
  virtual bool ShouldContentsBeTransparent() const { return transparent_; }
  // A WM_APPCOMMAND: true when handled. By default the widget's delegate
  // decides.
  virtual bool HandleAppCommand(int32_t command) {
    return delegate_->OnNativeWidgetAppCommand(command);
  }
  // ui::NativeTheme::Observer: nothing is painted, so nothing to redo.
  void OnNativeThemeUpdated(ui::NativeTheme* theme) override {}

 private:
  static win::LRESULT WndProc(win::HWND hwnd, win::UINT message, win::WPARAM w_param,
                                       win::LPARAM l_param);
  win::LRESULT HandleMessage(win::UINT message, win::WPARAM w_param, win::LPARAM l_param);
  // Each false when this host went away during the call.
  bool OnSize(win::WPARAM type);
  void OnGetMinMaxInfo(win::MINMAXINFO* info) const;
  void OnSizing(win::WPARAM edge, win::RECT* rect) const;
  void OnDestroy();

  NativeWidgetDelegate* delegate_;
  // A maximized window's client area stops this far short of each edge
  // with an auto-hiding app bar, so the pointer can still reach the bar.
  static constexpr int32_t kAutohideStripPixels = 2;
  void LeaveAutohideStrips(win::RECT* client);

  win::HWND hwnd_ = nullptr;
  bool frameless_ = false;
  bool creating_ = false;  // no notices to the widget until the window is made
  bool active_ = false;
  bool frame_painted_active_ = false;
  bool transparent_ = false;
  ShowState state_ = ShowState::kNormal;
  ui::Size last_size_;
  ui::Size last_client_size_;
  std::optional<ui::SizeF> aspect_ratio_;
  std::vector<WindowMessageObserver*> observers_;
  base::WeakPtrFactory<DesktopWindowTreeHost> weak_factory_{this};
};

}  // namespace platform::views
