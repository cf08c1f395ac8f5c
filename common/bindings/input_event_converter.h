// Input events, accelerators and device-emulation settings across the
// script boundary. Event conversions from script fail unless the value is
// an object with a known "type"; optional keys that do not convert are
// skipped. A failed conversion may leave the common fields filled: callers
// drop the record.
#pragma once

#include <v8-forward.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/binding/converter.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/input_event.h"

namespace brivanel {

class ScriptDictionary;

// A string holding an accelerator text.
bool V8ToAccelerator(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::Accelerator* out);

// The script name of an event type; the empty text for a value outside
// the numbering.
std::string_view InputEventTypeName(int32_t type);
// A string equal to a type name, ignoring ASCII case.
bool V8ToInputEventType(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        platform::ui::InputEvent::Type* out);
v8::Local<v8::Value> InputEventTypeToV8(v8::Isolate* isolate, int32_t type);
// The "type" of an event object; kUndefined for a non-object, an absent
// key or an unknown name.
platform::ui::InputEvent::Type GetInputEventType(v8::Isolate* isolate, v8::Local<v8::Value> value);

// The names of the set modifier bits, in name order.
std::vector<std::string_view> ModifierFlagsToNames(int32_t modifiers);
// An array of modifier names (or aliases), any ASCII case; all or nothing.
bool V8ToModifierList(v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<int32_t>* out);

bool V8ToInputEvent(v8::Isolate* isolate, v8::Local<v8::Value> value,
                    platform::ui::InputEvent* out);
bool V8ToMouseEvent(v8::Isolate* isolate, v8::Local<v8::Value> value,
                    platform::ui::MouseEvent* out);
bool V8ToMouseWheelEvent(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         platform::ui::MouseWheelEvent* out);
bool V8ToKeyboardEvent(v8::Isolate* isolate, v8::Local<v8::Value> value,
                       platform::ui::KeyboardEvent* out);
bool V8ToNativeKeyboardEvent(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             platform::ui::NativeKeyboardEvent* out);

// One read of an event object for a sender that branches on the type
// first: the type (kUndefined as GetInputEventType answers it) and the
// object's view, from which the rest is then read without reading the
// type again. A getter of the type runs once.
platform::ui::InputEvent::Type ReadInputEventType(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                                  ScriptDictionary* dict);
// V8ToNativeKeyboardEvent's result from that view and type.
bool ReadNativeKeyboardEvent(const ScriptDictionary& dict, platform::ui::InputEvent::Type type,
                             platform::ui::NativeKeyboardEvent* out);

// An event of a keyboard type must be a KeyboardEvent record (the type
// names the record, as everywhere in the event family); it is converted
// with WebKeyboardEventToV8. Other events give their type and modifiers.
v8::Local<v8::Value> InputEventToV8(v8::Isolate* isolate, const platform::ui::InputEvent& event);
v8::Local<v8::Value> WebKeyboardEventToV8(v8::Isolate* isolate,
                                          const platform::ui::KeyboardEvent& event);
v8::Local<v8::Value> KeyboardEventToV8(v8::Isolate* isolate,
                                       const platform::ui::NativeKeyboardEvent& event);

bool V8ToDeviceEmulationParams(v8::Isolate* isolate, v8::Local<v8::Value> value,
                               platform::ui::DeviceEmulationParams* out);

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<platform::ui::Accelerator> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::Accelerator* out) {
    return brivanel::V8ToAccelerator(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::InputEvent::Type> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, platform::ui::InputEvent::Type type) {
    return brivanel::InputEventTypeToV8(isolate, type);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::InputEvent::Type* out) {
    return brivanel::V8ToInputEventType(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::MouseEvent> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::MouseEvent* out) {
    return brivanel::V8ToMouseEvent(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::MouseWheelEvent> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::MouseWheelEvent* out) {
    return brivanel::V8ToMouseWheelEvent(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::KeyboardEvent> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::KeyboardEvent& event) {
    return brivanel::WebKeyboardEventToV8(isolate, event);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::KeyboardEvent* out) {
    return brivanel::V8ToKeyboardEvent(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::NativeKeyboardEvent> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate,
                                   const platform::ui::NativeKeyboardEvent& event) {
    return brivanel::KeyboardEventToV8(isolate, event);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::NativeKeyboardEvent* out) {
    return brivanel::V8ToNativeKeyboardEvent(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::DeviceEmulationParams> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::DeviceEmulationParams* out) {
    return brivanel::V8ToDeviceEmulationParams(isolate, value, out);
  }
};

}  // namespace platform::binding
