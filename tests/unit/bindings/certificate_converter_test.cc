// Certificates to script and back: keys, nesting, round trip, PEM blocks,
// a cyclic or over-deep issuerCert.
#include "common/bindings/certificate_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bindings/certificate_names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"
#include "tests/unit/net/test_certificates.h"

namespace brivanel {
namespace {

namespace net = platform::net;
using net::X509Certificate;
using net::test::MakeChain;
using platform::binding::V8ToString;

class CertificateConverterTest : public test::ScriptTest {
 protected:
  // Callers let the script itself produce a string, through String(), join() or JSON.stringify, so
  // that V8ToString is handed one.
  std::string Eval(const std::string& source) { return V8ToString(isolate(), Run(source)); }
  // Builds a bracket access from a key constant, "data" becoming "['data']", so the lookups follow
  // the constants while the key lists below pin the actual spelling.
  static std::string K(std::string_view key) { return "['" + std::string(key) + "']"; }
};

TEST_F(CertificateConverterTest, ToScriptWithNestedIssuers) {
  // Subjects run from leaf to root, and each certificate is issued by the next one. The entry's
  // fields are common name, organizations, units, locality, state and country.
  auto chain = MakeChain({{"leaf.test", {"Org"}, {"U1", "U2"}, "Town", "Shire", "ZZ"},
                          {"Middle CA"},
                          {"Root CA"}},
                         0x0A0B);
  auto cert = X509Certificate::CreateFromDerChain({chain[0].der, chain[1].der, chain[2].der});
  SetGlobal("c", CertificateToV8(isolate(), cert));
  // Object.keys gives string keys in the order they were added, so this pins the order as well as
  // the names.
  EXPECT_EQ(Eval("Object.keys(c).join()"),
            "data,issuer,issuerName,subject,subjectName,serialNumber,validStart,validExpiry,"
            "fingerprint,issuerCert");
  EXPECT_EQ(Eval("Object.keys(c.subject).join()"),
            "commonName,organizations,organizationUnits,locality,state,country");
  EXPECT_EQ(Eval("JSON.stringify(c" + K(kCertSubjectKey) + ")"),
            "{\"commonName\":\"leaf.test\",\"organizations\":[\"Org\"],\"organizationUnits\":"
            "[\"U1\",\"U2\"],\"locality\":\"Town\",\"state\":\"Shire\",\"country\":\"ZZ\"}");
  // The serial is upper-case hex of whole bytes: 0x0A0B keeps its leading zero and does not become
  // "A0B".
  EXPECT_EQ(Eval("c" + K(kCertSerialNumberKey)), "0A0B");
  EXPECT_EQ(Eval("c" + K(kCertIssuerNameKey)), "Middle CA");
  EXPECT_EQ(Eval("String(c" + K(kCertDataKey) + ".startsWith('-----BEGIN CERTIFICATE-----\\n'))"), "true");
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, base64 needs 43 characters
  // and one "=" of padding.
  EXPECT_EQ(Eval("String(/^sha256\\/[A-Za-z0-9+/]{43}=$/.test(c" + K(kCertFingerprintKey) + "))"), "true");
  EXPECT_EQ(Eval("String(typeof c" + K(kCertValidStartKey) + " === 'number' && c.validStart < c.validExpiry)"),
            "true");
  // Two intermediates: two nested levels, the last without issuerCert.
  const std::string i = K(kCertIssuerCertKey);
  EXPECT_EQ(Eval("c" + i + K(kCertSubjectNameKey) + " + '/' + c" + i + i + K(kCertSubjectNameKey)),
            "Middle CA/Root CA");
  // `in` tells a missing key from one that is present but undefined or null, which a plain read
  // could not do for undefined.
  EXPECT_EQ(Eval("String('" + std::string(kCertIssuerCertKey) + "' in c" + i + i + ")"), "false");
  // No intermediates: no key at all; no certificate: null.
  SetGlobal("alone", CertificateToV8(isolate(), X509Certificate::CreateFromDer(chain[2].der)));
  EXPECT_EQ(Eval("String('" + std::string(kCertIssuerCertKey) + "' in alone)"), "false");
  EXPECT_TRUE(CertificateToV8(isolate(), nullptr)->IsNull());
}

TEST_F(CertificateConverterTest, NoWellDefinedExpiryIsInfinity) {
  // The last argument is the end of validity, set to the date that X.509 reserves for certificates
  // without a well-defined expiry.
  auto chain = MakeChain({{"a.test"}}, 1, "99991231235959Z");
  SetGlobal("c", CertificateToV8(isolate(), X509Certificate::CreateFromDer(chain[0].der)));
  EXPECT_EQ(Eval("String(c" + K(kCertValidExpiryKey) + ")"), "Infinity");
}

TEST_F(CertificateConverterTest, RoundTripKeepsOneIntermediate) {
  auto chain = MakeChain({{"leaf.test"}, {"Middle CA"}, {"Root CA"}});
  auto cert = X509Certificate::CreateFromDerChain({chain[0].der, chain[1].der, chain[2].der});
  net::X509CertificateRef back;
  ASSERT_TRUE(V8ToCertificate(isolate(), CertificateToV8(isolate(), cert), &back));
  EXPECT_EQ(back->der(), chain[0].der);
  // The input had two intermediates. Reading back takes the certificate of the direct issuerCert
  // only, so the root, nested one level further, is lost.
  EXPECT_EQ(back->intermediates(), std::vector<std::string>{chain[1].der});
}

TEST_F(CertificateConverterTest, FromScript) {
  auto chain = MakeChain({{"a.test"}, {"b.test"}});
  auto a = X509Certificate::CreateFromDer(chain[0].der);
  auto b = X509Certificate::CreateFromDer(chain[1].der);
  SetGlobal("pemA", platform::binding::StringToV8(isolate(), a->GetPem()));
  SetGlobal("pemB", platform::binding::StringToV8(isolate(), b->GetPem()));
  // The keys go into object literals unquoted, also as a getter's name, so these constants have to
  // remain valid identifiers.
  const std::string d = std::string(kCertDataKey), ic = std::string(kCertIssuerCertKey);
  struct Case {
    std::string source;
    bool ok;
    std::string leaf;                 // expected leaf DER
    // How many intermediates the result must have: 1 when issuerCert is usable, otherwise 0.
    size_t intermediates;
  } cases[] = {
      // Two PEM blocks: the first is the leaf, the second ignored.
      {"({" + d + ": pemA + pemB})", true, chain[0].der, 0},
      {"({" + d + ": pemA, " + ic + ": {" + d + ": pemB}})", true, chain[0].der, 1},
      // A broken issuerCert is dropped.
      {"({" + d + ": pemA, " + ic + ": {" + d + ": 'junk'}})", true, chain[0].der, 0},
      {"({" + d + ": pemA, " + ic + ": 5})", true, chain[0].der, 0},
      // A getter that throws reads as absent.
      {"({" + d + ": pemA, get " + ic + "() { throw new Error('x'); }})", true, chain[0].der, 0},
      {"({" + d + ": 'junk'})", false, "", 0},
      {"({" + d + ": 7})", false, "", 0},
      {"({})", false, "", 0},
      {"'text'", false, "", 0},
      {"null", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Starts as the other certificate, so both outcomes show: a failure must leave b in place, and
    // a success must replace it with one whose leaf is a.
    net::X509CertificateRef out = b;
    EXPECT_EQ(V8ToCertificate(isolate(), Run(c.source), &out), c.ok);
    if (!c.ok) {
      EXPECT_EQ(out, b) << "the caller's certificate must stay";
      continue;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(out->der(), c.leaf);
    EXPECT_EQ(out->intermediates().size(), c.intermediates);
  }
}

TEST_F(CertificateConverterTest, CyclicAndDeepIssuerCertEnd) {
  auto chain = MakeChain({{"a.test"}, {"b.test"}});
  SetGlobal("pemA",
            platform::binding::StringToV8(isolate(), X509Certificate::CreateFromDer(chain[0].der)->GetPem()));
  SetGlobal("pemB",
            platform::binding::StringToV8(isolate(), X509Certificate::CreateFromDer(chain[1].der)->GetPem()));
  const std::string d = std::string(kCertDataKey), ic = std::string(kCertIssuerCertKey);
  // An object that is its own issuer: converts (no stack overflow).
  net::X509CertificateRef out;
  ASSERT_TRUE(V8ToCertificate(isolate(), Run("(() => { const o = {" + d + ": pemA}; o." + ic +
                                                 " = o; return o; })()"),
                              &out));
  EXPECT_EQ(out->der(), chain[0].der);
  // The object serves as its own issuer once, giving a single intermediate equal to the leaf,
  // however often the cycle could be followed.
  EXPECT_EQ(out->intermediates(), std::vector<std::string>{chain[0].der});
  // Counting the getter's reads shows where the walk stops.
  Run("var reads = 0; var deep = {" + d + ": pemA, get " + ic + "() { reads++; return deep; }};");
  ASSERT_TRUE(V8ToCertificate(isolate(), Run("deep"), &out));
  // `deep` returns itself, so each level visited adds one read: one for the outer object and one
  // for each level up to the limit. With a limit of 3 that would be 4 reads. Reaching the limit
  // cuts the walk short but does not fail the conversion.
  EXPECT_EQ(Eval("String(reads)"), std::to_string(kMaxIssuerCertDepth + 1));
  // A chain exactly as deep as the limit still gives the issuer.
  std::string nested = "{" + d + ": pemB}";
  // The innermost object is already one level, so kMaxIssuerCertDepth - 1 wrappings give exactly
  // the limit. With a limit of 3, two wrappings around the first object make 3 levels under the
  // leaf.
  for (size_t i = 0; i < kMaxIssuerCertDepth - 1; ++i) nested = "{" + d + ": pemB, " + ic + ": " + nested + "}";
  ASSERT_TRUE(V8ToCertificate(isolate(), Run("({" + d + ": pemA, " + ic + ": " + nested + "})"), &out));
  // However many levels were nested, only the direct issuer is kept, here b.
  EXPECT_EQ(out->intermediates(), std::vector<std::string>{chain[1].der});
}

TEST_F(CertificateConverterTest, VerifyRequestKeys) {
  auto chain = MakeChain({{"a.test"}});
  // The validated certificate and the known-root flag are left unset on purpose; the checks below
  // show them arriving as null and false.
  CertVerifyRequestInfo info;
  info.hostname = "a.test";
  info.default_result = "net::ERR_CERT_AUTHORITY_INVALID";
  info.default_error = -202;
  info.certificate = X509Certificate::CreateFromDer(chain[0].der);
  SetGlobal("r", CertVerifyRequestToV8(isolate(), info));
  EXPECT_EQ(Eval("Object.keys(r).join()"),
            "hostname,certificate,validatedCertificate,isIssuedByKnownRoot,verificationResult,"
            "errorCode");
  // join() writes null as empty text, hence the two commas in a row. It does the same for
  // undefined, so the check after this one settles which of the two it is.
  EXPECT_EQ(Eval("[r.hostname, r.validatedCertificate, r.isIssuedByKnownRoot, r.verificationResult, "
                 "r.errorCode, r.certificate.subjectName].join()"),
            "a.test,,false,net::ERR_CERT_AUTHORITY_INVALID,-202,a.test");
  EXPECT_EQ(Eval("String(r.validatedCertificate)"), "null");
}

}  // namespace
}  // namespace brivanel
