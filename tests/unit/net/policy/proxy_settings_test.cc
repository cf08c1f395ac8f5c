/*
 * Tests how proxy configuration is read and turned into the proxies to try for a URL. It goes from
 * the small parts to the whole: single server texts, rules by URL scheme, bypass lists, then
 * complete settings from arguments, environment variables or the preference dictionary, and last
 * the decision after a PAC script has run. Most tests are tables whose results are compared as PAC
 * text. The process's own environment plays no part, because the lookup function is passed in.
 */
#include "platform/net/service/policy/proxy_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace platform::net::policy {
namespace {

using Kind = ProxyServer::Kind;

// The returned function owns the map, so it stays valid after the caller's copy is gone. Names
// match exactly, which keeps "http_proxy" and "HTTP_PROXY" apart, and an unset name gives nullopt,
// not an empty string.
EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// ProxiesFor gives no list when the answer has to come from a script. The "<pac>" marker keeps
// that apart from an empty list, which would print as "".
std::string PacFor(const ProxySettings& settings, std::string_view url) {
  std::optional<ProxyList> list = settings.ProxiesFor(base::Url(url));
  return list ? ProxyListToPacString(*list) : "<pac>";
}

// Without a scheme the server is an HTTP proxy. A missing port becomes 80, or 443 for https, but
// "proxy:" with nothing after the colon is refused. Hosts are put in lower case and IPv6 addresses
// lose their brackets. Ports run from 1 to 65535, so 0 and 65536 are both refused. The texts with
// a NUL are given with their length, as a plain literal would end at the NUL.
TEST(ProxyServerTest, ParsesServerTexts) {
  struct Case {
    std::string_view text;
    std::optional<ProxyServer> want;
  } cases[] = {
      {"proxy:8080", ProxyServer{Kind::kHttp, "proxy", 8080}},
      {"proxy", ProxyServer{Kind::kHttp, "proxy", 80}},
      {"HTTP://Proxy.Example:3128/", ProxyServer{Kind::kHttp, "proxy.example", 3128}},
      {"https://secure", ProxyServer{Kind::kHttps, "secure", 443}},
      {"https://secure:8443", ProxyServer{Kind::kHttps, "secure", 8443}},
      {"direct://", ProxyServer::Direct()},
      {"[::1]:3128", ProxyServer{Kind::kHttp, "::1", 3128}},
      {"10.0.0.1:1", ProxyServer{Kind::kHttp, "10.0.0.1", 1}},
      // Unsupported kinds, bad ports, credentials, junk: refused.
      {"socks5://s:1080", std::nullopt},
      {"socks://s:1080", std::nullopt},
      {"proxy:0", std::nullopt},
      {"proxy:65536", std::nullopt},
      {"proxy:80x", std::nullopt},
      {"proxy:", std::nullopt},
      {"user:pw@proxy:80", std::nullopt},
      {"pro xy:80", std::nullopt},
      {"[::1", std::nullopt},
      {"", std::nullopt},
      {std::string_view("pro\0xy", 6), std::nullopt},
      // The address parser would stop at the NUL and take "::".
      {std::string_view("[::\0]", 5), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseProxyServer(c.text), c.want) << c.text;
  }
}

TEST(ProxyRulesTest, PicksServersByUrlScheme) {
  struct Case {
    std::string_view rules;
    std::string_view url;
    std::string_view want;  // PAC format; empty: no rule for this URL.
  } cases[] = {
      {"p:1", "http://a/", "PROXY p:1"},
      {"p:1", "https://a/", "PROXY p:1"},
      {"p:1,https://q:2,direct://", "http://a/", "PROXY p:1; HTTPS q:2; DIRECT"},
      {"http=p:1;https=q:2", "http://a/", "PROXY p:1"},
      {"http=p:1;https=q:2", "https://a/", "PROXY q:2"},
      // A per-scheme rule leaves the other scheme direct; scheme-less
      // entries serve the schemes without a list of their own.
      {"http=p:1", "https://a/", ""},
      {"http=p:1;x:9", "https://a/", "PROXY x:9"},
      {"http=p:1;x:9", "http://a/", "PROXY p:1"},
      {"x:9", "ftp://a/", ""},
      {"HTTPS = q:2 ; ", "https://a/", "PROXY q:2"},
      // Skipped entries: unknown schemes, unsupported kinds, junk.
      {"socks=s:1;ftp=f:2;http=p:1", "http://a/", "PROXY p:1"},
      {"socks5://s:1,p:1", "http://a/", "PROXY p:1"},
      {";;;,,,", "http://a/", ""},
      {"http=", "http://a/", ""},
      {"[::1]:8", "http://a/", "PROXY [::1]:8"},
  };
  for (const Case& c : cases) {
    ProxyRules rules = ProxyRules::Parse(c.rules);
    // With "http=p:1;x:9", an http URL finds its own list and gets p:1, while an https URL has
    // none and falls back to x:9. An ftp URL gets nothing even from the scheme-less entry.
    EXPECT_EQ(ProxyListToPacString(rules.ServersFor(base::Url(c.url))), c.want)
        << c.rules << " for " << c.url;
  }
}

TEST(ProxyBypassRulesTest, MatchesHostsAddressesAndPorts) {
  struct Case {
    // Entries may be separated by commas, semicolons or blanks. An entry can also carry a scheme,
    // a port or an address prefix length, each narrowing what it matches.
    std::string_view bypass;
    std::string_view url;
    bool bypassed;
  } cases[] = {
      {"<local>", "http://intranet/", true},
      {"<local>", "http://intranet.example/", false},
      {"<local>", "http://localhost:8080/", true},
      {"<local>", "http://app.localhost/", true},
      {"<local>", "http://localhost.example/", false},
      {"<local>", "http://127.0.0.1/", true},
      {"<local>", "http://127.9.9.9/", true},
      {"<local>", "http://128.0.0.1/", false},
      {"<local>", "http://[::1]/", true},
      {"<local>", "http://[::2]/", false},
      {"<local>", "http://10.0.0.1/", false},
      {"<LOCAL>", "http://box:8080/", true},
      {"example.com", "http://example.com/", true},
      {"example.com", "http://www.example.com/", false},
      {"EXAMPLE.com", "https://Example.COM/", true},
      {".example.com", "http://www.example.com/", true},
      {".example.com", "http://example.com/", false},
      {"*.example.com", "http://a.b.example.com/", true},
      {"*example.com", "http://notexample.com/", true},
      {"ex?mple.com", "http://exbmple.com/", true},
      {"ex?mple.com", "http://exmple.com/", false},
      {"*", "http://anything/", true},
      {"*", "http://10.1.2.3/", true},
      {"example.com:8080", "http://example.com:8080/", true},
      {"example.com:8080", "http://example.com/", false},
      {"example.com:80", "http://example.com/", true},
      {"*:8443", "https://x.test:8443/", true},
      {"https://secure.test", "https://secure.test/", true},
      {"https://secure.test", "http://secure.test/", false},
      {"10.0.0.0/8", "http://10.200.1.1/", true},
      {"10.0.0.0/8", "http://11.0.0.1/", false},
      {"10.0.0.0/8", "http://ten.test/", false},
      {"192.168.1.0/25", "http://192.168.1.127/", true},
      {"192.168.1.0/25", "http://192.168.1.128/", false},
      {"127.0.0.1", "http://127.0.0.1:9/", true},
      {"127.0.0.1:9", "http://127.0.0.1:10/", false},
      {"fe80::/10", "http://[fe80::1]/", true},
      {"fe80::/10", "http://[fec0::1]/", false},
      {"[::1]", "http://[::1]:80/", true},
      {"[::1]:81", "http://[::1]:80/", false},
      {"0.0.0.0/0", "http://8.8.8.8/", true},
      {"0.0.0.0/0", "http://[::1]/", false},
      // Malformed entries are dropped, the rest still apply.
      {"10.0.0.0/33, <local>", "http://x/", true},
      {"10.0.0.0/33", "http://10.0.0.1/", false},
      {"a.test; b.test  c.test", "http://c.test/", true},
      {"", "http://x/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyBypassRules::Parse(c.bypass).Matches(base::Url(c.url)), c.bypassed)
        << c.bypass << " for " << c.url;
  }
}

// Where ProxyRules gives an empty list for a URL without a rule, the settings turn that into an
// explicit DIRECT, so the caller has something to try.
TEST(ProxySettingsTest, ModesGiveTheProxiesToTry) {
  auto env = FakeEnvironment({});
  struct Case {
    ProxyMode mode;
    std::string_view rules, bypass, url, want;
  } cases[] = {
      {ProxyMode::kDirect, "p:1", "", "http://a/", "DIRECT"},
      // No discovery protocol: auto-detect behaves as direct.
      {ProxyMode::kAutoDetect, "p:1", "", "http://a/", "DIRECT"},
      {ProxyMode::kFixedServers, "p:1", "", "http://a/", "PROXY p:1"},
      {ProxyMode::kFixedServers, "p:1", "<local>", "http://box/", "DIRECT"},
      {ProxyMode::kFixedServers, "http=p:1", "", "https://a/", "DIRECT"},
      {ProxyMode::kFixedServers, "", "", "http://a/", "DIRECT"},
      {ProxyMode::kFixedServers, "socks5://s:1", "", "http://a/", "DIRECT"},
      {ProxyMode::kPacScript, "p:1", "", "http://a/", "<pac>"},
  };
  for (const Case& c : cases) {
    // Every mode is given the same PAC URL and most are given rules, so the table shows that the
    // mode alone decides which of them counts: kDirect ignores "p:1", and so does kPacScript.
    ProxySettings settings = ProxySettings::Parse(c.mode, "http://pac/", false, c.rules, c.bypass, env);
    EXPECT_EQ(PacFor(settings, c.url), c.want) << static_cast<int>(c.mode) << " " << c.rules;
  }
  // Empty fixed rules are the direct configuration, not a PAC or a proxy.
  EXPECT_EQ(ProxySettings::Parse(ProxyMode::kFixedServers, "", false, " ; ", "", env).mode,
            ProxyMode::kDirect);
}

TEST(ProxySettingsTest, SystemModeReadsTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string_view url, want;
  } cases[] = {
      {{}, "http://a/", "DIRECT"},
      {{{"http_proxy", "http://p:3128/"}}, "http://a/", "PROXY p:3128"},
      {{{"http_proxy", "http://p:3128/"}}, "https://a/", "DIRECT"},
      {{{"https_proxy", "https://s:8443"}}, "https://a/", "HTTPS s:8443"},
      {{{"HTTPS_PROXY", "s:1"}}, "https://a/", "PROXY s:1"},
      {{{"https_proxy", "s:2"}, {"HTTPS_PROXY", "s:1"}}, "https://a/", "PROXY s:2"},
      // Upper-case HTTP_PROXY may come from a request header: never read.
      {{{"HTTP_PROXY", "evil:1"}}, "http://a/", "DIRECT"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "example.com"}}, "http://example.com/", "DIRECT"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "example.com"}}, "http://www.example.com/", "DIRECT"},
      {{{"http_proxy", "p:1"}, {"no_proxy", ".example.com"}}, "http://example.com/", "DIRECT"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "example.com"}}, "http://badexample.com/", "PROXY p:1"},
      {{{"http_proxy", "p:1"}, {"NO_PROXY", "*"}}, "http://x/", "DIRECT"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/8, a.test"}}, "http://10.1.1.1/", "DIRECT"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "a.test:8080"}}, "http://a.test/", "PROXY p:1"},
      {{{"http_proxy", "socks5://s:1"}}, "http://a/", "DIRECT"},
  };
  for (const Case& c : cases) {
    // The rules text "ignored:1" would appear in the answers if system mode read it.
    ProxySettings settings =
        ProxySettings::Parse(ProxyMode::kSystem, "", false, "ignored:1", "", FakeEnvironment(c.env));
    EXPECT_EQ(PacFor(settings, c.url), c.want) << c.url << " with " << c.env.size() << " vars";
  }
}

// The proxy preference as the command-line switches and the session's
// script interface write it.
TEST(ProxySettingsTest, ReadsThePreferenceDictionary) {
  // The same environment goes to every case, so "envproxy:8" turning up outside system mode would
  // show that a mode reads variables it should not.
  auto env = FakeEnvironment({{"http_proxy", "envproxy:8"}});
  struct Case {
    base::Value::Dict dict;
    std::string_view url, want;
    // Defaults to false so that only the mandatory PAC case has to state it.
    bool mandatory = false;
  };
  Case cases[] = {
      {prefs::CreateDirectProxyConfig(), "http://a/", "DIRECT"},
      {prefs::CreateAutoDetectProxyConfig(), "http://a/", "DIRECT"},
      {prefs::CreateSystemProxyConfig(), "http://a/", "PROXY envproxy:8"},
      {prefs::CreateFixedServersProxyConfig("p:1", ""), "http://a/", "PROXY p:1"},
      {prefs::CreateFixedServersProxyConfig("p:1", "a"), "http://a/", "DIRECT"},
      {prefs::CreatePacScriptProxyConfig("http://pac/x.pac", false), "http://a/", "<pac>"},
      {prefs::CreatePacScriptProxyConfig("http://pac/x.pac", true), "http://a/", "<pac>", true},
      {base::Value::Dict(), "http://a/", "DIRECT"},
  };
  // Fills the last, empty dictionary with a mode name that does not exist, so that case has to
  // stay last. An unknown mode falls back to direct.
  cases[std::size(cases) - 1].dict.Set(prefs::kProxyModeKey, "socks_only");
  for (const Case& c : cases) {
    ProxySettings settings = ProxySettings::FromDictionary(c.dict, env);
    EXPECT_EQ(PacFor(settings, c.url), c.want);
    // Checked for every case, so the flag must also stay false for the modes that have no script.
    EXPECT_EQ(settings.pac_mandatory, c.mandatory);
  }
  EXPECT_EQ(ProxySettings::FromDictionary(prefs::CreatePacScriptProxyConfig("http://pac/x.pac", true), env)
                .pac_url,
            "http://pac/x.pac");
}

TEST(ProxySettingsTest, ModeNamesRoundTrip) {
  for (ProxyMode mode : {ProxyMode::kDirect, ProxyMode::kAutoDetect, ProxyMode::kPacScript,
                         ProxyMode::kFixedServers, ProxyMode::kSystem}) {
    // The cast needs both enums to give each mode the same number. Reordering one of them alone
    // would pair a mode with another's name and fail here.
    EXPECT_EQ(ProxyModeFromName(prefs::ProxyModeName(static_cast<prefs::ProxyMode>(mode))), mode);
  }
  // Names must match exactly: a capital, a hyphen or a trailing blank is enough to be refused.
  for (std::string_view bad : {"", "Direct", "fixed-servers", "socks", "direct "}) {
    EXPECT_EQ(ProxyModeFromName(bad), std::nullopt) << bad;
  }
}

// A missing answer and an empty list count alike as failure. Optional settings then give DIRECT
// with OK, while mandatory ones give an error. A usable answer passes through unchanged in both
// cases.
TEST(ProxySettingsTest, FailedScriptGoesDirectUnlessMandatory) {
  auto env = FakeEnvironment({});
  ProxySettings optional = ProxySettings::Parse(ProxyMode::kPacScript, "http://pac/", false, "", "", env);
  ProxySettings mandatory = ProxySettings::Parse(ProxyMode::kPacScript, "http://pac/", true, "", "", env);
  ProxyList answer = {ProxyServer{Kind::kHttp, "p", 1}, ProxyServer::Direct()};
  struct Case {
    // Points at one of the two settings above, which outlive the table, so the cases need no
    // copies.
    const ProxySettings* settings;
    std::optional<ProxyList> pac;
    int error;
    std::string_view want;
  } cases[] = {
      {&optional, answer, OK, "PROXY p:1; DIRECT"},
      {&mandatory, answer, OK, "PROXY p:1; DIRECT"},
      {&optional, std::nullopt, OK, "DIRECT"},
      {&optional, ProxyList{}, OK, "DIRECT"},
      {&mandatory, std::nullopt, ERR_MANDATORY_PROXY_CONFIGURATION_FAILED, ""},
      {&mandatory, ProxyList{}, ERR_MANDATORY_PROXY_CONFIGURATION_FAILED, ""},
  };
  for (const Case& c : cases) {
    ProxyDecision decision = DecideFromPac(*c.settings, c.pac);
    EXPECT_EQ(decision.error, c.error);
    // On the mandatory error the list is empty as well, so a caller that looks only at the proxies
    // finds no direct route to fall back on.
    EXPECT_EQ(ProxyListToPacString(decision.proxies), c.want);
  }
  EXPECT_EQ(ErrorToShortString(ERR_MANDATORY_PROXY_CONFIGURATION_FAILED),
            "ERR_MANDATORY_PROXY_CONFIGURATION_FAILED");
}

}  // namespace
}  // namespace platform::net::policy
