/*
 * Decides what a load may do under the CORS rules, without touching the network or reading a
 * clock. Begin looks at a request before it is sent and lets it go, fails it or asks for a
 * preflight; MakePreflight builds that question and CheckPreflight judges the answer, storing a
 * good one in PreflightCache so that a later Begin can skip the round trip. CheckResponse applies
 * the origin and credentials rules to a response, the preflight's included. The steps share one
 * function for the headers that need consent, so what is asked, checked and cached agrees.
 */
#include "platform/net/service/policy/cors.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"

namespace platform::net::policy {

namespace {

constexpr size_t kMaxSafelistedValue = 128;
constexpr size_t kMaxSafelistedTotal = 1024;

bool IsUnsafeHeaderByte(unsigned char c) {
  // Tab is the one control character let through. Bytes from 0x80 up reach the default below and
  // count as safe.
  if (c < 0x20) return c != 0x09;
  switch (c) {
    case '"': case '(': case ')': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '{': case '}': case 0x7f:
      return true;
    default:
      return false;
  }
}

bool HasUnsafeByte(std::string_view value) {
  return std::any_of(value.begin(), value.end(),
                     [](char c) { return IsUnsafeHeaderByte(static_cast<unsigned char>(c)); });
}

bool IsLanguageValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == ' ' || c == '*' || c == ',' || c == '-' || c == '.' || c == ';' || c == '=';
  });
}

// Accepts one range with a stated start: "bytes=0-499" and "bytes=500-" pass, while "bytes=-500"
// (dash at 0), "bytes=5-2" and a list such as "bytes=0-1,3-4" don't.
bool IsSimpleRange(std::string_view value) {
  if (value.substr(0, 6) != "bytes=") return false;
  value.remove_prefix(6);
  size_t dash = value.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 19) return false;
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 19 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::string_view first = value.substr(0, dash), last = value.substr(dash + 1);
  if (!digits(first)) return false;
  if (last.empty()) return true;
  if (!digits(last)) return false;
  // Neither conversion can overflow: 19 digits reach at most 9999999999999999999, below the 64-bit
  // unsigned limit of about 1.8e19.
  return std::stoull(std::string(first)) <= std::stoull(std::string(last));
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// Access-Control-Allow-Methods / -Headers: comma lists of tokens over all
// lines. nullopt when one is not a token.
std::optional<std::set<std::string>> ParseTokenList(const HttpResponseHeaders& response,
                                                    std::string_view name, bool lower) {
  // A missing or empty header gives an empty set, which allows nothing extra; nullopt is kept for
  // a malformed list, and a single bad item spoils the whole of it.
  std::set<std::string> out;
  size_t iter = 0;
  std::string value;
  while (response.EnumerateHeader(&iter, name, &value)) {
    for (std::string_view item : base::SplitStringPiece(value, ",", base::TRIM_WHITESPACE,
                                                        base::SPLIT_WANT_NONEMPTY)) {
      if (!IsToken(item)) return std::nullopt;
      // Header names are compared in lower case, but methods keep their case: a server that lists
      // "put" has not allowed "PUT".
      out.insert(lower ? base::ToLowerASCII(item) : std::string(item));
    }
  }
  return out;
}

// The Fetch standard normalises these method names to upper case.
std::string NormalizeMethod(std::string_view method) {
  // "put" becomes "PUT", but "patch" isn't on the list and stays as written, so it won't match a
  // server's "PATCH".
  for (std::string_view known : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"}) {
    if (base::EqualsCaseInsensitiveASCII(method, known)) return std::string(known);
  }
  return std::string(method);
}

// GET, HEAD and POST pass whatever the server listed. With credentials "*" loses its meaning as a
// wildcard, and the method has to be named.
bool MethodAllowed(const std::set<std::string>& methods, std::string_view method, bool credentials) {
  std::string normalized = NormalizeMethod(method);
  return IsCorsSafelistedMethod(normalized) || methods.count(normalized) > 0 ||
         (!credentials && methods.count("*") > 0);
}

// `name` must be in lower case already, as CorsUnsafeHeaderNames returns it, because the set was
// lowered when it was parsed.
bool HeaderAllowed(const std::set<std::string>& headers, const std::string& name, bool credentials) {
  // "*" never covers Authorization, credentials or not.
  return headers.count(name) > 0 ||
         (!credentials && headers.count("*") > 0 && name != "authorization");
}

bool HasTupleOrigin(const base::Url& url) {
  return url.is_valid() && url.has_authority() && !url.host().empty() && !url.SchemeIsFile();
}

bool IsCorsMode(RequestMode mode) {
  return mode == RequestMode::kCors || mode == RequestMode::kCorsWithForcedPreflight;
}

CorsStart Fail(std::string_view reason) {
  CorsStart start;
  start.action = CorsStart::Action::kFail;
  start.error = ERR_FAILED;
  start.reason = std::string(reason);
  return start;
}

}  // namespace

// URLs without a usable origin, file URLs among them, all become "null". A default port is
// dropped, so https on 443 is written without a port and https on 8443 ends in ":8443"; servers
// compare this text exactly.
std::string SerializeOrigin(const base::Url& url) {
  if (!HasTupleOrigin(url)) return "null";
  std::string out = url.scheme() + "://" + url.host();
  int port = url.IntPort();
  int default_port = url.SchemeIs("http") || url.SchemeIs("ws")     ? 80
                     : url.SchemeIs("https") || url.SchemeIs("wss") ? 443
                                                                    : -1;
  if (port != -1 && port != default_port) out += ":" + std::to_string(port);
  return out;
}

bool IsSameOrigin(const base::Url& a, const base::Url& b) {
  // An origin that serializes as "null" matches nothing, not even itself: two equal file URLs are
  // still cross-origin.
  if (!HasTupleOrigin(a) || !HasTupleOrigin(b)) return false;
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.EffectiveIntPort() == b.EffectiveIntPort();
}

bool IsCorsSafelistedMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "POST";
}

bool IsCorsSafelistedHeader(std::string_view name, std::string_view value) {
  // The length limit comes before the name, so even an Accept value of 129 bytes needs consent.
  if (value.size() > kMaxSafelistedValue) return false;
  if (base::EqualsCaseInsensitiveASCII(name, "accept")) return !HasUnsafeByte(value);
  if (base::EqualsCaseInsensitiveASCII(name, "accept-language") ||
      base::EqualsCaseInsensitiveASCII(name, "content-language")) {
    return IsLanguageValue(value);
  }
  if (base::EqualsCaseInsensitiveASCII(name, "content-type")) {
    if (HasUnsafeByte(value)) return false;
    // Only the part before the first ';' decides: "Text/Plain; charset=utf-8" is reduced to
    // "text/plain" and passes. Without a ';' the whole value is taken.
    std::string essence =
        base::ToLowerASCII(base::TrimWhitespaceASCII(value.substr(0, value.find(';')), base::TRIM_ALL));
    return essence == "application/x-www-form-urlencoded" || essence == "multipart/form-data" ||
           essence == "text/plain";
  }
  if (base::EqualsCaseInsensitiveASCII(name, "range")) return IsSimpleRange(value);
  return false;
}

// The names come back in lower case, sorted and without duplicates, so the same headers give the
// same preflight text in whatever order they were set.
std::vector<std::string> CorsUnsafeHeaderNames(const HttpRequestHeaders& headers) {
  std::set<std::string> unsafe;
  std::vector<std::string> safelisted;
  size_t total = 0;
  for (const auto& header : headers.GetHeaderVector()) {
    std::string name = base::ToLowerASCII(header.key);
    if (IsCorsSafelistedHeader(name, header.value)) {
      safelisted.push_back(name);
      // Counts the bytes of safelisted values only; names and unsafe headers don't add to it.
      total += header.value.size();
    } else {
      unsafe.insert(name);
    }
  }
  // Many small safelisted values together still need the server's consent.
  if (total > kMaxSafelistedTotal) unsafe.insert(safelisted.begin(), safelisted.end());
  return {unsafe.begin(), unsafe.end()};
}

CorsStart Begin(const ResourceRequest& request, const CorsSettings& settings, PreflightCache* cache,
                base::Time now) {
  CorsStart start;
  // Governs the Origin header only and is narrower than the CORS safelist: POST is missing here,
  // so a POST carries Origin in every mode.
  const bool safe_method = request.method == "GET" || request.method == "HEAD";
  if (!request.request_initiator) {
    // The browser's own requests: no page to protect.
    start.send_credentials = request.credentials_mode != CredentialsMode::kOmit;
    return start;
  }
  const base::Url& initiator = *request.request_initiator;
  const std::string origin = SerializeOrigin(initiator);
  const bool same_origin = IsSameOrigin(initiator, request.url);
  switch (request.credentials_mode) {
    case CredentialsMode::kOmit:
      start.send_credentials = false;
      break;
    case CredentialsMode::kSameOrigin:
      // Compares with the URL of this request, so Begin has to be asked again when the URL
      // changes.
      start.send_credentials = same_origin;
      break;
    case CredentialsMode::kInclude:
      start.send_credentials = true;
      break;
  }
  if (IsCorsMode(request.mode) || !safe_method) start.origin_header = origin;

  // Three things lift the checks: web security switched off, a same-origin target, or an access
  // list that allows the pair. The credentials and Origin header chosen above stay as they are in
  // each case.
  const bool checks_apply = settings.web_security_enabled && !same_origin &&
                            !(settings.access_list_allows &&
                              settings.access_list_allows(initiator, request.url));
  switch (request.mode) {
    case RequestMode::kNavigate:
      return start;
    case RequestMode::kSameOrigin:
      return checks_apply ? Fail(names::kCorsSameOriginMode) : start;
    case RequestMode::kNoCors:
      // A cross-origin POST may go out in this mode, but a PUT fails here, since no preflight is
      // made for it.
      if (checks_apply && !IsCorsSafelistedMethod(request.method)) return Fail(names::kCorsNoCorsMethod);
      return start;
    case RequestMode::kCors:
    case RequestMode::kCorsWithForcedPreflight:
      break;
  }
  // Comes before the preflight test, so even the forced-preflight mode sends none when the checks
  // are lifted.
  if (!checks_apply) return start;
  start.unchecked = false;
  std::vector<std::string> unsafe = CorsUnsafeHeaderNames(request.headers);
  // A POST with content type "application/json" has a safelisted method, but its unsafe list holds
  // "content-type", so it needs a preflight.
  bool needs_preflight = request.mode == RequestMode::kCorsWithForcedPreflight ||
                         !IsCorsSafelistedMethod(request.method) || !unsafe.empty();
  // Same-origin credentials count as none here, because this point is reached only for
  // cross-origin requests.
  bool credentials = request.credentials_mode == CredentialsMode::kInclude;
  // Without a cache every such request asks again. With one, a covering entry satisfies a forced
  // preflight too.
  if (needs_preflight &&
      !(cache && cache->Covers(origin, request.url, credentials, request.method, unsafe, now))) {
    start.action = CorsStart::Action::kPreflight;
  }
  return start;
}

PreflightRequest MakePreflight(const ResourceRequest& request) {
  PreflightRequest preflight;
  preflight.method = "OPTIONS";
  preflight.url = request.url;
  preflight.headers.SetHeader("Accept", "*/*");
  preflight.headers.SetHeader(
      "Origin", request.request_initiator ? SerializeOrigin(*request.request_initiator) : "null");
  preflight.headers.SetHeader("Access-Control-Request-Method", NormalizeMethod(request.method));
  std::vector<std::string> unsafe = CorsUnsafeHeaderNames(request.headers);
  // The header is left out when nothing needs consent, not sent empty.
  if (!unsafe.empty()) {
    preflight.headers.SetHeader("Access-Control-Request-Headers", base::JoinString(unsafe, ","));
  }
  return preflight;
}

CorsCheck CheckResponse(const ResourceRequest& request, const HttpResponseHeaders& response,
                        std::optional<std::string_view> sent_origin) {
  std::vector<std::string> values;
  size_t iter = 0;
  std::string value;
  while (response.EnumerateHeader(&iter, "Access-Control-Allow-Origin", &value)) {
    values.push_back(value);
  }
  if (values.empty()) return {false, std::string(names::kCorsNoAllowOrigin)};
  // Several values are refused even when they are identical or one of them would match.
  if (values.size() > 1 || values[0].find(',') != std::string::npos) {
    return {false, std::string(names::kCorsMultipleAllowOrigin)};
  }
  const bool credentials = request.credentials_mode == CredentialsMode::kInclude;
  if (values[0] == "*") {
    if (credentials) return {false, std::string(names::kCorsWildcardWithCredentials)};
  } else {
    // `sent_origin` is for a load whose Origin header differed from its initiator's; the answer
    // has to match what the server was told.
    std::string origin = sent_origin ? std::string(*sent_origin)
                         : request.request_initiator ? SerializeOrigin(*request.request_initiator)
                                                     : "null";
    if (values[0] != origin) return {false, std::string(names::kCorsAllowOriginMismatch)};
  }
  if (credentials) {
    std::optional<std::string> allow = response.GetNormalizedHeader("Access-Control-Allow-Credentials");
    // A missing header compares unequal too and is refused, as is "True": the match is exact.
    if (allow != "true") return {false, std::string(names::kCorsCredentialsNotAllowed)};
  }
  return {};
}

// Runs the checks from the cheapest up and returns the first reason for refusal. The cache is
// written only after all of them have passed, so a refusal is never remembered.
CorsCheck CheckPreflight(const ResourceRequest& request, const HttpResponseHeaders& response,
                         PreflightCache* cache, base::Time now) {
  int status = response.response_code();
  // A redirect is a failure as well, since 3xx lies outside the range.
  if (status < 200 || status > 299) return {false, std::string(names::kCorsPreflightStatus)};
  // No sent origin is passed, so the answer is compared with the initiator's, the same value
  // MakePreflight puts in the question.
  CorsCheck check = CheckResponse(request, response);
  if (!check.allowed) return check;
  std::optional<std::set<std::string>> methods =
      ParseTokenList(response, "Access-Control-Allow-Methods", false);
  std::optional<std::set<std::string>> headers =
      ParseTokenList(response, "Access-Control-Allow-Headers", true);
  if (!methods || !headers) return {false, std::string(names::kCorsPreflightInvalidList)};
  const bool credentials = request.credentials_mode == CredentialsMode::kInclude;
  if (!MethodAllowed(*methods, request.method, credentials)) {
    return {false, std::string(names::kCorsMethodNotAllowed)};
  }
  for (const std::string& name : CorsUnsafeHeaderNames(request.headers)) {
    if (!HeaderAllowed(*headers, name, credentials)) {
      return {false, std::string(names::kCorsHeaderNotAllowed)};
    }
  }
  base::TimeDelta max_age = PreflightCache::kDefaultMaxAge;
  // An absent or malformed age keeps the default: "-1" and "5s" do, and so does a number of 13
  // digits, which isn't cut down to the maximum. Twelve digits always fit the conversion.
  if (std::optional<std::string> text = response.GetNormalizedHeader("Access-Control-Max-Age")) {
    std::string_view digits = base::TrimWhitespaceASCII(*text, base::TRIM_ALL);
    if (!digits.empty() && digits.size() <= 12 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      max_age = std::min(base::TimeDelta::FromSeconds(std::stoll(std::string(digits))),
                         PreflightCache::kMaxMaxAge);
    }
  }
  // An age of "0" allows this request but stores nothing. Without an initiator there is no origin
  // to file the answer under.
  if (cache && max_age > base::TimeDelta() && request.request_initiator) {
    PreflightCache::Entry entry;
    // What the request needed is allowed whatever the lists said about
    // safelisted methods; store the lists as sent.
    entry.methods = std::move(*methods);
    entry.methods.insert(NormalizeMethod(request.method));
    entry.headers = std::move(*headers);
    entry.expiry = now + max_age;
    cache->Put(SerializeOrigin(*request.request_initiator), request.url, credentials, std::move(entry));
  }
  return {};
}

bool PreflightCache::Covers(const std::string& origin, const base::Url& url, bool credentials,
                            std::string_view method, const std::vector<std::string>& unsafe_headers,
                            base::Time now) const {
  // The key holds the full URL and the credentials flag, so consent given without credentials is
  // never used for a request with them.
  auto it = entries_.find(Key(origin, url.spec(), credentials));
  // An entry ends at its expiry: stored at second 100 for 5 seconds, it covers second 104 but not
  // 105. It stays in the map until it is replaced, evicted or cleared.
  if (it == entries_.end() || it->second.first.expiry <= now) return false;
  const Entry& entry = it->second.first;
  if (!MethodAllowed(entry.methods, method, credentials)) return false;
  return std::all_of(unsafe_headers.begin(), unsafe_headers.end(), [&](const std::string& name) {
    return HeaderAllowed(entry.headers, name, credentials);
  });
}

void PreflightCache::Put(const std::string& origin, const base::Url& url, bool credentials, Entry entry) {
  Key key(origin, url.spec(), credentials);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    // The position in order_ is kept inside the map entry, so it has to be used before that entry
    // is erased.
    order_.erase(it->second.second);
    entries_.erase(it);
  }
  // Evicts the entry stored longest ago. Covers doesn't change the order, so frequent use doesn't
  // keep an entry in.
  while (entries_.size() >= kMaxEntries && !order_.empty()) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  // The key is pushed first because the map entry below records its position, the last one in
  // order_. Each key must be in both containers, or a later replacement or eviction goes wrong.
  order_.push_back(key);
  entries_.emplace(std::move(key), std::make_pair(std::move(entry), std::prev(order_.end())));
}

void PreflightCache::Clear() {
  entries_.clear();
  order_.clear();
}

}  // namespace platform::net::policy
