// Certificates across the boundary.
//
// To script: {data (PEM), issuer, issuerName, subject, subjectName,
// serialNumber (upper-case hex), validStart, validExpiry (seconds since
// the epoch), fingerprint ("sha256/" + Base64), issuerCert (the first
// intermediate with the rest as its own, nested; absent for none)}.
//
// From script: the first certificate of "data" (PEM, else DER) with, when
// "issuerCert" converts too, that issuer's own certificate as the one
// intermediate. A broken "issuerCert" (or one nested deeper than
// kMaxIssuerCertDepth) is dropped, not an error.
#pragma once

#include <v8-forward.h>
#include <v8-local-handle.h>

#include <vector>

#include "common/bindings/cert_verify_request.h"
#include "platform/net/x509_certificate.h"

namespace brivanel {

// Null for an absent certificate.
v8::Local<v8::Value> CertificateToV8(v8::Isolate* isolate,
                                     const platform::net::X509CertificateRef& certificate);
// False, and `out` untouched, for a non-object or no certificate in
// "data". Never throws (a getter that throws reads as absent).
bool V8ToCertificate(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::net::X509CertificateRef* out);
v8::Local<v8::Value> CertificateListToV8(
    v8::Isolate* isolate, const std::vector<platform::net::X509CertificateRef>& certificates);

// {hostname, certificate, validatedCertificate, isIssuedByKnownRoot,
// verificationResult, errorCode}.
v8::Local<v8::Value> CertVerifyRequestToV8(v8::Isolate* isolate,
                                           const CertVerifyRequestInfo& request);

}  // namespace brivanel
