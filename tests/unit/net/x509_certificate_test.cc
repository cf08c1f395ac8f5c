// Certificates read from DER, PEM and PKCS #7: fields, chains, PEM out.
#include "platform/net/x509_certificate.h"

#include <gtest/gtest.h>

#include <openssl/pkcs7.h>

#include "tests/unit/net/test_certificates.h"

namespace platform::net {
namespace {

using test::MakeChain;
using test::TestName;

// Builds certificate chains with the test helper and checks how X509Certificate reads them back.
// The tests go from parsed fields and PEM round trips, through input that must be refused, to the
// container formats the list reader accepts, and end with a special expiry date. Expected values
// come from the helper's own DER and PEM, so no certificate files are needed.
TEST(X509CertificateTest, FieldsOfALeafWithItsChain) {
  auto chain = MakeChain({{"leaf.test", {"Org A", "Org B"}, {"Unit"}, "Town", "Shire", "ZZ"},
                          {"Middle CA", {}, {}, "", "", ""},
                          {"", {"Root Org"}, {}, "", "", ""}},
                         0x00ABCDEF);
  auto cert = X509Certificate::CreateFromDerChain({chain[0].der, chain[1].der, chain[2].der});
  ASSERT_TRUE(cert);
  EXPECT_EQ(cert->subject().common_name, "leaf.test");
  EXPECT_EQ(cert->subject().organization_names, (std::vector<std::string>{"Org A", "Org B"}));
  EXPECT_EQ(cert->subject().organization_unit_names, std::vector<std::string>{"Unit"});
  EXPECT_EQ(cert->subject().locality_name, "Town");
  EXPECT_EQ(cert->subject().state_or_province_name, "Shire");
  EXPECT_EQ(cert->subject().country_name, "ZZ");
  // The issuer of the leaf is the subject of the next entry in the chain.
  EXPECT_EQ(cert->issuer().GetDisplayName(), "Middle CA");
  // The serial keeps its leading zero byte: 0xAB has its top bit set, so DER puts 00 in front to
  // keep the integer positive. The explicit length 4 is needed because the literal starts with a
  // NUL.
  EXPECT_EQ(cert->serial_number(), std::string("\x00\xAB\xCD\xEF", 4));
  EXPECT_LT(cert->valid_start(), cert->valid_expiry());
  // The leaf itself isn't counted: three certificates went in, two are intermediates.
  EXPECT_EQ(cert->intermediates().size(), 2u);
  EXPECT_EQ(cert->Sha256Fingerprint().size(), 32u);

  // The display name falls back to the organization.
  auto root = X509Certificate::CreateFromDer(chain[2].der);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->subject().GetDisplayName(), "Root Org");

  // PEM out reads back to the same chain.
  auto list = X509Certificate::CreateCertificateListFromBytes(cert->GetPemChain(),
                                                              X509Certificate::kFormatAuto);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->der(), chain[0].der);
  EXPECT_EQ(list[2]->der(), chain[2].der);
  // Certificates read as a list stand alone; the reader doesn't link them into a chain.
  EXPECT_TRUE(list[0]->intermediates().empty());
}

TEST(X509CertificateTest, BadBytesMakeNoCertificate) {
  auto chain = MakeChain({{"a.test"}});
  EXPECT_FALSE(X509Certificate::CreateFromDer(""));
  EXPECT_FALSE(X509Certificate::CreateFromDer("not a certificate"));
  // Trailing bytes, a cut certificate, or a bad intermediate.
  EXPECT_FALSE(X509Certificate::CreateFromDer(chain[0].der + "x"));
  // One byte short is enough to fail, as the outer DER length no longer fits the data.
  EXPECT_FALSE(X509Certificate::CreateFromDer(chain[0].der.substr(0, chain[0].der.size() - 1)));
  // The leaf is valid here, so the refusal comes from the intermediate alone.
  EXPECT_FALSE(X509Certificate::CreateFromDer(chain[0].der, {"junk"}));
  EXPECT_FALSE(X509Certificate::CreateFromDerChain({}));
  EXPECT_TRUE(X509Certificate::CreateCertificateListFromBytes("junk", X509Certificate::kFormatAuto)
                  .empty());
}

TEST(X509CertificateTest, ListFormats) {
  auto chain = MakeChain({{"a.test"}, {"b.test"}});
  auto a = X509Certificate::CreateFromDer(chain[0].der);
  auto b = X509Certificate::CreateFromDer(chain[1].der);
  // Other PEM blocks are passed over.
  const std::string pem = chain[0].key_pem + a->GetPem() + "text between\n" + b->GetPem();
  // The text holds three PEM blocks, a private key and two certificates, plus a loose line. Two
  // entries come back, in the order of the text.
  auto list = X509Certificate::CreateCertificateListFromBytes(pem, X509Certificate::kFormatAuto);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1]->EqualsExcludingChain(*b));
  // DER alone, and only when allowed.
  EXPECT_EQ(X509Certificate::CreateCertificateListFromBytes(
                chain[0].der, X509Certificate::kFormatSingleCertificate)
                .size(),
            1u);
  // The same bytes that parsed above give an empty list when the format argument admits PEM alone.
  EXPECT_TRUE(X509Certificate::CreateCertificateListFromBytes(
                  chain[0].der, X509Certificate::kFormatPemCertSequence)
                  .empty());
  // A PKCS #7 bundle of both.
  PKCS7* p7 = PKCS7_new();
  // The type has to be set first: it creates the signed-data structure that the content and the
  // certificates are then added to.
  PKCS7_set_type(p7, NID_pkcs7_signed);
  PKCS7_content_new(p7, NID_pkcs7_data);
  for (const auto& c : chain) {
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local copy.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c.der.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.der.size()));
    PKCS7_add_certificate(p7, x);
    // The bundle holds its own reference after the add, so this one is released here.
    X509_free(x);
  }
  unsigned char* der = nullptr;
  // With a null pointer passed in, i2d_PKCS7 allocates the buffer. The bytes are copied into a
  // string before OPENSSL_free gives it back.
  const int length = i2d_PKCS7(p7, &der);
  std::string bundle(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  PKCS7_free(p7);
  list = X509Certificate::CreateCertificateListFromBytes(bundle, X509Certificate::kFormatAuto);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0]->EqualsExcludingChain(*a));
}

TEST(X509CertificateTest, NoWellDefinedExpiryIsTheLargestTime) {
  // The last second of the year 9999 is the X.509 convention for a certificate without a
  // well-defined expiry. It must read back as the maximum time, not as a date in that year.
  auto chain = MakeChain({{"a.test"}}, 1, "99991231235959Z");
  auto cert = X509Certificate::CreateFromDer(chain[0].der);
  ASSERT_TRUE(cert);
  EXPECT_TRUE(cert->valid_expiry().is_max());
}

}  // namespace
}  // namespace platform::net
