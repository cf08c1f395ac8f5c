// The native view of a plain script object: options handed to a native
// method, details passed with an event, results resolved into a promise.
// A view reads and writes one key at a time through the converter of the
// value's native type; it owns nothing and lives no longer than the handle
// scope of its object.
//
// A read has four outcomes, so that a converter of a native record can tell
// an absent option (keep the default) from script that threw while it was
// read (fail, and leave the exception to the caller):
//
//   ReadResult r = options.Read("width", &record->width);
//   if (r == ReadResult::kThrew) return false;
//
// Get and GetDirect are the plain forms: true only when a value was
// converted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <v8-local-handle.h>
#include <v8-object.h>

#include "common/bindings/container_converters.h"
#include "common/bindings/frame_ids.h"
#include "platform/binding/converter.h"

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

enum class ReadResult {
  // No property under the key; the out value is untouched.
  kAbsent,
  // The value was converted into the out value.
  kConverted,
  // The value's converter refused it (a number where text is expected).
  kRefused,
  // Script threw while the key was looked up, read or converted (a getter,
  // a proxy trap), or execution is terminating. The exception stays pending
  // for the caller; the out value is as the conversion left it.
  kThrew,
};

class ScriptDictionary {
 public:
  ScriptDictionary() = default;
  // A view without an object.
  explicit ScriptDictionary(v8::Isolate* isolate) : isolate_(isolate) {}
  ScriptDictionary(v8::Isolate* isolate, v8::Local<v8::Object> object)
      : isolate_(isolate), object_(object) {}

  // A view of a new plain object made in the current context.
  static ScriptDictionary CreateEmpty(v8::Isolate* isolate);

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Object> GetHandle() const { return object_; }
  bool IsEmpty() const { return object_.IsEmpty(); }

  // Tests for the key first, counting inherited properties as `in` does.
  template <typename T>
  ReadResult Read(std::string_view key, T* out) const {
    return ReadAndConvert(key, /*test_presence=*/true, &ConvertInto<T>, out);
  }
  // No presence test: an absent key reads as undefined and is converted
  // (a boolean reads false, a string fails).
  template <typename T>
  ReadResult ReadDirect(std::string_view key, T* out) const {
    return ReadAndConvert(key, /*test_presence=*/false, &ConvertInto<T>, out);
  }
  template <typename T>
  bool Get(std::string_view key, T* out) const {
    return Read(key, out) == ReadResult::kConverted;
  }
  template <typename T>
  bool GetDirect(std::string_view key, T* out) const {
    return ReadDirect(key, out) == ReadResult::kConverted;
  }

  // Converts first, then writes with the ordinary set (setters run). False
  // when the value does not convert or the set fails; an exception thrown by
  // a setter stays pending.
  template <typename T>
  bool Set(std::string_view key, const T& value) const {
    using Native = std::decay_t<const T&>;
    v8::Local<v8::Value> converted =
        platform::binding::Converter<Native>::ToV8(isolate_, value);
    if (converted.IsEmpty()) return false;
    return SetValue(key, converted);
  }
  bool SetValue(std::string_view key, v8::Local<v8::Value> value) const;

  // Hidden values live under the isolate's private symbol for the key: no
  // script property access, enumeration or Get sees them, and every view of
  // the same object shares them.
  template <typename T>
  bool GetHidden(std::string_view key, T* out) const {
    return ReadHidden(key, &ConvertInto<T>, out);
  }
  bool SetHidden(std::string_view key, v8::Local<v8::Value> value) const;

  // A computed property: `getter` runs on every read, with `data` as its
  // data; there is no setter.
  bool SetGetter(std::string_view key, v8::AccessorNameGetterCallback getter,
                 v8::Local<v8::Value> data,
                 v8::PropertyAttribute attributes = v8::PropertyAttribute::None) const;
  // The frame instance: a computed property (an accessor without setter)
  // that reads as the frame's script object while the frame lives and as
  // undefined once it has gone (or for no frame). It holds the frame's ids,
  // never the frame. False when the object refuses it (a proxy, a frozen
  // object) or execution is terminating.
  bool SetGetter(std::string_view key, std::optional<FrameIds> frame,
                 v8::PropertyAttribute attributes = v8::PropertyAttribute::None) const;
  // The frame of an object made from a template that has the frame
  // property under `key` (AddFrameGetter): the same property as SetGetter
  // gives, without defining it on the object.
  bool SetFrameOfTemplateGetter(std::string_view key,
                                platform::content::RenderFrameHost* frame) const;
  // The same, for the frame named by `frame_ids`, an identifier object as
  // FrameHostToIdObject makes it: nothing ever changes one, so objects may
  // share it.
  bool SetFrameOfTemplateGetter(std::string_view key, v8::Local<v8::Value> frame_ids) const;

 private:
  using ConvertFunction = bool (*)(v8::Isolate*, v8::Local<v8::Value>, void*);
  template <typename T>
  static bool ConvertInto(v8::Isolate* isolate, v8::Local<v8::Value> value, void* out) {
    return platform::binding::ConvertFromV8(isolate, value, static_cast<T*>(out));
  }

  ReadResult ReadAndConvert(std::string_view key, bool test_presence, ConvertFunction convert,
                            void* out) const;
  bool ReadHidden(std::string_view key, ConvertFunction convert, void* out) const;

  v8::Isolate* isolate_ = nullptr;
  v8::Local<v8::Object> object_;
};

// The view of an object value (arrays and functions are objects); false for
// anything else, leaving *out as it was.
bool ScriptValueToDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             ScriptDictionary* out);
// All-or-nothing: every element must be an object.
bool ScriptArrayToDictionaryList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 std::vector<ScriptDictionary>* out);

// The frame property of SetGetter on a template (the same getter, so its
// instances share shape with objects given it by SetGetter), reading as no
// frame until SetFrameOfTemplateGetter gives the instance one. False when
// the isolate is not one of the binding library's.
bool AddFrameGetter(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> templ,
                    std::string_view key);

// The isolate's private symbol for a hidden-value key; empty when the key
// cannot be made into a string.
v8::Local<v8::Private> HiddenValueKey(v8::Isolate* isolate, std::string_view key);

// Builds one new plain object in the current context. Properties are
// created as data properties (no setter runs). A property that cannot be
// made (V8 gives no answer) spoils the object: Build() then returns an
// empty handle rather than a half-built object.
class ScriptObjectBuilder {
 public:
  explicit ScriptObjectBuilder(v8::Isolate* isolate);

  template <typename T>
  ScriptObjectBuilder& Set(std::string_view key, const T& value) {
    using Native = std::decay_t<const T&>;
    return SetValue(key, platform::binding::Converter<Native>::ToV8(isolate_, value));
  }
  ScriptObjectBuilder& SetValue(std::string_view key, v8::Local<v8::Value> value);

  v8::Local<v8::Object> Build() const;
  bool failed() const { return failed_; }

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
  v8::Local<v8::Object> object_;
  bool failed_ = false;
};

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::ScriptDictionary> {
  static v8::Local<v8::Value> ToV8(v8::Isolate*, const brivanel::ScriptDictionary& dict) {
    return dict.GetHandle();
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::ScriptDictionary* out) {
    return brivanel::ScriptValueToDictionary(isolate, value, out);
  }
};

}  // namespace platform::binding
