/*
 * Turns script values into native session settings: a TLS configuration object and a proxy mode
 * name. The TLS conversion reads own properties only and fills a local config, which reaches the
 * caller's struct in one move after every check has passed. Its reads go through a three-way
 * result that keeps a missing property apart from a script exception.
 */
#include "browser/api/session/session_converters.h"

#include <algorithm>

#include <v8.h>

#include "browser/api/session/session_names.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

// kThrew means that a getter or proxy trap left an exception pending, so callers return at once
// without calling into script again.
enum class Read { kAbsent, kValue, kThrew };

Read ReadOwn(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
             v8::Local<v8::Value>* out) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name = platform::binding::StringToV8(isolate, key);
  v8::Maybe<bool> own = object->HasOwnProperty(context, name);
  if (own.IsNothing()) return Read::kThrew;
  if (!own.FromJust()) return Read::kAbsent;
  return object->Get(context, name).ToLocal(out) ? Read::kValue : Read::kThrew;
}

bool ReadVersion(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
                 SslConfig::Version* field) {
  v8::Local<v8::Value> value;
  Read read = ReadOwn(isolate, object, key, &value);
  if (read == Read::kThrew) return false;
  if (read == Read::kAbsent || !value->IsString()) return true;
  std::string name;
  platform::binding::ConvertFromV8(isolate, value, &name);
  if (name == kTls12Name) {
    *field = SslConfig::kTls12;
  } else if (name == kTls13Name) {
    *field = SslConfig::kTls13;
  } else {
    // Nothing is thrown on this path, while the kThrew path leaves an exception pending; the
    // caller sees false for both.
    return false;
  }
  return true;
}

}  // namespace

bool V8ToSslConfig(v8::Isolate* isolate, v8::Local<v8::Value> value, SslConfig* out) {
  if (value.IsEmpty() || !value->IsObject()) return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  SslConfig config;
  if (!ReadVersion(isolate, object, kMinVersionKey, &config.min_version) ||
      !ReadVersion(isolate, object, kMaxVersionKey, &config.max_version))
    return false;
  v8::Local<v8::Value> suites;
  Read read = ReadOwn(isolate, object, kDisabledCipherSuitesKey, &suites);
  if (read == Read::kThrew) return false;
  if (read == Read::kValue) {
    if (!suites->IsArray()) return false;
    v8::Local<v8::Array> list = suites.As<v8::Array>();
    // The length is read again on each pass, since an element's getter or valueOf can resize the
    // array.
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> element;
      if (!list->Get(context, i).ToLocal(&element)) return false;
      int64_t number = 0;
      if (!element->IntegerValue(context).To(&number)) return false;
      // 4865 stays 4865, 70401 (65536 + 4865) also becomes 4865, and -1 becomes 65535. Duplicates
      // are kept.
      config.disabled_cipher_suites.push_back(static_cast<uint16_t>(number & 0xFFFF));
    }
  }
  std::sort(config.disabled_cipher_suites.begin(), config.disabled_cipher_suites.end());
  *out = std::move(config);
  return true;
}

std::optional<platform::prefs::ProxyMode> ProxyModeFromName(std::string_view name) {
  using platform::prefs::ProxyMode;
  // Comparing against ProxyModeName keeps the spellings in one place; the match is case-sensitive,
  // and a mode left out of this list is never found.
  for (ProxyMode mode : {ProxyMode::kDirect, ProxyMode::kAutoDetect, ProxyMode::kPacScript,
                         ProxyMode::kFixedServers, ProxyMode::kSystem}) {
    if (platform::prefs::ProxyModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

}  // namespace brivanel
