/*
 * Turns network records into plain script objects and reads headers and host-resolution options
 * back from script. Outgoing records are built key by key with ScriptObjectBuilder, except
 * response headers, which are first grouped by name in a base dictionary and then converted as a
 * whole. Incoming headers are checked by the platform's AddHeader and SetHeader, whose refusal
 * fails the conversion. Option texts are looked up in sorted name tables. No state is kept between
 * calls; what persists is what the caller's output argument receives.
 */
#include "common/bindings/net_converter.h"

#include <v8.h>

#include <string>
#include <utility>

#include "common/bindings/container_converters.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/value_converter.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"
#include "platform/binding/converter.h"
#include "platform/net/http_util.h"

namespace brivanel {

namespace net = platform::net;
using platform::base::Value;

namespace {

// Script's own string conversion (String(value)); false when it throws.
bool ToText(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value,
            std::string* out) {
  v8::Local<v8::String> text;
  // ToString may run a script-defined toString, and it throws for a Symbol. The handle is then
  // empty, so *out is left alone.
  if (!value->ToString(context).ToLocal(&text)) return false;
  *out = platform::binding::V8ToString(isolate, text);
  return true;
}

// Works on bytes and ignores the locale: 'C' becomes 'C' - 'A' + 'a' = 'c', while digits, '-' and
// bytes above 127 pass through unchanged.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Here and in the tables below, rows are ordered by the text of the name, not by enumerator. A new
// row has to go in its sorted place, or the static_assert after the table stops the build.
constexpr EnumName<net::DnsQueryType> kQueryTypes[] = {
    {kQueryTypeA, net::DnsQueryType::kA},
    {kQueryTypeAAAA, net::DnsQueryType::kAAAA},
};
static_assert(IsEnumTableSorted(kQueryTypes));

constexpr EnumName<net::HostResolverSource> kSources[] = {
    {kSourceAny, net::HostResolverSource::kAny},
    {kSourceDns, net::HostResolverSource::kDns},
    {kSourceLocalOnly, net::HostResolverSource::kLocalOnly},
    {kSourceMulticastDns, net::HostResolverSource::kMulticastDns},
    {kSourceSystem, net::HostResolverSource::kSystem},
};
static_assert(IsEnumTableSorted(kSources));

constexpr EnumName<net::ResolveCacheUsage> kCacheUsages[] = {
    {kCacheUsageAllowed, net::ResolveCacheUsage::kAllowed},
    {kCacheUsageDisallowed, net::ResolveCacheUsage::kDisallowed},
    {kCacheUsageStaleAllowed, net::ResolveCacheUsage::kStaleAllowed},
};
static_assert(IsEnumTableSorted(kCacheUsages));

constexpr EnumName<net::SecureDnsPolicy> kSecureDnsPolicies[] = {
    {kSecureDnsPolicyAllow, net::SecureDnsPolicy::kAllow},
    {kSecureDnsPolicyDisable, net::SecureDnsPolicy::kDisable},
};
static_assert(IsEnumTableSorted(kSecureDnsPolicies));

// Looks up one option and writes *field only on a match. The lookup's result is dropped on
// purpose: a text that is not in the table is no error, so the field must already hold its default
// when this is called.
template <typename E, size_t N>
void ReadEnumOption(const ScriptDictionary& dict, std::string_view key,
                    const EnumName<E> (&table)[N], E* field) {
  v8::Local<v8::Value> text;
  if (dict.Get(key, &text)) ScriptStringToEnum(dict.isolate(), text, table, field);
}

}  // namespace

v8::Local<v8::Value> ResponseHeadersToV8(v8::Isolate* isolate,
                                         const net::HttpResponseHeaders* headers) {
  Value::Dict dict;
  if (headers) {
    for (const net::HttpResponseHeaders::Line& line : headers->lines()) {
      std::string name = AsciiLower(line.name);
      // Grouping uses the lowered name, so lines that differ only in case share one list:
      // "Set-Cookie: a" followed by "set-cookie: b" gives {"set-cookie": ["a", "b"]}.
      Value::List* values = dict.FindList(name);
      // The pointer leads into the dictionary's own storage. It is used for the one append below
      // and looked up again for the next line, so it is never held across another Set.
      if (!values) values = &dict.Set(name, Value(Value::List()))->GetList();
      values->Append(line.value);
    }
  }
  return BaseValueToV8(isolate, dict);
}

bool V8ToResponseHeaders(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         net::HttpResponseHeaders* out) {
  // IsEmpty has to come first, since IsObject may not be called on an empty handle.
  if (value.IsEmpty() || !value->IsObject()) return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Array> names;
  // Takes the object's own enumerable string keys, including index keys such as "0", and leaves
  // out symbols and inherited properties. A proxy trap can throw here, which leaves the handle
  // empty.
  if (!object
           ->GetPropertyNames(context, v8::KeyCollectionMode::kOwnOnly,
                              static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE |
                                                              v8::SKIP_SYMBOLS),
                              v8::IndexFilter::kIncludeIndices,
                              v8::KeyConversionMode::kConvertToString)
           .ToLocal(&names))
    return false;
  // The key list is fixed before the loop, but values are read live, and a getter or toString may
  // change the object meanwhile. A key deleted by then reads as undefined and is passed on as the
  // text "undefined".
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> key;
    v8::Local<v8::Value> entry;
    std::string name;
    if (!names->Get(context, i).ToLocal(&key) || !ToText(isolate, context, key, &name) ||
        !object->Get(context, key).ToLocal(&entry))
      return false;
    // Captures by reference the `name` of this pass, so it must not outlive the pass. The && keeps
    // AddHeader from running when the string conversion threw.
    auto add = [&](v8::Local<v8::Value> item) {
      std::string text;
      // AddHeader refuses a non-token name and CR, LF or NUL in the value.
      return ToText(isolate, context, item, &text) && out->AddHeader(name, text);
    };
    if (entry->IsArray()) {
      v8::Local<v8::Array> items = entry.As<v8::Array>();
      // Length is read again on each pass because converting an element can run script that
      // resizes the array. An empty array adds no line. Only one level is unfolded: ["a", ["b",
      // "c"]] gives the values "a" and "b,c".
      for (uint32_t j = 0; j < items->Length(); ++j) {
        v8::Local<v8::Value> item;
        if (!items->Get(context, j).ToLocal(&item) || !add(item)) return false;
      }
    } else if (!add(entry)) {
      return false;
    }
  }
  return true;
}

v8::Local<v8::Value> RequestHeadersToV8(v8::Isolate* isolate,
                                        const net::HttpRequestHeaders& headers) {
  ScriptObjectBuilder builder(isolate);
  for (const auto& header : headers.GetHeaderVector()) builder.Set(header.key, header.value);
  return builder.Build();
}

bool V8ToRequestHeaders(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        net::HttpRequestHeaders* out) {
  Value::Dict dict;
  if (!V8ToBaseDictionary(isolate, value, &dict)) return false;
  // Filled apart, so that an invalid header leaves the caller's as it was.
  net::HttpRequestHeaders headers = *out;
  // Works on a copy that started from the caller's headers, so headers the dictionary does not
  // name are kept.
  for (const auto& [name, entry] : dict) {
    // Skipping is not failing: {"X-A": "1", "X-B": 2} sets X-A, ignores X-B and still returns
    // true.
    if (!entry.is_string()) continue;
    if (!headers.SetHeader(name, entry.GetString())) return false;
  }
  *out = std::move(headers);
  return true;
}

v8::Local<v8::Value> HttpVersionToV8(v8::Isolate* isolate, net::HttpVersion version) {
  // The braces in uint32_t{...} accept only conversions that cannot lose a value, so a version
  // field of a wider type would fail to compile rather than be cut short.
  return ScriptObjectBuilder(isolate)
      .Set(kMajorKey, uint32_t{version.major_value()})
      .Set(kMinorKey, uint32_t{version.minor_value()})
      .Build();
}

v8::Local<v8::Value> RedirectInfoToV8(v8::Isolate* isolate, const net::RedirectInfo& info) {
  return ScriptObjectBuilder(isolate)
      .Set(kStatusCodeKey, int32_t{info.status_code})
      .Set(kNewMethodKey, info.new_method)
      .Set(kNewUrlKey, info.new_url)
      .Set(kNewSiteForCookiesKey, info.new_site_for_cookies)
      .Set(kNewReferrerKey, info.new_referrer)
      .Set(kInsecureSchemeWasUpgradedKey, info.insecure_scheme_was_upgraded)
      .Set(kIsSignedExchangeFallbackRedirectKey, info.is_signed_exchange_fallback_redirect)
      .Build();
}

v8::Local<v8::Value> IpEndpointToV8(v8::Isolate* isolate, const net::IPEndPoint& end) {
  ScriptObjectBuilder builder(isolate);
  // The port is left out of the text and has no key of its own, so script cannot learn it from
  // this object.
  builder.Set(kAddressKey, end.ToStringWithoutPort());
  // There is no default branch: a family outside the three leaves the key off. That differs from
  // kUnspecified, which does write a name.
  switch (end.GetFamily()) {
    case net::AddressFamily::kIPv4:
      builder.Set(kFamilyKey, kIPv4FamilyName);
      break;
    case net::AddressFamily::kIPv6:
      builder.Set(kFamilyKey, kIPv6FamilyName);
      break;
    case net::AddressFamily::kUnspecified:
      builder.Set(kFamilyKey, kUnspecifiedFamilyName);
      break;
  }
  return builder.Build();
}

v8::Local<v8::Value> AuthChallengeToV8(v8::Isolate* isolate,
                                       const net::AuthChallengeInfo& info) {
  // The host and port are those of the challenger, kept under separate keys rather than joined
  // into one text.
  return ScriptObjectBuilder(isolate)
      .Set(kIsProxyKey, info.is_proxy)
      .Set(kAuthSchemeKey, info.scheme)
      .Set(kHostKey, info.challenger_host)
      .Set(kPortKey, uint32_t{info.challenger_port})
      .Set(kRealmKey, info.realm)
      .Build();
}

bool V8ToResolveHostOptions(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            std::unique_ptr<net::ResolveHostParameters>* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  // Created only once the value has proved to be an object. The constructor's defaults are what
  // ReadEnumOption leaves in place for options that are absent or not matched, and the caller's
  // pointer is replaced after all four reads.
  auto params = std::make_unique<net::ResolveHostParameters>();
  ReadEnumOption(dict, kQueryTypeKey, kQueryTypes, &params->dns_query_type);
  ReadEnumOption(dict, kSourceKey, kSources, &params->source);
  ReadEnumOption(dict, kCacheUsageKey, kCacheUsages, &params->cache_usage);
  ReadEnumOption(dict, kSecureDnsPolicyKey, kSecureDnsPolicies, &params->secure_dns_policy);
  *out = std::move(params);
  return true;
}

}  // namespace brivanel
