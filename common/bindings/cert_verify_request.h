// What a session's verify procedure is asked about one server certificate
// (kept apart from the converters, so that native code holding a request
// needs no V8 headers).
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/x509_certificate.h"

namespace brivanel {

struct CertVerifyRequestInfo {
  std::string hostname;
  // The platform's text of `default_error`.
  std::string default_result;
  int32_t default_error = 0;
  platform::net::X509CertificateRef certificate;
  // The chain the service's own verification built; null when it failed.
  platform::net::X509CertificateRef validated_certificate;
  bool is_issued_by_known_root = false;
};

}  // namespace brivanel
