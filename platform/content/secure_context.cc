/*
 * Decides whether a URL counts as a secure context by trying its scheme, then its host, then its
 * origin against the allow-list.
 */
#include "platform/content/secure_context.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/base/url.h"
#include "platform/content/scheme_registry.h"

namespace platform::content {

namespace {

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost") || host == "[::1]") return true;
  // 127.0.0.0/8, written as the URL library canonicalizes it.
  return host.starts_with("127.") &&
         std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

bool IsSecureContextUrl(const base::Url& url) {
  if (!url.is_valid()) return false;
  const std::string& scheme = url.scheme();
  if (scheme == "https" || scheme == "wss" || scheme == "file") return true;
  for (const std::string& secure : GetSecureSchemes())
    if (secure == scheme) return true;
  // Loopback helps these two schemes only; another unregistered scheme on localhost goes on to the
  // allow-list.
  if ((scheme == "http" || scheme == "ws") && IsLoopbackHost(url.host())) return true;
  if (url.has_authority()) {
    std::string origin = scheme + "://" + url.host();
    if (!url.port().empty()) origin += ":" + url.port();
    for (const std::string& allowed : GetSecureOriginAllowlist()) {
      base::Url entry(allowed);
      std::string entry_origin = entry.is_valid() ? entry.scheme() + "://" + entry.host() : allowed;
      if (entry.is_valid() && !entry.port().empty()) entry_origin += ":" + entry.port();
      if (entry_origin == origin) return true;
    }
  }
  return false;
}

}  // namespace platform::content
