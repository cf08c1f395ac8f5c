// The input-event records that pages receive and report: mouse, wheel and
// keyboard events, and the device-emulation settings of a page.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/time.h"
#include "platform/ui/geometry.h"
#include "platform/ui/keyboard_layout.h"

namespace platform::ui {

class InputEvent {
 public:
  // The numbering is fixed: it travels between processes.
  enum Type : int32_t {
    kUndefined = -1,
    kMouseDown = 0,
    kMouseUp,
    kMouseMove,
    kMouseEnter,
    kMouseLeave,
    kContextMenu,
    kMouseWheel,
    kRawKeyDown,
    kKeyDown,
    kKeyUp,
    kChar,
    kGestureScrollBegin,
    kGestureScrollEnd,
    kGestureScrollUpdate,
    kGestureFlingStart,
    kGestureFlingCancel,
    kGesturePinchBegin,
    kGesturePinchEnd,
    kGesturePinchUpdate,
    kGestureTapDown,
    kGestureShowPress,
    kGestureTap,
    kGestureTapCancel,
    kGestureShortPress,
    kGestureLongPress,
    kGestureLongTap,
    kGestureTwoFingerTap,
    kGestureTapUnconfirmed,
    kGestureDoubleTap,
    kTouchStart,
    kTouchMove,
    kTouchEnd,
    kTouchCancel,
    kTouchScrollStarted,
    kPointerDown,
    kPointerUp,
    kPointerMove,
    kPointerRawUpdate,
    kPointerCancel,
    kPointerCausedUaAction,
    kTypeFirst = kUndefined,
    kTypeLast = kPointerCausedUaAction,
  };

  // Modifier bits.
  enum Modifiers : int32_t {
    kNoModifiers = 0,
    kShiftKey = 1 << 0,
    kControlKey = 1 << 1,
    kAltKey = 1 << 2,
    kMetaKey = 1 << 3,
    kIsKeyPad = 1 << 4,
    kIsAutoRepeat = 1 << 5,
    kLeftButtonDown = 1 << 6,
    kMiddleButtonDown = 1 << 7,
    kRightButtonDown = 1 << 8,
    kCapsLockOn = 1 << 9,
    kNumLockOn = 1 << 10,
    kIsLeft = 1 << 11,
    kIsRight = 1 << 12,
    kIsComposing = 1 << 14,
  };

  static bool IsKeyboardType(int32_t type) { return type >= kRawKeyDown && type <= kChar; }

  InputEvent() = default;
  InputEvent(Type type, int32_t modifiers, base::TimeTicks time_stamp)
      : type_(type), modifiers_(modifiers), time_stamp_(time_stamp) {}

  Type type() const { return type_; }
  void set_type(Type type) { type_ = type; }
  int32_t modifiers() const { return modifiers_; }
  void set_modifiers(int32_t modifiers) { modifiers_ = modifiers; }
  base::TimeTicks time_stamp() const { return time_stamp_; }
  void set_time_stamp(base::TimeTicks time_stamp) { time_stamp_ = time_stamp; }

 private:
  Type type_ = kUndefined;
  int32_t modifiers_ = kNoModifiers;
  base::TimeTicks time_stamp_;
};

// The event flags of accelerators and menus for the modifier bits of an
// input event.
int32_t EventFlagsFromInputModifiers(int32_t modifiers);

class MouseEvent : public InputEvent {
 public:
  enum class Button : int32_t { kNoButton = -1, kLeft = 0, kMiddle = 1, kRight = 2 };

  Button button = Button::kNoButton;
  int32_t movement_x = 0;
  int32_t movement_y = 0;
  int32_t click_count = 0;
  // In the page's widget, and on the screen.
  PointF position;
  PointF screen_position;
};

class MouseWheelEvent : public MouseEvent {
 public:
  enum class DeltaUnits : uint8_t { kPrecisePixel = 0, kPixel = 1, kPage = 3 };
  // The platform's phase bits and dispatch types.
  enum Phase : int32_t { kPhaseNone = 0, kPhaseBegan = 1, kPhaseEnded = 8 };
  enum class DispatchType : int32_t { kBlocking = 0, kNonBlocking = 1 };

  float delta_x = 0;
  float delta_y = 0;
  float wheel_ticks_x = 0;
  float wheel_ticks_y = 0;
  float acceleration_ratio_x = 1.0f;
  float acceleration_ratio_y = 1.0f;
  DeltaUnits delta_units = DeltaUnits::kPixel;
  Phase phase = kPhaseNone;
  DispatchType dispatch_type = DispatchType::kBlocking;
  // The phase was made up by whoever sent the event, not told by a device.
  bool has_synthetic_phase = false;
};

class KeyboardEvent : public InputEvent {
 public:
  // Three characters of text and a terminating zero.
  static constexpr size_t kTextLength = 4;

  // A virtual-key code, held wide as the record has it.
  int32_t windows_key_code = 0;
  DomCode dom_code = DomCode::kNone;
  DomKey dom_key;
  char16_t text[kTextLength] = {};
  // The text the key gives without modifiers.
  char16_t unmodified_text[kTextLength] = {};
};

// A keyboard event as the browser sees it before the page does.
class NativeKeyboardEvent : public KeyboardEvent {
 public:
  NativeKeyboardEvent() = default;
  explicit NativeKeyboardEvent(const KeyboardEvent& event) : KeyboardEvent(event) {}

  // Not handed to the page's default handling when the page does not
  // handle it.
  bool skip_if_unhandled = false;
};

struct DeviceEmulationParams {
  enum class ScreenType : int32_t { kDesktop = 0, kMobile = 1 };

  ScreenType screen_type = ScreenType::kDesktop;
  Size screen_size;
  std::optional<Point> view_position;
  Size view_size;
  float device_scale_factor = 0;
  float scale = 1.0f;
};

}  // namespace platform::ui
