/*
 * Splits URL text into components, rewrites them in canonical form and joins them into one spec
 * string. The constructor runs Parse(), which fills the component members, and on success
 * BuildSpec(), which replaces the cleaned input in spec_ with the canonical text. Resolve() merges
 * a reference with this URL as text and passes the result back through the constructor, so dot
 * segments and encoding are handled in one place. Two further functions convert between absolute
 * file paths and file URLs.
 */
#include "platform/base/url.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/base/strings.h"

namespace platform::base {
namespace {

struct SpecialScheme {
  std::string_view name;
  int default_port;  // -1: none
};
// Being in this table changes more than the default port: these schemes also accept '\' as a
// slash, get "/" for an empty path and have their hosts decoded and lower-cased. Names must be
// lower case, since the lookup compares exactly and Parse() lower-cases the scheme first.
constexpr SpecialScheme kSpecialSchemes[] = {
    {"file", -1}, {"ftp", 21}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

const SpecialScheme* FindSpecialScheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return &special;
  }
  return nullptr;
}

bool IsC0ControlOrSpace(unsigned char c) { return c <= 0x20; }
// Unlike the trimming test above, this counts 0x7F and leaves out the space, which MustEncode()
// and IsForbiddenHostChar() handle themselves.
bool IsC0Control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The characters each component must percent-encode, beyond controls and
// non-ASCII bytes.
enum class EncodeSet { kOpaquePath, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// '%' is in no set, so escapes already in the text pass through unchanged. Resolve() relies on
// this when it parses encoded components again: "%20" stays "%20" and does not become "%2520".
bool MustEncode(unsigned char c, EncodeSet set) {
  if (IsC0Control(c) || c > 0x7F) return true;
  // Leaves before the shared test below, so spaces, quotes and angle brackets stay as written in
  // opaque paths.
  if (set == EncodeSet::kOpaquePath) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  switch (set) {
    case EncodeSet::kFragment:
      return c == '`';
    case EncodeSet::kQuery:
      return c == '#';
    case EncodeSet::kSpecialQuery:
      return c == '#' || c == '\'';
    case EncodeSet::kPath:
      return c == '#' || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return c == '#' || c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' ||
             c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
             c == '^' || c == '|';
    case EncodeSet::kOpaquePath:
      break;
  }
  return false;
}

// Works byte by byte, so a UTF-8 character becomes one escape per byte: the bytes C3 A9 give
// "%C3%A9".
void AppendEncoded(std::string_view text, EncodeSet set, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (MustEncode(c, set)) {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0xF]);
    } else {
      out->push_back(ch);
    }
  }
}

std::string Encoded(std::string_view text, EncodeSet set) {
  std::string out;
  AppendEncoded(text, set, &out);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// '%' is not listed because the two host parsers differ on it: ParseOpaqueHost() keeps escapes,
// while ParseSpecialHost() decodes them and then refuses any '%' that is left.
bool IsForbiddenHostChar(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A bracketed IPv6 literal, kept as written but lower-cased.
bool ParseIpv6Literal(std::string_view text, std::string* out) {
  // The shortest literal that passes is "[::]", four characters. The length test also keeps
  // front() and back() from being called on empty text.
  if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
  std::string_view inner = text.substr(1, text.size() - 2);
  if (inner.find(':') == std::string_view::npos) return false;
  for (char c : inner) {
    if (!IsHexDigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  }
  *out = "[" + ToLowerASCII(inner) + "]";
  return true;
}

// The host of a scheme with an authority: percent-decoded, ASCII only,
// lower-cased, no forbidden characters.
bool ParseSpecialHost(std::string_view text, std::string* out) {
  if (!text.empty() && text.front() == '[') return ParseIpv6Literal(text, out);
  // Decoding comes before the checks so that an escape cannot bring in a delimiter: "a%2Fb"
  // decodes to "a/b" and is refused, while "ex%41mple" ends up as "example". A '%' still present
  // afterwards comes from a malformed escape or from "%25", and fails too.
  std::string decoded = PercentDecode(text);
  for (char ch : decoded) {
    auto c = static_cast<unsigned char>(ch);
    if (c > 0x7F || IsC0Control(c) || IsForbiddenHostChar(c) || c == '%') return false;
  }
  *out = ToLowerASCII(decoded);
  return true;
}

// The host of any other scheme: kept as written, controls and non-ASCII
// bytes encoded.
bool ParseOpaqueHost(std::string_view text, std::string* out) {
  if (!text.empty() && text.front() == '[') return ParseIpv6Literal(text, out);
  for (char ch : text) {
    if (IsForbiddenHostChar(static_cast<unsigned char>(ch))) return false;
  }
  *out = Encoded(text, EncodeSet::kOpaquePath);
  return true;
}

bool ParsePort(std::string_view text, int default_port, std::string* out) {
  uint32_t port = 0;
  for (char c : text) {
    if (!IsAsciiDigit(static_cast<unsigned char>(c))) return false;
    port = port * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so `port` is at most 65535 before the next multiplication and
    // cannot overflow, however long the text is.
    if (port > 65535) return false;
  }
  if (text.empty() || static_cast<int>(port) == default_port) {
    out->clear();
  } else {
    *out = std::to_string(port);
  }
  return true;
}

// The escaped spellings count as dots too; otherwise "%2e%2e" would stay in the path as an
// ordinary segment.
bool IsSingleDot(std::string_view segment) {
  return segment == "." || EqualsCaseInsensitiveASCII(segment, "%2e");
}

bool IsDoubleDot(std::string_view segment) {
  return segment == ".." || EqualsCaseInsensitiveASCII(segment, ".%2e") ||
         EqualsCaseInsensitiveASCII(segment, "%2e.") ||
         EqualsCaseInsensitiveASCII(segment, "%2e%2e");
}

// A hierarchical path (empty, or starting with '/'), with its dot segments
// resolved and its characters encoded. Special schemes also treat '\' as a
// separator.
std::string CanonicalPath(std::string_view path, bool special) {
  std::string text(path);
  if (special) {
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
  }
  if (text.empty()) return special ? "/" : "";
  std::vector<std::string> segments;
  // Drops the leading '/', which callers must supply for any non-empty path.
  std::string_view rest = std::string_view(text).substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (IsDoubleDot(segment)) {
      // A ".." at the root has nothing to remove and is ignored: "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
      // A final dot segment leaves an empty segment behind, which keeps the trailing slash:
      // "/a/b/.." becomes "/a/", not "/a".
      if (last) segments.emplace_back();
    } else if (IsSingleDot(segment)) {
      if (last) segments.emplace_back();
    } else {
      // Empty segments are kept, so "/a//b" keeps its double slash.
      segments.push_back(Encoded(segment, EncodeSet::kPath));
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string out;
  for (const std::string& segment : segments) {
    out.push_back('/');
    out += segment;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

// Decodes once and leaves malformed escapes as they are: "%41" gives "A", "100%" and "%zz" are
// unchanged, and "%2541" gives "%41".
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Url::Url(std::string_view text) {
  valid_ = Parse(text);
  if (valid_) {
    BuildSpec();
  } else {
    // Parse() fills the members as it goes, so a late failure such as a bad port leaves a scheme
    // and host behind. They are cleared here, while spec_ keeps the cleaned input, which spec()
    // hides for an invalid URL.
    scheme_.clear();
    username_.clear();
    password_.clear();
    host_.clear();
    port_.clear();
    path_.clear();
    query_.clear();
    ref_.clear();
    has_authority_ = has_query_ = has_ref_ = false;
  }
}

const std::string& Url::spec() const {
  static const std::string kEmpty;
  return valid_ ? spec_ : kEmpty;
}

// Returns -1 when the port is absent or was the scheme's default, since ParsePort() drops both. A
// stored port is plain digits up to 65535, so std::stoi() cannot fail on it.
int Url::IntPort() const {
  if (port_.empty()) return -1;
  return std::stoi(port_);
}

int Url::EffectiveIntPort() const {
  if (!port_.empty()) return IntPort();
  const SpecialScheme* special = FindSpecialScheme(scheme_);
  return special ? special->default_port : -1;
}

bool Url::Parse(std::string_view text) {
  // Trim controls and spaces at both ends; drop tabs and line breaks.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsC0ControlOrSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsC0ControlOrSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string input;
  input.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') input.push_back(text[i]);
  }
  // Kept from the start so that the text is still there if a check below fails; BuildSpec()
  // overwrites it on success.
  spec_ = input;

  // Scheme.
  if (input.empty() || !IsAsciiAlpha(static_cast<unsigned char>(input[0]))) return false;
  size_t colon = 1;
  while (colon < input.size() &&
         (IsAsciiAlpha(static_cast<unsigned char>(input[colon])) ||
          IsAsciiDigit(static_cast<unsigned char>(input[colon])) || input[colon] == '+' ||
          input[colon] == '-' || input[colon] == '.'))
    ++colon;
  if (colon >= input.size() || input[colon] != ':') return false;
  scheme_ = ToLowerASCII(std::string_view(input).substr(0, colon));
  // `rest` and the views cut from it point into the local `input`, which must stay unmodified from
  // here on. The members hold their own copies.
  std::string_view rest = std::string_view(input).substr(colon + 1);

  // Fragment and query come off the end first: neither may hold the other's
  // delimiter in a way that changes where they start.
  size_t hash = rest.find('#');
  // The fragment is cut first because it may contain '?': in "a?b#c?d" the query is "b" and the
  // fragment "c?d". The has_ flags record a bare '#' or '?', which an empty string alone could
  // not.
  if (hash != std::string_view::npos) {
    has_ref_ = true;
    ref_ = Encoded(rest.substr(hash + 1), EncodeSet::kFragment);
    rest = rest.substr(0, hash);
  }
  const SpecialScheme* special = FindSpecialScheme(scheme_);
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    has_query_ = true;
    query_ = Encoded(rest.substr(question + 1),
                     special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
    rest = rest.substr(0, question);
  }

  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  auto starts_with_two_slashes = [&](std::string_view s) {
    return s.size() >= 2 && is_slash(s[0]) && is_slash(s[1]);
  };

  if (special && scheme_ != "file") {
    // Any run of slashes leads to the authority, as browsers read it.
    size_t start = 0;
    while (start < rest.size() && is_slash(rest[start])) ++start;
    rest = rest.substr(start);
    has_authority_ = true;
  } else if (starts_with_two_slashes(rest)) {
    rest = rest.substr(2);
    has_authority_ = true;
  } else if (scheme_ == "file") {
    // "file:/etc/hosts" names a local file like "file:///etc/hosts".
    has_authority_ = true;
    // A missing leading slash is added, so "file:etc/hosts" also gives "/etc/hosts". The host
    // stays empty, and any query or fragment was already stored above.
    path_ = CanonicalPath(rest.empty() || is_slash(rest[0]) ? std::string(rest)
                                                            : "/" + std::string(rest),
                          true);
    return true;
  }

  if (has_authority_) {
    // Looking for a slash is enough to find the end, because the query and fragment have already
    // been cut off.
    size_t authority_end = 0;
    while (authority_end < rest.size() && !is_slash(rest[authority_end])) ++authority_end;
    std::string_view authority = rest.substr(0, authority_end);
    rest = rest.substr(authority_end);

    // The last '@' ends the user info and the first ':' inside it splits name from password.
    // "a@b:c:d@host" gives the name "a%40b", the password "c%3Ad" and the host "host".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      if (scheme_ == "file") return false;
      std::string_view userinfo = authority.substr(0, at);
      size_t user_colon = userinfo.find(':');
      username_ = Encoded(userinfo.substr(0, user_colon), EncodeSet::kUserinfo);
      if (user_colon != std::string_view::npos)
        password_ = Encoded(userinfo.substr(user_colon + 1), EncodeSet::kUserinfo);
      authority = authority.substr(at + 1);
    }

    std::string_view host = authority;
    std::string_view port;
    bool has_port = false;
    // A colon before the closing bracket belongs to an IPv6 literal: "[::1]" has no port, while in
    // "[::1]:80" the last colon comes after the bracket and starts one.
    size_t bracket = authority.rfind(']');
    size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
      host = authority.substr(0, port_colon);
      port = authority.substr(port_colon + 1);
      has_port = true;
    }
    if (special) {
      if (!ParseSpecialHost(host, &host_)) return false;
      if (scheme_ == "file") {
        if (has_port) return false;
        if (host_ == "localhost") host_.clear();
      } else if (host_.empty()) {
        return false;
      }
    } else {
      if (!ParseOpaqueHost(host, &host_)) return false;
      if (host_.empty() && (has_port || !username_.empty() || !password_.empty())) return false;
    }
    if (has_port && !ParsePort(port, special ? special->default_port : -1, &port_)) return false;
    path_ = CanonicalPath(rest, special != nullptr);
    return true;
  }

  // Without an authority, a leading '/' makes the path hierarchical, with dot segments resolved.
  // Anything else, such as the address part of a mailto URL, is opaque and keeps its dots and
  // slashes. Resolve() tells the two apart by the same first character.
  if (!rest.empty() && rest[0] == '/') {
    path_ = CanonicalPath(rest, false);
  } else {
    path_ = Encoded(rest, EncodeSet::kOpaquePath);
  }
  return true;
}

void Url::BuildSpec() {
  std::string spec = scheme_;
  spec.push_back(':');
  if (has_authority_) {
    spec += "//";
    // An empty password loses its colon, so "u:@h" is written "u@h"; an empty name with a password
    // keeps it, as in ":p@h".
    if (!username_.empty() || !password_.empty()) {
      spec += username_;
      if (!password_.empty()) {
        spec.push_back(':');
        spec += password_;
      }
      spec.push_back('@');
    }
    spec += host_;
    if (!port_.empty()) {
      spec.push_back(':');
      spec += port_;
    }
  }
  spec += path_;
  if (has_query_) {
    spec.push_back('?');
    spec += query_;
  }
  if (has_ref_) {
    spec.push_back('#');
    spec += ref_;
  }
  spec_ = std::move(spec);
}

std::ostream& operator<<(std::ostream& out, const Url& url) {
  return out << url.possibly_invalid_spec();
}

}  // namespace platform::base

namespace platform::base {
namespace {

// The input as the parser sees it: controls and spaces trimmed, tabs and
// line breaks removed.
std::string CleanInput(std::string_view text) {
  // Must trim and drop the same characters as Parse(), or Resolve() would classify a reference
  // differently from the way the parser later reads it.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string input;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') input.push_back(text[i]);
  }
  return input;
}

// The lower-cased scheme of `input`, or empty when it does not start with
// one.
std::string SchemeOf(std::string_view input) {
  // Follows the scheme scan in Parse(). A character that cannot be in a scheme ends the search, so
  // "a/b:c" has no scheme and is treated as relative.
  if (input.empty() || !IsAsciiAlpha(static_cast<unsigned char>(input[0]))) return {};
  for (size_t i = 1; i < input.size(); ++i) {
    char c = input[i];
    if (c == ':') return ToLowerASCII(input.substr(0, i));
    if (!IsAsciiAlpha(static_cast<unsigned char>(c)) &&
        !IsAsciiDigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return {};
  }
  return {};
}

}  // namespace

Url Url::Resolve(std::string_view reference) const {
  if (!valid_) return Url();
  std::string input = CleanInput(reference);
  const bool special = FindSpecialScheme(scheme_) != nullptr;

  std::string scheme = SchemeOf(input);
  if (!scheme.empty()) {
    // Another scheme, or a non-special one, makes the reference absolute;
    // "http:g" against an http URL is relative, as browsers read it.
    if (scheme != scheme_ || !special) return Url(input);
    // Removes the scheme and its colon, so "http:g" continues as "g".
    input.erase(0, scheme.size() + 1);
  }
  if (special) {
    for (char& c : input) {
      if (c == '\\') c = '/';
    }
  }

  std::string_view rest = input;
  // Optional, so that a reference ending in a bare '#' still produces an empty fragment, unlike
  // one without '#'.
  std::optional<std::string_view> fragment;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  // An opaque path has no hierarchy to merge with, so such a base accepts nothing but a fragment
  // reference. An empty reference gives an invalid URL here.
  const bool opaque = !has_authority_ && (path_.empty() || path_[0] != '/');
  if (opaque) {
    if (!rest.empty() || !fragment) return Url();
    // Cuts the old fragment and its '#' off the end of the canonical text: "mailto:a#b" with "#c"
    // becomes "mailto:a#c".
    std::string spec = spec_.substr(0, has_ref_ ? spec_.size() - ref_.size() - 1 : spec_.size());
    return Url(spec + "#" + std::string(*fragment));
  }
  // A reference starting with "//" brings its own authority, so nothing but the scheme is taken
  // from this URL.
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') return Url(scheme_ + ":" + input);

  std::optional<std::string_view> query;
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }

  std::string path;
  std::string query_text;
  bool has_query = false;
  if (query) {
    has_query = true;
    query_text = std::string(*query);
  }
  if (!rest.empty() && rest[0] == '/') {
    path = std::string(rest);
  } else if (rest.empty()) {
    // An empty path keeps the base path, and the base query too unless the reference has its own.
    // Against "/a?y", "#f" gives "/a?y#f" and "?x" gives "/a?x". The base fragment is not carried
    // over.
    path = path_;
    if (!query && has_query_) {
      has_query = true;
      query_text = query_;
    }
  } else if (has_authority_ && path_.empty()) {
    path = "/" + std::string(rest);
  } else {
    // Replaces what follows the last slash: "../g" against "/a/b/c" merges to "/a/b/../g", which
    // the parser turns into "/a/g". The path starts with '/' in this branch, so rfind() finds one.
    size_t slash = path_.rfind('/');
    path = path_.substr(0, slash + 1) + std::string(rest);
  }
  // The parser removes the dot segments of the merged path.
  std::string spec = scheme_ + ":";
  if (has_authority_) {
    spec += "//";
    if (!username_.empty() || !password_.empty()) {
      spec += username_;
      if (!password_.empty()) spec += ":" + password_;
      spec += "@";
    }
    spec += host_;
    if (!port_.empty()) spec += ":" + port_;
  }
  spec += path;
  if (has_query) spec += "?" + query_text;
  if (fragment) spec += "#" + std::string(*fragment);
  return Url(spec);
}

// Returns an invalid URL for a relative path or one containing a NUL byte.
Url FilePathToFileUrl(const FilePath& path) {
  const std::string& value = path.value();
  if (!path.IsAbsolute() || value.find('\0') != std::string::npos) return Url();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string spec = "file://";
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes with a meaning to the parser have to be escaped: a bare '?' or '#' would end the path,
    // '\' would turn into '/', and a line break would be dropped. '%' is escaped as well, so a
    // file named "a%41" becomes "a%2541" and decodes back to its own name.
    const bool keep = IsAsciiAlpha(c) || IsAsciiDigit(c) ||
                      std::string_view("-._~/!$&'()*+,;=:@").find(ch) != std::string_view::npos;
    if (keep) {
      spec.push_back(ch);
    } else {
      spec.push_back('%');
      spec.push_back(kHex[c >> 4]);
      spec.push_back(kHex[c & 0xF]);
    }
  }
  return Url(spec);
}

// Leaves `path` untouched on failure. A URL naming a host is refused, since a local path has no
// place for it; the query and fragment are ignored.
bool FileUrlToFilePath(const Url& url, FilePath* path) {
  if (!url.is_valid() || !url.SchemeIsFile() || !url.host().empty()) return false;
  const std::string& encoded = url.path();
  for (size_t i = 0; i + 2 < encoded.size(); ++i) {
    if (encoded[i] != '%') continue;
    // An escaped slash is part of a segment, but decoding would make it a separator: "/a%2Fb"
    // would name the file b in directory a. This has to be checked before decoding, when the two
    // can still be told apart.
    if (encoded[i + 1] == '2' && (encoded[i + 2] == 'f' || encoded[i + 2] == 'F')) return false;
    if (encoded[i + 1] == '0' && encoded[i + 2] == '0') return false;
  }
  std::string decoded = PercentDecode(encoded);
  if (decoded.empty() || decoded[0] != '/' || decoded.find('\0') != std::string::npos)
    return false;
  *path = FilePath(decoded);
  return true;
}

}  // namespace platform::base
