// Certificates made for a test: a chain of EC P-256 keys, each signed by
// the one after it (the last signs itself), with the names given.
#pragma once

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::net::test {

struct TestName {
  TestName(std::string cn, std::vector<std::string> o = {}, std::vector<std::string> ou = {},
           std::string l = {}, std::string st = {}, std::string c = {})
      : common_name(std::move(cn)), organizations(std::move(o)), units(std::move(ou)),
        locality(std::move(l)), state(std::move(st)), country(std::move(c)) {}
  std::string common_name;
  std::vector<std::string> organizations;
  std::vector<std::string> units;
  std::string locality, state, country;
};

struct TestCertificate {
  std::string der;
  std::string key_pem;
};

inline void AddEntry(X509_NAME* name, const char* field, const std::string& value) {
  if (value.empty()) return;
  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(value.data()),
                             static_cast<int>(value.size()), -1, 0);
}

inline void FillName(X509_NAME* name, const TestName& n) {
  AddEntry(name, "C", n.country);
  AddEntry(name, "ST", n.state);
  AddEntry(name, "L", n.locality);
  for (const std::string& o : n.organizations) AddEntry(name, "O", o);
  for (const std::string& u : n.units) AddEntry(name, "OU", u);
  AddEntry(name, "CN", n.common_name);
}

// names[0] is the leaf; the result is in the same order. `serial` numbers
// the leaf (the others get 1000 + index); `not_after` is an ASN.1 time
// text for the leaf ("99991231235959Z"), empty for a year from now.
inline std::vector<TestCertificate> MakeChain(const std::vector<TestName>& names, long serial = 0x1234,
                                              const std::string& not_after = {}) {
  std::vector<EVP_PKEY*> keys;
  for (size_t i = 0; i < names.size(); ++i) keys.push_back(EVP_EC_gen("P-256"));
  std::vector<TestCertificate> out(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t signer = i + 1 < names.size() ? i + 1 : i;
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), i == 0 ? serial : static_cast<long>(1000 + i));
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    if (i == 0 && !not_after.empty())
      ASN1_TIME_set_string(X509_getm_notAfter(x), not_after.c_str());
    else
      X509_gmtime_adj(X509_getm_notAfter(x), 365L * 24 * 3600);
    FillName(X509_get_subject_name(x), names[i]);
    FillName(X509_get_issuer_name(x), names[signer]);
    X509_set_pubkey(x, keys[i]);
    X509_sign(x, keys[signer], EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509(x, &der);
    out[i].der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, keys[i], nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    out[i].key_pem.assign(data, static_cast<size_t>(size));
    BIO_free(bio);
    X509_free(x);
  }
  for (EVP_PKEY* key : keys) EVP_PKEY_free(key);
  return out;
}

}  // namespace platform::net::test
