// Conversions between script values and the platform's generic values (the
// tree that JSON, preference files and IPC payloads use), from a platform
// time to a script Date, and two argument-error helpers for bound methods.
//
// Script -> platform value:
//   null -> none; booleans; numbers -> int when they are 32-bit integers,
//   else double; strings (UTF-8); ArrayBuffers and their views (typed
//   arrays, DataView, Buffer) -> binary, a copy of the viewed bytes; Dates
//   -> double milliseconds since 1970; arrays -> lists; any other object ->
//   a dictionary of its own enumerable string-keyed properties (getters
//   run, so a Map or a class instance without such properties gives {}).
//   Refused: undefined, functions, symbols, BigInts, non-finite numbers and
//   SharedArrayBuffers. Inside a dictionary a refused value drops its key;
//   inside a list it becomes none, so that indices keep their meaning.
//   An object met again while it is still being converted (a cycle), more
//   than kMaxValueDepth levels of nesting, more than about four million
//   values in all, or script that throws (a getter, a proxy trap; the
//   exception stays pending) refuse the whole value.
//
// Platform value -> script:
//   none -> null; int and double -> number; string; binary -> a Node.js
//   Buffer where the current context has a Node.js environment, else a
//   Uint8Array; lists -> arrays; dictionaries -> plain objects. An empty
//   handle when V8 gives no answer (a string beyond its limit, execution
//   terminating).
#pragma once

#include <span>
#include <string_view>

#include <v8-local-handle.h>

#include "platform/base/time.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"

namespace brivanel {

// Containers nested this deep convert, one level more does not: as deep as
// the JSON reader accepts, so that whatever it reads reaches script.
inline constexpr int kMaxValueDepth = 200;

v8::Local<v8::Value> BaseValueToV8(v8::Isolate* isolate, const platform::base::Value& value);
v8::Local<v8::Value> BaseValueToV8(v8::Isolate* isolate, const platform::base::Value::Dict& dict);
v8::Local<v8::Value> BaseValueToV8(v8::Isolate* isolate, const platform::base::Value::List& list);

// On success the produced value replaces *out; otherwise *out is unchanged.
bool V8ToBaseValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                   platform::base::Value* out);
// True only when a dictionary was produced (an array gives false).
bool V8ToBaseDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        platform::base::Value::Dict* out);
// Only the named own keys of `object`, each converted as V8ToBaseDictionary
// converts it; the object's other keys are not read at all (for calls made
// by the thousand whose options name a few keys). False when script threw
// or a named value cannot be converted, and then *out is unchanged.
bool V8ToBaseDictionaryKeys(v8::Isolate* isolate, v8::Local<v8::Object> object,
                            std::span<const std::string_view> keys,
                            platform::base::Value::Dict* out);

// Milliseconds since 1970: the null time gives the epoch, the infinite
// times give dates made from +/-infinity. Null when no Date can be made.
v8::Local<v8::Value> TimeToV8Date(v8::Isolate* isolate, platform::base::Time time);

// Moves past the next argument, unless none is left or the call is a
// property access, and raises the library's argument error for it.
void ThrowErrorForNextArgument(platform::binding::ScriptArguments* args);
// Raises an Error with `message`.
void ThrowErrorOnArguments(platform::binding::ScriptArguments* args, std::string_view message);
// Neither raises anything while the isolate is terminating execution: a new
// exception would replace the termination and let script run on.

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<platform::base::Value> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::base::Value& value) {
    return brivanel::BaseValueToV8(isolate, value);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::base::Value* out) {
    return brivanel::V8ToBaseValue(isolate, value, out);
  }
};

template <>
struct Converter<platform::base::Value::Dict> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::base::Value::Dict& dict) {
    return brivanel::BaseValueToV8(isolate, dict);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::base::Value::Dict* out) {
    return brivanel::V8ToBaseDictionary(isolate, value, out);
  }
};

template <>
struct Converter<platform::base::Value::List> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::base::Value::List& list) {
    return brivanel::BaseValueToV8(isolate, list);
  }
};

}  // namespace platform::binding
