/*
 * Moves values between V8 handles and native types: paths, URLs, texts, lists, sets and maps. Most
 * functions hand the work to the binding library's ConvertFromV8, ConvertToV8 or StringToV8 and
 * add only the rules of their own type. The Converter specialisations in the header call back into
 * these functions, so a change to the path rules here also reaches code that converts a FilePath
 * through the library. Nothing is kept between calls. The set and map conversions build or read
 * script objects directly and need a current context on the isolate.
 */
#include "common/bindings/container_converters.h"

#include <v8.h>

#include "common/bindings/names.h"
#include "platform/base/logging.h"

namespace brivanel {

using platform::base::FilePath;
using platform::base::TerminationStatus;
using platform::base::Url;
using platform::binding::ConvertFromV8;
using platform::binding::ConvertToV8;

// The order of the tests matters: an empty handle must be turned away before any method is called
// through it, and null must be answered before the string conversion would refuse it. A caller
// that needs to tell null from a real path has to preset *out, since both return true.
bool ConvertToFilePath(v8::Isolate* isolate, v8::Local<v8::Value> value, FilePath* out) {
  if (value.IsEmpty()) return false;
  if (value->IsNull()) return true;
  if (value->IsString() && value.As<v8::String>()->Length() == 0) {
    *out = FilePath();
    return true;
  }
  std::string text;
  if (!ConvertFromV8(isolate, value, &text)) return false;
  // Runs before *out is written, so a refused text leaves the caller's path alone. For "a", NUL,
  // "b" the find gives index 1 and the conversion fails.
  if (text.find('\0') != std::string::npos) return false;
  *out = FilePath::FromUTF8Unsafe(text);
  return true;
}

v8::Local<v8::Value> FilePathToScriptString(v8::Isolate* isolate, const FilePath& path) {
  return platform::binding::StringToV8(isolate, path.AsUTF8Unsafe());
}

bool ConvertToWideString(v8::Isolate* isolate, v8::Local<v8::Value> value, std::u16string* out) {
  return ConvertFromV8(isolate, value, out);
}

bool ScriptStringToUrl(v8::Isolate* isolate, v8::Local<v8::Value> value, Url* out) {
  std::string text;
  // Only the type is tested here. Callers that need a usable URL must check is_valid() on the
  // result themselves, as ReadCookieDetails does with its own.
  if (!ConvertFromV8(isolate, value, &text)) return false;
  *out = Url(text);
  return true;
}

v8::Local<v8::Value> UrlToScriptString(v8::Isolate* isolate, const Url& url) {
  return platform::binding::StringToV8(isolate, url.possibly_invalid_spec());
}

// The views returned point at the named constants, so callers need not copy them. The switch has
// no default, which lets a compiler warn when an enumerator is added without a case.
std::string_view TerminationStatusText(TerminationStatus status) {
  switch (status) {
    case TerminationStatus::kNormalTermination:
      return kTerminationCleanExit;
    case TerminationStatus::kAbnormalTermination:
      return kTerminationAbnormalExit;
    case TerminationStatus::kProcessWasKilled:
      return kTerminationKilled;
    case TerminationStatus::kProcessCrashed:
      return kTerminationCrashed;
    case TerminationStatus::kProcessWasKilledByOom:
      return kTerminationKilledByOom;
    case TerminationStatus::kOom:
      return kTerminationOom;
    case TerminationStatus::kLaunchFailed:
      return kTerminationLaunchFailed;
    case TerminationStatus::kIntegrityFailure:
      return kTerminationIntegrityFailure;
    // These leave the switch to reach the log line, and so does a number outside the enumeration.
    case TerminationStatus::kStillRunning:
    case TerminationStatus::kReserved9:
    case TerminationStatus::kReserved10:
      break;
  }
  LOG(ERROR) << "unexpected termination status " << static_cast<int32_t>(status);
  return {};
}

// A status without a text reaches script as an empty string, not as an empty handle.
v8::Local<v8::Value> EnumToScriptString(v8::Isolate* isolate, TerminationStatus status) {
  return platform::binding::StringToV8(isolate, TerminationStatusText(status));
}

v8::Local<v8::Value> FilePathListToScriptArray(v8::Isolate* isolate,
                                               const std::vector<FilePath>& paths) {
  return ConvertToV8(isolate, paths);
}

v8::Local<v8::Value> StringListToScriptArray(v8::Isolate* isolate,
                                             const std::vector<std::u16string>& strings) {
  return ConvertToV8(isolate, strings);
}

v8::Local<v8::Value> HandleListToScriptArray(v8::Isolate* isolate,
                                             const std::vector<v8::Local<v8::Value>>& handles) {
  return ConvertToV8(isolate, handles);
}

v8::Local<v8::Value> StringSetToScriptArray(v8::Isolate* isolate,
                                            const std::set<std::string>& strings) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The length is set up front and each slot is then filled in the set's sorted order: {"b", "a"}
  // becomes ["a", "b"].
  v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(strings.size()));
  uint32_t index = 0;
  for (const std::string& text : strings) {
    v8::Local<v8::String> item = platform::binding::StringToV8(isolate, text);
    // A fresh array has no setters; no answer means execution is ending.
    if (item.IsEmpty() || array->CreateDataProperty(context, index++, item).IsNothing())
      return {};
  }
  return array;
}

bool ScriptArrayToStringList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             std::vector<std::string>* out) {
  return ConvertFromV8(isolate, value, out);
}

bool ScriptArrayToPathList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                           std::vector<FilePath>* out) {
  return ConvertFromV8(isolate, value, out);
}

bool ScriptObjectToStringMap(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             std::map<std::string, std::string>* out) {
  if (value.IsEmpty() || !value->IsObject()) return false;
  // Cleared only once the value is known to be an object, so a value of another type leaves the
  // caller's map untouched.
  out->clear();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> names;
  // A proxy's ownKeys trap may throw: that is a failed conversion.
  if (!object
           ->GetOwnPropertyNames(context,
                                 static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE |
                                                                 v8::SKIP_SYMBOLS),
                                 v8::KeyConversionMode::kConvertToString)
           .ToLocal(&names))
    return false;
  // The names are a snapshot, while each value is read live and may run a getter. A property
  // deleted by an earlier getter reads as undefined, which is no string, and fails the conversion.
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> item;
    if (!names->Get(context, i).ToLocal(&name) || !object->Get(context, name).ToLocal(&item))
      return false;
    std::string key;
    std::string text;
    // Both halves are converted before the map is touched, so no key is stored without its value.
    // For {a: "1", b: 2} the pair a is stored, then b fails and the map is left holding a alone.
    if (!ConvertFromV8(isolate, name, &key) || !ConvertFromV8(isolate, item, &text)) return false;
    (*out)[std::move(key)] = std::move(text);
  }
  return true;
}

}  // namespace brivanel
