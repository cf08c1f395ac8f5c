// The native widget without a window system: it keeps the state a platform
// window would keep (bounds, restored bounds, show state, visibility,
// activation, z-order level, shape, aspect ratio, title) and tells the
// widget about each change as a platform would. Maximize fills the work
// area and full screen the bounds of the display that holds most of the
// window (ui::Screen). Close() posts the close to the current sequence.
#pragma once

#include <memory>

#include "platform/base/weak_ptr.h"
#include "platform/views/native_widget.h"

namespace platform::views {

class HeadlessNativeWidget : public NativeWidget {
 public:
  HeadlessNativeWidget();
  ~HeadlessNativeWidget() override;

  // The frame around the client area (none unless set).
  void set_frame_insets(const ui::Insets& insets) { frame_insets_ = insets; }
  // A user's close from the platform (the close button): asks the widget.
  void SimulateCloseRequest();
  const std::u16string& title() const { return title_; }
  const std::optional<std::vector<ui::Rect>>& shape() const { return shape_; }
  const std::optional<ui::SizeF>& aspect_ratio() const { return aspect_ratio_; }
  bool closed() const { return destroyed_; }
  int size_constraint_changes() const { return size_constraint_changes_; }

  // NativeWidget:
  void InitNativeWidget(NativeWidgetDelegate* delegate, const NativeWidgetInitParams& params) override;
  NativeWindow* GetNativeWindow() override { return window_.get(); }
  Compositor* GetCompositor() override { return compositor_.get(); }
  ui::Rect GetWindowBoundsInScreen() const override { return bounds_; }
  ui::Rect GetClientAreaBoundsInScreen() const override;
  ui::Rect GetRestoredBounds() const override;
  void SetBounds(const ui::Rect& bounds) override;
  void CenterWindow(const ui::Size& size) override;
  void Show(ShowState state, const ui::Rect& restore_bounds) override;
  void Hide() override;
  bool IsVisible() const override { return visible_ && state_ != ShowState::kMinimized; }
  void Activate() override;
  void Deactivate() override;
  bool IsActive() const override { return active_; }
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  bool IsMaximized() const override { return state_ == ShowState::kMaximized; }
  bool IsMinimized() const override { return state_ == ShowState::kMinimized; }
  void SetFullscreen(bool fullscreen, int64_t target_display_id) override;
  bool IsFullscreen() const override { return state_ == ShowState::kFullscreen; }
  void SetZOrderLevel(ZOrderLevel level) override { z_order_ = level; }
  ZOrderLevel GetZOrderLevel() const override { return z_order_; }
  void SetShape(const std::optional<std::vector<ui::Rect>>& shape) override { shape_ = shape; }
  void SetAspectRatio(const std::optional<ui::SizeF>& ratio) override { aspect_ratio_ = ratio; }
  void FrameTypeChanged() override {}
  void SizeConstraintsChanged() override;
  void UpdateWindowTitle(const std::u16string& title) override { title_ = title; }
  void Close() override;
  void CloseNow() override;

 private:
  // Applies bounds and tells the widget; false when it went away.
  bool ApplyBounds(const ui::Rect& bounds);
  bool ChangeState(ShowState state);
  ui::Rect ClampToLimits(const ui::Rect& bounds) const;

  NativeWidgetDelegate* delegate_ = nullptr;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<Compositor> compositor_;
  ui::Rect bounds_;
  ui::Rect restored_bounds_;     // of the normal state, while in another one
  ShowState state_ = ShowState::kNormal;
  ShowState pre_fullscreen_state_ = ShowState::kNormal;
  ui::Insets frame_insets_;
  bool visible_ = false;
  bool active_ = false;
  bool activatable_ = true;
  bool close_posted_ = false;
  bool destroyed_ = false;
  ZOrderLevel z_order_ = ZOrderLevel::kNormal;
  std::optional<std::vector<ui::Rect>> shape_;
  std::optional<ui::SizeF> aspect_ratio_;
  std::u16string title_;
  int size_constraint_changes_ = 0;
  base::WeakPtrFactory<HeadlessNativeWidget> weak_factory_{this};
};

}  // namespace platform::views
