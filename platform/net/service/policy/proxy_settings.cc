/*
 * Turns proxy settings text into value types and picks the proxies of one URL from them.
 * Preference values and environment variables both end up in ProxyRules::Parse and
 * ProxyBypassRules::Parse, which drop what they cannot read instead of failing as a whole.
 * ProxiesFor then checks the mode, the bypass rules and the scheme's server list, in that order.
 * PAC configurations take another path: SanitizeUrlForPac prepares the script's input,
 * ParsePacResult reads its answer and DecideFromPac settles what a failure means. ParseProxyServer
 * is shared by the rules, environment and PAC paths, so a change to what it accepts reaches them
 * all.
 */
#include "platform/net/service/policy/proxy_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace platform::net::policy {

namespace {

// Host names longer than this are not names (and keep matching bounded).
constexpr size_t kMaxHostLength = 253;
// A PAC answer is a short list; anything past these is not read.
constexpr size_t kMaxPacAnswerBytes = 64 * 1024;
constexpr size_t kMaxPacAnswerEntries = 32;

// Strips spaces and tabs only, and returns a view into the caller's text. A line break left at
// either end stays, and the host character check in ParseProxyServer then refuses it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int> ParsePort(std::string_view text) {
  // Five digits at most keep the sum below at 99999 or less, so it cannot overflow. Empty text is
  // refused, which makes "host:" malformed rather than a host without a port. Zero passes; a
  // caller that needs a real port checks for it.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

// Upper case is not accepted, so callers must lower the host first, as ParseProxyServer does.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Parses an IPv4 or IPv6 literal (IPv6 without brackets) into bytes.
std::optional<std::vector<uint8_t>> ParseIp(std::string_view text) {
  // 45 characters is the longest text form of an IPv6 address, one with an embedded IPv4 tail.
  if (text.empty() || text.size() > 45) return std::nullopt;
  // inet_pton needs a terminated string, which a view does not promise.
  std::string s(text);
  uint8_t buf[16];
  // The result's size, 4 or 16 bytes, is the only record of the address family; Matches and
  // PrefixMatches rely on it.
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return std::vector<uint8_t>(buf, buf + 4);
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) return std::vector<uint8_t>(buf, buf + 16);
  return std::nullopt;
}

// Splits "host[:port]" or "[v6][:port]"; the host comes back without
// brackets. False when the brackets or the port are malformed.
bool SplitHostPort(std::string_view text, std::string_view* host, std::optional<int>* port) {
  *port = std::nullopt;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    *host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    // Success with an unset port means that none was written; the caller picks the default. "[]"
    // also gets here with an empty host, so callers have to check for that.
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    *port = ParsePort(rest.substr(1));
    return port->has_value();
  }
  size_t colon = text.rfind(':');
  // Exactly one colon separates host and port: in "proxy:3128" the first and the last colon are
  // the same one, while in "fe80::1" they differ.
  if (colon != std::string_view::npos && text.find(':') == colon) {
    *host = text.substr(0, colon);
    *port = ParsePort(text.substr(colon + 1));
    return port->has_value();
  }
  if (colon != std::string_view::npos) {
    // Several colons without brackets: a bare IPv6 literal.
    *host = text;
    return true;
  }
  *host = text;
  return true;
}

// '*' any run, '?' one character; both strings already in lower case.
// Iterative with one back-track point, so linear-ish and never recursive.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // Takes the cheap step first: one text character against one pattern character.
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and where its run starts, and first tries an empty run. A later star
      // replaces this one, since the earlier part of the pattern is already matched.
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes just after it.
      // With "*.com" and "a.b.com", the first dot matches but 'b' is not 'c', so the star grows to
      // "a." and then "a.b", after which ".com" fits.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so only trailing stars, which can match nothing, may remain in the
  // pattern.
  return p == pattern.size();
}

bool PrefixMatches(const std::vector<uint8_t>& address, const std::vector<uint8_t>& block,
                   int prefix_length) {
  // An IPv4 address never matches an IPv6 block, or the reverse.
  if (address.size() != block.size()) return false;
  int full = prefix_length / 8;
  if (std::memcmp(address.data(), block.data(), static_cast<size_t>(full)) != 0) return false;
  int rest = prefix_length % 8;
  // Needed for full-length prefixes too: with /32, `full` is 4 and indexing below would read past
  // the four bytes.
  if (rest == 0) return true;
  uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
  return (address[full] & mask) == (block[full] & mask);
}

// The URL's host without IPv6 brackets.
std::string_view BareHost(const base::Url& url) {
  std::string_view host = url.host();
  // ParseIp and the bypass rules work on addresses without brackets, so a URL host such as "[::1]"
  // has to lose them before comparison.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace

std::string ProxyServer::HostAndPort() const {
  std::string out;
  // Only an IPv6 literal holds a colon. Without brackets its last group could not be told from the
  // port.
  if (host.find(':') != std::string::npos) {
    out = "[" + host + "]";
  } else {
    out = host;
  }
  out += ":" + std::to_string(port);
  return out;
}

// Writes the form that ParsePacResult reads back. The port is always written, so defaults need not
// be known by the reader.
std::string ProxyServer::ToPacString() const {
  switch (kind) {
    case Kind::kDirect:
      return std::string(names::kPacDirect);
    case Kind::kHttp:
      return std::string(names::kPacProxy) + " " + HostAndPort();
    case Kind::kHttps:
      return std::string(names::kPacHttps) + " " + HostAndPort();
  }
  return {};
}

std::string ProxyListToPacString(const ProxyList& list) {
  std::string out;
  for (const ProxyServer& server : list) {
    if (!out.empty()) out += names::kPacListSeparator;
    out += server.ToPacString();
  }
  return out;
}

std::optional<ProxyServer> ParseProxyServer(std::string_view text,
                                            ProxyServer::Kind default_kind) {
  text = Trim(text);
  if (text.empty() || text.size() > kMaxHostLength + 16) return std::nullopt;
  ProxyServer server;
  server.kind = default_kind;
  size_t sep = text.find("://");
  if (sep != std::string_view::npos) {
    std::string kind = base::ToLowerASCII(text.substr(0, sep));
    text = text.substr(sep + 3);
    if (kind == "http") {
      server.kind = ProxyServer::Kind::kHttp;
    } else if (kind == "https") {
      server.kind = ProxyServer::Kind::kHttps;
    } else if (kind == "direct") {
      return text.empty() ? std::optional<ProxyServer>(ProxyServer::Direct()) : std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Reached only when the caller's default kind is direct and the text names no kind; the text
  // itself is then ignored.
  if (server.kind == ProxyServer::Kind::kDirect) return ProxyServer::Direct();
  // An environment value may be a URL with a trailing slash.
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  // Credentials in a proxy URL are not sent anywhere: refuse them rather
  // than silently proxy without them.
  if (text.find('@') != std::string_view::npos || text.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view host;
  std::optional<int> port;
  if (!SplitHostPort(text, &host, &port)) return std::nullopt;
  if (host.empty() || host.size() > kMaxHostLength) return std::nullopt;
  std::string lower = base::ToLowerASCII(host);
  if (lower.find(':') != std::string::npos) {
    // Only an IPv6 literal has colons; checked by character first, since
    // the address parser stops at a NUL and would take what precedes it.
    if (lower.find_first_not_of("0123456789abcdef:.") != std::string::npos || !ParseIp(lower))
      return std::nullopt;
  } else {
    for (char c : lower) {
      if (!IsHostChar(c)) return std::nullopt;
    }
  }
  server.host = std::move(lower);
  server.port = static_cast<uint16_t>(
      port.value_or(server.kind == ProxyServer::Kind::kHttps ? 443 : 80));
  if (server.port == 0) return std::nullopt;
  return server;
}

// Appends each usable server to the list its entry names, in text order, and keeps duplicates.
// "http=a,b;c" gives http_ = a, b and all_ = c; a second "http=d" would add d after b.
ProxyRules ProxyRules::Parse(std::string_view text) {
  ProxyRules rules;
  for (std::string_view entry : base::SplitStringPiece(text, ";", base::TRIM_WHITESPACE,
                                                       base::SPLIT_WANT_NONEMPTY)) {
    ProxyList* target = &rules.all_;
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos) {
      std::string scheme = base::ToLowerASCII(Trim(entry.substr(0, eq)));
      entry = entry.substr(eq + 1);
      if (scheme == "http") {
        target = &rules.http_;
      } else if (scheme == "https") {
        target = &rules.https_;
      } else {
        continue;
      }
    }
    for (std::string_view server_text : base::SplitStringPiece(
             entry, ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
      if (std::optional<ProxyServer> server = ParseProxyServer(server_text)) {
        target->push_back(std::move(*server));
      }
    }
  }
  return rules;
}

// The reference points into these rules or at a static empty list, so it must not outlive the
// rules. An http_ or https_ list whose servers were all unusable is empty and falls through to
// all_.
const ProxyList& ProxyRules::ServersFor(const base::Url& url) const {
  static const ProxyList kNone;
  if (url.SchemeIs("http") && !http_.empty()) return http_;
  if (url.SchemeIs("https") && !https_.empty()) return https_;
  // Entries without a scheme serve the schemes that have no list of their
  // own: "http=a" alone leaves https direct, "http=a;b" sends it to b.
  if (url.SchemeIs("http") || url.SchemeIs("https") || url.SchemeIs("ws") || url.SchemeIs("wss")) {
    // WebSocket schemes use only this list: with "https=a" alone, a wss URL finds it empty and
    // ProxiesFor sends it direct.
    return all_;
  }
  return kNone;
}

ProxyBypassRules ProxyBypassRules::Parse(std::string_view text) {
  ProxyBypassRules out;
  for (std::string_view entry : base::SplitStringPiece(text, ",; \t\r\n", base::TRIM_WHITESPACE,
                                                       base::SPLIT_WANT_NONEMPTY)) {
    // Bounds the pattern length that Matches has to work through for each URL.
    if (entry.size() > kMaxHostLength + 32) continue;
    Rule rule;
    std::string lower = base::ToLowerASCII(entry);
    if (lower == names::kBypassLocal) {
      rule.type = Rule::Type::kLocal;
      out.rules_.push_back(std::move(rule));
      continue;
    }
    // Everything below reads the lowered copy, so schemes and patterns are stored in lower case.
    // `rest` and the views cut from it point into `lower` and must be copied into the rule.
    std::string_view rest = lower;
    size_t sep = rest.find("://");
    // The scheme has to go before the search for a slash, or its "://" would be taken for a CIDR
    // separator.
    if (sep != std::string_view::npos) {
      rule.scheme = std::string(rest.substr(0, sep));
      rest = rest.substr(sep + 3);
    }
    // CIDR block: "10.0.0.0/8", "fe80::/10", "[fe80::]/10".
    size_t slash = rest.find('/');
    // An entry with a slash is a CIDR block or nothing: if its address or prefix does not parse,
    // it is dropped, not tried as a host pattern.
    if (slash != std::string_view::npos) {
      std::string_view address = rest.substr(0, slash);
      if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
      }
      std::optional<std::vector<uint8_t>> bytes = ParseIp(address);
      // ParsePort serves here as a plain decimal reader. The range check that follows is the real
      // limit: 32 for IPv4, 128 for IPv6. PrefixMatches depends on it to stay within the address
      // bytes.
      std::optional<int> prefix = ParsePort(rest.substr(slash + 1));
      if (!bytes || !prefix || *prefix > static_cast<int>(bytes->size() * 8)) continue;
      rule.type = Rule::Type::kCidr;
      rule.address = std::move(*bytes);
      rule.prefix_length = *prefix;
      out.rules_.push_back(std::move(rule));
      continue;
    }
    std::string_view host;
    std::optional<int> port;
    if (!SplitHostPort(rest, &host, &port) || host.empty()) continue;
    rule.port = port.value_or(-1);
    if (std::optional<std::vector<uint8_t>> bytes = ParseIp(host)) {
      // A single address is a block of one.
      rule.type = Rule::Type::kCidr;
      // Must come before the move below. Taken from an emptied vector the length would be 0, and a
      // zero-length prefix matches every address of its family.
      rule.prefix_length = static_cast<int>(bytes->size() * 8);
      rule.address = std::move(*bytes);
      out.rules_.push_back(std::move(rule));
      continue;
    }
    rule.type = Rule::Type::kHostPattern;
    // ".example.com" becomes "*.example.com", which matches "a.example.com" but not "example.com"
    // itself, because the dot has to be present.
    rule.pattern = host.front() == '.' ? "*" + std::string(host) : std::string(host);
    out.rules_.push_back(std::move(rule));
  }
  return out;
}

// One matching rule is enough, so the order of the rules does not affect the result. The host is
// parsed as an address once, up front: names are tested by pattern and literals by block.
bool ProxyBypassRules::Matches(const base::Url& url) const {
  if (!url.is_valid()) return false;
  std::string_view host = BareHost(url);
  std::optional<std::vector<uint8_t>> ip = ParseIp(host);
  int port = url.EffectiveIntPort();
  for (const Rule& rule : rules_) {
    if (!rule.scheme.empty() && !url.SchemeIs(rule.scheme)) continue;
    if (rule.port != -1 && rule.port != port) continue;
    switch (rule.type) {
      // The `!ip` test matters for the dot check: an IPv6 literal such as 2001:db8::1 has no dot
      // and would otherwise count as a local name.
      case Rule::Type::kLocal:
        // Names without a dot, and this machine under any of its names:
        // traffic that never leaves the machine has no use for a proxy.
        if (!ip && (host.find('.') == std::string_view::npos ||
                    base::EndsWith(host, ".localhost", base::CompareCase::INSENSITIVE_ASCII))) {
          return true;
        }
        if (ip && ((ip->size() == 4 && (*ip)[0] == 127) ||
                   (ip->size() == 16 && *ip == std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 1}))) {
          return true;
        }
        break;
      case Rule::Type::kHostPattern:
        if (!ip && WildcardMatch(host, rule.pattern)) return true;
        // A bare-host pattern of "*" also covers IP literals.
        if (ip && rule.pattern == "*") return true;
        break;
      case Rule::Type::kCidr:
        if (ip && PrefixMatches(*ip, rule.address, rule.prefix_length)) return true;
        break;
    }
  }
  return false;
}

// ProxyModeFromName casts from one enum to the other, so a renumbering on either side has to stop
// the build.
static_assert(static_cast<int>(ProxyMode::kSystem) == static_cast<int>(prefs::ProxyMode::kSystem) &&
              static_cast<int>(ProxyMode::kFixedServers) == static_cast<int>(prefs::ProxyMode::kFixedServers) &&
              static_cast<int>(ProxyMode::kPacScript) == static_cast<int>(prefs::ProxyMode::kPacScript) &&
              static_cast<int>(ProxyMode::kAutoDetect) == static_cast<int>(prefs::ProxyMode::kAutoDetect));

// Searches by the preference's own names, so the spellings live in one place. The match is exact,
// including case.
std::optional<ProxyMode> ProxyModeFromName(std::string_view name) {
  for (ProxyMode mode : {ProxyMode::kDirect, ProxyMode::kAutoDetect, ProxyMode::kPacScript,
                         ProxyMode::kFixedServers, ProxyMode::kSystem}) {
    if (name == prefs::ProxyModeName(static_cast<prefs::ProxyMode>(mode))) return mode;
  }
  return std::nullopt;
}

ProxySettings ProxySettings::Parse(ProxyMode mode, std::string_view pac_url, bool pac_mandatory,
                                   std::string_view rules, std::string_view bypass,
                                   const EnvironmentLookup& environment) {
  ProxySettings settings;
  switch (mode) {
    case ProxyMode::kDirect:
    // Both leave the default settings, whose mode is direct.
    case ProxyMode::kAutoDetect:
      break;
    case ProxyMode::kPacScript:
      settings.mode = ProxyMode::kPacScript;
      // The URL is stored as given; nothing is checked or fetched here.
      settings.pac_url = std::string(pac_url);
      settings.pac_mandatory = pac_mandatory;
      break;
    case ProxyMode::kFixedServers:
      settings.rules = ProxyRules::Parse(rules);
      settings.bypass = ProxyBypassRules::Parse(bypass);
      if (!settings.rules.empty()) settings.mode = ProxyMode::kFixedServers;
      break;
    case ProxyMode::kSystem:
      settings = FromEnvironment(environment);
      break;
  }
  return settings;
}

ProxySettings ProxySettings::FromDictionary(const base::Value::Dict& dict,
                                            const EnvironmentLookup& environment) {
  const std::string* mode_name = dict.FindString(prefs::kProxyModeKey);
  std::optional<ProxyMode> mode = mode_name ? ProxyModeFromName(*mode_name) : std::nullopt;
  if (!mode) return {};
  // Returns views into the dictionary's strings, which outlive the call to Parse; Parse copies
  // what it keeps. A missing key reads as empty text.
  auto text = [&dict](std::string_view key) -> std::string_view {
    const std::string* value = dict.FindString(key);
    return value ? std::string_view(*value) : std::string_view();
  };
  return Parse(*mode, text(prefs::kProxyPacUrlKey),
               dict.FindBool(prefs::kProxyPacMandatoryKey).value_or(false),
               text(prefs::kProxyServerKey), text(prefs::kProxyBypassListKey), environment);
}

ProxySettings ProxySettings::FromEnvironment(const EnvironmentLookup& environment) {
  ProxySettings settings;
  // Calling an empty std::function would throw, so no lookup means direct settings.
  if (!environment) return settings;
  auto read = [&environment](std::string_view lower,
                             std::optional<std::string_view> upper) -> std::string {
    std::optional<std::string> value = environment(lower);
    // A variable that is set but empty counts as unset here and lets the upper-case name decide.
    if ((!value || value->empty()) && upper) value = environment(*upper);
    return value.value_or(std::string());
  };
  std::string http = read(names::kEnvHttpProxy, std::nullopt);
  std::string https = read(names::kEnvHttpsProxy, "HTTPS_PROXY");
  std::string no_proxy = read(names::kEnvNoProxy, "NO_PROXY");
  // Rebuilt as rules text so that both variables go through one parser.
  auto rule = [](std::string_view scheme, const std::string& value) -> std::string {
    std::optional<ProxyServer> server = ParseProxyServer(value);
    if (!server || server->is_direct()) return {};
    return std::string(scheme) + "=" +
           (server->kind == ProxyServer::Kind::kHttps ? "https://" : "http://") +
           server->HostAndPort() + ";";
  };
  settings.rules = ProxyRules::Parse(rule("http", http) + rule("https", https));
  // curl's reading of no_proxy: "example.com" and ".example.com" both mean
  // the domain and its sub-domains; "*" means everything.
  std::string bypass;
  for (std::string_view entry : base::SplitStringPiece(no_proxy, ", \t", base::TRIM_WHITESPACE,
                                                       base::SPLIT_WANT_NONEMPTY)) {
    std::string_view domain = entry;
    while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    // An entry of dots alone leaves nothing to match.
    if (domain.empty()) continue;
    if (!bypass.empty()) bypass += ",";
    bypass += std::string(domain);
    std::string_view host;
    std::optional<int> port;
    if (domain != "*" && SplitHostPort(domain, &host, &port) && !ParseIp(host) &&
        domain.find('/') == std::string_view::npos) {
      bypass += ",*." + std::string(domain);
    }
  }
  settings.bypass = ProxyBypassRules::Parse(bypass);
  if (!settings.rules.empty()) settings.mode = ProxyMode::kFixedServers;
  return settings;
}

std::optional<ProxyList> ProxySettings::ProxiesFor(const base::Url& url) const {
  if (mode == ProxyMode::kPacScript) return std::nullopt;
  // The mode is tested first, so bypass rules have an effect only with fixed servers.
  if (mode != ProxyMode::kFixedServers || bypass.Matches(url)) {
    return ProxyList{ProxyServer::Direct()};
  }
  const ProxyList& servers = rules.ServersFor(url);
  // The rules can name servers for another scheme only; the caller still gets a list it can try.
  if (servers.empty()) return ProxyList{ProxyServer::Direct()};
  return servers;
}

// The lookup reads the environment on each call and keeps no snapshot. A variable set to nothing
// comes back as an empty string, not nullopt.
EnvironmentLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate getenv's pointer.
    return std::string(value);
  };
}

std::optional<ProxyList> ParsePacResult(std::string_view answer) {
  if (answer.size() > kMaxPacAnswerBytes) answer = answer.substr(0, kMaxPacAnswerBytes);
  ProxyList list;
  size_t entries = 0;
  for (std::string_view entry : base::SplitStringPiece(answer, ";", base::TRIM_WHITESPACE,
                                                       base::SPLIT_WANT_NONEMPTY)) {
    // Counts before parsing, so skipped entries use up the limit too: the 33rd ends the loop
    // whatever the first 32 held.
    if (++entries > kMaxPacAnswerEntries) break;
    size_t space = entry.find_first_of(" \t");
    // Without a space the position is npos and substr takes the whole entry. Upper-casing makes
    // "proxy a:80" work like "PROXY a:80".
    std::string keyword = base::ToUpperASCII(entry.substr(0, space));
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : base::TrimWhitespaceASCII(entry.substr(space), base::TRIM_ALL);
    std::optional<ProxyServer> server;
    if (keyword == names::kPacDirect) {
      // "DIRECT" with anything after it is unusable, not a direct connection.
      if (rest.empty()) server = ProxyServer::Direct();
    } else if (keyword == names::kPacProxy || keyword == names::kPacHttps) {
      // "host:port" only: a kind prefix would let the answer pick another
      // protocol than its keyword says.
      if (!rest.empty() && rest.find("://") == std::string_view::npos) {
        server = ParseProxyServer(rest, keyword == names::kPacProxy ? ProxyServer::Kind::kHttp
                                                                    : ProxyServer::Kind::kHttps);
      }
    }
    // SOCKS, SOCKS4, SOCKS5 and unknown keywords: not supported, skipped.
    if (server && std::find(list.begin(), list.end(), *server) == list.end()) {
      // Duplicates keep their first place. "PROXY a:80; DIRECT; PROXY a" gives a:80 and then
      // direct, since the third entry gets default port 80 and equals the first.
      list.push_back(std::move(*server));
    }
  }
  if (list.empty()) return std::nullopt;
  return list;
}

std::string SanitizeUrlForPac(const base::Url& url) {
  if (!url.is_valid()) return {};
  std::string out = url.scheme() + "://" + url.host();
  if (!url.port().empty()) out += ":" + url.port();
  if (url.SchemeIs("https") || url.SchemeIs("wss")) return out + "/";
  out += url.path().empty() ? "/" : url.path();
  if (url.has_query()) out += "?" + url.query();
  return out;
}

ProxyDecision DecideFromPac(const ProxySettings& settings,
                            const std::optional<ProxyList>& pac_proxies) {
  // An empty list is treated like no list, which keeps the promise that an OK decision has at
  // least one proxy to try.
  if (pac_proxies && !pac_proxies->empty()) return {OK, *pac_proxies};
  if (settings.pac_mandatory) return {ERR_MANDATORY_PROXY_CONFIGURATION_FAILED, {}};
  return {OK, {ProxyServer::Direct()}};
}

}  // namespace platform::net::policy
