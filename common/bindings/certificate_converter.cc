/*
 * Builds plain script objects from certificates and verification requests, and rebuilds a
 * certificate from such an object. Both directions recurse along the issuer chain: CertificateToV8
 * peels off one intermediate per level until none is left, while V8ToCertificate descends through
 * ConvertAtDepth, which counts levels so that a cyclic object ends. CertVerifyRequestToV8 and
 * CertificateListToV8 reuse CertificateToV8 for their certificates. Properties are created in the
 * isolate's current context, so callers need an entered context.
 */
#include "common/bindings/certificate_converter.h"

#include <v8.h>

#include <cstdio>
#include <string>

#include "common/bindings/certificate_names.h"
#include "platform/base/base64.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace net = platform::net;

namespace {

v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return platform::binding::StringToV8(isolate, text);
}

// Defines an own data property, so a setter that script placed on Object.prototype is not run. The
// result can be dropped because the targets are fresh, ordinary objects.
void Put(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
         v8::Local<v8::Value> value) {
  (void)object->CreateDataProperty(isolate->GetCurrentContext(), Text(isolate, key), value);
}

v8::Local<v8::Value> TextList(v8::Isolate* isolate, const std::vector<std::string>& texts) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(texts.size()));
  for (uint32_t i = 0; i < texts.size(); ++i)
    (void)list->CreateDataProperty(context, i, Text(isolate, texts[i]));
  return list;
}

v8::Local<v8::Value> PrincipalToV8(v8::Isolate* isolate, const net::CertPrincipal& principal) {
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  Put(isolate, object, kPrincipalCommonNameKey, Text(isolate, principal.common_name));
  Put(isolate, object, kPrincipalOrganizationsKey, TextList(isolate, principal.organization_names));
  Put(isolate, object, kPrincipalOrganizationUnitsKey,
      TextList(isolate, principal.organization_unit_names));
  Put(isolate, object, kPrincipalLocalityKey, Text(isolate, principal.locality_name));
  Put(isolate, object, kPrincipalStateKey, Text(isolate, principal.state_or_province_name));
  Put(isolate, object, kPrincipalCountryKey, Text(isolate, principal.country_name));
  return object;
}

// Writes two digits for each byte, high half first, so leading zeros stay: bytes 0x0A 0xF3 give
// "0AF3". The loop variable is unsigned because a negative char would index outside kDigits.
std::string UpperHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

// Depth 0 is the object handed in, and kMaxIssuerCertDepth, 16, is the deepest level accepted. A
// call at depth 17 fails, and its caller at depth 16 then keeps its own certificate without an
// issuer. `out` is written only just before returning true.
bool ConvertAtDepth(v8::Isolate* isolate, v8::Local<v8::Value> value, size_t depth,
                    net::X509CertificateRef* out) {
  if (depth > kMaxIssuerCertDepth || value.IsEmpty() || !value->IsObject()) return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // Holds what the getters of this level throw and discards it on return: a failed read leaves
  // `text` empty or skips the issuer.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> data;
  std::string text;
  if (object->Get(context, Text(isolate, kCertDataKey)).ToLocal(&data) && data->IsString())
    text = platform::binding::V8ToString(isolate, data);
  // The single-certificate formats: the first PEM block, else the bytes
  // as one DER certificate.
  std::vector<net::X509CertificateRef> parsed = net::X509Certificate::CreateCertificateListFromBytes(
      text, net::X509Certificate::kFormatPemCertSequence |
                net::X509Certificate::kFormatSingleCertificate);
  if (parsed.empty()) return false;
  const net::X509CertificateRef& leaf = parsed.front();
  v8::Local<v8::Value> issuer_value;
  net::X509CertificateRef issuer;
  if (object->Get(context, Text(isolate, kCertIssuerCertKey)).ToLocal(&issuer_value) &&
      !issuer_value->IsUndefined() && ConvertAtDepth(isolate, issuer_value, depth + 1, &issuer)) {
    // Takes only the issuer's own bytes, not the intermediate it gathered in the recursion. For a
    // leaf with issuer A, itself with issuer B, the inner call joins A and B, but the result here
    // is the leaf with A alone.
    net::X509CertificateRef joined = net::X509Certificate::CreateFromDer(leaf->der(), {issuer->der()});
    if (!joined) return false;
    *out = std::move(joined);
    return true;
  }
  *out = leaf;
  return true;
}

}  // namespace

// For intermediates A, B, C the nested "issuerCert" is A built with B and C, then B with C, then C
// with none, which ends the recursion. Each level's handle scope releases its temporaries and lets
// just the finished object out.
v8::Local<v8::Value> CertificateToV8(v8::Isolate* isolate,
                                     const net::X509CertificateRef& certificate) {
  if (!certificate) return v8::Null(isolate);
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  Put(isolate, object, kCertDataKey, Text(isolate, certificate->GetPem()));
  Put(isolate, object, kCertIssuerKey, PrincipalToV8(isolate, certificate->issuer()));
  Put(isolate, object, kCertIssuerNameKey, Text(isolate, certificate->issuer().GetDisplayName()));
  Put(isolate, object, kCertSubjectKey, PrincipalToV8(isolate, certificate->subject()));
  Put(isolate, object, kCertSubjectNameKey,
      Text(isolate, certificate->subject().GetDisplayName()));
  Put(isolate, object, kCertSerialNumberKey, Text(isolate, UpperHex(certificate->serial_number())));
  Put(isolate, object, kCertValidStartKey,
      v8::Number::New(isolate, certificate->valid_start().InSecondsFSinceUnixEpoch()));
  Put(isolate, object, kCertValidExpiryKey,
      v8::Number::New(isolate, certificate->valid_expiry().InSecondsFSinceUnixEpoch()));
  std::string fingerprint(kCertFingerprintPrefix);
  fingerprint += platform::base::Base64Encode(certificate->Sha256Fingerprint());
  Put(isolate, object, kCertFingerprintKey, Text(isolate, fingerprint));
  const std::vector<std::string>& chain = certificate->intermediates();
  if (!chain.empty()) {
    // Each level is a certificate of its own, so the walk is as deep as
    // the chain the service received (its own limit bounds it).
    net::X509CertificateRef issuer = net::X509Certificate::CreateFromDer(
        chain.front(), std::vector<std::string>(chain.begin() + 1, chain.end()));
    // When the first intermediate cannot be rebuilt the key is left out, and the intermediates
    // behind it are not shown either.
    if (issuer) Put(isolate, object, kCertIssuerCertKey, CertificateToV8(isolate, issuer));
  }
  return scope.Escape(object);
}

bool V8ToCertificate(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     net::X509CertificateRef* out) {
  return ConvertAtDepth(isolate, value, 0, out);
}

// A null entry becomes a script null at the same index, so positions match the vector.
v8::Local<v8::Value> CertificateListToV8(v8::Isolate* isolate,
                                         const std::vector<net::X509CertificateRef>& certificates) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(certificates.size()));
  for (uint32_t i = 0; i < certificates.size(); ++i)
    (void)list->CreateDataProperty(context, i, CertificateToV8(isolate, certificates[i]));
  return scope.Escape(list);
}

// "validatedCertificate" is present even when verification built no chain: its null reference
// becomes a script null through CertificateToV8.
v8::Local<v8::Value> CertVerifyRequestToV8(v8::Isolate* isolate,
                                           const CertVerifyRequestInfo& request) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  Put(isolate, object, kVerifyHostnameKey, Text(isolate, request.hostname));
  Put(isolate, object, kVerifyCertificateKey, CertificateToV8(isolate, request.certificate));
  Put(isolate, object, kVerifyValidatedCertificateKey,
      CertificateToV8(isolate, request.validated_certificate));
  Put(isolate, object, kVerifyKnownRootKey, v8::Boolean::New(isolate, request.is_issued_by_known_root));
  Put(isolate, object, kVerifyResultKey, Text(isolate, request.default_result));
  Put(isolate, object, kVerifyErrorCodeKey, v8::Integer::New(isolate, request.default_error));
  return scope.Escape(object);
}

}  // namespace brivanel
