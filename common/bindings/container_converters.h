// Conversions of the general-purpose native types that many script-facing
// objects share: file paths, UTF-16 text, URLs, enumerations named by fixed
// texts, lists, ordered sets of strings and maps of string to string.
//
// A conversion from script reports success and never throws; a failed one
// leaves the out value as it was. A conversion to script returns an empty
// handle when V8 gives no answer (a string too long, execution terminating):
// never a half-built value, never an abort.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/termination_status.h"
#include "platform/base/url.h"
#include "platform/binding/converter.h"

namespace brivanel {

// Null means "no path": it succeeds and leaves *out as it was. The empty
// string is the empty path; any other string is the path. Everything else
// fails, and so does a string holding a NUL character, which the system
// would cut short to name another file.
bool ConvertToFilePath(v8::Isolate* isolate, v8::Local<v8::Value> value,
                       platform::base::FilePath* out);
v8::Local<v8::Value> FilePathToScriptString(v8::Isolate* isolate,
                                            const platform::base::FilePath& path);

// Script strings only.
bool ConvertToWideString(v8::Isolate* isolate, v8::Local<v8::Value> value, std::u16string* out);

// Script strings only; a text that is no URL still succeeds, with an
// invalid URL.
bool ScriptStringToUrl(v8::Isolate* isolate, v8::Local<v8::Value> value,
                       platform::base::Url* out);
// The URL's full text (for an invalid URL, the text it was made from).
v8::Local<v8::Value> UrlToScriptString(v8::Isolate* isolate, const platform::base::Url& url);

// One entry of an enumeration's name table. Tables are sorted by name in
// byte order, a name before every longer name it is a prefix of.
template <typename E>
struct EnumName {
  std::string_view name;
  E value;
};

// Rewrites a text in place before it is looked up (e.g. lower-casing).
using EnumTextNormaliser = void (*)(std::string* text);

template <typename E>
constexpr bool IsEnumTableSorted(std::span<const EnumName<E>> table) {
  for (size_t i = 1; i < table.size(); ++i) {
    if (!(table[i - 1].name < table[i].name)) return false;
  }
  return true;
}
template <typename E, size_t N>
constexpr bool IsEnumTableSorted(const EnumName<E> (&table)[N]) {
  return IsEnumTableSorted(std::span<const EnumName<E>>(table));
}

// Exact match only (same bytes, same length).
template <typename E>
const EnumName<E>* FindEnumName(std::span<const EnumName<E>> table, std::string_view text) {
  // string_view compares as unsigned bytes, the shorter of two texts with
  // the same start first: the table's order.
  auto it = std::lower_bound(
      table.begin(), table.end(), text,
      [](const EnumName<E>& entry, std::string_view key) { return entry.name < key; });
  if (it == table.end() || it->name != text) return nullptr;
  return &*it;
}

template <typename E>
bool ScriptStringToEnum(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        std::span<const EnumName<E>> table, E* out,
                        EnumTextNormaliser normaliser = nullptr) {
  std::string text;
  if (!platform::binding::ConvertFromV8(isolate, value, &text)) return false;
  if (normaliser) normaliser(&text);
  const EnumName<E>* entry = FindEnumName(table, text);
  if (!entry) return false;
  *out = entry->value;
  return true;
}
template <typename E, size_t N>
bool ScriptStringToEnum(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        const EnumName<E> (&table)[N], E* out,
                        EnumTextNormaliser normaliser = nullptr) {
  return ScriptStringToEnum(isolate, value, std::span<const EnumName<E>>(table), out,
                            normaliser);
}

// The text of a child process's termination status; a status without one
// is logged as unexpected and gives the empty string.
std::string_view TerminationStatusText(platform::base::TerminationStatus status);
v8::Local<v8::Value> EnumToScriptString(v8::Isolate* isolate,
                                        platform::base::TerminationStatus status);

// Lists to arrays: every element converts or there is no array at all.
v8::Local<v8::Value> FilePathListToScriptArray(v8::Isolate* isolate,
                                               const std::vector<platform::base::FilePath>& paths);
v8::Local<v8::Value> StringListToScriptArray(v8::Isolate* isolate,
                                             const std::vector<std::u16string>& strings);
v8::Local<v8::Value> HandleListToScriptArray(v8::Isolate* isolate,
                                             const std::vector<v8::Local<v8::Value>>& handles);
// The wrappers of wrapped native objects (null for a null pointer).
template <typename T>
v8::Local<v8::Value> WrapperListToScriptArray(v8::Isolate* isolate,
                                              const std::vector<T*>& objects) {
  return platform::binding::ConvertToV8(isolate, objects);
}
// In the set's order.
v8::Local<v8::Value> StringSetToScriptArray(v8::Isolate* isolate,
                                            const std::set<std::string>& strings);

// Arrays to lists, all-or-nothing: on any failure *out keeps its contents.
bool ScriptArrayToStringList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             std::vector<std::string>* out);
bool ScriptArrayToPathList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                           std::vector<platform::base::FilePath>* out);

// The object's own enumerable string-keyed properties (index names as
// strings); every value must be a string. *out is cleared first, and on a
// failure keeps the pairs read before it.
bool ScriptObjectToStringMap(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             std::map<std::string, std::string>* out);

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<platform::base::FilePath> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::base::FilePath& path) {
    return brivanel::FilePathToScriptString(isolate, path);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::base::FilePath* out) {
    return brivanel::ConvertToFilePath(isolate, value, out);
  }
};

template <>
struct Converter<platform::base::Url> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::base::Url& url) {
    return brivanel::UrlToScriptString(isolate, url);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::base::Url* out) {
    return brivanel::ScriptStringToUrl(isolate, value, out);
  }
};

template <>
struct Converter<platform::base::TerminationStatus> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate,
                                   platform::base::TerminationStatus status) {
    return brivanel::EnumToScriptString(isolate, status);
  }
};

template <>
struct Converter<std::set<std::string>> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const std::set<std::string>& strings) {
    return brivanel::StringSetToScriptArray(isolate, strings);
  }
};

template <>
struct Converter<std::map<std::string, std::string>> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     std::map<std::string, std::string>* out) {
    return brivanel::ScriptObjectToStringMap(isolate, value, out);
  }
};

}  // namespace platform::binding
