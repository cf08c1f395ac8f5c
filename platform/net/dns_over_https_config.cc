#include "platform/net/dns_over_https_config.h"

#include "platform/base/url.h"

namespace platform::net {

std::optional<DnsOverHttpsServerConfig> ParseDnsOverHttpsServerTemplate(std::string_view text) {
  constexpr std::string_view kDnsExpression = "{?dns}";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  // The URL is checked with the expression taken out; it may appear once.
  std::string url_text(text);
  bool has_variable = false;
  if (size_t at = url_text.find(kDnsExpression); at != std::string::npos) {
    url_text.erase(at, kDnsExpression.size());
    has_variable = true;
  }
  if (url_text.find_first_of("{}") != std::string::npos) return std::nullopt;
  base::Url url(url_text);
  if (!url.is_valid() || !url.SchemeIs("https") || url.host().empty()) return std::nullopt;
  // The expression belongs to the query part: after the path, before any
  // fragment.
  if (has_variable) {
    const size_t at = text.find(kDnsExpression);
    const size_t hash = text.find('#');
    const size_t authority_end = text.find('/', text.find("//") + 2);
    if (authority_end == std::string_view::npos || at < authority_end ||
        (hash != std::string_view::npos && hash < at))
      return std::nullopt;
  }
  if (url.has_ref()) return std::nullopt;
  return DnsOverHttpsServerConfig{std::string(text), !has_variable};
}

}  // namespace platform::net
