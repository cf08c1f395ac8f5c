/*
 * Two short-lived walkers do the conversions here, each fixing the isolate and its current context
 * when it is built, so callers need an entered context and an open handle scope. FromScript
 * descends from Convert into arrays and objects and back to Convert for every item; the path of
 * open objects and one running count of slots, both shared by the whole walk, bound depth, cycles
 * and size. ToScript mirrors it with a depth counter and reports trouble as an empty handle, which
 * each level passes up. The free functions wrap one walker per call and hand over a result only
 * once the walk has succeeded. Turning a time into a Date is separate arithmetic.
 */
#include "common/bindings/value_converter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <node.h>
#include <node_buffer.h>
#include <v8.h>

#include "common/bindings/exception_raiser.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {
namespace {

using platform::base::Time;
using platform::base::Value;

// Script -> platform value, one conversion. A value without a platform
// form is "refused" (its key is dropped, its list slot becomes none);
// a cycle, too deep a nesting, too many values or script that throws make
// the whole conversion fail.
class FromScript {
 public:
  enum class Outcome { kValue, kRefused, kFailed };

  explicit FromScript(v8::Isolate* isolate)
      : isolate_(isolate), context_(isolate->GetCurrentContext()) {}

  // The own keys named, in the order given; a key whose value is refused
  // is left out, as a dictionary's would be.
  Outcome FromKeys(v8::Local<v8::Object> object, std::span<const std::string_view> keys,
                   Value::Dict* out) {
    platform::binding::PerIsolateData* data = platform::binding::PerIsolateData::From(isolate_);
    Value::Dict dict;
    // A value that is the object itself is a cycle, as in a whole
    // conversion.
    path_.push_back(object);
    // Pops on every way out, including the early failure returns in the loop. The object fills the
    // first of the kMaxValueDepth levels, so the values under its keys have the same room as in a
    // whole conversion.
    struct PopPath {
      std::vector<v8::Local<v8::Object>>* path;
      ~PopPath() { path->pop_back(); }
    } pop{&path_};
    for (std::string_view key : keys) {
      v8::Local<v8::String> name = data ? data->GetStaticString(key)
                                        : platform::binding::StringToV8(isolate_, key);
      if (name.IsEmpty()) return Outcome::kFailed;
      bool own = false;
      // Inherited properties are passed over, but an own property that is not enumerable is read,
      // unlike in FromDictionary. On a proxy this call can run script and throw, which leaves the
      // Maybe empty.
      if (!object->HasOwnProperty(context_, name).To(&own)) return Outcome::kFailed;
      if (!own) continue;
      v8::Local<v8::Value> item;
      if (!object->Get(context_, name).ToLocal(&item)) return Outcome::kFailed;
      Value converted;
      Outcome outcome = Convert(item, &converted);
      if (outcome == Outcome::kFailed) return Outcome::kFailed;
      if (outcome == Outcome::kValue) dict.Set(key, std::move(converted));
    }
    *out = std::move(dict);
    return Outcome::kValue;
  }

  // Writes *out only together with kValue. FromArray depends on this: after a refusal its fresh
  // Value is still none and can be appended as it is. The order of the tests matters, since
  // several of the types below are also objects or numbers.
  Outcome Convert(v8::Local<v8::Value> value, Value* out) {
    if (value.IsEmpty()) return Outcome::kFailed;
    if (value->IsNull()) {
      *out = Value();
      return Outcome::kValue;
    }
    if (value->IsBoolean()) {
      *out = Value(value->IsTrue());
      return Outcome::kValue;
    }
    // Has to precede IsNumber, which also holds for these. 3.0 becomes the int 3, while
    // 2147483648, one past the 32-bit range, and 0.5 go on to FromDouble.
    if (value->IsInt32()) {
      *out = Value(value.As<v8::Int32>()->Value());
      return Outcome::kValue;
    }
    if (value->IsNumber()) return FromDouble(value.As<v8::Number>()->Value(), out);
    if (value->IsString()) {
      std::string text;
      if (!platform::binding::ConvertFromV8(isolate_, value, &text)) return Outcome::kFailed;
      *out = Value(std::move(text));
      return Outcome::kValue;
    }
    // Functions and SharedArrayBuffers are objects too; without this test they would reach
    // FromObject and come out as dictionaries.
    if (value->IsUndefined() || value->IsFunction() || value->IsSymbol() || value->IsBigInt() ||
        value->IsSharedArrayBuffer() || !value->IsObject())
      return Outcome::kRefused;
    if (value->IsArrayBuffer()) {
      // The shared pointer keeps the memory alive while the bytes are copied. For an empty buffer
      // Data() may be null, and the range is then simply empty.
      std::shared_ptr<v8::BackingStore> store = value.As<v8::ArrayBuffer>()->GetBackingStore();
      const auto* bytes = static_cast<const uint8_t*>(store->Data());
      *out = Value(Value::BlobStorage(bytes, bytes + store->ByteLength()));
      return Outcome::kValue;
    }
    if (value->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
      // Sized by the view and not by its buffer: a 4-byte view at offset 8 of a 16-byte buffer
      // gives 4 bytes.
      Value::BlobStorage bytes(view->ByteLength());
      if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
      *out = Value(std::move(bytes));
      return Outcome::kValue;
    }
    // Goes straight to FromDouble, so a Date is a double even when its milliseconds would fit an
    // int: the epoch gives 0.0. An invalid Date holds NaN and is refused.
    if (value->IsDate()) return FromDouble(value.As<v8::Date>()->ValueOf(), out);
    if (value->IsStringObject())
      return Convert(value.As<v8::StringObject>()->ValueOf(), out);
    // Sent through Convert again so that a boxed number follows the rules of a plain one: a Number
    // object holding 5 becomes an int, one holding NaN is refused.
    if (value->IsNumberObject())
      return Convert(v8::Number::New(isolate_, value.As<v8::NumberObject>()->ValueOf()), out);
    if (value->IsBooleanObject()) {
      *out = Value(value.As<v8::BooleanObject>()->ValueOf());
      return Outcome::kValue;
    }
    return FromObject(value.As<v8::Object>(), out);
  }

 private:
  // How many values one conversion may make: far beyond any real message,
  // and a bound on what script can make native code allocate (an array's
  // length or the same large object referenced many times cost script
  // nearly nothing).
  static constexpr size_t kMaxValues = size_t{1} << 22;

  Outcome FromDouble(double number, Value* out) {
    if (!std::isfinite(number)) return Outcome::kRefused;
    *out = Value(number);
    return Outcome::kValue;
  }

  // Only objects still open on the path count as a cycle, so {a: x, b: x} converts x twice, as two
  // separate copies. The size is tested before the push: with 200 objects open, the next one
  // fails. That limit also keeps the linear search short and the native recursion bounded.
  Outcome FromObject(v8::Local<v8::Object> object, Value* out) {
    if (path_.size() >= static_cast<size_t>(kMaxValueDepth)) return Outcome::kFailed;
    for (v8::Local<v8::Object> open : path_) {
      if (open == object) return Outcome::kFailed;
    }
    path_.push_back(object);
    Outcome outcome = object->IsArray() ? FromArray(object.As<v8::Array>(), out)
                                        : FromDictionary(object, out);
    path_.pop_back();
    return outcome;
  }

  // Keeps spent_ <= kMaxValues, so the subtraction can't wrap, whereas adding count first could.
  // With 4194300 spent, a count of 4 still fits and 5 is turned down, leaving spent_ as it was.
  // Containers pay for all their slots up front, including those whose values are refused later.
  bool Spend(size_t count) {
    if (count > kMaxValues - spent_) return false;
    spent_ += count;
    return true;
  }

  Outcome FromArray(v8::Local<v8::Array> array, Value* out) {
    const uint32_t length = array->Length();
    // A sparse array's length costs script nothing; refuse it before
    // making a slot for every hole.
    if (!Spend(length)) return Outcome::kFailed;
    Value::List list;
    list.reserve(length);
    // The length is the one read at the start, even if a getter resizes the array meanwhile: the
    // list always gets exactly that many elements. A hole normally reads as undefined and so
    // becomes none.
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> item;
      if (!array->Get(context_, i).ToLocal(&item)) return Outcome::kFailed;
      Value converted;
      Outcome outcome = Convert(item, &converted);
      if (outcome == Outcome::kFailed) return Outcome::kFailed;
      list.Append(std::move(converted));  // none for a refused element
    }
    *out = Value(std::move(list));
    return Outcome::kValue;
  }

  Outcome FromDictionary(v8::Local<v8::Object> object, Value* out) {
    v8::Local<v8::Array> names;
    // Index keys are asked for as strings, so that {1: "x"} yields the key "1". The names are a
    // snapshot: a property that a getter adds during the loop is not visited, and one it deletes
    // normally reads as undefined and is dropped.
    if (!object
             ->GetOwnPropertyNames(context_,
                                   static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE |
                                                                   v8::SKIP_SYMBOLS),
                                   v8::KeyConversionMode::kConvertToString)
             .ToLocal(&names))
      return Outcome::kFailed;
    if (!Spend(names->Length())) return Outcome::kFailed;
    Value::Dict dict;
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> name;
      v8::Local<v8::Value> item;
      if (!names->Get(context_, i).ToLocal(&name) || !object->Get(context_, name).ToLocal(&item))
        return Outcome::kFailed;
      std::string key;
      if (!platform::binding::ConvertFromV8(isolate_, name, &key)) return Outcome::kFailed;
      Value converted;
      Outcome outcome = Convert(item, &converted);
      if (outcome == Outcome::kFailed) return Outcome::kFailed;
      if (outcome == Outcome::kValue) dict.Set(key, std::move(converted));
    }
    *out = Value(std::move(dict));
    return Outcome::kValue;
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
  // The objects being converted, outermost first.
  std::vector<v8::Local<v8::Object>> path_;
  size_t spent_ = 0;
};

// Serves one conversion only. A failing container returns without lowering depth_, which does no
// harm because the empty handle ends the whole walk; an instance used again after a failure would
// start too deep.
class ToScript {
 public:
  explicit ToScript(v8::Isolate* isolate)
      : isolate_(isolate), context_(isolate->GetCurrentContext()) {}

  v8::Local<v8::Value> Convert(const Value& value) {
    switch (value.type()) {
      case Value::Type::NONE:
        return v8::Null(isolate_);
      case Value::Type::BOOLEAN:
        return v8::Boolean::New(isolate_, value.GetBool());
      case Value::Type::INTEGER:
        return v8::Integer::New(isolate_, value.GetInt());
      case Value::Type::DOUBLE:
        return v8::Number::New(isolate_, value.GetDouble());
      case Value::Type::STRING:
        return platform::binding::StringToV8(isolate_, value.GetString());
      case Value::Type::BINARY:
        return FromBlob(value.GetBlob());
      case Value::Type::DICT:
        return FromDict(value.GetDict());
      case Value::Type::LIST:
        return FromList(value.GetList());
    }
    // Reached only by a type outside the cases above; the empty handle makes the whole conversion
    // fail.
    return {};
  }

  v8::Local<v8::Value> FromDict(const Value::Dict& dict) {
    // The 200th nested container still passes; the 201st raises depth_ to 201 and gives an empty
    // handle. Lists and dictionaries share the counter.
    if (++depth_ > kMaxValueDepth) return {};
    v8::Local<v8::Object> object = v8::Object::New(isolate_);
    for (const auto& [key, item] : dict) {
      v8::Local<v8::String> name = platform::binding::StringToV8(isolate_, key);
      v8::Local<v8::Value> converted = Convert(item);
      // CreateDataProperty defines an own property and does not assign: a key such as "__proto__"
      // stays plain data, and no setter on a prototype runs. An exception and a plain false both
      // count as failure.
      if (name.IsEmpty() || converted.IsEmpty() ||
          !object->CreateDataProperty(context_, name, converted).FromMaybe(false))
        return {};
    }
    --depth_;
    return object;
  }

  v8::Local<v8::Value> FromList(const Value::List& list) {
    if (++depth_ > kMaxValueDepth) return {};
    v8::Local<v8::Array> array = v8::Array::New(isolate_, static_cast<int>(list.size()));
    for (uint32_t i = 0; i < list.size(); ++i) {
      v8::Local<v8::Value> converted = Convert(list[i]);
      if (converted.IsEmpty() ||
          !array->CreateDataProperty(context_, i, converted).FromMaybe(false))
        return {};
    }
    --depth_;
    return array;
  }

 private:
  // Both branches copy, so the script object doesn't depend on the lifetime of the blob.
  v8::Local<v8::Value> FromBlob(const Value::BlobStorage& blob) {
    if (node::GetCurrentEnvironment(context_)) {
      v8::Local<v8::Object> buffer;
      if (!node::Buffer::Copy(isolate_, reinterpret_cast<const char*>(blob.data()), blob.size())
               .ToLocal(&buffer))
        return {};
      return buffer;
    }
    v8::Local<v8::ArrayBuffer> bytes = v8::ArrayBuffer::New(isolate_, blob.size());
    // An empty blob may have null data, which memcpy must not be given even for zero bytes.
    if (!blob.empty()) std::memcpy(bytes->GetBackingStore()->Data(), blob.data(), blob.size());
    return v8::Uint8Array::New(bytes, 0, blob.size());
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
  int depth_ = 0;
};

}  // namespace

v8::Local<v8::Value> BaseValueToV8(v8::Isolate* isolate, const Value& value) {
  return ToScript(isolate).Convert(value);
}

v8::Local<v8::Value> BaseValueToV8(v8::Isolate* isolate, const Value::Dict& dict) {
  return ToScript(isolate).FromDict(dict);
}

v8::Local<v8::Value> BaseValueToV8(v8::Isolate* isolate, const Value::List& list) {
  return ToScript(isolate).FromList(list);
}

// False covers both a refused and a failed value, so it doesn't imply a pending exception:
// undefined gives false without one, a throwing getter leaves its own.
bool V8ToBaseValue(v8::Isolate* isolate, v8::Local<v8::Value> value, Value* out) {
  Value result;
  if (FromScript(isolate).Convert(value, &result) != FromScript::Outcome::kValue) return false;
  *out = std::move(result);
  return true;
}

bool V8ToBaseDictionaryKeys(v8::Isolate* isolate, v8::Local<v8::Object> object,
                            std::span<const std::string_view> keys, Value::Dict* out) {
  if (object.IsEmpty()) return false;
  return FromScript(isolate).FromKeys(object, keys, out) == FromScript::Outcome::kValue;
}

bool V8ToBaseDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value, Value::Dict* out) {
  Value result;
  // The value is converted in full before its kind is checked, so the getters of an array's
  // elements have run by the time it is turned down.
  if (FromScript(isolate).Convert(value, &result) != FromScript::Outcome::kValue ||
      !result.is_dict())
    return false;
  *out = std::move(result).TakeDict();
  return true;
}

v8::Local<v8::Value> TimeToV8Date(v8::Isolate* isolate, Time time) {
  double milliseconds;
  // Null, max and min are markers, not points in time, and are sorted out before any arithmetic.
  if (time.is_null()) {
    milliseconds = 0;
  } else if (time.is_max()) {
    milliseconds = std::numeric_limits<double>::infinity();
  } else if (time.is_min()) {
    milliseconds = -std::numeric_limits<double>::infinity();
  } else {
    const int64_t since_1601 = time.ToDeltaSinceWindowsEpoch().InMicroseconds();
    int64_t since_1970;
    // Moves the origin from 1601 to 1970. A time so early that the subtraction overflows, or lands
    // exactly on the smallest int64, is treated like the infinite past instead of wrapping round
    // to a far future date.
    if (__builtin_sub_overflow(since_1601, Time::kTimeTToMicrosecondsOffset, &since_1970) ||
        since_1970 == std::numeric_limits<int64_t>::min()) {
      milliseconds = -std::numeric_limits<double>::infinity();
    } else {
      // Dividing as a double keeps the fraction: 1500 microseconds give 1.5. The Date itself then
      // holds whole milliseconds, here 1.
      milliseconds = static_cast<double>(since_1970) / 1000.0;
    }
  }
  v8::Local<v8::Value> date;
  if (!v8::Date::New(isolate->GetCurrentContext(), milliseconds).ToLocal(&date))
    return v8::Null(isolate);
  return date;
}

void ThrowErrorForNextArgument(platform::binding::ScriptArguments* args) {
  if (args->isolate()->IsExecutionTerminating()) return;
  // A property access has no argument to step over. With next_index() at 1 and Length() at 3, the
  // argument at 1 is taken and its value dropped; at 3 nothing is left and only the error is
  // raised.
  if (!args->is_for_property() && args->next_index() < args->Length()) {
    v8::Local<v8::Value> skipped;
    args->TakeNext(&skipped);
  }
  args->ThrowError();
}

void ThrowErrorOnArguments(platform::binding::ScriptArguments* args, std::string_view message) {
  ExceptionRaiser(args->isolate()).ThrowError(message);
}

}  // namespace brivanel
