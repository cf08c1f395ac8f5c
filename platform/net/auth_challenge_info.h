// An authentication challenge of a server or proxy (a 401 or 407
// response), as a login prompt is told about it.
#pragma once

#include <cstdint>
#include <string>

namespace platform::net {

struct AuthChallengeInfo {
  // Whether the proxy (407) rather than the server (401) asks.
  bool is_proxy = false;
  // Who asks: scheme, host and port of the server or proxy.
  std::string challenger_scheme;
  std::string challenger_host;
  uint16_t challenger_port = 0;
  // The authentication scheme, lower case ("basic", "digest"), and realm.
  std::string scheme;
  std::string realm;
  // The challenge text after the scheme, and the path of the request.
  std::string challenge;
  std::string path;

  // The load that met it: its whole URL, the challenge response's header
  // block (HttpResponseHeaders::ToRawString; empty for a proxy tunnel's),
  // and whether no credentials were sent for the load yet.
  std::string url;
  std::string response_headers;
  bool first_auth_attempt = true;
  // A page's load (its factory's page number; 0 for loads of no page), and
  // whether it is that page's main-frame document. Both come from what the
  // browser set on the factory, never from what a renderer wrote.
  uint64_t page_id = 0;
  bool is_main_frame = false;
};

}  // namespace platform::net
