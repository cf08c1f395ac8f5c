/*
 * Converts points, sizes, rectangles, insets and displays between script objects and native
 * geometry. The readers share one pattern: turn the value into a dictionary, fetch the required
 * members, and write *out only once all of them have converted, so a failure leaves it unchanged.
 * They differ in the number type they read and in how they reach integers, by rounding, by
 * clamping or by reading integers directly. The writers build plain objects, and a display is only
 * written here, not read.
 */
#include "common/bindings/geometry_converter.h"

#include <v8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"

namespace brivanel {
namespace {

using platform::ui::Display;

// Switches on the number, so 0 and any value without a case of its own are reported as unknown.
std::string_view SupportText(Display::Support support) {
  switch (static_cast<int>(support)) {
    case 1:
      return kSupportAvailable;
    case 2:
      return kSupportUnavailable;
    default:
      return kSupportUnknown;
  }
}

}  // namespace

// Members are read as doubles, so fractions are accepted and rounded to the integer point: {x:
// 10.7, y: 3.2} gives (11, 3).
bool V8ToPoint(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Point* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  double x, y;
  // The short circuit matters: x and y start uninitialised and may be used only after both reads
  // have succeeded.
  if (!dict.GetDirect(kXKey, &x) || !dict.GetDirect(kYKey, &y)) return false;
  *out = {platform::ui::ClampRound(x), platform::ui::ClampRound(y)};
  return true;
}

v8::Local<v8::Value> PointToV8(v8::Isolate* isolate, const platform::ui::Point& point) {
  return ScriptObjectBuilder(isolate).Set(kXKey, point.x).Set(kYKey, point.y).Build();
}

// Keeps fractions, unlike V8ToPoint; the only loss is the narrowing to float.
bool V8ToPointF(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::PointF* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  float x, y;
  if (!dict.GetDirect(kXKey, &x) || !dict.GetDirect(kYKey, &y)) return false;
  *out = {x, y};
  return true;
}

v8::Local<v8::Value> PointFToV8(v8::Isolate* isolate, const platform::ui::PointF& point) {
  return ScriptObjectBuilder(isolate).Set(kXKey, point.x).Set(kYKey, point.y).Build();
}

// Reads the members as int32 with no rounding step of its own, so what happens to a fraction is
// decided by the integer conversion, not here.
bool V8ToSize(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Size* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  int32_t width, height;
  if (!dict.GetDirect(kWidthKey, &width) || !dict.GetDirect(kHeightKey, &height)) return false;
  *out = platform::ui::Size(width, height);
  return true;
}

v8::Local<v8::Value> SizeToV8(v8::Isolate* isolate, const platform::ui::Size& size) {
  return ScriptObjectBuilder(isolate)
      .Set(kWidthKey, size.width())
      .Set(kHeightKey, size.height())
      .Build();
}

// Despite its name it fills an integer rectangle: the members are read as floats and rounded
// together by ToRoundedRect. It does not test for NaN or infinity; V8ToFiniteRect is the variant
// that refuses them.
bool V8ToRectF(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Rect* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  float x, y, width, height;
  if (!dict.GetDirect(kXKey, &x) || !dict.GetDirect(kYKey, &y) ||
      !dict.GetDirect(kWidthKey, &width) || !dict.GetDirect(kHeightKey, &height))
    return false;
  *out = platform::ui::ToRoundedRect(platform::ui::RectF(x, y, width, height));
  return true;
}

// Stricter than V8ToRectF: one missing, NaN or infinite member refuses the whole rectangle.
// Reading doubles first lets a large finite number be told apart from infinity before it is
// narrowed.
bool V8ToFiniteRect(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Rect* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  double members[4];
  // The order must match the RectF arguments below, since members and f are addressed by the same
  // index: 0 is x, 1 is y, 2 is width and 3 is height.
  const std::string_view keys[4] = {kXKey, kYKey, kWidthKey, kHeightKey};
  for (int i = 0; i < 4; ++i) {
    // This has to come before the clamp, which would turn infinity into an ordinary large number
    // and let NaN through.
    if (!dict.GetDirect(keys[i], &members[i]) || !std::isfinite(members[i])) return false;
  }
  // Finite doubles beyond the float range would not fit the floating
  // rectangle; they saturate like any value beyond the integer range.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  float f[4];
  // A member of 1e300 becomes the largest float, about 3.4e38, and -1e300 its negative. Without
  // the clamp the cast would be undefined for such values.
  for (int i = 0; i < 4; ++i) f[i] = static_cast<float>(std::clamp(members[i], -kFloatMax, kFloatMax));
  *out = platform::ui::ToRoundedRect(platform::ui::RectF(f[0], f[1], f[2], f[3]));
  return true;
}

v8::Local<v8::Value> RectToV8(v8::Isolate* isolate, const platform::ui::Rect& rect) {
  return ScriptObjectBuilder(isolate)
      .Set(kXKey, rect.x())
      .Set(kYKey, rect.y())
      .Set(kWidthKey, rect.width())
      .Set(kHeightKey, rect.height())
      .Build();
}

// All four sides are required; there is no default of 0 for an omitted one. They go through
// ClampToInt, not the ClampRound used for points.
bool V8ToInsets(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Insets* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  // The declarations, the reads and the TLBR arguments all run top, left, bottom, right. The four
  // share one type, so a swapped pair would compile unnoticed.
  double top, left, bottom, right;
  if (!dict.GetDirect(kTopKey, &top) || !dict.GetDirect(kLeftKey, &left) ||
      !dict.GetDirect(kBottomKey, &bottom) || !dict.GetDirect(kRightKey, &right))
    return false;
  using platform::ui::ClampToInt;
  *out = platform::ui::Insets::TLBR(ClampToInt(top), ClampToInt(left), ClampToInt(bottom),
                                    ClampToInt(right));
  return true;
}

// Both support fields pass through SupportText so that script gets words instead of numbers, and
// the colour space is sent as its text form. The result is built from the display's values at the
// time of the call, so later changes to the display do not show in it.
v8::Local<v8::Value> DisplayToV8(v8::Isolate* isolate, const Display& display) {
  return ScriptObjectBuilder(isolate)
      .Set(kAccelerometerSupportKey, SupportText(display.accelerometer_support()))
      .Set(kBoundsKey, display.bounds())
      .Set(kColorDepthKey, display.color_depth())
      .Set(kColorSpaceKey, display.color_space().ToString())
      .Set(kDepthPerComponentKey, display.depth_per_component())
      .Set(kDetectedKey, display.detected())
      .Set(kDisplayFrequencyKey, display.display_frequency())
      .Set(kIdKey, display.id())
      .Set(kInternalKey, display.IsInternal())
      .Set(kLabelKey, display.label())
      .Set(kMaximumCursorSizeKey, display.maximum_cursor_size())
      .Set(kMonochromeKey, display.is_monochrome())
      .Set(kNativeOriginKey, display.native_origin())
      .Set(kRotationKey, display.RotationAsDegree())
      .Set(kScaleFactorKey, display.device_scale_factor())
      .Set(kSizeKey, display.size())
      .Set(kWorkAreaKey, display.work_area())
      .Set(kWorkAreaSizeKey, display.work_area_size())
      .Set(kTouchSupportKey, SupportText(display.touch_support()))
      .Build();
}

}  // namespace brivanel
