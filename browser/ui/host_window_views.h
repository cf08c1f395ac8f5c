// The views implementation of HostWindow, the only one: a top-level widget
// of the views toolkit on a desktop native widget over a Win32 window.
//
// The window is the widget's delegate (through HostWindow), observes the
// widget and sees the mouse events of its native window before the views
// do. Its state and geometry operations are in host_window_views_state.cc,
// its Windows message handling in browser/win/host_window_views_win.cc.
//
// Geometry crosses the interface in DIP; frame computations and Windows
// calls work in pixels, converted with the scale of the window's display.
// Every change of a Windows style is applied with SetWindowPos and
// kFrameChangedFlags. Transparent windows emulate maximize, windows without
// a thick frame (transparent ones among them) full screen, with bounds,
// keeping the bounds from before in restore bounds. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/ui/host_window.h"
#include "browser/ui/root_view.h"
#include "browser/win/taskbar_controller.h"
#include "platform/ui/display.h"
#include "platform/ui/geometry.h"
#include "platform/ui/input_event.h"
#include "platform/views/native_window.h"
#include "platform/views/non_client_view.h"
#include "platform/views/widget.h"
#include "platform/win/types.h"

namespace brivanel {

class HostFrameView;

class HostWindowViews : public HostWindow,
                        public platform::views::WidgetObserver,
                        public platform::views::EventHandler {
 public:
  using ShowState = platform::views::ShowState;

  // Window states as the last window state keeps them.
  static constexpr int32_t kStateNormal = 1;
  static constexpr int32_t kStateMinimized = 2;
  static constexpr int32_t kStateMaximized = 3;
  static constexpr int32_t kStateFullScreen = 5;
  // No size, no move, no z-order, no activation, frame changed, no owner
  // z-order: what follows every change of a window style.
  static constexpr platform::win::UINT kFrameChangedFlags = 0x237;
  // A resize notice needs a change of at least this much (DIP) in width or
  // height against the last notified size.
  static constexpr int32_t kResizeNoticeThreshold = 2;
  // Width and height given when no size option is.
  static constexpr int32_t kDefaultWidth = 800;
  static constexpr int32_t kDefaultHeight = 600;
  // The content maximum of a window that may be larger than the screen.
  static constexpr int32_t kLargerThanScreenMaximum = 214748364;

  HostWindowViews(const ScriptDictionary& options, HostWindow* parent);
  ~HostWindowViews() override;
  HostWindowViews(const HostWindowViews&) = delete;
  HostWindowViews& operator=(const HostWindowViews&) = delete;

  // The host window of a widget, through the widget's property; null for a
  // widget that is not a host window's.
  static HostWindowViews* FromWidget(platform::views::Widget* widget);

  // ---- HostWindow: states, visibility, geometry, limits --------------------
  void SetContentView(platform::views::View* view) override;
  void Close() override;
  void CloseImmediately() override;
  void Focus(bool focus) override;
  bool IsFocused() const override;
  void Show() override;
  void ShowInactive() override;
  void Hide() override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  void SetEnabled(bool enable) override;
  void Unmaximize() override;
  bool IsMaximized() const override;
  void Minimize() override;
  void Restore() override;
  bool IsMinimized() const override;
  void SetFullScreen(bool fullscreen) override;
  bool IsFullScreen() const override;
  void SetBounds(const Rect& bounds, bool animate) override;
  Rect GetBounds() const override;
  Size GetContentSize() const override;
  Rect GetContentBounds() const override;
  Rect GetNormalBounds() const override;
  void SetContentSizeConstraints(const SizeConstraints& constraints) override;
  SizeConstraints GetContentSizeConstraints() const override;
  void SetResizable(bool resizable) override;
  bool MoveAbove(const std::string& source_id) override;
  void MoveTop() override;
  bool IsResizable() const override;
  void SetMovable(bool movable) override;
  bool IsMovable() const override;
  void SetMinimizable(bool minimizable) override;
  bool IsMinimizable() const override;
  void SetMaximizable(bool maximizable) override;
  bool IsMaximizable() const override;
  void SetFullScreenable(bool fullscreenable) override;
  bool IsFullScreenable() const override;
  void SetClosable(bool closable) override;
  bool IsClosable() const override;
  void Center() override;
  void SetTitle(const std::string& title) override;
  std::string GetTitle() const override;
  void SetAspectRatio(double ratio, const Size& extra_size) override;
  Rect ContentBoundsToWindowBounds(const Rect& bounds) const override;
  Rect WindowBoundsToContentBounds(const Rect& bounds) const override;
  void SetAutoHideMenuBar(bool auto_hide) override;
  bool IsMenuBarAutoHide() const override;
  void SetMenuBarVisibility(bool visible) override;
  bool IsMenuBarVisible() const override;
  platform::views::View* GetNativeView() const override;
  platform::views::NativeWindow* GetNativeWindow() const override;
  // Native window -> its tree host -> the HWND; null without either.
  platform::win::HWND GetAcceleratedWidget() const override;
  platform::win::HWND GetNativeWindowHandle() const override { return GetAcceleratedWidget(); }

  // ---- HostWindow: appearance and the shell (host_window_views_appearance.cc)
  void SetAlwaysOnTop(bool on_top, const std::string& level, int32_t relative_level) override;
  int32_t GetZOrderLevel() const override;
  void FlashFrame(bool flash) override;
  void SetSkipTaskbar(bool skip) override;
  bool IsTabletMode() const override;
  void SetBackgroundColor(uint32_t color) override;
  uint32_t GetBackgroundColor() const override;
  void SetHasShadow(bool has_shadow) override;
  bool HasShadow() const override;
  void SetOpacity(double opacity) override;
  double GetOpacity() const override;
  void SetIgnoreMouseEvents(bool ignore, bool forward) override;
  void SetContentProtection(bool enable) override;
  void SetFocusable(bool focusable) override;
  bool IsFocusable() const override;
  void SetMenu(AppMenuModel* menu) override;
  void SetParentWindow(HostWindow* parent) override;
  DesktopMediaId GetMediaSourceId() const override;
  void SetProgressBar(double progress, int32_t mode) override;
  void SetOverlayIcon(const platform::ui::Image& overlay, const std::string& description) override;
  void SetBackgroundMaterial(const std::string& material) override;
  void Invalidate() override;
  void SetWidgetSwitch(bool on, bool first_flag, bool second_flag) override;
  bool GetWidgetSwitch() const override;
  // Copies of the two icons become the window's (WM_SETICON); null clears
  // one. The caller keeps its own.
  void SetIcon(platform::win::HICON small_icon, platform::win::HICON big_icon);
  // The system backdrop type a background material selects.
  static platform::win::DWORD BackdropTypeForMaterial(const std::string& material);

  platform::win::HICON small_icon() const { return small_icon_; }
  platform::win::HICON big_icon() const { return big_icon_; }
  bool layered() const { return layered_; }
  bool behind_taskbar() const { return behind_taskbar_; }

  // ---- Widget delegate -----------------------------------------------------
  platform::views::View* GetContentsView() override;
  platform::views::View* GetInitiallyFocusedView() override { return focused_view_; }
  std::u16string GetWindowTitle() const override;
  bool CanMaximize() const override { return resizable_ && maximizable_; }
  bool CanMinimize() const override { return minimizable_; }
  std::unique_ptr<platform::views::ClientView> CreateClientView(
      platform::views::Widget* widget) override;
  std::unique_ptr<platform::views::NonClientFrameView> CreateNonClientFrameView(
      platform::views::Widget* widget) override;
  // Descend exactly where the window's own hit test says "nowhere".
  bool ShouldDescendIntoChildForEventHandling(platform::views::View* child,
                                              const Point& location) override;
  void OnWidgetMove() override;

  // ---- Widget observer -----------------------------------------------------
  void OnWidgetActivationChanged(platform::views::Widget* widget, bool active) override;
  void OnWidgetBoundsChanged(platform::views::Widget* widget, const Rect& bounds) override;
  void OnWidgetDestroying(platform::views::Widget* widget) override;
  void OnWidgetDestroyed(platform::views::Widget* widget) override;

  // ---- Pre-target handler on the native window -----------------------------
  void OnMouseEvent(platform::ui::MouseEvent* event) override;

  // A keyboard event the page did not handle: the window's accelerators,
  // then the menu bar's keys. Nothing once the widget is gone.
  void HandleKeyboardEvent(const platform::ui::NativeKeyboardEvent& event) override;
  // A key message of the window (WM_KEYDOWN, WM_SYSKEYDOWN and their ups):
  // an open menu over the window first, else the focused page, else this
  // window's own key handling (host_window_views_keys.cc). False for any
  // other message.
  bool HandleKeyMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                        platform::win::LPARAM l_param);

  // ---- Shared with the frame, the root view and the message handling -------
  // Re-derives WS_THICKFRAME after unmaximize, restore and resizable
  // changes (nothing without a thick frame).
  void UpdateThickFrame();
  // The state a show starts in: maximized (not for transparent windows),
  // full screen, or normal.
  ShowState GetRestoredState() const;
  // A modal child shown or hidden: the parent's enabled state follows.
  void IncrementChildModals();
  void DecrementChildModals();

  // The widget's frame view; null before the widget has one.
  HostFrameView* GetHostFrameView() const;

  RootView& root_view() { return root_view_; }
  TaskbarController& taskbar() { return taskbar_; }
  bool thick_frame() const { return thick_frame_; }
  int32_t last_window_state() const { return last_window_state_; }
  const Rect& restore_bounds() const { return restore_bounds_; }
  bool is_resizing() const { return is_resizing_; }
  bool is_moving() const { return is_moving_; }
  const std::optional<Rect>& pending_bounds() const { return pending_bounds_; }
  bool use_content_size() const { return use_content_size_; }
  uint32_t title_bar_overlay_color() const { return overlay_button_color_; }
  uint32_t title_bar_overlay_symbol_color() const { return overlay_symbol_color_; }
  void set_title_bar_overlay_color(uint32_t color) { overlay_button_color_ = color; }
  void set_title_bar_overlay_symbol_color(uint32_t color) { overlay_symbol_color_ = color; }
  bool widget_destroyed() const { return widget_destroyed_; }
  platform::win::UINT taskbar_created_message() const { return taskbar_created_message_; }

  // ---- Windows message handling --------------------------------------------
  // Owned by the Windows side: browser/win/host_window_views_win.cc defines
  // every member of this block. The window tree host hands each message of
  // the window to PreHandleMessage; true means handled, with *result set.
  bool PreHandleMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                        platform::win::LPARAM l_param, platform::win::LRESULT* result);
  // WM_SIZE: follows the window state and raises the state notices.
  void HandleSizeEvent(platform::win::WPARAM size_type);
  // Transparent windows are maximized with bounds (the work area).
  void Maximize() override;
  // A WM_APPCOMMAND: the notice with the command's name; never handled.
  bool ExecuteAppCommand(int32_t command_id) override;
  // Mouse moves of a click-through window, through one process-wide hook.
  void SetForwardMouseMessages(bool forward);
  static platform::win::LRESULT ForwardedWindowSubclassProc(
      platform::win::HWND hwnd, platform::win::UINT message, platform::win::WPARAM w_param,
      platform::win::LPARAM l_param, platform::win::UINT_PTR subclass_id,
      platform::win::DWORD_PTR ref_data);
  static platform::win::LRESULT MouseHookProc(int code, platform::win::WPARAM w_param,
                                              platform::win::LPARAM l_param);
  bool forwarding_mouse_messages() const { return forwarding_mouse_messages_; }
  platform::win::HWND legacy_window() const { return legacy_window_; }
  bool placement_guard() const { return placement_guard_; }

 private:
  // Each true when the message is handled.
  bool HandleContextMenu(platform::win::LPARAM l_param);
  void HandleParentNotify(platform::win::WPARAM w_param, platform::win::LPARAM l_param);
  bool HandleSizing(platform::win::WPARAM edge, platform::win::RECT* proposal);
  bool HandleMoving(platform::win::RECT* proposal);
  void HandleExitSizeMove();
  // WM_GETMINMAXINFO: the normal position recorded at minimize or maximize.
  void ReapplyNormalPosition();
  void ProbeAssistiveSoftware();
  void ResetCaptionButtons();

 public:
  // ---- end of the Windows message handling ---------------------------------

 protected:
  int32_t ResizingBorderHitTest(const Point& point) override;

 private:
  class HostClientView;
  // Grows client bounds by the standard frame.
  friend class HostFrameView;

  // The caption buttons follow the window's capabilities.
  void UpdateCaptionButtons();

  // The widget's delegate let go: the parent's modal bookkeeping, then the
  // closed notice.
  void OnDelegateDeleted();
  // The parent while it lives; null once it is gone (a parent may be
  // destroyed before its children).
  HostWindowViews* GetLiveParent();
  // The parent's enabled state from its own flag and its modal children.
  void ApplyEnabledState();
  void SetEnabledInternal(bool enable);
  void ReadTitleBarOverlayColors(const ScriptDictionary& options);
  // The delegate's can-resize setting; a change reaches the window's style.
  void SetCanResizeAndUpdate(bool can_resize);

  // The window's styles. Each change is applied with SetWindowPos.
  platform::win::DWORD GetStyle() const;
  void SetStyle(platform::win::DWORD style);
  platform::win::DWORD GetExStyle() const;
  void SetExStyle(platform::win::DWORD ex_style);
  void SetStyleBit(platform::win::DWORD bit, bool on);
  bool HasStyleBit(platform::win::DWORD bit) const;
  // The display that holds the window, for DIP <-> pixel conversions.
  platform::ui::Display GetDisplay() const;
  Size ToPixels(const Size& dip) const;
  Size ToDIP(const Size& pixels) const;
  // The window's frame in pixels: window less client rectangle.
  Size MeasureFrame() const;
  // Client bounds (DIP) grown by the frame the current styles give, in
  // pixels on the window's display; saturating, so "no limit" stays one.
  Rect GrowByFrame(const Rect& client) const;
  // The work area, or the bounds, of the display nearest the window.
  Rect GetNearestWorkArea() const;
  Rect GetNearestDisplayBounds() const;
  bool has_native_widget() const;

  // Fields, in the order of the window's data model.
  RootView root_view_;
  platform::views::View* focused_view_ = nullptr;
  SizeConstraints saved_size_constraints_;
  uint32_t overlay_button_color_ = 0;
  uint32_t overlay_symbol_color_ = 0;
  int32_t last_window_state_ = kStateNormal;
  Rect window_state_rect_;
  TaskbarController taskbar_;
  bool message_handler_flag_ = false;
  bool thick_frame_ = true;
  Rect restore_bounds_;
  platform::win::HICON small_icon_ = nullptr;
  platform::win::HICON big_icon_ = nullptr;
  // The window's own background brush, deleted when replaced and with the
  // window.
  platform::win::HBRUSH background_brush_ = nullptr;
  bool forwarding_mouse_messages_ = false;
  platform::win::HWND legacy_window_ = nullptr;
  bool layered_ = false;
  bool behind_taskbar_ = false;
  bool placement_guard_ = false;
  bool is_resizing_ = false;
  bool is_moving_ = false;
  std::optional<Rect> pending_bounds_;
  platform::win::UINT taskbar_created_message_ = 0;
  bool enabled_ = true;
  int32_t modal_child_count_ = 0;
  // This window, as a modal child, is counted on its parent: it uncounts
  // itself only then, so a second hide or a close after a hide cannot take
  // away another child's count.
  bool counted_on_parent_ = false;
  HostWindow* watched_parent_ = nullptr;
  platform::base::WeakPtr<HostWindow> live_parent_;
  bool use_content_size_ = false;
  // Full screen emulated with bounds is on (windows without thick frame).
  bool emulated_fullscreen_ = false;
  bool movable_ = true;
  bool resizable_ = true;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool fullscreenable_ = true;
  std::string title_;
  Size last_size_;
  double opacity_ = 1.0;
  bool widget_destroyed_ = false;
};

}  // namespace brivanel
