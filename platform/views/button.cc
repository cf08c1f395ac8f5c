/*
 * Keeps a push button's state, hover value and repaint requests in step. SetState and SetEnabled
 * each store the new state, settle the hover value, then call StateChanged and ask for a repaint,
 * in that order, so a subclass is told once the new state already holds. A disabled button leaves
 * that state only through SetEnabled.
 */
#include "platform/views/button.h"

#include <algorithm>

namespace platform::views {

Button::Button(base::RepeatingClosure pressed) : pressed_(std::move(pressed)) { SetFocusable(true); }

Button::~Button() = default;

void Button::SetState(ButtonState state) {
  if (state == STATE_DISABLED) return SetEnabled(false);
  if (state_ == STATE_DISABLED || state == state_) return;
  const ButtonState old = state_;
  state_ = state;
  hover_target_ = state == STATE_HOVERED ? 1.0 : 0.0;
  if (animate_on_state_change_ && hover_value_ != hover_target_)
    hover_running_ = true;
  else
    EndHoverAnimation();
  StateChanged(old);
  SchedulePaint();
}

void Button::SetEnabled(bool enabled) {
  if (enabled == GetEnabled()) return;
  const ButtonState old = state_;
  // Enabling gives the normal state, whatever held before disabling; the hover value drops to 0 at
  // once even with animation on.
  state_ = enabled ? STATE_NORMAL : STATE_DISABLED;
  hover_target_ = 0;
  EndHoverAnimation();
  StateChanged(old);
  SchedulePaint();
}

bool Button::Press() {
  if (!GetEnabled() || !IsDrawn()) return false;
  // An enabled, drawn button without a callback still answers true.
  if (pressed_) pressed_.Run();
  return true;
}

void Button::SetHoverAnimationValue(double value) {
  hover_value_ = std::clamp(value, 0.0, 1.0);
  if (hover_value_ == hover_target_) hover_running_ = false;
  SchedulePaint();
}

void Button::EndHoverAnimation() {
  hover_value_ = hover_target_;
  hover_running_ = false;
}

void Button::SetFocusBehavior(FocusBehavior behavior) {
  focus_behavior_ = behavior;
  SetFocusable(behavior == FocusBehavior::kAlways);
}

void Button::Paint(Canvas* canvas) {
  OnPaintBackground(canvas);
  PaintButtonContents(canvas);
}

void Button::PreferredSizeChanged() {
  InvalidateLayout();
  if (parent()) parent()->Layout();
}

void Button::OnPaintBackground(Canvas* canvas) {
  if (background_color()) canvas->FillRect(GetLocalBounds(), *background_color());
}

}  // namespace platform::views
