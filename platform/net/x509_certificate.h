// An X.509 certificate as the rest of the system holds it: the DER bytes of
// the certificate with the DER bytes of its intermediates (nearest issuer
// first), and the fields read from them once, on creation. Immutable, so
// one object is shared freely between threads (std::shared_ptr).
//
// Made on OpenSSL; nothing of OpenSSL shows here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/time.h"

namespace platform::net {

// A subject or issuer name.
struct CertPrincipal {
  std::string common_name;
  std::string locality_name;
  std::string state_or_province_name;
  std::string country_name;
  std::vector<std::string> organization_names;
  std::vector<std::string> organization_unit_names;

  // The common name, else the first organization, else the first unit;
  // empty when the name has none of them.
  std::string GetDisplayName() const;
};

class X509Certificate;
using X509CertificateRef = std::shared_ptr<const X509Certificate>;

class X509Certificate {
 public:
  // Formats of CreateCertificateListFromBytes, as a mask.
  enum Format : int {
    kFormatSingleCertificate = 1 << 0,  // the bytes as one DER certificate
    kFormatPemCertSequence = 1 << 1,    // PEM "CERTIFICATE" blocks, in order
    kFormatPkcs7 = 1 << 2,              // a PKCS #7 bundle (DER or PEM)
    kFormatAuto = kFormatSingleCertificate | kFormatPemCertSequence | kFormatPkcs7,
  };

  // Null when `der` or any intermediate is not one whole DER certificate.
  static X509CertificateRef CreateFromDer(std::string_view der,
                                          std::vector<std::string> intermediates = {});
  // The chain leaf first; null for an empty chain or a bad member.
  static X509CertificateRef CreateFromDerChain(const std::vector<std::string>& chain);
  // Every certificate `data` holds, each without intermediates, in order.
  // PEM is tried before DER, then PKCS #7, as `formats` allows; the first
  // format that yields any certificate wins.
  static std::vector<X509CertificateRef> CreateCertificateListFromBytes(std::string_view data,
                                                                        int formats);

  const std::string& der() const { return der_; }
  const std::vector<std::string>& intermediates() const { return intermediates_; }
  // The certificate followed by its intermediates.
  std::vector<std::string> DerChain() const;

  const CertPrincipal& subject() const { return subject_; }
  const CertPrincipal& issuer() const { return issuer_; }
  // The serial number's bytes as the certificate encodes them (big-endian,
  // a leading zero kept when the encoding has one).
  const std::string& serial_number() const { return serial_number_; }
  base::Time valid_start() const { return valid_start_; }
  base::Time valid_expiry() const { return valid_expiry_; }

  // SHA-256 of the DER bytes (32 bytes).
  std::string Sha256Fingerprint() const;
  // One "CERTIFICATE" block of the certificate alone (64-character lines).
  std::string GetPem() const;
  // The same for the certificate and each intermediate, in order.
  std::string GetPemChain() const;

  // The same leaf bytes (the intermediates do not count).
  bool EqualsExcludingChain(const X509Certificate& other) const { return der_ == other.der_; }

  X509Certificate(const X509Certificate&) = delete;
  X509Certificate& operator=(const X509Certificate&) = delete;

 private:
  X509Certificate() = default;

  std::string der_;
  std::vector<std::string> intermediates_;
  CertPrincipal subject_;
  CertPrincipal issuer_;
  std::string serial_number_;
  base::Time valid_start_;
  base::Time valid_expiry_;
};

}  // namespace platform::net
