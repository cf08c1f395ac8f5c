// The platform-neutral native window behind every top-level window script
// object. It keeps what every implementation shares (the options read at
// construction, the size constraints, the closed flag, the parent link,
// the overlay rectangle), its observers, the page views that answer
// draggable-region hit tests and the pages whose throttling wishes it
// combines. It declares the window's operations, which the views
// implementation carries out, and builds size and position helpers on
// them.
//
// Geometry crosses this interface in DIP and screen coordinates: window
// bounds include the frame, content bounds are the client area.
//
// A window is in the AllWindowsList from its construction until its
// closed notice, which runs exactly once: from the widget's destruction or,
// at the latest, from the destructor. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8-persistent-handle.h>

#include "browser/ui/draggable_region_provider.h"
#include "browser/ui/host_window_observer.h"
#include "browser/ui/size_constraints.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/desktop_media_id.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/input_event.h"
#include "platform/views/widget.h"
#include "platform/views/widget_delegate.h"
#include "platform/win/types.h"

namespace brivanel {

class AppMenuModel;

enum class TitleBarStyle : int32_t { kNormal = 0, kHidden = 1 };

// A page's part that says whether the page allows its window to be
// throttled in the background.
class BackgroundThrottlingSource {
 public:
  virtual bool GetBackgroundThrottling() const = 0;

 protected:
  virtual ~BackgroundThrottlingSource() = default;
};

// The desktop media source id of a window: a window-kind record naming the
// window's handle.
using DesktopMediaId = platform::content::DesktopMediaId;

class HostWindow : public platform::base::SupportsUserData,
                   public platform::views::WidgetDelegate {
 public:
  using Rect = platform::ui::Rect;
  using Size = platform::ui::Size;
  using Point = platform::ui::Point;

  // The one implementation (the views window).
  static std::unique_ptr<HostWindow> Create(const ScriptDictionary& options, HostWindow* parent);

  // Reads the construction options (absent or unconvertible ones keep
  // their defaults) and joins the AllWindowsList. `parent` may be null.
  HostWindow(const ScriptDictionary& options, HostWindow* parent);
  // A window without options or parent.
  HostWindow();
  ~HostWindow() override;

  // Applies the remaining options through the operations below; called
  // once, by the window's owner, after it has started observing.
  void InitFromOptions(const ScriptDictionary& options);

  // The host windows ever constructed in this process.
  static int32_t GetConstructionCount();

  // ---- The window's operations ----------------------------------------------
  // The defaults do nothing and answer as a window without a native side;
  // the views implementation carries them out.

  virtual void SetContentView(platform::views::View* view) { content_view_ = view; }
  // Asks the window to close on the user's behalf: the observers may
  // refuse (see NotifyWindowCloseButtonClicked).
  virtual void Close() {}
  // Closes at once without asking anyone.
  virtual void CloseImmediately() {}
  virtual void Focus(bool focus) {}
  virtual bool IsFocused() const { return false; }
  virtual void Show() {}
  virtual void ShowInactive() {}
  virtual void Hide() {}
  // Shown and not minimized.
  virtual bool IsVisible() const { return false; }
  virtual bool IsEnabled() const { return false; }
  virtual void SetEnabled(bool enable) {}
  virtual void Maximize() {}
  virtual void Unmaximize() {}
  virtual bool IsMaximized() const { return false; }
  virtual void Minimize() {}
  // Leaves the minimized state.
  virtual void Restore() {}
  virtual bool IsMinimized() const { return false; }
  virtual void SetFullScreen(bool fullscreen) {}
  virtual bool IsFullScreen() const { return false; }
  virtual void SetBounds(const Rect& bounds, bool animate) {}
  virtual Rect GetBounds() const { return {}; }
  virtual Size GetContentSize() const { return {}; }
  virtual Rect GetContentBounds() const { return {}; }
  // Window bounds of the normal state.
  virtual Rect GetNormalBounds() const { return {}; }
  virtual void SetSizeConstraints(const SizeConstraints& constraints) {
    SetSizeConstraintsBase(constraints);
  }
  virtual SizeConstraints GetSizeConstraints() const { return GetSizeConstraintsBase(); }
  virtual void SetContentSizeConstraints(const SizeConstraints& constraints) {
    SetContentSizeConstraintsBase(constraints);
  }
  virtual SizeConstraints GetContentSizeConstraints() const {
    return GetContentSizeConstraintsBase();
  }
  virtual void SetResizable(bool resizable) {}
  // Places the window directly above the one the media source id names;
  // false on failure.
  virtual bool MoveAbove(const std::string& source_id) { return false; }
  virtual void MoveTop() {}
  virtual bool IsResizable() const { return false; }
  virtual void SetMovable(bool movable) {}
  virtual bool IsMovable() const { return false; }
  virtual void SetMinimizable(bool minimizable) {}
  virtual bool IsMinimizable() const { return false; }
  virtual void SetMaximizable(bool maximizable) {}
  virtual bool IsMaximizable() const { return false; }
  virtual void SetFullScreenable(bool fullscreenable) {}
  virtual bool IsFullScreenable() const { return false; }
  virtual void SetClosable(bool closable) {}
  virtual bool IsClosable() const { return false; }
  virtual void SetAlwaysOnTop(bool on_top, const std::string& level, int32_t relative_level) {}
  // Non-zero: always on top.
  virtual int32_t GetZOrderLevel() const { return 0; }
  virtual void Center() {}
  virtual void Invalidate() {}
  virtual void SetTitle(const std::string& title) {}
  virtual std::string GetTitle() const { return {}; }
  virtual void FlashFrame(bool flash) {}
  virtual void SetSkipTaskbar(bool skip) {}
  // The second and third full-screen switches; on this platform both are
  // the full screen itself.
  virtual void SetAlternateFullScreen(bool fullscreen) { SetFullScreen(fullscreen); }
  virtual bool IsAlternateFullScreen() const { return IsFullScreen(); }
  virtual void SetFullScreenSwitch(bool fullscreen) { SetFullScreen(fullscreen); }
  virtual bool IsFullScreenSwitch() const { return IsFullScreen(); }
  virtual bool IsTabletMode() const { return false; }
  // 0xAARRGGBB.
  virtual void SetBackgroundColor(uint32_t color) {}
  virtual uint32_t GetBackgroundColor() const { return 0; }
  virtual void SetHasShadow(bool has_shadow) {}
  virtual bool HasShadow() const { return false; }
  // 0 to 1.
  virtual void SetOpacity(double opacity) {}
  virtual double GetOpacity() const { return 1.0; }
  // A click-through window; with `forward`, mouse moves still reach it.
  virtual void SetIgnoreMouseEvents(bool ignore, bool forward) {}
  // Excludes the window from screen capture.
  virtual void SetContentProtection(bool enable) {}
  virtual void SetFocusable(bool focusable) {}
  virtual bool IsFocusable() const { return false; }
  // Null removes the menu bar's menu.
  virtual void SetMenu(AppMenuModel* menu) {}
  virtual void SetParentWindow(HostWindow* parent) {}
  virtual DesktopMediaId GetMediaSourceId() const { return {}; }
  virtual platform::views::View* GetNativeView() const { return nullptr; }
  virtual platform::views::NativeWindow* GetNativeWindow() const { return nullptr; }
  // Null while the widget has no native window.
  virtual platform::win::HWND GetAcceleratedWidget() const { return nullptr; }
  // The handle scripts see.
  virtual platform::win::HWND GetNativeWindowHandle() const { return nullptr; }
  virtual void SetProgressBar(double progress, int32_t mode) {}
  virtual void SetOverlayIcon(const platform::ui::Image& overlay,
                              const std::string& description) {}
  // A widget setting with two option flags; it has no effect here.
  virtual void SetWidgetSwitch(bool on, bool first_flag, bool second_flag) {}
  virtual bool GetWidgetSwitch() const { return false; }
  virtual void SetBackgroundMaterial(const std::string& material) {
    SetBackgroundMaterialText(material);
  }
  virtual void SetAutoHideMenuBar(bool auto_hide) {}
  virtual bool IsMenuBarAutoHide() const { return false; }
  virtual void SetMenuBarVisibility(bool visible) {}
  virtual bool IsMenuBarVisible() const { return false; }
  // The ratio the widget keeps while the user resizes; the extra size is
  // only stored.
  virtual void SetAspectRatio(double ratio, const Size& extra_size) {
    aspect_ratio_ = ratio;
    aspect_ratio_extra_size_ = extra_size;
  }
  // Window bounds that give these content bounds, and back.
  virtual Rect ContentBoundsToWindowBounds(const Rect& bounds) const { return bounds; }
  virtual Rect WindowBoundsToContentBounds(const Rect& bounds) const { return bounds; }

  // ---- State ----------------------------------------------------------------

  bool IsClosed() const { return is_closed_; }
  platform::base::WeakPtr<HostWindow> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  // Transparent, or a background material other than the no-material one.
  bool IsTranslucent() const;
  // Neither minimized, nor maximized, nor full screen.
  bool IsNormal() const;

  // A key the window's page did not handle: the window's own keys
  // (accelerators, the menu bar) get it.
  virtual void HandleKeyboardEvent(const platform::ui::NativeKeyboardEvent& event) {}
  // Where a full-screen change stands, as two values (both 2 when the
  // window is made): a page's HTML full screen waits while the first is
  // not 2 and the second is 0, and takes the second to 0 as it enters.
  int32_t fullscreen_transition(int index) const { return fullscreen_transition_[index & 1]; }
  void set_fullscreen_transition(int index, int32_t value) {
    fullscreen_transition_[index & 1] = value;
  }

  bool has_frame() const { return has_frame_; }
  void set_has_frame(bool has_frame) { has_frame_ = has_frame; }
  bool transparent() const { return transparent_; }
  bool is_larger_than_screen() const { return larger_than_screen_; }
  bool is_modal() const { return is_modal_; }
  bool title_bar_overlay() const { return title_bar_overlay_; }
  int32_t title_bar_overlay_height() const { return title_bar_overlay_height_; }
  void set_title_bar_overlay_height(int32_t height) { title_bar_overlay_height_ = height; }
  TitleBarStyle title_bar_style() const { return title_bar_style_; }
  const std::string& background_material() const { return background_material_; }
  double aspect_ratio() const { return aspect_ratio_; }
  const Size& aspect_ratio_extra_size() const { return aspect_ratio_extra_size_; }
  HostWindow* parent() const { return parent_; }
  platform::views::View* content_view() const { return content_view_; }
  void set_content_view(platform::views::View* view) { content_view_ = view; }
  // Two numbers and a text that scripts set and read back; nothing else
  // reads them.
  void SetStoredNumbers(double first, double second) {
    stored_numbers_[0] = first;
    stored_numbers_[1] = second;
  }
  double stored_number(int index) const { return stored_numbers_[index & 1]; }
  void SetStoredText(std::string text) { stored_text_ = std::move(text); }
  const std::string& stored_text() const { return stored_text_; }

  // Script-object references handed over by two script methods that have
  // no effect on this platform: they are only let go.
  void ReleaseScriptReferences(std::vector<v8::Global<v8::Value>> references) {}
  void ReleaseScriptReference(v8::Global<v8::Value> reference) {}

  void SetParentLink(HostWindow* parent) { parent_ = parent; }
  void SetBackgroundMaterialText(const std::string& material) { background_material_ = material; }
  void SetAccessibleTitle(const std::string& title);
  std::string GetAccessibleTitle() const;
  std::optional<Rect> GetWindowControlsOverlayRect() const { return overlay_rect_; }
  void SetWindowControlsOverlayRect(const Rect& overlay) { overlay_rect_ = overlay; }

  // ---- Size and position helpers ----------------------------------------------

  void SetSize(const Size& size, bool animate = false);
  Size GetSize() const;
  void SetPosition(const Point& position, bool animate = false);
  Point GetPosition() const;
  void SetContentSize(const Size& size, bool animate = false);
  void SetContentBounds(const Rect& bounds, bool animate = false);
  Size GetContentSizeFromBounds() const;

  // The stored constraints: setting one kind drops the other; reading one
  // kind converts the other when only that is stored.
  void SetSizeConstraintsBase(const SizeConstraints& constraints);
  SizeConstraints GetSizeConstraintsBase() const;
  void SetContentSizeConstraintsBase(const SizeConstraints& constraints);
  SizeConstraints GetContentSizeConstraintsBase() const;
  // Which of the two kinds is stored (at most one is).
  bool has_size_constraints() const { return size_constraints_.has_value(); }
  bool has_content_size_constraints() const { return content_size_constraints_.has_value(); }

  // Window limits, on the stored constraints (not the virtual operations).
  void SetMinimumSize(const Size& size);
  Size GetMinimumSize() const;
  void SetMaximumSize(const Size& size);
  Size GetMaximumSize() const;
  // Client-area limits, as the window's root view answers them.
  Size GetContentMinimumSize() const;
  Size GetContentMaximumSize() const;

  // ---- Hit testing and throttling -----------------------------------------------

  // The hit code for `point` (window coordinates, DIP): a resize code at
  // the border of a resizable frameless window, else the first non-zero
  // answer of the draggable-region providers (none while full screen).
  int32_t NonClientHitTest(const Point& point);
  // Front to back; a provider is listed once.
  void AddDraggableRegionProvider(DraggableRegionProvider* provider);
  void RemoveDraggableRegionProvider(DraggableRegionProvider* provider);
  const std::vector<DraggableRegionProvider*>& draggable_region_providers() const {
    return draggable_region_providers_;
  }

  void AddThrottlingSource(BackgroundThrottlingSource* source);
  void RemoveThrottlingSource(BackgroundThrottlingSource* source);
  const std::vector<BackgroundThrottlingSource*>& throttling_sources() const {
    return throttling_sources_;
  }
  // The compositor may throttle only when every source allows it.
  void UpdateThrottlingState();

  // ---- Observers and notifications ----------------------------------------------
  // Each walks the observers in order of addition: those added during the
  // walk are called in it, those removed or destroyed are skipped, and a
  // notification may cause others.

  void AddObserver(HostWindowObserver* observer);
  void RemoveObserver(HostWindowObserver* observer);
  bool HasObserver(const HostWindowObserver* observer) const;

  // The user-close protocol, in two rounds: will-close (a refusal is
  // reported to the window list and ends it), then close-button-clicked
  // (a refusal means the observer closes later), then CloseImmediately.
  void NotifyWindowCloseButtonClicked();
  // Once: sets the closed flag, tells the observers, leaves the list.
  void NotifyWindowClosed();
  void NotifyWindowEndSession();
  void NotifyWindowBlur();
  void NotifyWindowFocus();
  void NotifyWindowShow();
  void NotifyWindowHide();
  void NotifyWindowMaximize();
  void NotifyWindowUnmaximize();
  void NotifyWindowMinimize();
  void NotifyWindowRestore();
  void NotifyWindowWillResize(const Rect& new_bounds, ResizeEdge edge, bool* prevent_default);
  void NotifyWindowWillMove(const Rect& new_bounds, bool* prevent_default);
  // The overlay rectangle first, then the resize.
  void NotifyWindowResize();
  void NotifyWindowResized();
  void NotifyWindowMove();
  void NotifyWindowMoved();
  // The overlay rectangle first, then the full-screen change.
  void NotifyWindowEnterFullScreen();
  void NotifyWindowLeaveFullScreen();
  void NotifyWindowEnterHtmlFullScreen();
  void NotifyWindowLeaveHtmlFullScreen();
  void NotifyWindowAlwaysOnTopChanged();
  void NotifyWindowSystemContextMenu(int32_t x, int32_t y, bool* prevent_default);
  void NotifyWindowMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                           platform::win::LPARAM l_param);
  void NotifyWindowAppCommand(const std::string& command_name);
  void NotifyOverlayRectChanged();

  // ---- WidgetDelegate ----------------------------------------------------------

  platform::views::Widget* GetWidget() override { return widget_.get(); }
  const platform::views::Widget* GetWidget() const override { return widget_.get(); }
  // The accessible title when set, else the window title.
  std::u16string GetAccessibleWindowTitle() const override;

 protected:
  // The resize-border answer of a frameless window's frame view, 0 when
  // the point is not on the border; asked only of frameless resizable
  // windows.
  virtual int32_t ResizingBorderHitTest(const Point& point) { return 0; }
  // The physical size, on the window's display, that a transparent
  // window's content maximum never goes below.
  static constexpr int32_t kTransparentMinimumMaximumPixels = 64;

 private:
  template <typename Notify>
  void ForEachObserver(Notify notify);
  // Tells the shim that the native window's limits changed.
  void NotifyTrackLimitsChanged();

  bool title_bar_overlay_ = false;
  int32_t title_bar_overlay_height_ = 0;
  TitleBarStyle title_bar_style_ = TitleBarStyle::kNormal;
  std::optional<SizeConstraints> size_constraints_;
  std::optional<SizeConstraints> content_size_constraints_;
  std::unique_ptr<platform::views::Widget> widget_;
  platform::views::View* content_view_ = nullptr;
  bool has_frame_ = true;
  int32_t fullscreen_transition_[2] = {2, 2};
  bool transparent_ = false;
  bool larger_than_screen_ = false;
  bool is_closed_ = false;
  double stored_numbers_[2] = {0, 0};
  double aspect_ratio_ = 0;
  Size aspect_ratio_extra_size_;
  HostWindow* parent_ = nullptr;
  bool is_modal_ = false;
  std::vector<DraggableRegionProvider*> draggable_region_providers_;
  // Weak entries; a removed one is reset while a walk runs and erased
  // when the outermost walk ends.
  std::vector<platform::base::WeakPtr<HostWindowObserver>> observers_;
  int observer_walks_ = 0;
  std::vector<BackgroundThrottlingSource*> throttling_sources_;
  std::u16string accessible_title_;
  std::string stored_text_;
  std::string background_material_;
  Rect overlay_rect_;
  platform::base::WeakPtrFactory<HostWindow> weak_factory_{this};
};

}  // namespace brivanel
