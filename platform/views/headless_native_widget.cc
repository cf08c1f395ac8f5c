/*
 * Turns window requests into changes of stored fields, followed by the delegate notices a real
 * window would cause. Changes of bounds go through ApplyBounds and changes of show state through
 * ChangeState; both return false once a notice has deleted this object, and callers must then stop
 * touching members. InitNativeWidget has to come first, as it supplies the delegate and compositor
 * used later. CloseNow ends the sequence by setting destroyed_, which turns later requests that
 * would notify into no-ops.
 */
#include "platform/views/headless_native_widget.h"

#include <algorithm>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/ui/screen.h"

namespace platform::views {

HeadlessNativeWidget::HeadlessNativeWidget() = default;
HeadlessNativeWidget::~HeadlessNativeWidget() = default;

void HeadlessNativeWidget::InitNativeWidget(NativeWidgetDelegate* delegate,
                                            const NativeWidgetInitParams& params) {
  delegate_ = delegate;
  window_ = std::make_unique<NativeWindow>();
  compositor_ = std::make_unique<Compositor>();
  bounds_ = params.bounds;
  restored_bounds_ = params.bounds;
  activatable_ = params.activatable;
  z_order_ = params.z_order;
}

ui::Rect HeadlessNativeWidget::GetClientAreaBoundsInScreen() const {
  return ui::Rect(ui::ClampAdd(bounds_.x(), frame_insets_.left()),
                  ui::ClampAdd(bounds_.y(), frame_insets_.top()),
                  bounds_.width() - frame_insets_.width(),
                  bounds_.height() - frame_insets_.height());
}

ui::Rect HeadlessNativeWidget::GetRestoredBounds() const {
  // Moves in the normal state update bounds_ alone; restored_bounds_ is refreshed only when that
  // state is left, so it may be stale here.
  return state_ == ShowState::kNormal ? bounds_ : restored_bounds_;
}

ui::Rect HeadlessNativeWidget::ClampToLimits(const ui::Rect& bounds) const {
  if (!delegate_) return bounds;
  const ui::Size min = delegate_->GetNativeMinimumSize();
  const ui::Size max = delegate_->GetNativeMaximumSize();
  int32_t w = std::max(bounds.width(), min.width());
  int32_t h = std::max(bounds.height(), min.height());
  // A maximum of zero or less means no limit in that dimension, and a minimum above the maximum
  // wins: with minimum 200 and maximum 100, a width of 150 becomes 200.
  if (max.width() > 0) w = std::min(w, std::max(max.width(), min.width()));
  if (max.height() > 0) h = std::min(h, std::max(max.height(), min.height()));
  return ui::Rect(bounds.origin(), ui::Size(w, h));
}

bool HeadlessNativeWidget::ApplyBounds(const ui::Rect& bounds) {
  if (destroyed_ || bounds == bounds_) return !destroyed_;
  const ui::Rect old = bounds_;
  // Stored before the notices so that a delegate reading the bounds back sees the new ones.
  bounds_ = bounds;
  base::WeakPtr<HeadlessNativeWidget> self = weak_factory_.GetWeakPtr();
  if (old.origin() != bounds_.origin()) {
    delegate_->OnNativeWidgetMove();
    if (!self) return false;
  }
  // bounds_ is read again after the move notice, so if its handler set other bounds, the size
  // reported is the current one.
  if (old.size() != bounds_.size()) {
    delegate_->OnNativeWidgetSizeChanged(bounds_.size());
    if (!self) return false;
  }
  return true;
}

void HeadlessNativeWidget::SetBounds(const ui::Rect& bounds) {
  if (destroyed_) return;
  // Bounds set in another state are those the normal state returns to.
  if (state_ != ShowState::kNormal) {
    restored_bounds_ = ClampToLimits(bounds);
    return;
  }
  ApplyBounds(ClampToLimits(bounds));
}

void HeadlessNativeWidget::CenterWindow(const ui::Size& size) {
  const ui::Display display = ui::Screen::GetScreen()->GetDisplayMatching(bounds_);
  const ui::Rect& area = display.work_area();
  // In a work area of 1920 by 1040 at the origin, an 800 by 600 window lands at 560, 220. A size
  // larger than the area gives an origin outside it, overhanging both sides equally. If the limits
  // then change the size, the origin stays as computed here.
  SetBounds(ui::Rect(area.x() + (area.width() - size.width()) / 2,
                     area.y() + (area.height() - size.height()) / 2, size.width(), size.height()));
}

bool HeadlessNativeWidget::ChangeState(ShowState state) {
  if (state == state_) return true;
  // Saved only on leaving the normal state, so going from maximized to full screen keeps the
  // normal bounds rather than the work area.
  if (state_ == ShowState::kNormal) restored_bounds_ = bounds_;
  state_ = state;
  const ui::Display display = ui::Screen::GetScreen()->GetDisplayMatching(restored_bounds_);
  ui::Rect target = bounds_;
  switch (state) {
    case ShowState::kMaximized: target = display.work_area(); break;
    case ShowState::kFullscreen: target = display.bounds(); break;
    case ShowState::kNormal: target = restored_bounds_; break;
    default: break;  // minimized: bounds stay, the restored bounds are kept
  }
  base::WeakPtr<HeadlessNativeWidget> self = weak_factory_.GetWeakPtr();
  // state_ is already the new one when the bounds notices run, and the show-state notice comes
  // last, when both state and bounds are settled.
  if (!ApplyBounds(target)) return false;
  delegate_->OnNativeWidgetShowStateChanged();
  return static_cast<bool>(self);
}

void HeadlessNativeWidget::Show(ShowState state, const ui::Rect& restore_bounds) {
  if (destroyed_) return;
  if (!restore_bounds.IsEmpty()) restored_bounds_ = restore_bounds;
  base::WeakPtr<HeadlessNativeWidget> self = weak_factory_.GetWeakPtr();
  if (state == ShowState::kMaximized || state == ShowState::kMinimized ||
      state == ShowState::kFullscreen) {
    if (!ChangeState(state)) return;
  }
  // The state was changed first, so the delegate learns of visibility with the final bounds in
  // place. Activation has to follow, because Activate refuses an invisible window.
  if (!visible_) {
    visible_ = true;
    compositor_->SetVisible(true);
    delegate_->OnNativeWidgetVisibilityChanged(true);
    if (!self) return;
  }
  if (state != ShowState::kInactive && state != ShowState::kMinimized) Activate();
}

void HeadlessNativeWidget::Hide() {
  if (destroyed_ || !visible_) return;
  base::WeakPtr<HeadlessNativeWidget> self = weak_factory_.GetWeakPtr();
  // Deactivated while still visible, so the delegate hears of the lost activation before the lost
  // visibility.
  if (active_) {
    Deactivate();
    if (!self) return;
  }
  visible_ = false;
  compositor_->SetVisible(false);
  delegate_->OnNativeWidgetVisibilityChanged(false);
}

void HeadlessNativeWidget::Activate() {
  if (destroyed_ || active_ || !activatable_ || !visible_) return;
  active_ = true;
  delegate_->OnNativeWidgetActivationChanged(true);
}

void HeadlessNativeWidget::Deactivate() {
  if (destroyed_ || !active_) return;
  active_ = false;
  delegate_->OnNativeWidgetActivationChanged(false);
}

void HeadlessNativeWidget::Maximize() {
  if (destroyed_) return;
  ChangeState(ShowState::kMaximized);
}

void HeadlessNativeWidget::Minimize() {
  if (destroyed_) return;
  base::WeakPtr<HeadlessNativeWidget> self = weak_factory_.GetWeakPtr();
  if (active_) {
    Deactivate();
    if (!self) return;
  }
  ChangeState(ShowState::kMinimized);
}

void HeadlessNativeWidget::Restore() {
  if (destroyed_) return;
  // Restoring a minimized full-screen or maximized window goes back to the
  // state before the minimize only on a platform that remembers it; here,
  // as on most, it returns to the normal state.
  ChangeState(ShowState::kNormal);
}

void HeadlessNativeWidget::SetFullscreen(bool fullscreen, int64_t) {
  if (destroyed_ || fullscreen == IsFullscreen()) return;
  if (fullscreen) {
    // A minimized window is remembered as normal, so leaving full screen does not minimize it
    // again.
    pre_fullscreen_state_ = state_ == ShowState::kMaximized ? state_ : ShowState::kNormal;
    ChangeState(ShowState::kFullscreen);
  } else {
    ChangeState(pre_fullscreen_state_);
  }
}

void HeadlessNativeWidget::SizeConstraintsChanged() {
  ++size_constraint_changes_;
  // Only normal bounds are refitted; maximized and full-screen bounds come from the display, not
  // from the limits.
  if (destroyed_ || state_ != ShowState::kNormal) return;
  ApplyBounds(ClampToLimits(bounds_));
}

void HeadlessNativeWidget::SimulateCloseRequest() {
  if (destroyed_) return;
  delegate_->OnNativeWidgetCloseRequested();
}

void HeadlessNativeWidget::Close() {
  if (destroyed_ || close_posted_) return;
  close_posted_ = true;
  // Posting lets the caller's stack unwind before the widget is torn down. The weak pointer makes
  // the task harmless if the object is deleted first, and CloseNow returns early if it already
  // ran.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](base::WeakPtr<HeadlessNativeWidget> self) {
                       if (self) self->CloseNow();
                     },
                     weak_factory_.GetWeakPtr()));
}

void HeadlessNativeWidget::CloseNow() {
  if (destroyed_) return;
  // Set before the first notice, so a CloseNow or Close made from within OnNativeWidgetDestroying
  // does nothing.
  destroyed_ = true;
  base::WeakPtr<HeadlessNativeWidget> self = weak_factory_.GetWeakPtr();
  visible_ = active_ = false;
  delegate_->OnNativeWidgetDestroying();
  if (!self) return;
  window_.reset();
  compositor_.reset();
  // The delegate is held in a local and the member cleared beforehand, since the final notice may
  // delete this object; nothing may touch a member after it.
  NativeWidgetDelegate* delegate = delegate_;
  delegate_ = nullptr;
  delegate->OnNativeWidgetDestroyed();
}

}  // namespace platform::views
