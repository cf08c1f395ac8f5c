// What a widget needs of the platform window under it. The headless
// implementation (headless_native_widget.h) keeps the state; a window-system
// implementation can take its place through Widget::InitParams.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/views/native_window.h"

namespace platform::views {

enum class ShowState : int32_t {
  kDefault = 0,
  kNormal = 1,
  kMinimized = 2,
  kMaximized = 3,
  kInactive = 4,
  kFullscreen = 5,
};

enum class ZOrderLevel : int32_t {
  kNormal = 0,
  kFloatingWindow = 1,
  kFloatingUIElement = 2,
  kSecuritySurface = 3,
};

// The widget as its native widget sees it. Every call may destroy the
// native widget (the widget's owner may delete the widget from an observer);
// callers check their own weak pointer afterwards.
class NativeWidgetDelegate {
 public:
  virtual void OnNativeWidgetActivationChanged(bool active) = 0;
  virtual void OnNativeWidgetVisibilityChanged(bool visible) = 0;
  virtual void OnNativeWidgetMove() = 0;
  virtual void OnNativeWidgetSizeChanged(const ui::Size& new_size) = 0;
  virtual void OnNativeWidgetShowStateChanged() = 0;
  virtual void OnNativeWidgetDestroying() = 0;
  virtual void OnNativeWidgetDestroyed() = 0;
  // A close from the platform (the user): true when the widget closes.
  virtual bool OnNativeWidgetCloseRequested() = 0;
  virtual ui::Size GetNativeMinimumSize() const = 0;
  virtual ui::Size GetNativeMaximumSize() const = 0;
  virtual bool CanNativeWidgetResize() const = 0;
  virtual bool CanNativeWidgetMaximize() const = 0;
  virtual bool CanNativeWidgetMinimize() const = 0;
  virtual int32_t GetNativeNonClientComponent(const ui::Point& point) = 0;
  virtual bool IsNativeWidgetOwnedByItself() const = 0;
  // A Windows application command (APPCOMMAND_ value): true when handled.
  virtual bool OnNativeWidgetAppCommand(int32_t command) { return false; }

 protected:
  virtual ~NativeWidgetDelegate() = default;
};

struct NativeWidgetInitParams {
  ui::Rect bounds;
  bool frameless = false;
  bool transparent = false;
  bool activatable = true;
  ZOrderLevel z_order = ZOrderLevel::kNormal;
  NativeWindow* parent = nullptr;
};

class NativeWidget {
 public:
  virtual ~NativeWidget() = default;

  virtual void InitNativeWidget(NativeWidgetDelegate* delegate,
                                const NativeWidgetInitParams& params) = 0;
  virtual NativeWindow* GetNativeWindow() = 0;
  virtual Compositor* GetCompositor() = 0;

  virtual ui::Rect GetWindowBoundsInScreen() const = 0;
  virtual ui::Rect GetClientAreaBoundsInScreen() const = 0;
  virtual ui::Rect GetRestoredBounds() const = 0;
  virtual void SetBounds(const ui::Rect& bounds) = 0;
  virtual void CenterWindow(const ui::Size& size) = 0;

  virtual void Show(ShowState state, const ui::Rect& restore_bounds) = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool IsActive() const = 0;

  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual bool IsMaximized() const = 0;
  virtual bool IsMinimized() const = 0;
  virtual void SetFullscreen(bool fullscreen, int64_t target_display_id) = 0;
  virtual bool IsFullscreen() const = 0;

  virtual void SetZOrderLevel(ZOrderLevel level) = 0;
  virtual ZOrderLevel GetZOrderLevel() const = 0;
  virtual void SetShape(const std::optional<std::vector<ui::Rect>>& shape) = 0;
  virtual void SetAspectRatio(const std::optional<ui::SizeF>& ratio) = 0;
  virtual void FrameTypeChanged() = 0;
  virtual void SizeConstraintsChanged() = 0;
  virtual void UpdateWindowTitle(const std::u16string& title) = 0;
  // Flashes the window's caption and taskbar button until it is activated;
  // false stops. Nothing where the platform has no such thing.
  virtual void FlashFrame(bool flash) {}

  // Close later (a posted task) / now. Both end in the delegate's
  // OnNativeWidgetDestroying and OnNativeWidgetDestroyed, once.
  virtual void Close() = 0;
  virtual void CloseNow() = 0;
};

}  // namespace platform::views
