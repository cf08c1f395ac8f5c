// Input events, accelerators and device-emulation settings across the
// boundary.
#include <limits>
#include "common/bindings/input_event_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::V8ToString;
using platform::ui::DeviceEmulationParams;
using platform::ui::InputEvent;
using platform::ui::KeyboardEvent;
using platform::ui::MouseEvent;
using platform::ui::MouseWheelEvent;
using platform::ui::NativeKeyboardEvent;
using test::ObjectSource;
using test::Quoted;

// Gives the type's name as a quoted script literal, ready to be a value in ObjectSource. The name
// comes from the converter's own table, so these tests do not repeat the spellings.
std::string TypeName(InputEvent::Type type) { return Quoted(InputEventTypeName(type)); }

// Builds the source of a script array. The list starts as "[", so a size above 1 means a name is
// already in it and a comma is due; no names give "[]".
std::string Modifiers(std::initializer_list<std::string_view> names) {
  std::string list = "[";
  for (std::string_view name : names) list += (list.size() > 1 ? "," : "") + Quoted(name);
  return list + "]";
}

// Tests write their input as script source, run it, and hand the resulting value to a converter.
// For the other direction, View wraps a converted value so that its keys can be read back.
class InputEventConverterTest : public test::ScriptTest {
 protected:
  std::string Json(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }
  // A value that is no object is reported as a failure here, but the test goes on with the
  // dictionary as it was default-constructed.
  ScriptDictionary View(v8::Local<v8::Value> value) {
    ScriptDictionary dict;
    EXPECT_TRUE(ScriptValueToDictionary(isolate(), value, &dict));
    return dict;
  }
};

// Takes each type number to its name and back, in three spellings, then tries inputs that must be
// refused.
TEST_F(InputEventConverterTest, EveryTypeNameBothWaysInAnyCase) {
  // Counts with an integer because an enum has no increment; the last type is included.
  for (int32_t type = InputEvent::kTypeFirst; type <= InputEvent::kTypeLast; ++type) {
    std::string name = V8ToString(isolate(), InputEventTypeToV8(isolate(), type));
    // Stops the test, since the spellings derived from an empty name would prove nothing.
    ASSERT_FALSE(name.empty()) << type;
    for (const std::string& spelling :
         {name, platform::base::ToUpperASCII(name), platform::base::ToLowerASCII(name)}) {
      InputEvent::Type converted = InputEvent::kMouseDown;
      EXPECT_TRUE(V8ToInputEventType(isolate(), Run(Quoted(spelling)), &converted)) << spelling;
      EXPECT_EQ(converted, type) << spelling;
    }
    // Only case is forgiven: a trailing space makes the name unknown, and a refused conversion
    // must leave its output as it was.
    InputEvent::Type untouched = InputEvent::kMouseDown;
    EXPECT_FALSE(V8ToInputEventType(isolate(), Run(Quoted(name + " ")), &untouched));
    EXPECT_EQ(untouched, InputEvent::kMouseDown);
  }
  // Outside the numbering: an empty name rather than a read past the table.
  EXPECT_EQ(InputEventTypeName(InputEvent::kTypeFirst - 1), "");
  EXPECT_EQ(InputEventTypeName(InputEvent::kTypeLast + 1), "");
  // A value far outside the range, where an index computed from it could not land near the table
  // by luck.
  EXPECT_EQ(InputEventTypeName(1 << 30), "");

  InputEvent::Type type = InputEvent::kMouseDown;
  // A type is given by name; a number is refused, even one that could pass for a type's value.
  EXPECT_FALSE(V8ToInputEventType(isolate(), Run("0"), &type));
  EXPECT_EQ(
      GetInputEventType(isolate(), Run(ObjectSource({{kTypeKey, TypeName(InputEvent::kKeyUp)}}))),
      InputEvent::kKeyUp);
  // Reading the type from an event object has no failure result: an unknown name, a missing key
  // and a value that is no object come back as kUndefined. The bare string below is refused
  // although it spells a type, because the name has to be under the type key.
  EXPECT_EQ(GetInputEventType(isolate(), Run(ObjectSource({{kTypeKey, "'nothing'"}}))),
            InputEvent::kUndefined);
  EXPECT_EQ(GetInputEventType(isolate(), Run("({})")), InputEvent::kUndefined);
  EXPECT_EQ(GetInputEventType(isolate(), Run("'mouseDown'")), InputEvent::kUndefined);
}

// A list converts as a whole or not at all. Names match in any case, and aliases lead to the same
// bits as the main names: ctrl to control, cmd and command to meta.
TEST_F(InputEventConverterTest, ModifierListsAndNames) {
  struct Case {
    std::string list;
    bool converts;
    // The bits of all names combined; not used when the list must not convert.
    int32_t bits;
  } cases[] = {
      {Modifiers({}), true, 0},
      {Modifiers({kModifierShift, kModifierControl}), true,
       InputEvent::kShiftKey | InputEvent::kControlKey},
      {"['SHIFT', 'Alt', 'capsLock']", true,
       InputEvent::kShiftKey | InputEvent::kAltKey | InputEvent::kCapsLockOn},
      {Modifiers({kModifierAliasCtrl, kModifierAliasCmd}), true,
       InputEvent::kControlKey | InputEvent::kMetaKey},
      {"['Command']", true, InputEvent::kMetaKey},
      {Modifiers({kModifierShift, "hyper"}), false, 0},
      {"['shift', 5]", false, 0},
      {Quoted(kModifierShift), false, 0},
  };
  for (const Case& c : cases) {
    // No modifier list gives -1, so finding it again after a refusal shows that the output was not
    // touched, even where a valid name comes before the bad one, as in "['shift', 5]".
    std::vector<int32_t> bits = {-1};
    EXPECT_EQ(V8ToModifierList(isolate(), Run(c.list), &bits), c.converts) << c.list;
    if (!c.converts) {
      EXPECT_EQ(bits, std::vector<int32_t>{-1}) << c.list;
      continue;
    }
    int32_t mask = 0;
    // The result has separate bits, so they are combined before the comparison and their order
    // does not matter.
    for (int32_t bit : bits) mask |= bit;
    EXPECT_EQ(mask, c.bits) << c.list;
  }

  // Every name goes back to its bit, in name order.
  int32_t all = 0;
  // Sets the low 20 bits. Only 13 names come back, so the bits without a name are passed over in
  // silence.
  for (int bit = 0; bit < 20; ++bit) all |= 1 << bit;
  std::vector<std::string_view> names = ModifierFlagsToNames(all);
  ASSERT_EQ(names.size(), 13u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (std::string_view name : names) {
    std::vector<int32_t> bits;
    ASSERT_TRUE(V8ToModifierList(isolate(), Run(Modifiers({name})), &bits)) << name;
    // One name must give a value that turns back into that name alone. This also shows that an
    // alias is not listed beside the main name for the same bit.
    EXPECT_EQ(ModifierFlagsToNames(bits[0]), std::vector<std::string_view>{name});
  }
  EXPECT_TRUE(ModifierFlagsToNames(0).empty());
}

// Type, x and y are required. The other keys are optional, and one that is absent or unusable does
// not make the conversion fail.
TEST_F(InputEventConverterTest, MouseEvents) {
  const std::string down = TypeName(InputEvent::kMouseDown);
  // The fields are filled beforehand with values the source does not contain, so that "left
  // unchanged" can be told from "reset to a default".
  MouseEvent event;
  event.movement_x = 11;
  event.click_count = 12;
  event.set_modifiers(InputEvent::kAltKey);
  ASSERT_TRUE(V8ToMouseEvent(isolate(),
                             Run(ObjectSource({{kTypeKey, down},
                                               {kXKey, "10.5"},
                                               {kYKey, "20"},
                                               {kButtonKey, "'Right'"},
                                               {kGlobalXKey, "100"},
                                               {kMovementYKey, "-3"},
                                               {kModifiersKey, "['shift', 'nonsense']"}})),
                             &event));
  EXPECT_EQ(event.type(), InputEvent::kMouseDown);
  EXPECT_EQ(event.position, (platform::ui::PointF{10.5f, 20}));
  // The global y is not given, so only x moves from its default and y stays 0.
  EXPECT_EQ(event.screen_position, (platform::ui::PointF{100, 0}));
  // Button names are matched without regard to case.
  EXPECT_EQ(event.button, MouseEvent::Button::kRight);
  EXPECT_EQ(event.movement_x, 11) << "absent: unchanged";
  EXPECT_EQ(event.movement_y, -3);
  EXPECT_EQ(event.click_count, 12);
  EXPECT_EQ(event.modifiers(), InputEvent::kAltKey) << "a bad list leaves the modifiers";
  // The source carries no time, so the converter has to supply the time stamp itself.
  EXPECT_FALSE(event.time_stamp().is_null());

  MouseEvent other;
  ASSERT_TRUE(V8ToMouseEvent(
      isolate(),
      Run(ObjectSource({{kTypeKey, down}, {kXKey, "1"}, {kYKey, "2"}, {kButtonKey, "'side'"}})),
      &other));
  // An unknown button name does not refuse the event; the button is left.
  EXPECT_EQ(other.button, MouseEvent::Button::kLeft);

  // In turn: y missing, y as a string, an unknown type name, no type, and a value that is no
  // object. A numeric string is not converted to a number.
  for (const std::string& source :
       {ObjectSource({{kTypeKey, down}, {kXKey, "1"}}),
        ObjectSource({{kTypeKey, down}, {kXKey, "1"}, {kYKey, "'2'"}}),
        ObjectSource({{kTypeKey, "'click'"}, {kXKey, "1"}, {kYKey, "2"}}),
        ObjectSource({{kXKey, "1"}, {kYKey, "2"}}), std::string("7")}) {
    MouseEvent refused;
    EXPECT_FALSE(V8ToMouseEvent(isolate(), Run(source), &refused)) << source;
  }

  // To script: type and modifiers, as names and as bits.
  MouseEvent plain;
  plain.set_type(InputEvent::kMouseMove);
  ScriptDictionary dict = View(InputEventToV8(isolate(), plain));
  std::string type;
  // Starts with an entry so that an empty list afterwards proves the key was read; the -1 below
  // does the same for the raw bits.
  std::vector<std::string> names = {"x"};
  int32_t raw = -1;
  EXPECT_TRUE(dict.Get(kTypeKey, &type) && type == InputEventTypeName(InputEvent::kMouseMove));
  EXPECT_TRUE(dict.Get(kModifiersKey, &names) && names.empty());
  EXPECT_TRUE(dict.Get(kRawModifiersKey, &raw) && raw == 0);
}

// Positions, deltas and ratios are finite: NaN or an infinity refuses the
// event; a finite value beyond the float range saturates.
TEST_F(InputEventConverterTest, NonFiniteNumbersRefuseTheEventAndHugeOnesSaturate) {
  const std::string wheel = TypeName(InputEvent::kMouseWheel);
  for (std::string_view key : {kXKey, kYKey, kGlobalXKey, kGlobalYKey, kDeltaXKey, kDeltaYKey,
                               kWheelTicksXKey, kAccelerationRatioXKey, kAccelerationRatioYKey}) {
    for (std::string_view bad : {"NaN", "Infinity", "-Infinity"}) {
      const std::string source =
          "Object.assign(" + ObjectSource({{kTypeKey, wheel}, {kXKey, "1"}, {kYKey, "2"}}) +
          ", {" + std::string(key) + ": " + std::string(bad) + "})";
      MouseWheelEvent refused;
      EXPECT_FALSE(V8ToMouseWheelEvent(isolate(), Run(source), &refused)) << source;
    }
  }
  MouseWheelEvent huge;
  ASSERT_TRUE(V8ToMouseWheelEvent(
      isolate(),
      Run(ObjectSource({{kTypeKey, wheel}, {kXKey, "1e300"}, {kYKey, "-1e300"},
                        {kDeltaYKey, "-1e39"}, {kGlobalXKey, "3.5e38"}})),
      &huge));
  constexpr float kMax = std::numeric_limits<float>::max();
  EXPECT_EQ(huge.position, (platform::ui::PointF{kMax, -kMax}));
  EXPECT_EQ(huge.delta_y, -kMax);
  EXPECT_EQ(huge.screen_position.x, kMax);
}

TEST_F(InputEventConverterTest, WheelEventsAndScrolling) {
  // Converts a wheel event at 0,0 with control and shift held, after adding the extra keys. Both
  // modifiers are there so that a test can see one being removed and the other kept.
  auto wheel = [&](std::initializer_list<std::pair<std::string_view, std::string_view>> extra) {
    std::string source =
        ObjectSource({{kTypeKey, TypeName(InputEvent::kMouseWheel)},
                      {kXKey, "0"},
                      {kYKey, "0"},
                      {kModifiersKey, Modifiers({kModifierControl, kModifierShift})}});
    std::string rest = ObjectSource(extra);
    // Object.assign copies the extra keys over the base object, so an extra key of the same name
    // would win.
    source = "Object.assign(" + source + ", " + rest + ")";
    MouseWheelEvent event;
    // A value no case gives, to show that an absent wheel-ticks key leaves the field alone.
    event.wheel_ticks_y = 9;
    EXPECT_TRUE(V8ToMouseWheelEvent(isolate(), Run(source), &event)) << source;
    return event;
  };
  MouseWheelEvent scrolling =
      wheel({{kDeltaXKey, "-120"}, {kWheelTicksXKey, "1.5"}, {kAccelerationRatioYKey, "2"}});
  EXPECT_EQ(scrolling.delta_x, -120);
  EXPECT_EQ(scrolling.wheel_ticks_x, 1.5f);
  EXPECT_EQ(scrolling.wheel_ticks_y, 9) << "absent: unchanged";
  EXPECT_EQ(scrolling.acceleration_ratio_y, 2);
  // Pixels are the unit when neither the precise-scrolling key nor the can-scroll key is given.
  EXPECT_EQ(scrolling.delta_units, MouseWheelEvent::DeltaUnits::kPixel);
  EXPECT_EQ(scrolling.modifiers(), InputEvent::kControlKey | InputEvent::kShiftKey);

  EXPECT_EQ(wheel({{kHasPreciseScrollingDeltasKey, "true"}}).delta_units,
            MouseWheelEvent::DeltaUnits::kPrecisePixel);
  // A false can-scroll key wins over the precise-scrolling key: the unit is a page. It also takes
  // the control modifier away and leaves shift.
  MouseWheelEvent paging = wheel({{kCanScrollKey, "false"}, {kHasPreciseScrollingDeltasKey, "1"}});
  EXPECT_EQ(paging.delta_units, MouseWheelEvent::DeltaUnits::kPage);
  EXPECT_EQ(paging.modifiers(), InputEvent::kShiftKey) << "control cleared";
  // A true can-scroll key removes nothing, so both modifiers stay.
  EXPECT_EQ(wheel({{kCanScrollKey, "true"}}).modifiers(),
            InputEvent::kControlKey | InputEvent::kShiftKey);
}

// One row describes a round trip: the first two fields build the script event, the next five are
// what the native event, and the script object made from it, must hold.
struct KeyCase {
  // Placed between single quotes without escaping, so it may not contain a quote or a backslash.
  std::string key_code;
  InputEvent::Type type;
  // 0 when no key matches the given text.
  int32_t windows_key_code;
  const char* key;
  const char* code;
  // Expected for both the text and the unmodified text.
  std::u16string text;
  // Modifiers the key code brings by itself; the source never lists any.
  int32_t added_modifiers;
};

TEST_F(InputEventConverterTest, KeysToKeyCodesAndBack) {
  // A character that needs shift is resolved to its physical key plus the shift bit: "!" becomes
  // 0x31, Digit1 and shift. A capital letter is different: "A" gives the same key and the same
  // script name "a" as "a" does, without shift, and only its text keeps the capital. "nokey"
  // matches no key, so its first three units "nok" become the text.
  const KeyCase cases[] = {
      {"a", InputEvent::kChar, 0x41, "a", "KeyA", u"a", 0},
      {"A", InputEvent::kChar, 0x41, "a", "KeyA", u"A", 0},
      {"!", InputEvent::kChar, 0x31, "!", "Digit1", u"!", InputEvent::kShiftKey},
      {"Plus", InputEvent::kRawKeyDown, 0xBB, "+", "Equal", u"+", InputEvent::kShiftKey},
      {"Space", InputEvent::kChar, 0x20, " ", "Space", u" ", 0},
      {"Enter", InputEvent::kChar, 0x0D, "Enter", "Enter", u"\r", 0},
      {"Tab", InputEvent::kRawKeyDown, 0x09, "Tab", "Tab", u"\t", 0},
      // Keys that type nothing type nothing, not the start of their name.
      {"F5", InputEvent::kRawKeyDown, 0x74, "F5", "F5", u"", 0},
      {"Up", InputEvent::kRawKeyDown, 0x26, "ArrowUp", "ArrowUp", u"", 0},
      {"Shift", InputEvent::kRawKeyDown, 0x10, "Shift", "ShiftLeft", u"", 0},
      {"num7", InputEvent::kChar, 0x67, "7", "Numpad7", u"7", 0},
      // No key for it: the text as given, at most three units.
      {"\xC3\xA9", InputEvent::kChar, 0, "Unidentified", "", u"\u00e9", 0},
      {"nokey", InputEvent::kChar, 0, "Unidentified", "", u"nok", 0},
      // Only raw key down and character events carry text.
      {"a", InputEvent::kKeyDown, 0x41, "a", "KeyA", u"", 0},
      {"a", InputEvent::kKeyUp, 0x41, "a", "KeyA", u"", 0},
  };
  for (const KeyCase& c : cases) {
    std::string source =
        ObjectSource({{kTypeKey, TypeName(c.type)}, {kKeyCodeKey, "'" + c.key_code + "'"}});
    KeyboardEvent event;
    ASSERT_TRUE(V8ToKeyboardEvent(isolate(), Run(source), &event)) << source;
    EXPECT_EQ(event.windows_key_code, c.windows_key_code) << c.key_code;
    EXPECT_EQ(event.modifiers(), c.added_modifiers) << c.key_code;
    EXPECT_EQ(std::u16string(event.text), c.text) << c.key_code;
    EXPECT_EQ(std::u16string(event.unmodified_text), c.text) << c.key_code;

    // The way back uses the event just filled, so the key and code names are derived from it and
    // not from the original string.
    ScriptDictionary dict = View(InputEventToV8(isolate(), event));
    std::string type, key, code;
    EXPECT_TRUE(dict.Get(kTypeKey, &type) && type == InputEventTypeName(c.type));
    EXPECT_TRUE(dict.Get(kKeyKey, &key) && key == c.key) << c.key_code << " " << key;
    EXPECT_TRUE(dict.Get(kCodeKey, &code) && code == c.code) << c.key_code << " " << code;
  }
}

// Covers the full keyboard object: which keys it has, in what order, and how modifier bits turn
// into flags and a location.
TEST_F(InputEventConverterTest, KeyboardEventsToScript) {
  NativeKeyboardEvent event;
  // The number 1 is accepted as true for the skip-if-unhandled key.
  ASSERT_TRUE(V8ToNativeKeyboardEvent(
      isolate(),
      Run(ObjectSource({{kTypeKey, TypeName(InputEvent::kKeyDown)},
                        {kKeyCodeKey, "'b'"},
                        {kSkipIfUnhandledKey, "1"},
                        {kModifiersKey, Modifiers({kModifierMeta, kModifierIsAutoRepeat,
                                                   kModifierLeft, kModifierIsKeypad})}})),
      &event));
  EXPECT_TRUE(event.skip_if_unhandled);
  SetGlobal("converted", KeyboardEventToV8(isolate(), event));
  // Script lists string keys in the order they were added, and join() without an argument uses
  // commas, so this fixes both the set of keys and their order.
  EXPECT_EQ(
      V8ToString(isolate(), Run("Object.keys(converted).join()")),
      platform::base::JoinString({kTypeKey, kKeyKey, kCodeKey, kIsAutoRepeatKey, kIsComposingKey,
                                  kShiftPressedKey, kControlPressedKey, kAltPressedKey,
                                  kMetaPressedKey, kLocationKey, kRawModifiersKey, kModifiersKey},
                                 ","));
  ScriptDictionary dict = View(Run("converted"));
  bool flag = false;
  int32_t location = -1;
  EXPECT_TRUE(dict.Get(kMetaPressedKey, &flag) && flag);
  EXPECT_TRUE(dict.Get(kIsAutoRepeatKey, &flag) && flag);
  // The flag is still true from the line above, so this passes only if false was really written.
  EXPECT_TRUE(dict.Get(kShiftPressedKey, &flag) && !flag);
  EXPECT_TRUE(dict.Get(kLocationKey, &location) && location == 3) << "keypad first";

  // The keypad wins over left and right, and left wins over right: keypad with right gives 3, left
  // with right gives 1, and none of them gives 0.
  struct Location {
    int32_t modifiers;
    int32_t location;
  } locations[] = {{0, 0},
                   {InputEvent::kIsLeft, 1},
                   {InputEvent::kIsRight, 2},
                   {InputEvent::kIsLeft | InputEvent::kIsRight, 1},
                   {InputEvent::kIsKeyPad | InputEvent::kIsRight, 3}};
  for (const Location& l : locations) {
    // Needs no key code: the location is worked out from the modifiers alone.
    KeyboardEvent key;
    key.set_type(InputEvent::kKeyUp);
    key.set_modifiers(l.modifiers);
    EXPECT_TRUE(View(WebKeyboardEventToV8(isolate(), key)).Get(kLocationKey, &location));
    EXPECT_EQ(location, l.location) << l.modifiers;
  }

  // The key code is required and must be text; so is the object itself.
  for (const std::string& source :
       {ObjectSource({{kTypeKey, TypeName(InputEvent::kKeyDown)}}),
        ObjectSource({{kTypeKey, TypeName(InputEvent::kKeyDown)}, {kKeyCodeKey, "65"}})}) {
    NativeKeyboardEvent refused;
    EXPECT_FALSE(V8ToNativeKeyboardEvent(isolate(), Run(source), &refused)) << source;
  }
  // A string that would be a valid key code is still refused when it stands in place of the event
  // object.
  NativeKeyboardEvent refused;
  EXPECT_FALSE(V8ToNativeKeyboardEvent(isolate(), Run("'a'"), &refused));
}

// An accelerator is text with its parts joined by plus signs, and the last part must be a key.
TEST_F(InputEventConverterTest, Accelerators) {
  platform::ui::Accelerator accelerator;
  EXPECT_TRUE(V8ToAccelerator(isolate(), Run("'Ctrl+Shift+K'"), &accelerator));
  // Equality covers the key and the modifiers together, so an additional or missing modifier would
  // fail.
  EXPECT_EQ(accelerator,
            platform::ui::Accelerator(platform::ui::VK_K,
                                      platform::ui::EF_CONTROL_DOWN | platform::ui::EF_SHIFT_DOWN));
  // A number is refused outright; text is refused if nothing follows the last plus sign.
  EXPECT_FALSE(V8ToAccelerator(isolate(), Run("75"), &accelerator));
  EXPECT_FALSE(V8ToAccelerator(isolate(), Run("'Ctrl+'"), &accelerator));
}

// Separates values that are adjusted or ignored from those that refuse the whole object.
TEST_F(InputEventConverterTest, DeviceEmulation) {
  DeviceEmulationParams params;
  // Succeeds although some values are unusual. The screen type matches in upper case, the view
  // position 1.5 becomes 2 and is not cut to 1, the width of -1 becomes 0, and the text given as
  // scale is skipped.
  ASSERT_TRUE(V8ToDeviceEmulationParams(
      isolate(),
      Run(ObjectSource({{kScreenPositionKey, Quoted(platform::base::ToUpperASCII(kScreenMobile))},
                        {kScreenSizeKey, ObjectSource({{kWidthKey, "400"}, {kHeightKey, "800"}})},
                        {kViewPositionKey, ObjectSource({{kXKey, "1.5"}, {kYKey, "2"}})},
                        {kDeviceScaleFactorKey, "2"},
                        {kViewSizeKey, ObjectSource({{kWidthKey, "-1"}, {kHeightKey, "600"}})},
                        {kScaleKey, "'big'"}})),
      &params));
  EXPECT_EQ(params.screen_type, DeviceEmulationParams::ScreenType::kMobile);
  EXPECT_EQ(params.screen_size, platform::ui::Size(400, 800));
  EXPECT_EQ(params.view_position, (platform::ui::Point{2, 2}));
  EXPECT_EQ(params.device_scale_factor, 2);
  EXPECT_EQ(params.view_size, platform::ui::Size(0, 600));
  EXPECT_EQ(params.scale, 1) << "not a number: unchanged";

  DeviceEmulationParams desktop;
  // Set to the other type first, so that the check shows desktop was written and not merely left
  // over.
  desktop.screen_type = DeviceEmulationParams::ScreenType::kMobile;
  ASSERT_TRUE(V8ToDeviceEmulationParams(
      isolate(), Run(ObjectSource({{kScreenPositionKey, Quoted(kScreenDesktop)}})), &desktop));
  EXPECT_EQ(desktop.screen_type, DeviceEmulationParams::ScreenType::kDesktop);
  // The view position is optional and stays empty when its key is absent, which differs from a
  // position of 0,0.
  EXPECT_FALSE(desktop.view_position);

  DeviceEmulationParams untouched;
  // A screen position that is no string is ignored and the conversion succeeds; a string naming no
  // known screen type, as below, makes it fail.
  ASSERT_TRUE(V8ToDeviceEmulationParams(isolate(), Run(ObjectSource({{kScreenPositionKey, "1"}})),
                                        &untouched));
  EXPECT_FALSE(V8ToDeviceEmulationParams(
      isolate(), Run(ObjectSource({{kScreenPositionKey, "'tablet'"}})), &untouched));
  EXPECT_FALSE(V8ToDeviceEmulationParams(isolate(), Run("null"), &untouched));
}

}  // namespace
}  // namespace brivanel
