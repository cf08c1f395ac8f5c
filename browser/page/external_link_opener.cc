#include "browser/page/external_link_opener.h"

#include <string_view>

namespace brivanel {

namespace {

std::vector<std::string>& Opened() {
  static auto* opened = new std::vector<std::string>();
  return *opened;
}

}  // namespace

std::string EscapeExternalHandlerValue(const std::string& text) {
  static constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void OpenLinkExternally(const platform::base::Url& url) {
  Opened().push_back(url.possibly_invalid_spec());
}

const std::vector<std::string>& ExternalLinksOpened() { return Opened(); }

}  // namespace brivanel
