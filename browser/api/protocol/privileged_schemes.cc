/*
 * Takes script's declaration of custom schemes and their privileges and makes it take effect in
 * this process. RegisterPrivilegedSchemes first reads and checks the whole array into records, and
 * only then registers anything, so a bad element leaves no scheme half declared. Each record's
 * flags lead to platform registrations, to lists of scheme names, or to both. The lists end up as
 * switches on the process's command line, and three of them stay readable through the getters for
 * the life of the process.
 */
#include "browser/api/protocol/privileged_schemes.h"

#include <v8.h>

#include <algorithm>

#include "browser/names.h"
#include "common/bindings/exception_raiser.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/scheme_registry.h"
#include "platform/net/cookies/cookie_util.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::binding::StringToSymbol;

// This list and the two below outlive the call and grow with each successful declaration. Nothing
// removes duplicates, so a standard scheme declared twice is listed twice.
std::vector<std::string>& StandardList() {
  static auto* list = new std::vector<std::string>();
  return *list;
}
std::vector<std::string>& StreamingList() {
  static auto* list = new std::vector<std::string>();
  return *list;
}
std::vector<std::string>& CodeCacheList() {
  static auto* list = new std::vector<std::string>();
  return *list;
}

// A property read by truthiness; false when absent (or when reading threw).
bool ReadFlag(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
              std::string_view key) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> value;
  // A throwing getter looks like an unset flag here, but the exception stays with the caller's
  // TryCatch, which then turns the whole declaration down.
  if (!object->Get(context, StringToSymbol(isolate, key)).ToLocal(&value)) return false;
  // Any truthy value sets the flag, so 1 and the text "false" both count as true, while 0 and an
  // empty string do not.
  return value->BooleanValue(isolate);
}

// One element of the declaration; false when it is not an object with a
// string "scheme" or reading it threw.
bool ReadElement(v8::Local<v8::Context> context, v8::Local<v8::Value> element,
                 SchemePrivileges* out) {
  v8::Isolate* isolate = context->GetIsolate();
  if (!element->IsObject()) return false;
  v8::Local<v8::Object> object = element.As<v8::Object>();
  v8::Local<v8::Value> scheme;
  if (!object->Get(context, StringToSymbol(isolate, kSchemeKey)).ToLocal(&scheme) ||
      !scheme->IsString())
    return false;
  out->scheme = platform::binding::V8ToString(isolate, scheme);
  v8::Local<v8::Value> privileges;
  if (!object->Get(context, StringToSymbol(isolate, kPrivilegesKey)).ToLocal(&privileges))
    return false;
  // Missing, null or otherwise not an object: the element is still valid, and its flags stay as
  // SchemePrivileges starts them.
  if (!privileges->IsObject()) return true;  // no privileges at all
  v8::Local<v8::Object> flags = privileges.As<v8::Object>();
  out->standard = ReadFlag(context, flags, kStandardPrivilege);
  out->secure = ReadFlag(context, flags, kSecurePrivilege);
  out->bypass_csp = ReadFlag(context, flags, kBypassCspPrivilege);
  out->allow_service_workers = ReadFlag(context, flags, kServiceWorkersPrivilege);
  out->support_fetch_api = ReadFlag(context, flags, kSupportFetchApiPrivilege);
  out->cors_enabled = ReadFlag(context, flags, kCorsEnabledPrivilege);
  out->stream = ReadFlag(context, flags, kStreamPrivilege);
  out->code_cache = ReadFlag(context, flags, kCodeCachePrivilege);
  return true;
}

}  // namespace

// These three hand out references to the live lists, so a caller that keeps one sees schemes added
// later.
const std::vector<std::string>& GetStandardSchemeList() { return StandardList(); }
const std::vector<std::string>& GetStreamingSchemeList() { return StreamingList(); }
const std::vector<std::string>& GetCodeCacheSchemeList() { return CodeCacheList(); }

// With no schemes the switch is left off altogether rather than added with an empty value.
void AppendSchemeListSwitch(std::string_view switch_name, const std::vector<std::string>& schemes) {
  if (schemes.empty()) return;
  platform::base::CommandLine::ForCurrentProcess()->AppendSwitchValue(
      switch_name, platform::base::JoinString(schemes, kSchemeListSeparator));
}

// All or nothing: each error return comes before the first registration. If the second of two
// elements has no string scheme, the first is not registered either.
void RegisterPrivilegedSchemes(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  ExceptionRaiser raiser(isolate);
  if (!value->IsArray()) return raiser.ThrowError(kPrivilegedSchemesError);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = value.As<v8::Array>();
  std::vector<SchemePrivileges> records;
  bool readable = true;
  {
    // A getter that throws counts as bad input; its own exception is
    // dropped (the Error below is raised once this scope has closed).
    v8::TryCatch try_catch(isolate);
    // The length is read again on each turn because a getter run by the previous one may have
    // changed the array.
    for (uint32_t i = 0; readable && i < array->Length(); ++i) {
      v8::Local<v8::Value> element;
      SchemePrivileges record;
      // HasCaught has to come last: ReadFlag hides a throw behind false, so ReadElement can
      // succeed with an exception caught.
      readable = array->Get(context, i).ToLocal(&element) &&
                 ReadElement(context, element, &record) && !try_catch.HasCaught();
      if (readable) records.push_back(std::move(record));
    }
    // Termination is not bad input: it is passed on so the script keeps unwinding, and no Error is
    // raised in its place.
    if (try_catch.HasTerminated()) {
      try_catch.ReThrow();
      return;
    }
  }
  if (!readable) return raiser.ThrowError(kPrivilegedSchemesError);
  // A pass of its own, ahead of the registering loop, so that a wrong pair of flags in the last
  // record is found before the first record takes effect.
  for (const SchemePrivileges& record : records) {
    if (record.code_cache && !record.standard)
      return raiser.ThrowError(kCodeCacheWithoutStandardError);
  }

  // These five cover this call only and exist to fill the switches below; the standard, streaming
  // and code-cache names go to the process-wide lists instead.
  std::vector<std::string> secure, bypass_csp, cors, fetch, service_workers;
  for (const SchemePrivileges& record : records) {
    const std::string& scheme = record.scheme;
    if (record.standard) {
      content::AddStandardScheme(scheme, content::SchemeType::kWithHost);
      StandardList().push_back(scheme);
      content::RegisterWebSafeScheme(scheme);
    }
    if (record.secure) {
      content::AddSecureScheme(scheme);
      secure.push_back(scheme);
    }
    if (record.bypass_csp) {
      content::AddCspBypassingScheme(scheme);
      bypass_csp.push_back(scheme);
    }
    if (record.cors_enabled) {
      content::AddCorsEnabledScheme(scheme);
      cors.push_back(scheme);
    }
    // Fetch support, like streaming further down, makes no platform call here: it is only recorded
    // in a list and passed on by its switch.
    if (record.support_fetch_api) fetch.push_back(scheme);
    if (record.allow_service_workers) {
      service_workers.push_back(scheme);
      content::AddServiceWorkerScheme(scheme);
    }
    if (record.stream) StreamingList().push_back(scheme);
    // The check above has made sure that such a scheme is standard too.
    if (record.code_cache) {
      CodeCacheList().push_back(scheme);
      content::AddCodeCacheScheme(scheme);
    }
  }
  // A standard scheme's pages have a host, and so the session keeps their
  // cookies, keyed by scheme and host; Secure ones only where the scheme
  // is secure too.
  const std::vector<std::string>& secure_schemes = content::GetSecureSchemes();
  // Runs after the registering loop because the secure list must be complete: if one record
  // declares "app" standard and a later one declares it secure, "app" still counts as secure here.
  // Schemes that were secure before this call count as well.
  for (const SchemePrivileges& record : records) {
    if (!record.standard) continue;
    platform::net::cookie_util::AddCookieableScheme(
        record.scheme, std::find(secure_schemes.begin(), secure_schemes.end(), record.scheme) !=
                           secure_schemes.end());
  }
  AppendSchemeListSwitch(kSecureSchemesSwitch, secure);
  AppendSchemeListSwitch(kBypassCspSchemesSwitch, bypass_csp);
  AppendSchemeListSwitch(kCorsSchemesSwitch, cors);
  AppendSchemeListSwitch(kFetchSchemesSwitch, fetch);
  AppendSchemeListSwitch(kServiceWorkerSchemesSwitch, service_workers);
  // The last three switches are written from the process-wide lists, so they also carry the
  // schemes of earlier calls.
  AppendSchemeListSwitch(kStandardSchemesSwitch, StandardList());
  AppendSchemeListSwitch(kStreamingSchemesSwitch, StreamingList());
  AppendSchemeListSwitch(kCodeCacheSchemesSwitch, CodeCacheList());
}

}  // namespace brivanel
