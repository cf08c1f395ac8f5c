// HTTP authentication of the service's loads (RFC 9110 §11, RFC 7617
// Basic, RFC 7616 Digest with MD5 and qop "auth"): the challenge of a 401
// or 407 answer the service can meet, and the credentials header for it.
// Pure functions; credentials never leave them except in the header.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/network_interfaces.h"

namespace platform::net::service {

struct HttpAuthChallenge {
  // Lower case: "basic" or "digest".
  std::string scheme;
  // The parameters by lower-case name, values unquoted.
  std::map<std::string, std::string> params;
  // The challenge as it was sent, after its scheme.
  std::string text;
  std::string realm() const {
    auto it = params.find("realm");
    return it == params.end() ? std::string() : it->second;
  }
};

// The first challenge among the header values (one per line) that this
// service can answer: Digest (MD5, MD5-sess, qop auth or none) before
// Basic. Absent when none can be.
std::optional<HttpAuthChallenge> ChooseAuthChallenge(const std::vector<std::string>& values);

// The Authorization (or Proxy-Authorization) value for `challenge`;
// absent when the credentials cannot be sent in it (a CR, LF or NUL, which
// would forge header lines). `cnonce`: the client nonce of a Digest answer.
std::optional<std::string> BuildAuthorization(const HttpAuthChallenge& challenge,
                                              const AuthCredentials& credentials,
                                              std::string_view method, std::string_view uri,
                                              std::string_view cnonce);

}  // namespace platform::net::service
