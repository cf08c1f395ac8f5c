#include "common/bindings/input_event_converter.h"

#include <v8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "common/bindings/accelerator_util.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/names.h"
#include "common/bindings/option_reader.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "platform/ui/keyboard_layout.h"

namespace brivanel {
namespace {

using platform::ui::DomKey;
using platform::ui::InputEvent;
using platform::ui::KeyboardEvent;
using platform::ui::MouseEvent;
using platform::ui::MouseWheelEvent;

// ModifierFlagsToNames walks this table in order, so its order is the order of names that script
// sees. InputEvent::kIsComposing has no entry: script learns of it from the composing property and
// the raw modifiers.
constexpr EnumName<int32_t> kModifierTable[] = {
    {kModifierAlt, InputEvent::kAltKey},
    {kModifierCapsLock, InputEvent::kCapsLockOn},
    {kModifierControl, InputEvent::kControlKey},
    {kModifierIsAutoRepeat, InputEvent::kIsAutoRepeat},
    {kModifierIsKeypad, InputEvent::kIsKeyPad},
    {kModifierLeft, InputEvent::kIsLeft},
    {kModifierLeftButtonDown, InputEvent::kLeftButtonDown},
    {kModifierMeta, InputEvent::kMetaKey},
    {kModifierMiddleButtonDown, InputEvent::kMiddleButtonDown},
    {kModifierNumLock, InputEvent::kNumLockOn},
    {kModifierRight, InputEvent::kIsRight},
    {kModifierRightButtonDown, InputEvent::kRightButtonDown},
    {kModifierShift, InputEvent::kShiftKey},
};
static_assert(std::size(kModifierTable) == 13 && IsEnumTableSorted(kModifierTable));

// Accepted from script but not produced for it. Kept apart from kModifierTable because
// ModifierFlagsToNames emits a name per matching entry, so a set meta bit would otherwise come out
// three times.
constexpr EnumName<int32_t> kModifierAliasTable[] = {
    {kModifierAliasCmd, InputEvent::kMetaKey},
    {kModifierAliasCommand, InputEvent::kMetaKey},
    {kModifierAliasCtrl, InputEvent::kControlKey},
};
static_assert(IsEnumTableSorted(kModifierAliasTable));

constexpr EnumName<MouseEvent::Button> kButtonTable[] = {
    {kMouseButtonLeft, MouseEvent::Button::kLeft},
    {kMouseButtonMiddle, MouseEvent::Button::kMiddle},
    {kMouseButtonRight, MouseEvent::Button::kRight},
};
static_assert(IsEnumTableSorted(kButtonTable));

// InputEventTypeName and V8ToInputEventType map between a type and its index by adding or
// subtracting kTypeFirst, so the names must match the enum in count, checked here, and in order.
static_assert(std::size(kInputEventTypeNames) ==
              InputEvent::kTypeLast - InputEvent::kTypeFirst + 1);

// Changes the text in place, which is the shape ScriptStringToEnum takes as its last argument;
// only ASCII letters change.
void LowerCase(std::string* text) { *text = platform::base::ToLowerASCII(*text); }

v8::Local<v8::Value> ModifierNamesToV8(v8::Isolate* isolate, int32_t modifiers) {
  return platform::binding::ConvertToV8(isolate, ModifierFlagsToNames(modifiers));
}

// Appends one code point as one UTF-16 unit, or as a surrogate pair from 0x10000 up. U+1F600
// becomes 0xF600 after the subtraction, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
// The arithmetic holds for code points up to 0x10FFFF.
void AppendUtf16(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// The text a synthesized key event types: for a key named by a word, the
// character that key types (none for keys that type nothing, rather than
// the first letters of the word); for a single character or a name no key
// answers to, the text as given.
std::u16string KeyEventText(std::string_view key_code_text, std::optional<DomKey> dom_key) {
  std::u16string text;
  if (key_code_text.size() >= 2 && dom_key) {
    if (std::optional<char32_t> c = platform::ui::TypedCharacterOf(*dom_key))
      AppendUtf16(*c, &text);
    return text;
  }
  return platform::base::UTF8ToUTF16(key_code_text);
}

// A coordinate, delta or ratio: read as a number and narrowed to a float
// that holds it, a finite value beyond the float range saturating. False
// (the event does not convert) for NaN or an infinity, which no position
// or distance is; an absent key, or one that is no number, leaves `out`.
float SaturatedFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

bool ReadFiniteFloat(OptionReader& reader, std::string_view key, float* out) {
  double value;
  if (!reader.Read(key, &value)) return true;
  if (!std::isfinite(value)) return false;
  *out = SaturatedFloat(value);
  return true;
}

// A modifier list read as one key, so that script run while its elements
// are read counts as script run while the key is read.
struct ModifierMask {
  int32_t bits = 0;
};

}  // namespace
}  // namespace brivanel

namespace platform::binding {
// A specialization has to be declared before the first use that would instantiate it, so it stands
// ahead of V8ToInputEvent, and the brivanel namespace is closed and reopened around it.
template <>
struct Converter<brivanel::ModifierMask> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::ModifierMask* out) {
    std::vector<int32_t> bits;
    if (!brivanel::V8ToModifierList(isolate, value, &bits)) return false;
    out->bits = 0;
    // Repeated names and aliases collapse: a list holding both the control name and its ctrl alias
    // gives the one control bit. An empty list gives 0.
    for (int32_t bit : bits) out->bits |= bit;
    return true;
  }
};
}  // namespace platform::binding

namespace brivanel {

bool V8ToAccelerator(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::Accelerator* out) {
  std::string text;
  if (!platform::binding::ConvertFromV8(isolate, value, &text)) return false;
  return ParseAcceleratorText(text, out);
}

std::string_view InputEventTypeName(int32_t type) {
  // The range check must come before the subtraction below, whose result indexes the name array
  // directly.
  if (type < InputEvent::kTypeFirst || type > InputEvent::kTypeLast) return {};
  return kInputEventTypeNames[type - InputEvent::kTypeFirst];
}

bool V8ToInputEventType(v8::Isolate* isolate, v8::Local<v8::Value> value, InputEvent::Type* out) {
  std::string text;
  if (!platform::binding::ConvertFromV8(isolate, value, &text)) return false;
  for (size_t i = 0; i < std::size(kInputEventTypeNames); ++i) {
    if (platform::base::EqualsCaseInsensitiveASCII(text, kInputEventTypeNames[i])) {
      *out = static_cast<InputEvent::Type>(static_cast<int32_t>(i) + InputEvent::kTypeFirst);
      return true;
    }
  }
  return false;
}

v8::Local<v8::Value> InputEventTypeToV8(v8::Isolate* isolate, int32_t type) {
  return platform::binding::StringToV8(isolate, InputEventTypeName(type));
}

InputEvent::Type GetInputEventType(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  ScriptDictionary dict;
  return ReadInputEventType(isolate, value, &dict);
}

// Bits without a table entry are dropped silently; the raw modifiers that the event objects also
// carry keep them.
std::vector<std::string_view> ModifierFlagsToNames(int32_t modifiers) {
  std::vector<std::string_view> names;
  for (const EnumName<int32_t>& entry : kModifierTable)
    if (modifiers & entry.value) names.push_back(entry.name);
  return names;
}

bool V8ToModifierList(v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<int32_t>* out) {
  if (value.IsEmpty() || !value->IsArray()) return false;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Collected locally and moved to the caller after the last element, so a bad element halfway
  // leaves the caller's vector as it was.
  std::vector<int32_t> bits;
  // The length is read again on each pass because fetching an element can run a script getter that
  // changes the array.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> element;
    // An empty result means that the fetch threw; the exception stays pending for the caller.
    if (!array->Get(context, i).ToLocal(&element)) return false;
    int32_t bit;
    // The proper names are tried first, then the aliases; an element found in neither table fails
    // the whole list.
    if (!ScriptStringToEnum(isolate, element, kModifierTable, &bit, &LowerCase) &&
        !ScriptStringToEnum(isolate, element, kModifierAliasTable, &bit, &LowerCase))
      return false;
    bits.push_back(bit);
  }
  *out = std::move(bits);
  return true;
}

namespace {

// The fields every event has past its type, which the caller read.
bool ReadInputEventFields(OptionReader& reader, InputEvent::Type type, InputEvent* out) {
  out->set_type(type);
  ModifierMask modifiers;
  if (reader.Read(kModifiersKey, &modifiers)) out->set_modifiers(modifiers.bits);
  if (reader.threw()) return false;
  out->set_time_stamp(platform::base::TimeTicks::Now());
  return true;
}

// A key's own fields: the key code names the key, and the text it types
// follows from it.
bool ReadKeyboardFields(OptionReader& reader, KeyboardEvent* out) {
  std::string key_code_text;
  if (!reader.Read(kKeyCodeKey, &key_code_text)) return false;

  std::optional<char16_t> shifted;
  uint16_t key_code = KeyboardCodeFromText(key_code_text, &shifted);
  out->windows_key_code = key_code;
  if (shifted) out->set_modifiers(out->modifiers() | InputEvent::kShiftKey);
  out->dom_code = platform::ui::UsLayoutDomCodeOf(key_code);
  std::optional<DomKey> dom_key = platform::ui::UsLayoutDomKeyOf(
      out->dom_code, platform::ui::EventFlagsFromInputModifiers(out->modifiers()));
  if (dom_key) out->dom_key = *dom_key;

  if (out->type() == InputEvent::kRawKeyDown || out->type() == InputEvent::kChar) {
    std::u16string text = KeyEventText(key_code_text, dom_key);
    std::fill(std::begin(out->text), std::end(out->text), u'\0');
    std::fill(std::begin(out->unmodified_text), std::end(out->unmodified_text), u'\0');
    size_t length = std::min(text.size(), KeyboardEvent::kTextLength - 1);
    std::copy_n(text.begin(), length, out->text);
    std::copy_n(text.begin(), length, out->unmodified_text);
  }
  return true;
}

}  // namespace

bool V8ToInputEvent(v8::Isolate* isolate, v8::Local<v8::Value> value, InputEvent* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  OptionReader reader(dict);
  InputEvent::Type type;
  if (!reader.Read(kTypeKey, &type)) return false;
  return ReadInputEventFields(reader, type, out);
}

bool V8ToMouseEvent(v8::Isolate* isolate, v8::Local<v8::Value> value, MouseEvent* out) {
  if (!V8ToInputEvent(isolate, value, out)) return false;
  ScriptDictionary dict;
  ScriptValueToDictionary(isolate, value, &dict);
  OptionReader reader(dict);
  // Both required, and finite.
  double raw_x, raw_y;
  if (!reader.Read(kXKey, &raw_x) || !reader.Read(kYKey, &raw_y)) return false;
  if (!std::isfinite(raw_x) || !std::isfinite(raw_y)) return false;
  const float x = SaturatedFloat(raw_x);
  const float y = SaturatedFloat(raw_y);
  out->position = {x, y};

  MouseEvent::Button button = MouseEvent::Button::kLeft;
  std::string name;
  if (reader.Read(kButtonKey, &name)) {
    LowerCase(&name);
    if (const EnumName<MouseEvent::Button>* entry =
            FindEnumName(std::span<const EnumName<MouseEvent::Button>>(kButtonTable), name))
      button = entry->value;
  }
  out->button = button;

  float global_x = 0, global_y = 0;
  if (!ReadFiniteFloat(reader, kGlobalXKey, &global_x) ||
      !ReadFiniteFloat(reader, kGlobalYKey, &global_y))
    return false;
  out->screen_position = {global_x, global_y};
  reader.Read(kMovementXKey, &out->movement_x);
  reader.Read(kMovementYKey, &out->movement_y);
  reader.Read(kClickCountKey, &out->click_count);
  return !reader.threw();
}

bool V8ToMouseWheelEvent(v8::Isolate* isolate, v8::Local<v8::Value> value, MouseWheelEvent* out) {
  if (!V8ToMouseEvent(isolate, value, out)) return false;
  ScriptDictionary dict;
  ScriptValueToDictionary(isolate, value, &dict);
  OptionReader reader(dict);
  if (!ReadFiniteFloat(reader, kDeltaXKey, &out->delta_x) ||
      !ReadFiniteFloat(reader, kDeltaYKey, &out->delta_y) ||
      !ReadFiniteFloat(reader, kWheelTicksXKey, &out->wheel_ticks_x) ||
      !ReadFiniteFloat(reader, kWheelTicksYKey, &out->wheel_ticks_y) ||
      !ReadFiniteFloat(reader, kAccelerationRatioXKey, &out->acceleration_ratio_x) ||
      !ReadFiniteFloat(reader, kAccelerationRatioYKey, &out->acceleration_ratio_y))
    return false;
  bool precise = false;
  reader.Read(kHasPreciseScrollingDeltasKey, &precise);
  out->delta_units =
      precise ? MouseWheelEvent::DeltaUnits::kPrecisePixel : MouseWheelEvent::DeltaUnits::kPixel;
  bool can_scroll = true;
  reader.Read(kCanScrollKey, &can_scroll);
  if (!can_scroll) {
    out->delta_units = MouseWheelEvent::DeltaUnits::kPage;
    out->set_modifiers(out->modifiers() & ~InputEvent::kControlKey);
  }
  return !reader.threw();
}

bool V8ToKeyboardEvent(v8::Isolate* isolate, v8::Local<v8::Value> value, KeyboardEvent* out) {
  if (!V8ToInputEvent(isolate, value, out)) return false;
  ScriptDictionary dict;
  ScriptValueToDictionary(isolate, value, &dict);
  OptionReader reader(dict);
  return ReadKeyboardFields(reader, out);
}

bool V8ToNativeKeyboardEvent(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             platform::ui::NativeKeyboardEvent* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  OptionReader reader(dict);
  InputEvent::Type type;
  if (!reader.Read(kTypeKey, &type)) return false;
  return ReadNativeKeyboardEvent(dict, type, out);
}

InputEvent::Type ReadInputEventType(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                    ScriptDictionary* dict) {
  InputEvent::Type type = InputEvent::kUndefined;
  if (ScriptValueToDictionary(isolate, value, dict)) dict->Get(kTypeKey, &type);
  return type;
}

bool ReadNativeKeyboardEvent(const ScriptDictionary& dict, InputEvent::Type type,
                             platform::ui::NativeKeyboardEvent* out) {
  if (dict.IsEmpty() || type == InputEvent::kUndefined) return false;
  OptionReader reader(dict);
  if (!ReadInputEventFields(reader, type, out) || !ReadKeyboardFields(reader, out)) return false;
  reader.Read(kSkipIfUnhandledKey, &out->skip_if_unhandled);
  return !reader.threw();
}

// The downcast relies on the event's type naming its real record: a plain InputEvent carrying a
// keyboard type would be read past its end.
v8::Local<v8::Value> InputEventToV8(v8::Isolate* isolate, const InputEvent& event) {
  if (InputEvent::IsKeyboardType(event.type()))
    return WebKeyboardEventToV8(isolate, static_cast<const KeyboardEvent&>(event));
  return ScriptObjectBuilder(isolate)
      .Set(kTypeKey, InputEventTypeName(event.type()))
      .SetValue(kModifiersKey, ModifierNamesToV8(isolate, event.modifiers()))
      .Set(kRawModifiersKey, event.modifiers())
      .Build();
}

v8::Local<v8::Value> WebKeyboardEventToV8(v8::Isolate* isolate, const KeyboardEvent& event) {
  const int32_t modifiers = event.modifiers();
  int32_t location = 0;  // standard
  // The numbers are those of the DOM's KeyboardEvent.location. The keypad bit is tested first, so
  // an event with both the keypad and left bits reports 3, not 1.
  if (modifiers & InputEvent::kIsKeyPad)
    location = 3;
  else if (modifiers & InputEvent::kIsLeft)
    location = 1;
  else if (modifiers & InputEvent::kIsRight)
    location = 2;
  return ScriptObjectBuilder(isolate)
      .Set(kTypeKey, InputEventTypeName(event.type()))
      .Set(kKeyKey, platform::ui::DomKeyToKeyString(event.dom_key))
      .Set(kCodeKey, platform::ui::DomCodeToCodeString(event.dom_code))
      .Set(kIsAutoRepeatKey, (modifiers & InputEvent::kIsAutoRepeat) != 0)
      .Set(kIsComposingKey, (modifiers & InputEvent::kIsComposing) != 0)
      .Set(kShiftPressedKey, (modifiers & InputEvent::kShiftKey) != 0)
      .Set(kControlPressedKey, (modifiers & InputEvent::kControlKey) != 0)
      .Set(kAltPressedKey, (modifiers & InputEvent::kAltKey) != 0)
      .Set(kMetaPressedKey, (modifiers & InputEvent::kMetaKey) != 0)
      .Set(kLocationKey, location)
      .Set(kRawModifiersKey, modifiers)
      .SetValue(kModifiersKey, ModifierNamesToV8(isolate, modifiers))
      .Build();
}

v8::Local<v8::Value> KeyboardEventToV8(v8::Isolate* isolate,
                                       const platform::ui::NativeKeyboardEvent& event) {
  // Copies just the KeyboardEvent part of the native record, so skip_if_unhandled does not reach
  // script.
  KeyboardEvent keyboard = event;
  return WebKeyboardEventToV8(isolate, keyboard);
}

// Fields are written directly as their keys are read, so absent keys keep the caller's values and
// a failure can leave some fields already changed.
bool V8ToDeviceEmulationParams(v8::Isolate* isolate, v8::Local<v8::Value> value,
                               platform::ui::DeviceEmulationParams* out) {
  using ScreenType = platform::ui::DeviceEmulationParams::ScreenType;
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  OptionReader reader(dict);
  std::string screen;
  // A missing screen position is accepted, but a text naming neither known screen fails at once,
  // before the remaining keys are read.
  if (reader.Read(kScreenPositionKey, &screen)) {
    LowerCase(&screen);
    if (screen == kScreenMobile)
      out->screen_type = ScreenType::kMobile;
    else if (screen == kScreenDesktop)
      out->screen_type = ScreenType::kDesktop;
    else
      return false;
  }
  reader.Read(kScreenSizeKey, &out->screen_size);
  // Read into a local first, so the record's view position is assigned only when the key is
  // present and converts.
  platform::ui::Point view_position;
  if (reader.Read(kViewPositionKey, &view_position)) out->view_position = view_position;
  reader.Read(kDeviceScaleFactorKey, &out->device_scale_factor);
  reader.Read(kViewSizeKey, &out->view_size);
  reader.Read(kScaleKey, &out->scale);
  return !reader.threw();
}

}  // namespace brivanel
