#include "platform/net/service/http_auth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::net::service {
namespace {

AuthCredentials Credentials(const char16_t* user, const char16_t* password) {
  return AuthCredentials{user, password};
}

// Which challenge of a 401's lines the service answers.
TEST(HttpAuthTest, ChoosesTheChallengeItCanAnswer) {
  struct Case {
    std::vector<std::string> values;
    const char* scheme;  // nullptr: none
    const char* realm;
  } cases[] = {
      {{"Basic realm=\"a\""}, "basic", "a"},
      {{"Basic realm=\"a\"", "Digest realm=\"d\", nonce=\"n\", qop=\"auth\""}, "digest", "d"},
      // Digest with another algorithm, without a nonce or with only
      // auth-int: Basic is taken instead.
      {{"Digest realm=\"d\", nonce=\"n\", algorithm=SHA-256", "Basic realm=\"b\""}, "basic", "b"},
      {{"Digest realm=\"d\"", "Basic realm=\"b\""}, "basic", "b"},
      {{"Digest realm=\"d\", nonce=\"n\", qop=\"auth-int\"", "Basic realm=\"b\""}, "basic", "b"},
      {{"Digest realm=\"d\", nonce=\"n\", qop=\"auth-int, auth\""}, "digest", "d"},
      // Schemes it does not speak, and lines that do not parse.
      {{"Negotiate", "NTLM"}, nullptr, nullptr},
      {{"Basic realm=\"unclosed"}, nullptr, nullptr},
      {{"Basic realm=\"q\\\"uote\""}, "basic", "q\"uote"},
      {{}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<HttpAuthChallenge> chosen = ChooseAuthChallenge(c.values);
    const std::string label = c.values.empty() ? "(none)" : c.values.front();
    if (!c.scheme) {
      EXPECT_FALSE(chosen) << label;
      continue;
    }
    ASSERT_TRUE(chosen) << label;
    EXPECT_EQ(chosen->scheme, c.scheme) << label;
    EXPECT_EQ(chosen->realm(), c.realm) << label;
  }
}

TEST(HttpAuthTest, BuildsBasicAndDigestAnswers) {
  auto basic = ChooseAuthChallenge({"Basic realm=\"x\""});
  ASSERT_TRUE(basic);
  EXPECT_EQ(BuildAuthorization(*basic, Credentials(u"user", u"pass"), "GET", "/", "c"),
            "Basic dXNlcjpwYXNz");
  // The worked example of RFC 2617 §3.5.
  auto digest = ChooseAuthChallenge(
      {"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
       "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""});
  ASSERT_TRUE(digest);
  std::optional<std::string> answer = BuildAuthorization(
      *digest, Credentials(u"Mufasa", u"Circle Of Life"), "GET", "/dir/index.html", "0a4f113b");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << *answer;
  EXPECT_NE(answer->find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos);
  EXPECT_NE(answer->find("qop=auth, nc=00000001, cnonce=\"0a4f113b\""), std::string::npos);
  // A quote in the user name stays inside its quoted string.
  answer = BuildAuthorization(*digest, Credentials(u"a\"b", u"p"), "GET", "/", "c");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind("Digest username=\"a\\\"b\"", 0), 0u) << *answer;
}

// Credentials that would break out of the header line are never sent.
TEST(HttpAuthTest, RefusesCredentialsThatWouldForgeLines) {
  for (const char* line : {"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"n\""}) {
    auto challenge = ChooseAuthChallenge({line});
    ASSERT_TRUE(challenge);
    EXPECT_FALSE(BuildAuthorization(*challenge, Credentials(u"u\r\nX-Forged: 1", u"p"), "GET", "/", "c"))
        << line;
    EXPECT_FALSE(BuildAuthorization(*challenge, Credentials(u"u", u"p\n"), "GET", "/", "c")) << line;
  }
}

}  // namespace
}  // namespace platform::net::service
