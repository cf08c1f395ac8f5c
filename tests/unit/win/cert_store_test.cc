/*
 * Tests certificate chain checking and adding to the user's root store against certificates made
 * on the spot with OpenSSL. A helper builds and signs DER certificates with a chosen issuer and
 * validity, and the fixture plugs in an in-memory root list that both the chain check and the
 * store use. Tests then compare the combined error flags before and after a root is listed. Adding
 * goes through a prompt, so the fixture also turns on the dialog driver, which answers from a
 * queue.
 */
#include "platform/win/cert_store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "platform/win/dialogs.h"

namespace platform::win {
namespace {

// Generates a fresh RSA key and frees it on destruction. It owns a raw pointer, so pass `key`
// around rather than copying the struct, which would free the key twice.
struct Key {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  ~Key() { EVP_PKEY_free(key); }
};

// A certificate for `name`, signed by `issuer` (itself when null), valid
// from `start_days` to `end_days` from now.
std::string MakeCertificate(const char* name, EVP_PKEY* key, const char* issuer_name,
                            EVP_PKEY* issuer_key, long start_days, long end_days, bool ca) {
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows the extension
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  // The offset is in seconds from now: -1 day becomes -86400, so a range of -3 to -2 has already
  // expired.
  X509_gmtime_adj(X509_getm_notBefore(cert), start_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), end_days * 86400);
  X509_set_pubkey(cert, key);
  auto named = [](const char* cn) {
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1,
                               -1, 0);
    return n;
  };
  X509_NAME* subject = named(name);
  X509_NAME* issuer = named(issuer_name ? issuer_name : name);
  X509_set_subject_name(cert, subject);
  X509_set_issuer_name(cert, issuer);
  // The certificate took its own copy of each name, so both originals are freed here.
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  if (ca) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it.
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  unsigned char* der = nullptr;
  // With `der` null, OpenSSL allocates the buffer itself, which is why it is released with
  // OPENSSL_free after being copied.
  int size = i2d_X509(cert, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  X509_free(cert);
  return out;
}

std::string PemOf(const std::string& der) {
  // d2i_X509 advances the pointer it is given, so it works on this separate variable.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own memory and has to be copied before BIO_free.
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  X509_free(cert);
  return pem;
}

class ListOfRoots : public UserRootList {
 public:
  std::vector<std::string> Roots() const override { return roots; }
  void Add(const std::string& pem) override { roots.push_back(pem); }
  std::vector<std::string> roots;
};

class CertStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUserRootList(&list_);
    EnableDialogDriver(true);
  }
  void TearDown() override {
    EnableDialogDriver(false);
    // Detaches the list before `list_` is destroyed with the fixture.
    SetUserRootList(nullptr);
  }
  DWORD StatusOf(const std::string& der) {
    auto context = CertCreateCertificateContext(der, {});
    CERT_CHAIN_CONTEXT* chain = nullptr;
    EXPECT_TRUE(CertGetCertificateChain(context.get(), &chain));
    // The fallback has all bits set and matches none of the expected statuses, so a missing chain
    // cannot pass for a real result.
    DWORD status = chain ? chain->dwErrorStatus : 0xFFFFFFFF;
    CertFreeCertificateChain(chain);
    return status;
  }

  ListOfRoots list_;
};

TEST_F(CertStoreTest, EveryFaultOfAChainIsGathered) {
  Key ca, leaf, other;
  const std::string ca_der = MakeCertificate("Test CA", ca.key, nullptr, nullptr, -1, 2, true);
  const std::string signed_leaf = MakeCertificate("leaf", leaf.key, "Test CA", ca.key, -1, 2, false);
  const std::string expired_leaf = MakeCertificate("old", leaf.key, "Test CA", ca.key, -3, -2, false);
  const std::string self_signed = MakeCertificate("self", other.key, nullptr, nullptr, -1, 2, false);
  const std::string expired_self = MakeCertificate("self", other.key, nullptr, nullptr, -3, -2, false);
  std::string bad_signature = signed_leaf;
  // The last DER byte belongs to the signature value. Flipping its lowest bit keeps the
  // certificate parseable while the signature no longer verifies.
  bad_signature.back() ^= 1;
  std::string bad_self = self_signed;
  bad_self.back() ^= 1;

  EXPECT_EQ(StatusOf(self_signed), CERT_TRUST_IS_UNTRUSTED_ROOT);
  EXPECT_EQ(StatusOf(expired_self), CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_TIME_VALID);
  // Faults are combined as flags, not reported one at a time: this certificate is both unlisted
  // and badly signed.
  EXPECT_EQ(StatusOf(bad_self), CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_SIGNATURE_VALID);
  EXPECT_EQ(StatusOf(signed_leaf), CERT_TRUST_IS_UNTRUSTED_ROOT);
  // Listing the issuer removes the untrusted-root flag from the leaves it signed, while expiry and
  // a bad signature are still reported.
  list_.roots.push_back(PemOf(ca_der));
  EXPECT_EQ(StatusOf(signed_leaf), CERT_TRUST_NO_ERROR);
  EXPECT_EQ(StatusOf(expired_leaf), CERT_TRUST_IS_NOT_TIME_VALID);
  EXPECT_EQ(StatusOf(bad_signature), CERT_TRUST_IS_NOT_SIGNATURE_VALID);
  EXPECT_FALSE(CertCreateCertificateContext("not a certificate", {}));
  EXPECT_FALSE(CertCreateCertificateContext(ca_der, {"junk"}));
}

TEST_F(CertStoreTest, OnlyTheUsersRootStoreOpensAndAddingAsksFirst) {
  // A different flags value and a different store name are each refused; the pair used below is
  // the one that opens.
  EXPECT_FALSE(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0x20000, kRootStoreName));
  EXPECT_FALSE(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, CERT_SYSTEM_STORE_CURRENT_USER, u"My"));
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, CERT_SYSTEM_STORE_CURRENT_USER, kRootStoreName);
  ASSERT_TRUE(store);
  Key key;
  auto context = CertCreateCertificateContext(MakeCertificate("self", key.key, nullptr, nullptr, -1, 2, false), {});
  std::vector<DialogRecord> prompts;
  SetDialogShownCallback([&](const DialogRecord& r) { prompts.push_back(r); });
  // No, then dismissed (nothing queued), then yes twice: added once.
  QueueDialogAnswer({.button = IDNO});
  EXPECT_FALSE(CertAddCertificateContextToStore(store, context.get(), CERT_STORE_ADD_REPLACE_EXISTING));
  EXPECT_FALSE(CertAddCertificateContextToStore(store, context.get(), CERT_STORE_ADD_REPLACE_EXISTING));
  EXPECT_TRUE(list_.roots.empty());
  for (int i = 0; i < 2; ++i) {
    QueueDialogAnswer({.button = IDYES});
    // Both rounds succeed, but the second finds the certificate listed already, so the list stays
    // at one entry.
    EXPECT_TRUE(CertAddCertificateContextToStore(store, context.get(), CERT_STORE_ADD_REPLACE_EXISTING));
  }
  EXPECT_EQ(list_.roots.size(), 1u);
  EXPECT_EQ(StatusOf(context->der), CERT_TRUST_NO_ERROR);
  // Four add calls gave four prompts: even the repeated add of a listed certificate asks first.
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_EQ(prompts[0].common_buttons, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON);
  EXPECT_EQ(prompts[0].title, kTrustPromptTitle);
  EXPECT_EQ(prompts[0].content, u"/CN=self");
  // The callback holds a reference to the local `prompts`, so it is removed before that vector
  // goes out of scope.
  SetDialogShownCallback(nullptr);
  EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG));
}

}  // namespace
}  // namespace platform::win
