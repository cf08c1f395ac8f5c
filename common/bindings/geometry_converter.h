// Points, sizes, rectangles, insets and displays across the script
// boundary. From script every key is required and a number; nothing is
// written unless all of them convert. To script each value is a new plain
// object.
#pragma once

#include <v8-forward.h>

#include "platform/binding/converter.h"
#include "platform/ui/display.h"
#include "platform/ui/geometry.h"

namespace brivanel {

// {x, y}, rounded to the nearest integer (halves away from zero) and
// saturated to 32 bits; NaN gives 0.
bool V8ToPoint(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Point* out);
v8::Local<v8::Value> PointToV8(v8::Isolate* isolate, const platform::ui::Point& point);
bool V8ToPointF(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::PointF* out);
v8::Local<v8::Value> PointFToV8(v8::Isolate* isolate, const platform::ui::PointF& point);
// {width, height} as 32-bit integers; a negative side becomes 0.
bool V8ToSize(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Size* out);
v8::Local<v8::Value> SizeToV8(v8::Isolate* isolate, const platform::ui::Size& size);
// {x, y, width, height} as numbers, made a floating rectangle (a side at
// or below the floating minimum is 0) and then rounded component by
// component.
bool V8ToRectF(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Rect* out);
v8::Local<v8::Value> RectToV8(v8::Isolate* isolate, const platform::ui::Rect& rect);
// As V8ToRectF, but every member must be a finite number: NaN or an
// infinity is refused instead of becoming 0 or a limit of the range. What
// a script member that places something on the screen takes.
bool V8ToFiniteRect(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Rect* out);
// The parameter type of such members: its converter is V8ToFiniteRect.
struct FiniteRect {
  platform::ui::Rect rect;
};
// {top, left, bottom, right}, each truncated toward zero and saturated;
// bottom and right are cut so that the sums of opposite edges fit 32 bits.
bool V8ToInsets(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Insets* out);
v8::Local<v8::Value> DisplayToV8(v8::Isolate* isolate, const platform::ui::Display& display);

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<platform::ui::Point> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::Point& value) {
    return brivanel::PointToV8(isolate, value);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Point* out) {
    return brivanel::V8ToPoint(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::PointF> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::PointF& value) {
    return brivanel::PointFToV8(isolate, value);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::PointF* out) {
    return brivanel::V8ToPointF(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::Size> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::Size& value) {
    return brivanel::SizeToV8(isolate, value);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Size* out) {
    return brivanel::V8ToSize(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::Rect> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::Rect& value) {
    return brivanel::RectToV8(isolate, value);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Rect* out) {
    return brivanel::V8ToRectF(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::FiniteRect> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, brivanel::FiniteRect* out) {
    return brivanel::V8ToFiniteRect(isolate, value, &out->rect);
  }
};

template <>
struct Converter<platform::ui::Insets> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Insets* out) {
    return brivanel::V8ToInsets(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::Display> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::Display& value) {
    return brivanel::DisplayToV8(isolate, value);
  }
};

}  // namespace platform::binding
