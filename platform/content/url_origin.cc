/*
 * Reduces a URL to its origin by testing the scheme against the web's own list and then the
 * registry, and rebuilds a root URL from the resulting string.
 */
#include "platform/content/url_origin.h"

#include <algorithm>

#include "platform/content/scheme_registry.h"

namespace platform::content {

bool IsTupleOriginScheme(const std::string& scheme) {
  for (const char* web : {"http", "https", "ws", "wss", "ftp"})
    if (scheme == web) return true;
  const std::vector<StandardScheme>& registered = GetStandardSchemes();
  return std::any_of(registered.begin(), registered.end(),
                     [&](const StandardScheme& s) { return s.scheme == scheme; });
}

std::string SerializeOrigin(const base::Url& url) {
  if (!url.is_valid() || url.host().empty() || !IsTupleOriginScheme(url.scheme())) return "null";
  std::string origin = url.scheme() + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

bool InheritsCreatorOrigin(const base::Url& url) {
  return url.is_valid() && url.SchemeIs("about") && (url.path() == "blank" || url.path() == "srcdoc");
}

base::Url OriginUrlOf(const base::Url& url) {
  // Tested first, since a file URL would otherwise come out as "null" and each document would keep
  // its own URL.
  if (url.SchemeIsFile()) return base::Url("file:///");
  const std::string origin = SerializeOrigin(url);
  if (origin == "null") return url;
  return base::Url(origin + "/");
}

}  // namespace platform::content
