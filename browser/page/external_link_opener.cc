/*
 * Passes a page's link to the desktop's handler once its scheme has been checked, and keeps a list
 * of the links let through. A refused URL is logged and reaches neither the list nor the handler.
 */
#include "browser/page/external_link_opener.h"

#include <string_view>

#include "common/win/shell_operations.h"
#include "platform/base/logging.h"
#include "platform/content/names.h"

namespace brivanel {

namespace {

std::vector<std::string>& Opened() {
  // Allocated once and never deleted, so references given out by ExternalLinksOpened stay valid
  // through process exit.
  static auto* opened = new std::vector<std::string>();
  return *opened;
}

}  // namespace

std::string EscapeExternalHandlerValue(const std::string& text) {
  static constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a byte such as 0xC3 held as a negative char would index kHex out of range.
  // That byte becomes %C3 and a space %20, while '%' itself passes, so escaped text is not escaped
  // again.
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

bool IsRefusedForPages(const platform::base::Url& url) {
  // Schemes that would let a page reach local files, run script or open
  // the runtime's own pages through the desktop's handler.
  static constexpr std::string_view kRefused[] = {
      platform::content::kFileScheme, "javascript", "data", "blob", "filesystem", "about",
      platform::content::kExtensionScheme, platform::content::kDevToolsScheme,
      platform::content::kInternalPagesScheme};
  if (!url.is_valid()) return true;
  for (std::string_view scheme : kRefused)
    if (url.scheme() == scheme) return true;
  return false;
}

void OpenLinkExternally(const platform::base::Url& url) {
  if (IsRefusedForPages(url)) {
    LOG(WARNING) << "A page's link to an external handler was refused: " << url.scheme();
    return;
  }
  // Recorded before the open is tried, so a link whose open later fails is in the list too.
  Opened().push_back(url.possibly_invalid_spec());
  OpenLinkExternallyAsync(url, OpenLinkOptions(), platform::base::BindOnce([](std::string error) {
                            if (!error.empty()) LOG(WARNING) << error;
                          }));
}

const std::vector<std::string>& ExternalLinksOpened() { return Opened(); }

}  // namespace brivanel
