// A push button: a view with a state (normal, hovered, pressed, disabled),
// a press callback, an accessible name, a focus behaviour and a hover
// animation whose value its painting reads. Nothing is animated over time
// here: a state change with animation on leaves the value where it was and
// marks the animation running toward its end, until the value is set
// (SetHoverAnimationValue) or the animation is ended; without animation the
// value jumps to its end at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/callback.h"
#include "platform/views/canvas.h"
#include "platform/views/view.h"

namespace platform::views {

class Button : public View {
 public:
  static constexpr std::string_view kViewClassName = "Button";

  enum ButtonState : int32_t {
    STATE_NORMAL = 0,
    STATE_HOVERED = 1,
    STATE_PRESSED = 2,
    STATE_DISABLED = 3,
  };
  enum class FocusBehavior : int32_t {
    kNever = 0,
    kAlways = 1,
    kAccessibleOnly = 2,  // reachable by assistive software only
  };

  explicit Button(base::RepeatingClosure pressed = {});
  ~Button() override;

  std::string_view GetClassName() const override { return kViewClassName; }

  void SetCallback(base::RepeatingClosure pressed) { pressed_ = std::move(pressed); }

  ButtonState GetState() const { return state_; }
  // A disabled button stays disabled until enabled again; setting
  // STATE_DISABLED disables it.
  void SetState(ButtonState state);
  void SetEnabled(bool enabled);
  bool GetEnabled() const { return state_ != STATE_DISABLED; }

  // The user's press: runs the callback when the button is enabled and
  // drawn. Answers whether it ran.
  bool Press();

  void SetAnimateOnStateChange(bool animate) { animate_on_state_change_ = animate; }
  bool animate_on_state_change() const { return animate_on_state_change_; }
  // 0 (not hovered) ... 1 (hovered).
  double GetHoverAnimationValue() const { return hover_value_; }
  bool IsHoverAnimationRunning() const { return hover_running_; }
  // Sets the value (clamped to 0 ... 1); the animation keeps running until
  // it reaches its end.
  void SetHoverAnimationValue(double value);
  void EndHoverAnimation();

  void SetAccessibleName(std::u16string name) { accessible_name_ = std::move(name); }
  const std::u16string& GetAccessibleName() const { return accessible_name_; }
  void SetFocusBehavior(FocusBehavior behavior);
  FocusBehavior GetFocusBehavior() const { return focus_behavior_; }

  // Paints the background, then the contents.
  void Paint(Canvas* canvas);
  // Asks for a repaint; counted, nothing is painted by itself.
  void SchedulePaint() { ++paint_requests_; }
  int paint_requests() const { return paint_requests_; }

  // A subclass whose preferred size changed: the parent lays out again.
  void PreferredSizeChanged();

 protected:
  // By default the background colour (View::background_color), if any,
  // fills the local bounds; the contents are nothing.
  virtual void OnPaintBackground(Canvas* canvas);
  virtual void PaintButtonContents(Canvas* canvas) {}
  virtual void StateChanged(ButtonState old_state) {}

 private:
  base::RepeatingClosure pressed_;
  ButtonState state_ = STATE_NORMAL;
  bool animate_on_state_change_ = false;
  double hover_value_ = 0;
  double hover_target_ = 0;
  bool hover_running_ = false;
  std::u16string accessible_name_;
  FocusBehavior focus_behavior_ = FocusBehavior::kAlways;
  int paint_requests_ = 0;
};

}  // namespace platform::views
