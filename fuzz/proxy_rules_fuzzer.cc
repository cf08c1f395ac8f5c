// Proxy rules and bypass lists come from switches, preferences, the
// environment and script, PAC answers from scripts: any text must parse
// without a fault, and what is parsed must be usable for a lookup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/url.h"
#include "platform/net/service/policy/proxy_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::net::policy;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find('\n');
  std::string_view rules = text.substr(0, split);
  std::string_view bypass = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
  ProxySettings settings = ProxySettings::Parse(ProxyMode::kFixedServers, {}, false, rules, bypass, {});
  for (std::string_view url : {"http://a.test/", "https://[::1]:8443/", "http://10.0.0.1/", "http://box/"}) {
    std::optional<ProxyList> list = settings.ProxiesFor(platform::base::Url(url));
    if (!list || list->empty()) __builtin_trap();
    (void)ProxyListToPacString(*list);
  }
  (void)ParseProxyServer(text);
  // A PAC script's answer is untrusted too; what it yields prints back as
  // an answer that reads the same.
  if (std::optional<ProxyList> list = ParsePacResult(text)) {
    std::optional<ProxyList> again = ParsePacResult(ProxyListToPacString(*list));
    if (!again || *again != *list) __builtin_trap();
  }
  return 0;
}
