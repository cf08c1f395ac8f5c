// How a network context picks the proxies of a request: the parsed proxy
// rules, the bypass list, the mode, and the ordered list of proxies that a
// connection tries for one URL.
//
// Pure functions and value types: no sockets, no threads. The service
// parses a context's settings once (ProxySettings::Parse, or FromDictionary
// for the proxy preference's dictionary, or FromEnvironment for the system
// mode) and asks ProxiesFor(url) for each request; a PAC-script context
// asks the PAC runner (pac_runner.h) instead and turns its outcome into a
// decision with DecideFromPac. Every type is copyable and may be used from
// any thread; nothing here holds state between calls.
//
// Rules text: entries separated by ';', each "[scheme=]server[,server...]".
// "http=" and "https=" name the servers of that URL scheme; entries without
// "scheme=" serve the schemes that have no list of their own (other
// schemes, such as "ftp=" or "socks=", are skipped). A server is "[kind://]host[:port]":
// kinds "http" (the default, port 80), "https" (a proxy reached over TLS,
// port 443) and "direct" ("direct://", a direct connection). Unsupported
// kinds (socks, socks4, socks5, quic) and unparsable servers are skipped.
//
// Bypass text: entries separated by ',' or ';' (or spaces), each one of
//   "<local>"             a host name without a dot (so "localhost" too),
//                         a name under ".localhost", and the loopback
//                         addresses 127.0.0.0/8 and ::1;
//   "[scheme://]pattern[:port]"  a host pattern with '*' and '?' wildcards,
//                         matched without regard to case; ".example.com"
//                         means "*.example.com";
//   "ip[/prefix]"         an IPv4 or IPv6 literal or CIDR block (IPv6 in
//                         brackets when a port follows), matched against
//                         URLs whose host is an IP literal (no lookups).
// A port, when given, must equal the URL's effective port; a scheme, when
// given, the URL's scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/url.h"
#include "platform/base/values.h"

namespace platform::net::policy {

// One thing a connection may go through.
struct ProxyServer {
  enum class Kind { kDirect, kHttp, kHttps };
  Kind kind = Kind::kDirect;
  // Without brackets for IPv6; empty for kDirect.
  std::string host;
  uint16_t port = 0;

  static ProxyServer Direct() { return {}; }
  bool is_direct() const { return kind == Kind::kDirect; }
  // "host:port", "[v6]:port".
  std::string HostAndPort() const;
  // "DIRECT", "PROXY host:port", "HTTPS host:port".
  std::string ToPacString() const;

  friend bool operator==(const ProxyServer&, const ProxyServer&) = default;
};

// Tried in order; a failing proxy moves on to the next entry.
using ProxyList = std::vector<ProxyServer>;

// The list in the PAC result format, entries joined by "; ".
std::string ProxyListToPacString(const ProxyList& list);

// Reads "[kind://]host[:port]" with `default_kind` when no kind is written.
// nullopt for an unsupported kind, an empty or invalid host, or a bad port.
std::optional<ProxyServer> ParseProxyServer(std::string_view text,
                                            ProxyServer::Kind default_kind = ProxyServer::Kind::kHttp);

class ProxyRules {
 public:
  static ProxyRules Parse(std::string_view text);

  // No usable server at all: every URL goes direct.
  bool empty() const { return all_.empty() && http_.empty() && https_.empty(); }
  // The servers for `url`'s scheme; empty when the rules name none for it.
  const ProxyList& ServersFor(const base::Url& url) const;

  const ProxyList& all() const { return all_; }
  const ProxyList& http() const { return http_; }
  const ProxyList& https() const { return https_; }

 private:
  ProxyList all_;    // Entries without "scheme=".
  ProxyList http_;
  ProxyList https_;
};

class ProxyBypassRules {
 public:
  static ProxyBypassRules Parse(std::string_view text);

  bool Matches(const base::Url& url) const;
  size_t size() const { return rules_.size(); }

  struct Rule {
    enum class Type { kLocal, kHostPattern, kCidr };
    Type type = Type::kHostPattern;
    std::string scheme;   // Empty: any.
    std::string pattern;  // Lower case, for kHostPattern.
    int port = -1;        // -1: any.
    // For kCidr: the address bytes (4 or 16) and the prefix length.
    std::vector<uint8_t> address;
    int prefix_length = 0;
  };
  const std::vector<Rule>& rules() const { return rules_; }

 private:
  std::vector<Rule> rules_;
};

// The mode names as the proxy preference and the session's script
// interface write them: "direct", "auto_detect", "pac_script",
// "fixed_servers", "system".
// The numbers are those of the proxy preference's modes.
enum class ProxyMode : int { kDirect = 0, kAutoDetect = 1, kPacScript = 2, kFixedServers = 3, kSystem = 4 };
std::optional<ProxyMode> ProxyModeFromName(std::string_view name);

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct ProxySettings {
  ProxyMode mode = ProxyMode::kDirect;
  std::string pac_url;
  bool pac_mandatory = false;
  ProxyRules rules;
  ProxyBypassRules bypass;

  // Auto-detect has no discovery protocol here and goes direct; system is
  // read from the environment (FromEnvironment) when it is parsed, so the
  // result's mode is then fixed servers. Fixed servers with no usable
  // server are direct.
  static ProxySettings Parse(ProxyMode mode, std::string_view pac_url, bool pac_mandatory,
                             std::string_view rules, std::string_view bypass,
                             const EnvironmentLookup& environment);
  // The proxy preference's dictionary ({"mode": "fixed_servers", "server":
  // ..., "bypass_list": ...}). A missing or unknown mode is direct.
  static ProxySettings FromDictionary(const base::Value::Dict& dict,
                                      const EnvironmentLookup& environment);
  // http_proxy for http URLs, https_proxy for https URLs (HTTPS_PROXY when
  // that is unset), no_proxy (or NO_PROXY) as the bypass list with curl's
  // reading: "example.com" also covers its sub-domains, "*" covers all.
  // Upper-case HTTP_PROXY is not read: a CGI-style parent can set it from a
  // request header.
  static ProxySettings FromEnvironment(const EnvironmentLookup& environment);

  bool needs_pac() const { return mode == ProxyMode::kPacScript; }
  // The proxies to try for `url` when no script is involved: direct alone,
  // or the rules' servers for its scheme (direct when bypassed or none).
  // For a PAC-script configuration: nullopt (ask the PAC runner).
  std::optional<ProxyList> ProxiesFor(const base::Url& url) const;
};

// The environment of this process (getenv).
EnvironmentLookup ProcessEnvironment();

// The script's answer read as a proxy list: "DIRECT", "PROXY h:p" and
// "HTTPS h:p" entries separated by ';' (SOCKS and unknown entries are
// skipped). nullopt when no entry is usable: such an answer is a failure,
// never an implicit direct connection.
std::optional<ProxyList> ParsePacResult(std::string_view answer);

// The URL as a PAC script sees it: no credentials, no fragment, and for
// https only the origin ("https://host:port/"), since paths and queries
// of secure URLs are private.
std::string SanitizeUrlForPac(const base::Url& url);

// What the connection does with a PAC-script context's answer.
struct ProxyDecision {
  int error = 0;  // OK, or ERR_MANDATORY_PROXY_CONFIGURATION_FAILED.
  ProxyList proxies;  // Non-empty when error is OK.
};
// `pac_proxies` is the runner's list, or nullopt when the script could not
// be fetched, failed, ran out of time or answered nothing usable: then the
// request goes direct, or fails with -131 when the script is mandatory.
ProxyDecision DecideFromPac(const ProxySettings& settings,
                            const std::optional<ProxyList>& pac_proxies);

}  // namespace platform::net::policy
