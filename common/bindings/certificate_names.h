// Keys of the certificate dictionaries script sees (a certificate, its
// subject and issuer names, a verification request) and their limits.
#pragma once

#include <cstddef>
#include <string_view>

namespace brivanel {

// A certificate.
inline constexpr std::string_view kCertDataKey = "data";
static_assert(kCertDataKey.size() == 4);
inline constexpr std::string_view kCertIssuerKey = "issuer";
inline constexpr std::string_view kCertIssuerNameKey = "issuerName";
inline constexpr std::string_view kCertSubjectKey = "subject";
inline constexpr std::string_view kCertSubjectNameKey = "subjectName";
inline constexpr std::string_view kCertSerialNumberKey = "serialNumber";
static_assert(kCertSerialNumberKey.size() == 12);
inline constexpr std::string_view kCertValidStartKey = "validStart";
inline constexpr std::string_view kCertValidExpiryKey = "validExpiry";
inline constexpr std::string_view kCertFingerprintKey = "fingerprint";
inline constexpr std::string_view kCertFingerprintPrefix = "sha256/";
inline constexpr std::string_view kCertIssuerCertKey = "issuerCert";

// A subject or issuer name.
inline constexpr std::string_view kPrincipalCommonNameKey = "commonName";
inline constexpr std::string_view kPrincipalOrganizationsKey = "organizations";
inline constexpr std::string_view kPrincipalOrganizationUnitsKey = "organizationUnits";
static_assert(kPrincipalOrganizationUnitsKey.size() == 17 &&
              kPrincipalOrganizationUnitsKey.ends_with("s"));
inline constexpr std::string_view kPrincipalLocalityKey = "locality";
inline constexpr std::string_view kPrincipalStateKey = "state";
static_assert(kPrincipalStateKey.size() == 5);
inline constexpr std::string_view kPrincipalCountryKey = "country";

// A verification request.
inline constexpr std::string_view kVerifyHostnameKey = "hostname";
inline constexpr std::string_view kVerifyCertificateKey = "certificate";
inline constexpr std::string_view kVerifyValidatedCertificateKey = "validatedCertificate";
static_assert(kVerifyValidatedCertificateKey.size() == 20 &&
              kVerifyValidatedCertificateKey.ends_with("cate"));
inline constexpr std::string_view kVerifyKnownRootKey = "isIssuedByKnownRoot";
static_assert(kVerifyKnownRootKey.size() == 19 && kVerifyKnownRootKey.ends_with("Root"));
inline constexpr std::string_view kVerifyResultKey = "verificationResult";
static_assert(kVerifyResultKey.size() == 18 && kVerifyResultKey.ends_with("lt"));
inline constexpr std::string_view kVerifyErrorCodeKey = "errorCode";

// Nested "issuerCert" levels read back from script; a deeper one counts as
// broken (and is dropped), so a cyclic object ends.
inline constexpr size_t kMaxIssuerCertDepth = 16;

}  // namespace brivanel
