/*
 * Keeps responses to GET requests by URL, either in memory or as one file per entry in a folder,
 * and decides per request whether a stored one can be used as it is or must first be checked with
 * the server. Begin looks an entry up and weighs its freshness lifetime against its age; a 304 to
 * the conditional headers it hands out goes to OnNotModified, a full response to Store. Both kinds
 * of storage hold the same serialized, checksummed form, which Read parses and verifies at each
 * lookup. index_, lru_ and size_bytes_ describe one set of entries and must change together, as
 * they do in LoadFolder, Write and Remove.
 */
#include "platform/net/service/policy/http_cache.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <span>

#include "platform/base/file_util.h"
#include "platform/base/scoped_fd.h"
#include "platform/base/state_file.h"
#include "platform/base/strings.h"

namespace platform::net::policy {

namespace {

constexpr std::string_view kEntryMagic = "BRVHC\x01\r\n";
// A change to the layout in SerializeCacheEntry needs a new number here: ParseCacheEntry refuses
// other versions and LoadFolder deletes their files.
constexpr uint32_t kEntryVersion = 1;
// LoadFolder leaves files alone that have neither this prefix nor the temporary one.
constexpr std::string_view kEntryFilePrefix = "e-";
// What WriteFileAtomically names its temporary files: leftovers of a write
// that never finished.
constexpr std::string_view kTempFilePrefix = ".brivanel.";
// A key is a URL; one longer than this is not cached.
constexpr size_t kMaxKeyBytes = 64 * 1024;
// RFC 9111 §1.2.2: delta-seconds too large to hold are this.
constexpr int64_t kMaxDeltaSeconds = 2147483648LL;

// ---- Checksums and the stored form ----

uint64_t Fnv1a(std::string_view data, uint64_t hash = 0xcbf29ce484222325ULL) {
  // The 64-bit FNV-1a hash, used for the checksum of an entry and for its file name, so a change
  // here makes existing files unusable. The loop variable is unsigned char because a signed one
  // would spread its sign over the high bits for bytes from 0x80 up.
  for (unsigned char c : data) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
// Reader::U32 and U64 undo this.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU64(std::string* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// The length goes first, as 8 bytes, so the bytes themselves may hold anything, zeros and line
// breaks included. "ab" takes 10 bytes.
void PutBytes(std::string* out, std::string_view bytes) {
  PutU64(out, bytes.size());
  out->append(bytes);
}

// A cursor over bytes it does not own, so the data must outlive it. Each read checks the length
// left before it takes anything and returns false when there is too little. After a false the
// caller has to give up, since Bytes may already have consumed its length prefix.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool U8(uint8_t* v) {
    if (data_.size() < 1) return false;
    *v = static_cast<uint8_t>(data_[0]);
    data_.remove_prefix(1);
    return true;
  }
  bool U32(uint32_t* v) {
    if (data_.size() < 4) return false;
    *v = 0;
    // The inner cast to uint8_t keeps a byte of 0x80 or more from being sign-extended into the
    // higher bytes.
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(static_cast<uint8_t>(data_[i])) << (8 * i);
    data_.remove_prefix(4);
    return true;
  }
  bool U64(uint64_t* v) {
    if (data_.size() < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(static_cast<uint8_t>(data_[i])) << (8 * i);
    data_.remove_prefix(8);
    return true;
  }
  bool Bytes(std::string* out) {
    uint64_t size;
    // The length is compared with what is left before the copy, so a damaged one cannot ask for a
    // huge allocation.
    if (!U64(&size) || size > data_.size()) return false;
    out->assign(data_.substr(0, size));
    data_.remove_prefix(size);
    return true;
  }
  bool Fixed(std::string_view expected) {
    // substr stops at the end of the data, so input shorter than `expected` compares unequal and
    // needs no length check of its own.
    if (data_.substr(0, expected.size()) != expected) return false;
    data_.remove_prefix(expected.size());
    return true;
  }
  size_t left() const { return data_.size(); }

 private:
  std::string_view data_;
};

// ---- Header directives ----

struct Directives {
  // By lower-case name. nullopt is a directive without "=", an empty string one with nothing after
  // it. std::less<> lets a string_view be looked up without building a string.
  std::map<std::string, std::optional<std::string>, std::less<>> values;
  bool Has(std::string_view name) const { return values.find(name) != values.end(); }
  // nullopt when absent; 0 for a value that is not delta-seconds, which
  // makes the response stale rather than fresh forever.
  std::optional<int64_t> Seconds(std::string_view name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    if (!it->second || it->second->empty()) return 0;
    int64_t value = 0;
    for (char c : *it->second) {
      if (c < '0' || c > '9') return 0;
      // Clamped at each digit, so the product stays far below the range of int64_t however long
      // the text is: "99999999999" gives 2147483648.
      value = std::min<int64_t>(value * 10 + (c - '0'), kMaxDeltaSeconds);
    }
    return value;
  }
};

// Reads a comma-separated list of name or name=value. `max-age=60, private="a, b", no-store` gives
// three directives: the comma inside the quotes does not split. Results are added to `out`, so
// several header lines can be gathered into one set.
void ParseDirectivesInto(std::string_view text, Directives* out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t')) ++i;
    size_t name_start = i;
    while (i < text.size() && text[i] != '=' && text[i] != ',') ++i;
    std::string name = base::ToLowerASCII(base::TrimWhitespaceASCII(
        text.substr(name_start, i - name_start), base::TRIM_ALL));
    std::optional<std::string> value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      std::string v;
      if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
          // A backslash in a quoted value makes the next character literal, so \" does not end the
          // value.
          if (text[i] == '\\' && i + 1 < text.size()) ++i;
          v.push_back(text[i++]);
        }
        // Steps over the closing quote, which may be missing at the end of the text. Whatever
        // stands between it and the next comma is dropped.
        if (i < text.size()) ++i;
        while (i < text.size() && text[i] != ',') ++i;
      } else {
        size_t start = i;
        while (i < text.size() && text[i] != ',') ++i;
        v = std::string(base::TrimWhitespaceASCII(text.substr(start, i - start), base::TRIM_ALL));
      }
      value = std::move(v);
    }
    // The first of several directives with the same name counts, also across header lines:
    // "max-age=60, max-age=600" means 60. Empty names, as after a trailing comma, are skipped.
    if (!name.empty() && !out->Has(name)) out->values.emplace(std::move(name), std::move(value));
  }
}

Directives ResponseDirectives(const HttpResponseHeaders& headers) {
  Directives out;
  size_t iter = 0;
  std::string value;
  while (headers.EnumerateHeader(&iter, "Cache-Control", &value)) ParseDirectivesInto(value, &out);
  return out;
}

Directives RequestDirectives(const HttpRequestHeaders& headers) {
  Directives out;
  if (std::optional<std::string> value = headers.GetHeader("Cache-Control")) {
    ParseDirectivesInto(*value, &out);
  } else if (std::optional<std::string> pragma = headers.GetHeader("Pragma")) {
    // Pragma counts only without Cache-Control (RFC 9111 §5.4).
    Directives pragma_directives;
    ParseDirectivesInto(*pragma, &pragma_directives);
    if (pragma_directives.Has("no-cache")) out.values.emplace("no-cache", std::nullopt);
  }
  return out;
}

// Statuses a cache may store without explicit freshness (RFC 9110 §15.1).
bool IsHeuristicallyCacheable(int status) {
  switch (status) {
    case 200: case 203: case 204: case 300: case 301: case 308:
    case 404: case 405: case 410: case 414: case 501:
      return true;
    default:
      return false;
  }
}

// Statuses this cache stores at all (never partial, interim or 304).
bool IsStorableStatus(int status) {
  // The further statuses below are stored only with a max-age or an Expires, which WouldStore
  // checks.
  if (IsHeuristicallyCacheable(status)) return true;
  switch (status) {
    case 302: case 303: case 307: case 400: case 403: case 500: case 502: case 503: case 504:
      return true;
    default:
      return false;
  }
}

// Without either header a stale entry cannot be revalidated: Begin treats it as a miss, and
// WouldStore accepts the response only if it has some lifetime.
bool HasValidator(const HttpResponseHeaders& headers) {
  return headers.HasHeader("ETag") || headers.HasHeader("Last-Modified");
}

// Looks only at presence. Whether the value leaves any lifetime is for FreshnessLifetime to say.
bool HasExplicitFreshness(const HttpResponseHeaders& headers, const Directives& cc) {
  return cc.Has("max-age") || headers.HasHeader("Expires");
}

// A Date that does not parse is treated like a missing one.
base::Time DateOr(const HttpResponseHeaders& headers, base::Time fallback) {
  if (std::optional<std::string> date = headers.GetNormalizedHeader("Date")) {
    if (std::optional<base::Time> parsed = ParseHttpDate(*date)) return *parsed;
  }
  return fallback;
}

// Headers that describe one connection or the wire form of the body, or
// that must not be kept: never stored, never taken from a 304.
bool IsNeverStored(std::string_view name) {
  for (std::string_view n : {"connection", "keep-alive", "proxy-connection", "transfer-encoding",
                             "te", "trailer", "upgrade", "proxy-authenticate",
                             "proxy-authentication-info", "set-cookie", "set-cookie2",
                             "content-encoding"}) {
    if (base::EqualsCaseInsensitiveASCII(name, n)) return true;
  }
  return false;
}

bool IsNotUpdatedBy304(std::string_view name) {
  // The length and range fields describe the stored body, which stays when a 304 arrives, so the
  // stored values must stay too.
  return IsNeverStored(name) || base::EqualsCaseInsensitiveASCII(name, "content-length") ||
         base::EqualsCaseInsensitiveASCII(name, "content-range");
}

std::string KeyFor(const base::Url& url) {
  std::string spec = url.spec();
  size_t hash = spec.find('#');
  if (hash != std::string::npos) spec.resize(hash);
  return spec;
}

// Records, for each header named in Vary, what the request sent. nullopt means it did not send the
// header, which is not the same as sending an empty one.
std::vector<std::pair<std::string, std::optional<std::string>>> VaryValues(
    const HttpResponseHeaders& headers, const HttpRequestHeaders& request) {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  size_t iter = 0;
  std::string value;
  while (headers.EnumerateHeader(&iter, "Vary", &value)) {
    for (std::string_view name : base::SplitStringPiece(value, ",", base::TRIM_WHITESPACE,
                                                        base::SPLIT_WANT_NONEMPTY)) {
      std::string lower = base::ToLowerASCII(name);
      // A name that is repeated, in whatever case or on another Vary line, is recorded once.
      if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == lower; })) continue;
      std::optional<std::string> request_value = request.GetHeader(lower);
      if (request_value) {
        // Trimmed exactly as VaryMatches trims the later request, otherwise blanks alone could
        // cause a miss.
        request_value = std::string(base::TrimWhitespaceASCII(*request_value, base::TRIM_ALL));
      }
      out.emplace_back(std::move(lower), std::move(request_value));
    }
  }
  return out;
}

// The new request must agree on each recorded header. One that was absent then must be absent now.
// An entry without recorded names matches any request.
bool VaryMatches(const CachedResponse& entry, const HttpRequestHeaders& request) {
  for (const auto& [name, stored] : entry.vary) {
    std::optional<std::string> now = request.GetHeader(name);
    if (now) now = std::string(base::TrimWhitespaceASCII(*now, base::TRIM_ALL));
    if (now != stored) return false;
  }
  return true;
}

// With "*" no later request can be known to match, so WouldStore turns such a response down.
bool VaryIsStar(const HttpResponseHeaders& headers) {
  size_t iter = 0;
  std::string value;
  while (headers.EnumerateHeader(&iter, "Vary", &value)) {
    for (std::string_view name : base::SplitStringPiece(value, ",", base::TRIM_WHITESPACE,
                                                        base::SPLIT_WANT_NONEMPTY)) {
      if (name == "*") return true;
    }
  }
  return false;
}

// The page sent its own condition or range, so a 304 or 206 would be an answer to the page and not
// to this cache. Begin and WouldStore both stay out of such requests.
bool HasConditionalOrRange(const HttpRequestHeaders& headers) {
  for (std::string_view name : {"If-None-Match", "If-Modified-Since", "If-Match",
                                "If-Unmodified-Since", "If-Range", "Range"}) {
    if (headers.HasHeader(name)) return true;
  }
  return false;
}

// Counts from 0, as tm_mon does. The -1 for an unknown name is caught by the range check in
// ParseHttpDate.
int MonthFromName(std::string_view name) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i) {
    if (base::EqualsCaseInsensitiveASCII(name, kMonths[i])) return i;
  }
  return -1;
}

// Digits only: a sign or a blank is refused. The callers allow at most four digits, so the int
// cannot overflow.
std::optional<int> Number(std::string_view text, size_t min_digits, size_t max_digits) {
  if (text.size() < min_digits || text.size() > max_digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool ParseClock(std::string_view text, int* h, int* m, int* s) {
  // Empty parts are kept so that "8::37" still has three, of which Number then refuses the middle
  // one.
  std::vector<std::string_view> parts =
      base::SplitStringPiece(text, ":", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
  if (parts.size() != 3) return false;
  std::optional<int> hh = Number(parts[0], 1, 2), mm = Number(parts[1], 2, 2),
                     ss = Number(parts[2], 2, 2);
  // Second 60, a leap second, is accepted and stored as 59: "23:59:60" becomes 23:59:59.
  if (!hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return false;
  *h = *hh;
  *m = *mm;
  *s = std::min(*ss, 59);
  return true;
}

}  // namespace

// Tells the three date forms apart by their number of words and the shape of the first one. The
// weekday's text is not compared with the date. nullopt for anything else; FreshnessLifetime then
// takes an Expires as already past, and DateOr uses its fallback.
std::optional<base::Time> ParseHttpDate(std::string_view text) {
  if (text.size() > 64) return std::nullopt;
  // Dropping empty words absorbs the double blank that asctime puts before a one-digit day, so
  // that form has five words either way.
  std::vector<std::string_view> words = base::SplitStringPiece(
      text, " ", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  int day = 0, month = -1, year = 0, h = 0, m = 0, s = 0;
  if (words.size() == 6 && words[0].size() == 4 && words[0].back() == ',' && words[5] == "GMT") {
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
    std::optional<int> d = Number(words[1], 1, 2), y = Number(words[3], 4, 4);
    if (!d || !y || !ParseClock(words[4], &h, &m, &s)) return std::nullopt;
    day = *d;
    month = MonthFromName(words[2]);
    year = *y;
  } else if (words.size() == 4 && words[0].back() == ',' && words[3] == "GMT") {
    // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT".
    std::vector<std::string_view> parts =
        base::SplitStringPiece(words[1], "-", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
    if (parts.size() != 3) return std::nullopt;
    std::optional<int> d = Number(parts[0], 1, 2), y = Number(parts[2], 2, 4);
    if (!d || !y || !ParseClock(words[2], &h, &m, &s)) return std::nullopt;
    day = *d;
    month = MonthFromName(parts[1]);
    // Two-digit years: 70 and later are 19xx, the rest 20xx.
    year = parts[2].size() == 2 ? (*y < 70 ? 2000 + *y : 1900 + *y) : *y;
  } else if (words.size() == 5 && words[0].size() == 3) {
    // asctime: "Sun Nov  6 08:49:37 1994".
    std::optional<int> d = Number(words[2], 1, 2), y = Number(words[4], 4, 4);
    if (!d || !y || !ParseClock(words[3], &h, &m, &s)) return std::nullopt;
    day = *d;
    month = MonthFromName(words[1]);
    year = *y;
  } else {
    return std::nullopt;
  }
  // Also catches month names that were not recognised, as they left -1.
  if (month < 0 || day < 1 || day > 31 || year < 1601 || year > 9999) return std::nullopt;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
  time_t t = timegm(&tm);
  return base::Time::FromTimeT(t);
}

// How long the response may be used, counted from when the server made it. max-age wins over
// Expires, and the guess from Last-Modified is used only when neither is there. Zero means it has
// to be validated at once.
base::TimeDelta FreshnessLifetime(const HttpResponseHeaders& headers, base::Time response_time) {
  Directives cc = ResponseDirectives(headers);
  if (std::optional<int64_t> max_age = cc.Seconds("max-age")) {
    return base::TimeDelta::FromSeconds(*max_age);
  }
  base::Time date = DateOr(headers, response_time);
  if (std::optional<std::string> expires = headers.GetNormalizedHeader("Expires")) {
    // An invalid Expires (such as "0") means already expired.
    std::optional<base::Time> at = ParseHttpDate(*expires);
    if (!at || *at <= date) return base::TimeDelta();
    // Date and Expires normally come from the same server clock, so their difference holds even
    // when the local clock is off.
    return *at - date;
  }
  if (IsHeuristicallyCacheable(headers.response_code())) {
    if (std::optional<std::string> modified = headers.GetNormalizedHeader("Last-Modified")) {
      if (std::optional<base::Time> at = ParseHttpDate(*modified); at && *at < date) {
        // A tenth of the time since the last change: a page modified 10 days before its Date
        // counts as fresh for 1 day.
        return (date - *at) / 10;
      }
    }
  }
  return base::TimeDelta();
}

// The age at `now`, the larger of two estimates plus the time spent here. With Date 10:00:00,
// request sent 10:00:03, response 10:00:05 and Age 10, the apparent age is 5 s and the corrected
// one 10 + 2 = 12 s. At 10:01:05 another 60 s have passed, which makes 72 s.
base::TimeDelta CurrentAge(const HttpResponseHeaders& headers, base::Time request_time,
                           base::Time response_time, base::Time now) {
  base::Time date = DateOr(headers, response_time);
  base::TimeDelta apparent = std::max(base::TimeDelta(), response_time - date);
  int64_t age_value = 0;
  if (std::optional<std::string> age = headers.GetNormalizedHeader("Age")) {
    // Borrows the parsing of Directives::Seconds, so an Age that is not a plain number counts as 0
    // and a huge one is clamped.
    Directives d;
    d.values.emplace("age", *age);
    age_value = d.Seconds("age").value_or(0);
  }
  base::TimeDelta delay = std::max(base::TimeDelta(), response_time - request_time);
  base::TimeDelta corrected = base::TimeDelta::FromSeconds(age_value) + delay;
  base::TimeDelta initial = std::max(apparent, corrected);
  // Never negative, even if the local clock was set back after the response came.
  base::TimeDelta resident = std::max(base::TimeDelta(), now - response_time);
  return initial + resident;
}

uint64_t CacheEntryChecksum(std::string_view content) { return Fnv1a(content); }

// The order of fields is fixed by the readers: ParseCacheEntry takes them one by one, and
// LoadFolder expects the key directly after magic and version.
std::string SerializeCacheEntry(const CachedResponse& entry) {
  std::string out(kEntryMagic);
  PutU32(&out, kEntryVersion);
  PutBytes(&out, entry.key);
  PutU64(&out, static_cast<uint64_t>(entry.request_time.ToUnixMicros()));
  PutU64(&out, static_cast<uint64_t>(entry.response_time.ToUnixMicros()));
  PutBytes(&out, entry.headers ? entry.headers->ToRawString() : std::string());
  PutU32(&out, static_cast<uint32_t>(entry.vary.size()));
  for (const auto& [name, value] : entry.vary) {
    PutBytes(&out, name);
    // The presence byte keeps a header that was not sent apart from one sent empty, as both write
    // an empty value.
    out.push_back(value ? 1 : 0);
    PutBytes(&out, value.value_or(std::string()));
  }
  PutBytes(&out, entry.body);
  // The argument is computed before PutU64 appends, so the checksum covers all bytes in front of
  // itself.
  PutU64(&out, Fnv1a(out));
  return out;
}

// The reverse of SerializeCacheEntry. The checksum is compared first, then each field is still
// bounds-checked. Any mismatch gives nullopt, which Read answers by dropping the entry.
std::optional<CachedResponse> ParseCacheEntry(std::string_view data) {
  // Also keeps the subtraction on the next line from wrapping around for very short input.
  if (data.size() < kEntryMagic.size() + 8) return std::nullopt;
  std::string_view content = data.substr(0, data.size() - 8);
  Reader checksum_reader(data.substr(data.size() - 8));
  uint64_t checksum;
  if (!checksum_reader.U64(&checksum) || checksum != Fnv1a(content)) return std::nullopt;

  Reader reader(content);
  uint32_t version;
  if (!reader.Fixed(kEntryMagic) || !reader.U32(&version) || version != kEntryVersion) {
    return std::nullopt;
  }
  CachedResponse entry;
  uint64_t request_us, response_us;
  std::string head;
  uint32_t vary_count;
  if (!reader.Bytes(&entry.key) || entry.key.empty() || !reader.U64(&request_us) ||
      !reader.U64(&response_us) || !reader.Bytes(&head) || !reader.U32(&vary_count)) {
    return std::nullopt;
  }
  // Each vary pair takes at least 17 bytes: a count beyond what is left is
  // a lie, and must not size an allocation.
  if (vary_count > reader.left() / 17) return std::nullopt;
  for (uint32_t i = 0; i < vary_count; ++i) {
    std::string name, value;
    uint8_t present;
    // The two length prefixes of 8 bytes and the presence byte make up the 17 bytes used above.
    if (!reader.Bytes(&name) || !reader.U8(&present) || present > 1 || !reader.Bytes(&value)) {
      return std::nullopt;
    }
    entry.vary.emplace_back(std::move(name),
                            present ? std::optional<std::string>(std::move(value)) : std::nullopt);
  }
  // Bytes left over after the body mean that the layout is not the expected one.
  if (!reader.Bytes(&entry.body) || reader.left() != 0) return std::nullopt;
  if (head.rfind("HTTP/", 0) != 0) return std::nullopt;
  entry.headers = std::make_shared<HttpResponseHeaders>(head);
  entry.request_time = base::Time::FromUnixMicros(static_cast<int64_t>(request_us));
  entry.response_time = base::Time::FromUnixMicros(static_cast<int64_t>(response_us));
  return entry;
}

// ---- The cache ----

HttpCache::HttpCache(std::optional<base::FilePath> folder, uint64_t max_bytes)
    : folder_(std::move(folder)), max_bytes_(max_bytes ? max_bytes : kDefaultMaxBytes) {}

HttpCache::~HttpCache() = default;

// A max_bytes of 0 selects kDefaultMaxBytes in the constructor.
std::unique_ptr<HttpCache> HttpCache::CreateInMemory(uint64_t max_bytes) {
  return std::unique_ptr<HttpCache>(new HttpCache(std::nullopt, max_bytes));
}

// Null when the folder is empty or cannot be set up. The index is filled before the cache is
// handed out, since Read finds only what is in index_.
std::unique_ptr<HttpCache> HttpCache::CreateOnDisk(const base::FilePath& folder, uint64_t max_bytes) {
  if (folder.empty() || !base::CreatePrivateDirectory(folder)) return nullptr;
  std::unique_ptr<HttpCache> cache(new HttpCache(folder, max_bytes));
  cache->LoadFolder();
  return cache;
}

// Rebuilds index_, lru_ and size_bytes_ from the files. Bodies are not read here, so a file with a
// damaged body is indexed and goes only when Read meets it.
void HttpCache::LoadFolder() {
  struct Found {
    std::string name, key;
    uint64_t size;
    std::chrono::system_clock::time_point used;
  };
  std::vector<Found> found;
  base::FileEnumerator files(*folder_, false, base::FileEnumerator::FILES);
  for (base::FilePath path = files.Next(); !path.empty(); path = files.Next()) {
    std::string name = path.BaseName().value();
    if (name.rfind(kTempFilePrefix, 0) == 0) {
      base::DeleteFile(path);
      continue;
    }
    if (name.rfind(kEntryFilePrefix, 0) != 0) continue;
    // A FIFO or a device under an entry's name would stall the reads
    // below: only regular files are entries.
    base::ScopedFd probe(base::OpenStateFileForReading(path));
    if (!probe.is_valid()) continue;
    probe.reset();
    // Only the head of the file names its key; the rest is checked when the
    // entry is read.
    char head[kEntryMagic.size() + 4 + 8];
    // The head is 20 bytes: 8 of magic, 4 of version and 8 for the length of the key.
    std::optional<size_t> got = base::ReadFile(path, std::span<char>(head, sizeof(head)));
    std::string key;
    if (got && *got == sizeof(head)) {
      Reader reader(std::string_view(head, sizeof(head)));
      uint32_t version;
      uint64_t key_size;
      // key_size comes from the file, so it is bounded before the buffer is sized by it.
      if (reader.Fixed(kEntryMagic) && reader.U32(&version) && version == kEntryVersion &&
          reader.U64(&key_size) && key_size > 0 && key_size <= kMaxKeyBytes) {
        std::string buffer(sizeof(head) + key_size, '\0');
        std::optional<size_t> all = base::ReadFile(path, std::span<char>(buffer.data(), buffer.size()));
        // On a short read the key stays empty and the file is deleted below.
        if (all && *all == buffer.size()) key = buffer.substr(sizeof(head));
      }
    }
    // Lookups go by NameFor(key), so an entry under another name could never be found and would
    // only take up space.
    if (key.empty() || NameFor(key) != name) {
      base::DeleteFile(path);
      continue;
    }
    found.push_back({name, key, static_cast<uint64_t>(files.GetInfo().GetSize()),
                     files.GetInfo().GetLastModifiedTime()});
  }
  // Most recently used first. The push_back below keeps that order, so the front of lru_ is the
  // newest, as in Write and Touch.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.used > b.used; });
  for (Found& f : found) {
    lru_.push_back(f.name);
    IndexEntry entry;
    entry.key = std::move(f.key);
    entry.size = f.size;
    // List iterators stay valid while other elements come and go, so the index can hold on to this
    // one.
    entry.lru = std::prev(lru_.end());
    size_bytes_ += f.size;
    index_.emplace(std::move(f.name), std::move(entry));
  }
  // The folder may hold more than max_bytes_, for example when the limit is now lower than before.
  Evict();
}

// The prefix and 16 hex digits of the key's hash, highest digit first. Two URLs can share a name,
// so whoever looks up by name must compare the full key too, as Read and Invalidate do.
std::string HttpCache::NameFor(std::string_view key) const {
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t hash = Fnv1a(key);
  std::string name(kEntryFilePrefix);
  for (int i = 15; i >= 0; --i) name.push_back(kHex[(hash >> (4 * i)) & 0xf]);
  return name;
}

base::FilePath HttpCache::PathFor(const std::string& name) const { return folder_->AppendASCII(name); }

std::optional<CachedResponse> HttpCache::Read(const std::string& key) {
  std::string name = NameFor(key);
  auto it = index_.find(name);
  // Another URL with the same hash holds the name: a miss, but its entry stays.
  if (it == index_.end() || it->second.key != key) return std::nullopt;
  std::optional<CachedResponse> entry;
  if (folder_) {
    std::string data;
    if (base::ReadFileToStringWithMaxSize(PathFor(name), &data, max_bytes_)) {
      entry = ParseCacheEntry(data);
    }
  } else {
    entry = ParseCacheEntry(it->second.data);
  }
  if (!entry || entry->key != key) {
    // An entry that cannot be read or verified is dropped, so that it neither counts towards the
    // size nor fails again at the next lookup.
    Remove(name);
    return std::nullopt;
  }
  return entry;
}

bool HttpCache::Write(CachedResponse entry) {
  std::string data = SerializeCacheEntry(entry);
  std::string name = NameFor(entry.key);
  // The old entry goes before the new one is checked or written. If either step fails nothing is
  // stored under this name, and an outdated response is not served instead. A colliding URL's
  // entry is replaced as well.
  Remove(name);
  // One entry may not push out most of the others.
  if (data.size() > max_entry_bytes() || entry.key.size() > kMaxKeyBytes) return false;
  // The index is touched only after the file is in place, so a failed write leaves no entry
  // without a file.
  if (folder_ && !base::WritePrivateFileAtomically(PathFor(name), data)) {
    return false;
  }
  lru_.push_front(name);
  IndexEntry index_entry;
  index_entry.key = entry.key;
  // Must be taken before `data` is moved from below.
  index_entry.size = data.size();
  index_entry.lru = lru_.begin();
  if (!folder_) index_entry.data = std::move(data);
  size_bytes_ += index_entry.size;
  index_.insert_or_assign(name, std::move(index_entry));
  // The new entry is at the front of lru_, so older ones go first.
  Evict();
  return true;
}

// Takes the entry out of size_bytes_, lru_, index_ and the folder. The iterator's fields are used
// before index_.erase ends their life. An unknown name changes nothing.
void HttpCache::Remove(const std::string& name_ref) {
  // Callers pass names held by the list this erases from.
  const std::string name = name_ref;
  auto it = index_.find(name);
  if (it == index_.end()) return;
  size_bytes_ -= it->second.size;
  lru_.erase(it->second.lru);
  index_.erase(it);
  if (folder_) base::DeleteFile(PathFor(name));
}

void HttpCache::Touch(const std::string& name) {
  auto it = index_.find(name);
  if (it == index_.end()) return;
  // splice moves the node itself, so the iterator kept in the index stays valid.
  lru_.splice(lru_.begin(), lru_, it->second.lru);
  if (folder_) {
    // The order of use survives a restart through the files' times.
    auto now = std::chrono::system_clock::now();
    base::TouchFile(PathFor(name), now, now);
  }
}

// The loop ends because each name in lru_ is also in index_; Remove returns early for a name it
// does not find, and the list would then never shrink.
void HttpCache::Evict() {
  while (size_bytes_ > max_bytes_ && !lru_.empty()) Remove(lru_.back());
}

// The Lookup is returned untouched when the cache has nothing to offer: the method is not GET, the
// request bypasses the cache or has its own conditions, or no entry fits.
HttpCache::Lookup HttpCache::Begin(const CacheRequest& request, base::Time now) {
  Lookup lookup;
  if (request.method != "GET" || !request.url.is_valid() || request.bypass_cache ||
      HasConditionalOrRange(request.headers)) {
    return lookup;
  }
  Directives request_cc = RequestDirectives(request.headers);
  if (request_cc.Has("no-store")) return lookup;
  std::string key = KeyFor(request.url);
  std::optional<CachedResponse> entry = Read(key);
  if (!entry || !VaryMatches(*entry, request.headers)) return lookup;
  // Counts as a use even if the entry turns out to be stale, so that it is less likely to be
  // evicted before the 304 arrives.
  Touch(NameFor(key));

  const HttpResponseHeaders& headers = *entry->headers;
  Directives response_cc = ResponseDirectives(headers);
  base::TimeDelta lifetime = FreshnessLifetime(headers, entry->response_time);
  base::TimeDelta age = CurrentAge(headers, entry->request_time, entry->response_time, now);
  // Strictly greater, so a lifetime of zero is never fresh, not even at age zero.
  bool fresh = lifetime > age;
  if (std::optional<int64_t> max_age = request_cc.Seconds("max-age")) {
    // The request's max-age can only shorten the freshness: with a lifetime of 600 s and an age of
    // 90 s, max-age=60 forces a validation. max-age=0 does so at any age.
    fresh = fresh && age <= base::TimeDelta::FromSeconds(*max_age) && *max_age > 0;
  }
  bool must_validate = !fresh || request_cc.Has("no-cache") || response_cc.Has("no-cache");
  if (!must_validate) {
    lookup.action = Lookup::Action::kUseStored;
    lookup.stored = std::move(entry);
    return lookup;
  }
  // Stale and with nothing to ask the server about, so the response has to be fetched in full.
  if (!HasValidator(headers)) return lookup;
  lookup.action = Lookup::Action::kValidate;
  if (std::optional<std::string> etag = headers.GetNormalizedHeader("ETag")) {
    lookup.conditional_headers.SetHeader("If-None-Match", *etag);
  }
  if (std::optional<std::string> modified = headers.GetNormalizedHeader("Last-Modified")) {
    lookup.conditional_headers.SetHeader("If-Modified-Since", *modified);
  }
  return lookup;
}

// Merges a 304 into the stored entry and returns the result for the page. The entry is read again
// here because it may have been evicted or replaced since Begin; nullopt then means there is no
// body to go with the 304.
std::optional<CachedResponse> HttpCache::OnNotModified(const CacheRequest& request,
                                                       const HttpResponseHeaders& not_modified,
                                                       base::Time request_time,
                                                       base::Time response_time) {
  std::string key = KeyFor(request.url);
  std::optional<CachedResponse> entry = Read(key);
  if (!entry || !VaryMatches(*entry, request.headers)) return std::nullopt;
  // RFC 9111 §3.2: the 304's fields replace the stored ones of the same
  // name; the body and what describes it stay.
  auto merged = std::make_shared<HttpResponseHeaders>(entry->headers->ToRawString());
  std::vector<std::string> replaced;
  for (const HttpResponseHeaders::Line& line : not_modified.lines()) {
    if (IsNotUpdatedBy304(line.name)) continue;
    std::string lower = base::ToLowerASCII(line.name);
    // The stored lines of a name are removed only at its first line in the 304. With two Link
    // lines, the first clears the old ones and the second is added beside it; removing each time
    // would lose the first.
    if (std::find(replaced.begin(), replaced.end(), lower) == replaced.end()) {
      merged->RemoveHeader(line.name);
      replaced.push_back(lower);
    }
    merged->AddHeader(line.name, line.value);
  }
  entry->headers = std::move(merged);
  // With the times of the 304 exchange the age is counted anew from the validation.
  entry->request_time = request_time;
  entry->response_time = response_time;
  // Write consumes its argument, while `entry` is still to be returned.
  CachedResponse copy = *entry;
  if (ResponseDirectives(*entry->headers).Has("no-store")) {
    // The merged headers now forbid storing: this request still gets the response, but later ones
    // will not find it.
    Remove(NameFor(key));
  } else {
    Write(std::move(copy));
  }
  return entry;
}

// Needs only the heads, not the body. Store asks it again, so the two cannot disagree on the
// rules.
bool HttpCache::WouldStore(const CacheRequest& request, const HttpResponseHeaders& headers) const {
  if (request.method != "GET" || !request.url.is_valid() || HasConditionalOrRange(request.headers)) {
    return false;
  }
  if (RequestDirectives(request.headers).Has("no-store")) return false;
  int status = headers.response_code();
  Directives cc = ResponseDirectives(headers);
  if (cc.Has("no-store") || VaryIsStar(headers) || !IsStorableStatus(status)) return false;
  // A 302 with max-age=60 passes; a 302 with neither max-age nor Expires does not.
  if (!IsHeuristicallyCacheable(status) && !HasExplicitFreshness(headers, cc)) return false;
  int64_t length = headers.GetContentLength();
  // Refuses early on the announced length. Write checks the real serialized size, which includes
  // key and headers.
  if (length > 0 && static_cast<uint64_t>(length) > max_entry_bytes()) return false;
  // Worth keeping only if it can be served or revalidated later.
  return HasValidator(headers) || FreshnessLifetime(headers, base::Time::Now()) > base::TimeDelta();
}

bool HttpCache::Store(const CacheRequest& request, const HttpResponseHeaders& headers,
                      std::string_view body, base::Time request_time, base::Time response_time) {
  if (!WouldStore(request, headers)) {
    // A newer full response that may not be kept replaces the older one
    // all the same (a 304 or 206 to the page's own conditions does not).
    int status = headers.response_code();
    if (request.method == "GET" && !HasConditionalOrRange(request.headers) && status != 304 &&
        status != 206) {
      Invalidate(request.url);
    }
    return false;
  }
  // The headers are copied line by line into a new object, so repeated headers stay separate and
  // the caller's object is not changed.
  auto stored = HttpResponseHeaders::Create(headers.GetStatusLine());
  for (const HttpResponseHeaders::Line& line : headers.lines()) {
    if (IsNeverStored(line.name) || base::EqualsCaseInsensitiveASCII(line.name, "content-length")) {
      continue;
    }
    stored->AddHeader(line.name, line.value);
  }
  // Written from the body as it was handed in, because the received length may count the encoded
  // bytes, and Content-Encoding is not kept.
  stored->SetHeader("Content-Length", std::to_string(body.size()));
  CachedResponse entry;
  entry.key = KeyFor(request.url);
  entry.headers = std::move(stored);
  entry.body = std::string(body);
  entry.request_time = request_time;
  entry.response_time = response_time;
  // Taken from this request's headers, since they are what selected this variant. There is one
  // entry per URL, so a new variant replaces the previous one.
  entry.vary = VaryValues(headers, request.headers);
  return Write(std::move(entry));
}

void HttpCache::Invalidate(const base::Url& url) {
  if (!url.is_valid()) return;
  std::string key = KeyFor(url);
  std::string name = NameFor(key);
  auto it = index_.find(name);
  // The key is compared so that another URL with the same hash does not lose its entry.
  if (it != index_.end() && it->second.key == key) Remove(name);
}

void HttpCache::Clear() {
  while (!lru_.empty()) Remove(lru_.back());
}

void HttpCache::ClearIf(const std::function<bool(const base::Url& url)>& predicate) {
  // The names are gathered first because Remove erases from index_, which would invalidate the
  // iterator of the loop over it.
  std::vector<std::string> doomed;
  for (const auto& [name, entry] : index_) {
    if (predicate(base::Url(entry.key))) doomed.push_back(name);
  }
  for (const std::string& name : doomed) Remove(name);
}

}  // namespace platform::net::policy
