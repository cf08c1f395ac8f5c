// The native widget over a shim window: the widget's window is an HWND made
// and served by a DesktopWindowTreeHost. The widget's bounds are DIP, the
// HWND's rectangles pixels; they are kept in step through the screen's rule
// (ui::Screen), on the display that holds most of the window.
#pragma once

#include <memory>

#include "platform/base/weak_ptr.h"
#include "platform/views/desktop_window_tree_host.h"
#include "platform/views/native_widget.h"

namespace platform::views {

class DesktopNativeWidget : public NativeWidget {
 public:
  DesktopNativeWidget();
  ~DesktopNativeWidget() override;

  // Null until InitNativeWidget, and once the window is destroyed.
  DesktopWindowTreeHost* tree_host() const { return host_.get(); }
  win::HWND hwnd() const { return host_ ? host_->hwnd() : nullptr; }
  // The window bounds (DIP) whose client area is `client` (DIP).
  ui::Rect WindowBoundsForClientBounds(const ui::Rect& client) const;
  const std::optional<std::vector<ui::Rect>>& shape() const { return shape_; }

  // NativeWidget:
  void InitNativeWidget(NativeWidgetDelegate* delegate, const NativeWidgetInitParams& params) override;
  NativeWindow* GetNativeWindow() override { return window_.get(); }
  Compositor* GetCompositor() override { return compositor_.get(); }
  ui::Rect GetWindowBoundsInScreen() const override;
  ui::Rect GetClientAreaBoundsInScreen() const override;
  ui::Rect GetRestoredBounds() const override;
  void SetBounds(const ui::Rect& bounds) override;
  void CenterWindow(const ui::Size& size) override;
  void Show(ShowState state, const ui::Rect& restore_bounds) override;
  void Hide() override;
  bool IsVisible() const override;
  void Activate() override;
  void Deactivate() override;
  bool IsActive() const override;
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  bool IsMaximized() const override;
  bool IsMinimized() const override;
  void SetFullscreen(bool fullscreen, int64_t target_display_id) override;
  bool IsFullscreen() const override { return fullscreen_; }
  void SetZOrderLevel(ZOrderLevel level) override;
  ZOrderLevel GetZOrderLevel() const override { return z_order_; }
  void SetShape(const std::optional<std::vector<ui::Rect>>& shape) override { shape_ = shape; }
  void SetAspectRatio(const std::optional<ui::SizeF>& ratio) override;
  void FrameTypeChanged() override;
  void SizeConstraintsChanged() override;
  void UpdateWindowTitle(const std::u16string& title) override;
  void FlashFrame(bool flash) override;
  // Close later (a posted task) / now: DestroyWindow, whose WM_DESTROY runs
  // the widget's destroying and destroyed notices.
  void Close() override;
  void CloseNow() override;

 protected:
  // The tree host to use; a subclass gives its own.
  virtual std::unique_ptr<DesktopWindowTreeHost> CreateTreeHost(NativeWidgetDelegate* delegate);

 private:
  void SetPlacementNormal(const ui::Rect& dip);
  win::HWND live_hwnd() const { return host_ ? host_->hwnd() : nullptr; }

  NativeWidgetDelegate* delegate_ = nullptr;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<DesktopWindowTreeHost> host_;
  bool fullscreen_ = false;
  ui::Rect pre_fullscreen_bounds_;
  win::LONG_PTR pre_fullscreen_style_ = 0;
  bool close_posted_ = false;
  ZOrderLevel z_order_ = ZOrderLevel::kNormal;
  std::optional<std::vector<ui::Rect>> shape_;
  base::WeakPtrFactory<DesktopNativeWidget> weak_factory_{this};
};

}  // namespace platform::views
