/*
 * Turns DER, PEM or PKCS #7 bytes into certificate objects, and those back into DER lists, PEM
 * text and a digest. Every way in ends at CreateFromDer, which parses with OpenSSL, copies the
 * fields out and keeps the caller's own bytes; the PEM and PKCS #7 readers just cut out single
 * certificates and hand them over. OpenSSL objects live no longer than the call that made them.
 * Failed parses are expected while formats are being tried, so the thread's OpenSSL error queue is
 * emptied afterwards, lest unrelated code find stale errors there.
 */
#include "platform/net/x509_certificate.h"

#include <time.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "platform/base/base64.h"

namespace platform::net {

namespace {

struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
using ScopedX509 = std::unique_ptr<X509, X509Deleter>;

// One whole DER certificate, nothing after it.
ScopedX509 ParseDer(std::string_view der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* const end = p + der.size();
  // d2i_X509 moves `p` past what it consumed, so `p` meets `end` only when nothing follows the
  // certificate. With one stray newline after the DER, `p` stops one byte short and the input is
  // refused.
  ScopedX509 x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (!x || p != end) return nullptr;
  return x;
}

// Given a null pointer, i2d_X509 allocates the buffer itself and the caller must free it. A failed
// encoding gives an empty string, which ParseDer then refuses.
std::string ToDer(X509* x) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(x, &der);
  std::string out;
  if (length > 0) out.assign(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}

// Converts whatever ASN.1 string type the entry uses to UTF-8. A value that can't be converted
// reads as empty and does not fail the certificate.
std::string EntryText(const X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  std::string out;
  if (length > 0) out.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  ERR_clear_error();
  return out;
}

CertPrincipal ReadPrincipal(const X509_NAME* name) {
  CertPrincipal out;
  if (!name) return out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    // A single-valued attribute keeps its first occurrence.
    switch (nid) {
      case NID_commonName:
        // Empty counts as not yet set, so a later common name still fills in for an earlier one
        // that was empty or unreadable. The three attributes below work the same way.
        if (out.common_name.empty()) out.common_name = EntryText(entry);
        break;
      case NID_localityName:
        if (out.locality_name.empty()) out.locality_name = EntryText(entry);
        break;
      case NID_stateOrProvinceName:
        if (out.state_or_province_name.empty()) out.state_or_province_name = EntryText(entry);
        break;
      case NID_countryName:
        if (out.country_name.empty()) out.country_name = EntryText(entry);
        break;
      case NID_organizationName:
        // Organizations and units may repeat and keep the name's order. Empty texts are kept too,
        // so a reader must not take the first element to be non-empty.
        out.organization_names.push_back(EntryText(entry));
        break;
      case NID_organizationalUnitName:
        out.organization_unit_names.push_back(EntryText(entry));
        break;
      default:
        break;
    }
  }
  return out;
}

// RFC 5280 §4.1.2.5: 99991231235959Z means "no well-defined expiry".
base::Time ReadTime(const ASN1_TIME* time) {
  struct tm parts = {};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) {
    ERR_clear_error();
    // An absent or malformed time becomes the default Time; the certificate is still created.
    return base::Time();
  }
  // tm_year counts from 1900 and tm_mon from 0, so the year 9999 is held as 8099 and December as
  // 11.
  if (parts.tm_year + 1900 == 9999 && parts.tm_mon == 11 && parts.tm_mday == 31 &&
      parts.tm_hour == 23 && parts.tm_min == 59 && parts.tm_sec == 59)
    return base::Time::Max();
  // timegm reads the parts as UTC; mktime would shift them by the machine's time zone.
  return base::Time::FromTimeT(timegm(&parts));
}

std::string PemBlock(const std::string& der) {
  const std::string body = base::Base64Encode(std::string_view(der));
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  // append stops at the end of `body`, so the last line may be short: 136 characters give lines of
  // 64, 64 and 8.
  for (size_t i = 0; i < body.size(); i += 64) {
    out.append(body, i, 64);
    out += '\n';
  }
  out += "-----END CERTIFICATE-----\n";
  return out;
}

std::vector<X509CertificateRef> FromPem(std::string_view data) {
  std::vector<X509CertificateRef> out;
  // The BIO reads `data` in place without copying it, so the bytes must outlive it.
  BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  if (!bio) return out;
  // Walks every PEM block; blocks of other kinds are passed over.
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* body = nullptr;
  long length = 0;
  // Each successful read allocates all three buffers, which the loop frees before the next one.
  // Reading ends at the end of the data or at a block that can't be decoded; certificates found
  // before that are kept.
  while (PEM_read_bio(bio, &name, &header, &body, &length) == 1) {
    if (std::string_view(name) == PEM_STRING_X509 || std::string_view(name) == PEM_STRING_X509_OLD) {
      // A block that is not one whole certificate is skipped, and the walk goes on.
      if (auto cert = X509Certificate::CreateFromDer(
              std::string_view(reinterpret_cast<char*>(body), static_cast<size_t>(length))))
        out.push_back(std::move(cert));
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(body);
    name = header = nullptr;
    body = nullptr;
  }
  ERR_clear_error();
  BIO_free(bio);
  return out;
}

std::vector<X509CertificateRef> FromPkcs7(std::string_view data) {
  std::vector<X509CertificateRef> out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
  // DER is tried first; bytes that don't parse so are read again as PEM.
  PKCS7* bundle = d2i_PKCS7(nullptr, &p, static_cast<long>(data.size()));
  if (!bundle) {
    BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    if (bio) bundle = PEM_read_bio_PKCS7(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
  }
  ERR_clear_error();
  if (!bundle) return out;
  // Borrowed from `bundle`, so it must not be used after PKCS7_free. ToDer copies the bytes out
  // before then.
  STACK_OF(X509)* certs = nullptr;
  // The `sign` member of the union is meaningful only for signed data, so the type is checked
  // first. Another type yields no certificates.
  if (PKCS7_type_is_signed(bundle) && bundle->d.sign) certs = bundle->d.sign->cert;
  for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
    if (auto cert = X509Certificate::CreateFromDer(ToDer(sk_X509_value(certs, i))))
      out.push_back(std::move(cert));
  }
  PKCS7_free(bundle);
  return out;
}

}  // namespace

std::string CertPrincipal::GetDisplayName() const {
  if (!common_name.empty()) return common_name;
  // An empty first organization falls through to the units.
  if (!organization_names.empty() && !organization_names.front().empty())
    return organization_names.front();
  if (!organization_unit_names.empty()) return organization_unit_names.front();
  return std::string();
}

X509CertificateRef X509Certificate::CreateFromDer(std::string_view der,
                                                  std::vector<std::string> intermediates) {
  // Everything is parsed before the object is built, so one bad intermediate refuses the whole.
  // The intermediates are checked only for form: whether they issued one another is not looked at.
  ScopedX509 x = ParseDer(der);
  if (!x) return nullptr;
  for (const std::string& intermediate : intermediates)
    if (!ParseDer(intermediate)) return nullptr;
  // The constructor is private, which rules out std::make_shared here.
  std::shared_ptr<X509Certificate> cert(new X509Certificate());
  // The input bytes are stored as given, not encoded anew, so the fingerprint covers exactly what
  // the caller passed.
  cert->der_ = std::string(der);
  cert->intermediates_ = std::move(intermediates);
  cert->subject_ = ReadPrincipal(X509_get_subject_name(x.get()));
  cert->issuer_ = ReadPrincipal(X509_get_issuer_name(x.get()));
  if (const ASN1_INTEGER* serial = X509_get0_serialNumber(x.get())) {
    // The content octets of the INTEGER's DER encoding: the bytes as
    // written, a leading zero of a positive number with its top bit set
    // included.
    unsigned char* encoded = nullptr;
    const int length = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(serial), &encoded);
    // Tag and length take at least two bytes, so anything longer has content. Serial 128 is
    // encoded 02 02 00 80, and the bytes kept are 00 80.
    if (length > 2) {
      const unsigned char* p = encoded;
      long content = 0;
      int tag = 0, klass = 0;
      if (!(ASN1_get_object(&p, &content, &tag, &klass, length) & 0x80) && content > 0)
        cert->serial_number_.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(content));
    }
    OPENSSL_free(encoded);
  }
  cert->valid_start_ = ReadTime(X509_get0_notBefore(x.get()));
  cert->valid_expiry_ = ReadTime(X509_get0_notAfter(x.get()));
  ERR_clear_error();
  return cert;
}

X509CertificateRef X509Certificate::CreateFromDerChain(const std::vector<std::string>& chain) {
  if (chain.empty()) return nullptr;
  // The check above makes begin() + 1 valid; a chain of one gives no intermediates.
  return CreateFromDer(chain.front(), std::vector<std::string>(chain.begin() + 1, chain.end()));
}

std::vector<X509CertificateRef> X509Certificate::CreateCertificateListFromBytes(
    std::string_view data, int formats) {
  std::vector<X509CertificateRef> out;
  if (data.empty()) return out;
  // An empty result falls through to the next allowed format. DER that holds a PKCS #7 bundle
  // fails as a single certificate and so reaches the last step.
  if (formats & kFormatPemCertSequence) {
    out = FromPem(data);
    if (!out.empty()) return out;
  }
  if (formats & kFormatSingleCertificate) {
    if (auto cert = CreateFromDer(data)) return {cert};
  }
  if (formats & kFormatPkcs7) out = FromPkcs7(data);
  return out;
}

std::vector<std::string> X509Certificate::DerChain() const {
  std::vector<std::string> out;
  out.reserve(intermediates_.size() + 1);
  out.push_back(der_);
  out.insert(out.end(), intermediates_.begin(), intermediates_.end());
  return out;
}

std::string X509Certificate::Sha256Fingerprint() const {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(der_.data()), der_.size(), digest);
  // Raw digest bytes, not hex; they may include zeros, hence the explicit length.
  return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
}

std::string X509Certificate::GetPem() const { return PemBlock(der_); }

// FromPem reads this text back as separate certificates, leaf first, none of them carrying
// intermediates.
std::string X509Certificate::GetPemChain() const {
  std::string out = PemBlock(der_);
  for (const std::string& der : intermediates_) out += PemBlock(der);
  return out;
}

}  // namespace platform::net
