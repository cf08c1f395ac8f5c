// Points, sizes, rectangles, insets and displays across the boundary.
#include "common/bindings/geometry_converter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::ConvertFromV8;
using platform::binding::V8ToString;
using platform::ui::Display;
using platform::ui::Insets;
using platform::ui::Point;
using platform::ui::PointF;
using platform::ui::Rect;
using platform::ui::Size;
using test::ObjectSource;

// Checks how points, sizes, rectangles, insets and displays convert between script values and
// native types. Most tests walk a table that pairs script source with the expected verdict and
// result. The target starts from a recognisable value, so a failed conversion can be seen to have
// written nothing. The other direction is compared as JSON text, as a key list or through a
// dictionary. The two limits here are where out-of-range numbers are expected to stop.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

class GeometryConverterTest : public test::ScriptTest {
 protected:
  // An empty handle gives a marker text, since there is no value to put in the global. Otherwise
  // the JSON text shows values and key order together.
  std::string Json(v8::Local<v8::Value> value) {
    if (value.IsEmpty()) return "(empty)";
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }
  // Keys come in the order in which they were added, so callers check the order as well as the
  // names.
  std::string Keys(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("Object.keys(converted).join()"));
  }
};

// 2.5 becomes 3 and -2.5 becomes -3, so halves move away from zero in both directions. 1e10 is
// beyond 32 bits and stops at the limit, and NaN becomes 0. Only a missing or non-number
// coordinate fails.
TEST_F(GeometryConverterTest, PointsRoundHalvesAwayFromZeroAndSaturate) {
  struct Case {
    std::string x;
    std::string y;
    bool converts;
    Point point;  // starts as {7, 7}
  } cases[] = {
      {"2.6", "-2.6", true, {3, -3}},        {"2.5", "-2.5", true, {3, -3}},
      {"1e10", "-1e10", true, {kMax, kMin}}, {"Infinity", "NaN", true, {kMax, 0}},
      {"'5'", "1", false, {7, 7}},           {"undefined", "1", false, {7, 7}},
      {"1", "null", false, {7, 7}},
  };
  for (const Case& c : cases) {
    // With x as 1 and y as null the point must stay 7,7: a good x is not written when y fails.
    Point point{7, 7};
    std::string source = ObjectSource({{kXKey, c.x}, {kYKey, c.y}});
    EXPECT_EQ(V8ToPoint(isolate(), Run(source), &point), c.converts) << source;
    EXPECT_EQ(point, c.point) << source;
  }
  // The remaining failures: an object with no y, and a value that is not an object.
  Point point{7, 7};
  EXPECT_FALSE(V8ToPoint(isolate(), Run(ObjectSource({{kXKey, "1"}})), &point));
  EXPECT_FALSE(V8ToPoint(isolate(), Run("5"), &point));
  EXPECT_EQ(point, (Point{7, 7}));

  PointF point_f;
  EXPECT_TRUE(
      V8ToPointF(isolate(), Run(ObjectSource({{kXKey, "0.25"}, {kYKey, "-1.5"}})), &point_f));
  // Both numbers are exact in binary floating point, so comparing for equality is sound, and
  // neither is rounded as it would be for a Point.
  EXPECT_EQ(point_f, (PointF{0.25f, -1.5f}));
  EXPECT_EQ(Json(PointToV8(isolate(), {-4, 9})),
            Json(Run(ObjectSource({{kXKey, "-4"}, {kYKey, "9"}}))));
  EXPECT_EQ(Json(PointFToV8(isolate(), {0.5f, 2})),
            Json(Run(ObjectSource({{kXKey, "0.5"}, {kYKey, "2"}}))));
}

// Unlike points, sizes neither round nor saturate: 1.5 fails, and 2147483648, one above the limit,
// fails too. A negative integer is accepted and stored as 0.
TEST_F(GeometryConverterTest, SizesTakeIntegersAndStoreNegativesAsZero) {
  struct Case {
    std::string width;
    std::string height;
    bool converts;
    Size size;  // starts as 7x7
  } cases[] = {
      {"-5", "10", true, {0, 10}},          {"0", "3", true, {0, 3}},
      {"2147483647", "1", true, {kMax, 1}}, {"1.5", "3", false, {7, 7}},
      {"2147483648", "3", false, {7, 7}},   {"'5'", "3", false, {7, 7}},
  };
  for (const Case& c : cases) {
    Size size(7, 7);
    std::string source = ObjectSource({{kWidthKey, c.width}, {kHeightKey, c.height}});
    EXPECT_EQ(V8ToSize(isolate(), Run(source), &size), c.converts) << source;
    EXPECT_EQ(size, c.size) << source;
  }
  // Fixes the order, width before height, which a comparison of the two numbers would not show.
  EXPECT_EQ(Keys(SizeToV8(isolate(), Size(3, 4))),
            std::string(kWidthKey) + "," + std::string(kHeightKey));
}

TEST_F(GeometryConverterTest, RectanglesGoThroughFloatingRectangles) {
  // The position is the same for most rows: 1.4 rounds to 1 and -1.5 to -2, so the rows differ
  // only in their extent.
  auto source = [](std::string_view width, std::string_view height) {
    return ObjectSource(
        {{kXKey, "1.4"}, {kYKey, "-1.5"}, {kWidthKey, width}, {kHeightKey, height}});
  };
  // The finite form converts exactly what the plain one does, less NaN
  // and the infinities.
  struct Case {
    // Extents round like coordinates, 10.5 to 11 and 0.5 to 1, while 1e-7 and negatives end at 0.
    // 1e300 is too large for a float yet counts as finite, so the finite form must not refuse a
    // number merely for being huge.
    std::string source;
    bool converts;
    bool finite;
    Rect rect;  // starts as 7,7 7x7
  } cases[] = {
      {source("10.5", "20"), true, true, {1, -2, 11, 20}},
      {source("0", "-3"), true, true, {1, -2, 0, 0}},
      {source("0.5", "1e-7"), true, true, {1, -2, 1, 0}},
      {source("1e12", "1e300"), true, true, {1, -2, kMax, kMax}},
      {source("1e12", "NaN"), true, false, {1, -2, kMax, 0}},
      {source("Infinity", "1"), true, false, {1, -2, kMax, 1}},
      {ObjectSource({{kXKey, "-Infinity"}, {kYKey, "2"}, {kWidthKey, "3"}, {kHeightKey, "4"}}),
       true, false, {kMin, 2, 3, 4}},
      {source("'10'", "20"), false, false, {7, 7, 7, 7}},
      {ObjectSource({{kXKey, "1"}, {kYKey, "2"}, {kWidthKey, "3"}}), false, false, {7, 7, 7, 7}},
  };
  // Both converters get the same source, each with its own target, so the second result cannot be
  // inherited from the first.
  for (const Case& c : cases) {
    Rect rect(7, 7, 7, 7);
    EXPECT_EQ(V8ToRectF(isolate(), Run(c.source), &rect), c.converts) << c.source;
    EXPECT_EQ(rect, c.rect) << c.source;
    Rect finite(7, 7, 7, 7);
    EXPECT_EQ(V8ToFiniteRect(isolate(), Run(c.source), &finite), c.finite) << c.source;
    // Where only the finite form refuses, as with a NaN height, the plain one has written its
    // result but this target must still be 7,7 7x7.
    EXPECT_EQ(finite, c.finite ? c.rect : Rect(7, 7, 7, 7)) << c.source;
  }
  EXPECT_EQ(
      Json(RectToV8(isolate(), Rect(1, 2, 3, 4))),
      Json(Run(ObjectSource({{kXKey, "1"}, {kYKey, "2"}, {kWidthKey, "3"}, {kHeightKey, "4"}}))));
}

// Fractions are cut, not rounded: 1.9 gives 1 and -1.9 gives -1. Opposite edges must also add up
// within 32 bits: with top at 2147483647, a bottom of 5 is reduced to 0.
TEST_F(GeometryConverterTest, InsetsTruncateAndKeepEdgeSumsIn32Bits) {
  auto source = [](std::string_view top, std::string_view left, std::string_view bottom,
                   std::string_view right) {
    return ObjectSource(
        {{kTopKey, top}, {kLeftKey, left}, {kBottomKey, bottom}, {kRightKey, right}});
  };
  struct Case {
    // In the third row the left edge saturates at the maximum, so the right edge of 5 drops to 0
    // by the same rule. The NaN bottom is 0 in its own right.
    std::string source;
    bool converts;
    Insets insets;
  } cases[] = {
      {source("1", "1.9", "-1.9", "4"), true, Insets::TLBR(1, 1, -1, 4)},
      {source("2147483647", "0", "5", "0"), true, Insets::TLBR(kMax, 0, 0, 0)},
      {source("-1e300", "Infinity", "NaN", "5"), true, Insets::TLBR(kMin, kMax, 0, 0)},
      {source("1", "2", "3", "'4'"), false, Insets::TLBR(9, 9, 9, 9)},
      {ObjectSource({{kTopKey, "1"}, {kLeftKey, "2"}, {kBottomKey, "3"}}), false,
       Insets::TLBR(9, 9, 9, 9)},
  };
  for (const Case& c : cases) {
    // 9 on every edge appears in no successful row, so it marks insets that were left alone.
    Insets insets = Insets::TLBR(9, 9, 9, 9);
    EXPECT_EQ(V8ToInsets(isolate(), Run(c.source), &insets), c.converts) << c.source;
    EXPECT_EQ(insets, c.insets) << c.source;
  }
}

TEST_F(GeometryConverterTest, ReadsStopWhenAGetterThrows) {
  Size size(7, 7);
  // The width getter throws: nothing is written, and the exception reaches
  // the caller.
  SetGlobal("size", Run("({get width() { throw new Error('boom'); }, height: 2})"));
  {
    // The catcher covers just the conversion and must exist before it, or the exception would not
    // be recorded here. Finding it caught shows that the converter passed the error on and did not
    // swallow it.
    v8::TryCatch try_catch(isolate());
    EXPECT_FALSE(ConvertFromV8(isolate(), Run("size"), &size));
    EXPECT_TRUE(try_catch.HasCaught());
  }
  EXPECT_EQ(size, Size(7, 7));
}

TEST_F(GeometryConverterTest, DisplaysGiveTheirNineteenKeysInOrder) {
  // The id needs more than 32 bits but is below 2 to the 53rd, so a script number holds it
  // exactly.
  Display display(1234567890123, Rect(0, 0, 1920, 1080));
  // Differs from the bounds in both origin and height, so a mix-up between the two rectangles or
  // their sizes would show.
  display.set_work_area(Rect(0, 30, 1920, 1050));
  display.set_native_origin({10, 20});
  display.set_device_scale_factor(1.5f);
  display.set_rotation(Display::Rotation::k270);
  // Touch and accelerometer get different values, so swapped keys would be noticed.
  display.set_touch_support(Display::Support::kAvailable);
  display.set_accelerometer_support(Display::Support::kUnavailable);
  display.set_maximum_cursor_size(Size(64, 64));
  display.set_color_depth(30);
  display.set_depth_per_component(10);
  display.set_is_monochrome(true);
  display.set_detected(true);
  display.set_display_frequency(59.5f);
  display.set_label("Built-in \xC3\xA9");
  display.set_is_internal(true);

  v8::Local<v8::Value> converted = DisplayToV8(isolate(), display);
  std::string keys;
  // The listed order is the expected one, with touch support last. The keys are joined by commas
  // to match the text that Keys returns.
  for (std::string_view key :
       {kAccelerometerSupportKey, kBoundsKey, kColorDepthKey, kColorSpaceKey, kDepthPerComponentKey,
        kDetectedKey, kDisplayFrequencyKey, kIdKey, kInternalKey, kLabelKey, kMaximumCursorSizeKey,
        kMonochromeKey, kNativeOriginKey, kRotationKey, kScaleFactorKey, kSizeKey, kWorkAreaKey,
        kWorkAreaSizeKey, kTouchSupportKey}) {
    keys += (keys.empty() ? "" : ",") + std::string(key);
  }
  EXPECT_EQ(Keys(converted), keys);

  ScriptDictionary dict;
  ASSERT_TRUE(ScriptValueToDictionary(isolate(), converted, &dict));
  std::string text;
  double number = 0;
  bool flag = false;
  Rect rect;
  Size size;
  Point point;
  // The value is compared only after Get succeeds. The output variables are shared by many checks,
  // so without that a value left by an earlier read could pass for the current one.
  EXPECT_TRUE(dict.Get(kAccelerometerSupportKey, &text) && text == kSupportUnavailable);
  EXPECT_TRUE(dict.Get(kTouchSupportKey, &text) && text == kSupportAvailable);
  EXPECT_TRUE(dict.Get(kBoundsKey, &rect) && rect == Rect(0, 0, 1920, 1080));
  EXPECT_TRUE(dict.Get(kWorkAreaKey, &rect) && rect == Rect(0, 30, 1920, 1050));
  EXPECT_TRUE(dict.Get(kSizeKey, &size) && size == Size(1920, 1080));
  EXPECT_TRUE(dict.Get(kWorkAreaSizeKey, &size) && size == Size(1920, 1050));
  EXPECT_TRUE(dict.Get(kMaximumCursorSizeKey, &size) && size == Size(64, 64));
  EXPECT_TRUE(dict.Get(kNativeOriginKey, &point) && point == (Point{10, 20}));
  // Read as a double because the id does not fit a 32-bit integer.
  EXPECT_TRUE(dict.Get(kIdKey, &number) && number == 1234567890123.0);
  // The rotation reaches script as degrees, not as the number behind the enumerator.
  EXPECT_TRUE(dict.Get(kRotationKey, &number) && number == 270);
  EXPECT_TRUE(dict.Get(kScaleFactorKey, &number) && number == 1.5);
  EXPECT_TRUE(dict.Get(kDisplayFrequencyKey, &number) && number == 59.5);
  EXPECT_TRUE(dict.Get(kColorDepthKey, &number) && number == 30);
  EXPECT_TRUE(dict.Get(kDepthPerComponentKey, &number) && number == 10);
  // No colour space was set above, so the expected text is taken from the display itself.
  EXPECT_TRUE(dict.Get(kColorSpaceKey, &text) && text == display.color_space().ToString());
  EXPECT_TRUE(dict.Get(kLabelKey, &text) && text == display.label());
  EXPECT_TRUE(dict.Get(kMonochromeKey, &flag) && flag);
  EXPECT_TRUE(dict.Get(kDetectedKey, &flag) && flag);
  EXPECT_TRUE(dict.Get(kInternalKey, &flag) && flag);

  // 0 and any value other than 1 and 2 read alike.
  for (int value : {0, 3, 200}) {
    display.set_touch_support(static_cast<Display::Support>(value));
    // Converted again in each round, because the earlier object was made before the support value
    // changed.
    ASSERT_TRUE(ScriptValueToDictionary(isolate(), DisplayToV8(isolate(), display), &dict));
    EXPECT_TRUE(dict.Get(kTouchSupportKey, &text) && text == kSupportUnknown) << value;
  }
}

}  // namespace
}  // namespace brivanel
