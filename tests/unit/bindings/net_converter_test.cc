// Network records across the boundary: headers (forged lines refused),
// versions, redirects, end points, challenges and host-resolution options.
#include "common/bindings/net_converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/bindings/names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace net = platform::net;
using platform::binding::V8ToString;
using test::ObjectSource;
using test::Quoted;

// The tests convert network records between native and script form, build one side by hand and
// compare the other as text. A native record goes through its converter into the global
// `converted`, which script then reads back as JSON or as joined keys and values. In the other
// direction a piece of source text is run and its value handed to the converter. There both the
// returned flag and the output are checked, because a refusal may keep what was added before it
// (response headers) or must leave the output as it was (request headers, resolve options).
class NetConverterTest : public test::ScriptTest {
 protected:
  // JSON.stringify writes text keys in the order they were added, so comparing this text checks
  // key order as well as values. Each call overwrites the global `converted`.
  std::string Json(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }
};

// X-Zeta is added first but comes out last, because the converter sorts by the lower-cased name.
// The two spellings of Set-Cookie fall together into one array that keeps the order of adding, a=1
// before b=2. Null headers give an empty object rather than a failure.
TEST_F(NetConverterTest, ResponseHeadersGroupLowerCaseNamesInByteOrder) {
  auto headers = net::HttpResponseHeaders::Create("HTTP/1.1 200 OK");
  headers->AddHeader("X-Zeta", "z");
  headers->AddHeader("Set-Cookie", "a=1");
  headers->AddHeader("set-COOKIE", "b=2");
  std::string expected = "{\"set-cookie\":[\"a=1\",\"b=2\"],\"x-zeta\":[\"z\"]}";
  EXPECT_EQ(Json(ResponseHeadersToV8(isolate(), headers.get())), expected);
  EXPECT_EQ(Json(ResponseHeadersToV8(isolate(), nullptr)), "{}");
}

// The converter adds lines to the headers as it walks the object, and a refusal does not take back
// the lines already added. With X-A 'ok' followed by a forged X-B, the result is false yet "X-A:
// ok" stays. An array gives one line per element, and the number 2 is written as text.
TEST_F(NetConverterTest, ResponseHeadersFromScript) {
  struct Case {
    const char* source;
    bool ok;
    const char* raw;  // The lines added, as the headers' block gives them.
  } cases[] = {
      {"({'X-A': ['one', 2], 'x-a': 'three'})", true,
       "X-A: one\r\nX-A: 2\r\nx-a: three\r\n"},
      {"({})", true, ""},
      {"5", false, ""},
      {"'X-A: 1'", false, ""},
      // A forged line: CR/LF in a value, or a name that is no token.
      {"({'X-A': 'ok', 'X-B': 'one\\r\\nInjected: yes'})", false, "X-A: ok\r\n"},
      {"({'X-A': ['ok', 'two\\nlines']})", false, "X-A: ok\r\n"},
      {"({'X-A': 'nul\\0byte'})", false, ""},
      {"({'Bad Name': 'x'})", false, ""},
      {"({'X-A:': 'x'})", false, ""},
      {"({'': 'x'})", false, ""},
      // Script that throws stops the walk.
      {"({'X-A': Symbol('s')})", false, ""},
      {"({get 'X-A'() { throw new Error('no'); }})", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The Symbol and the throwing getter raise a script exception. A TryCatch made anew for each
    // case swallows it, so that nothing is pending when the next source is run.
    v8::TryCatch try_catch(isolate());
    auto headers = net::HttpResponseHeaders::Create("HTTP/1.1 200 OK");
    EXPECT_EQ(V8ToResponseHeaders(isolate(), Run(c.source), headers.get()), c.ok);
    // The status line and the closing empty line are there in each case, so `raw` holds only what
    // the conversion added. For "({})" the whole text is "HTTP/1.1 200 OK\r\n\r\n".
    EXPECT_EQ(headers->ToRawString(), std::string("HTTP/1.1 200 OK\r\n") + c.raw + "\r\n");
  }
}

// The header itself is accepted in each case, whatever its text; only GetContentLength judges it.
// '12abc' must give -1 and not the 12 a prefix parse would find, while the number 12 counts
// because it is stored as the text "12".
TEST_F(NetConverterTest, ContentLengthFromScriptCountsOnlyWhenItParsesWhole) {
  struct Case {
    const char* value;
    int64_t length;
  } cases[] = {{"'12'", 12}, {"'12abc'", -1}, {"'-1'", -1}, {"'0x10'", -1},
               {"12", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto headers = net::HttpResponseHeaders::Create("HTTP/1.1 200 OK");
    ASSERT_TRUE(V8ToResponseHeaders(
        isolate(), Run(ObjectSource({{"Content-Length", c.value}})), headers.get()));
    EXPECT_EQ(headers->GetContentLength(), c.length);
  }
}

TEST_F(NetConverterTest, RequestHeadersRoundTripAndRefusals) {
  net::HttpRequestHeaders headers;
  headers.SetHeader("Zeta", "1");
  headers.SetHeader("Accept", "text/html");
  // Unlike response headers, request headers keep their spelling and the order they were set in:
  // Zeta stays ahead of Accept.
  EXPECT_EQ(Json(RequestHeadersToV8(isolate(), headers)), "{\"Zeta\":\"1\",\"Accept\":\"text/html\"}");

  // The conversion merges into the collection or leaves it alone. In the second case `old` finds
  // the existing header without regard to case, so its value changes while the stored spelling
  // "Old" remains. The array is refused although it is an object in script.
  struct Case {
    const char* source;
    bool ok;
    std::string block;  // The collection afterwards.
  } cases[] = {
      // Non-strings are skipped; names come in the dictionary's order.
      {"({B: 'two', A: 'one', N: 3, L: ['x']})", true, "Old: kept\r\nA: one\r\nB: two\r\n\r\n"},
      {"({old: 'new'})", true, "Old: new\r\n\r\n"},
      {"'A: 1'", false, "Old: kept\r\n\r\n"},
      {"[1]", false, "Old: kept\r\n\r\n"},
      // A forged line leaves the collection as it was, even the valid ones.
      {"({A: 'one', B: 'x\\r\\nInjected: yes'})", false, "Old: kept\r\n\r\n"},
      {"({A: 'x\\0y'})", false, "Old: kept\r\n\r\n"},
      {"({'A B': 'x'})", false, "Old: kept\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    net::HttpRequestHeaders out;
    // A header present beforehand tells an untouched collection from an emptied one: after a
    // refusal "Old: kept" must still be there.
    out.SetHeader("Old", "kept");
    EXPECT_EQ(V8ToRequestHeaders(isolate(), Run(c.source), &out), c.ok);
    EXPECT_EQ(out.ToString(), c.block);
  }
}

TEST_F(NetConverterTest, RecordsInTheirKeyOrder) {
  struct Version {
    net::HttpVersion version;
    const char* major;
    const char* minor;
  } versions[] = {{net::HttpVersion(1, 1), "1", "1"}, {net::HttpVersion(2, 0), "2", "0"}};
  for (const Version& v : versions) {
    // The expected object is built by running source text, so the unquoted "1" becomes a number.
    // Both sides then pass through JSON.stringify, and a version part converted to a string would
    // show as "1" in quotes.
    std::string expected = ObjectSource({{kMajorKey, v.major}, {kMinorKey, v.minor}});
    SetGlobal("expected", Run(expected));
    EXPECT_EQ(Json(HttpVersionToV8(isolate(), v.version)),
              V8ToString(isolate(), Run("JSON.stringify(expected)")));
  }

  // The signed exchange fallback field is left unset, and its default shows as the last value,
  // false.
  net::RedirectInfo redirect;
  redirect.status_code = 307;
  redirect.new_method = "POST";
  redirect.new_url = platform::base::Url("https://b.test/next");
  redirect.new_site_for_cookies = platform::base::Url("https://b.test/");
  redirect.new_referrer = "https://a.test/";
  redirect.insecure_scheme_was_upgraded = true;
  SetGlobal("converted", RedirectInfoToV8(isolate(), redirect));
  // Keys and values are joined in two separate checks. Both joins follow the same property order,
  // so the positions pair up: the first key, kStatusCodeKey, goes with 307 and the last one with
  // false.
  EXPECT_EQ(V8ToString(isolate(), Run("Object.keys(converted).join()")),
            std::string(kStatusCodeKey) + "," + std::string(kNewMethodKey) + "," +
                std::string(kNewUrlKey) + "," + std::string(kNewSiteForCookiesKey) + "," +
                std::string(kNewReferrerKey) + "," + std::string(kInsecureSchemeWasUpgradedKey) +
                "," + std::string(kIsSignedExchangeFallbackRedirectKey));
  EXPECT_EQ(V8ToString(isolate(), Run("Object.values(converted).join()")),
            "307,POST,https://b.test/next,https://b.test/,https://a.test/,true,false");

  net::AuthChallengeInfo challenge;
  challenge.is_proxy = true;
  challenge.scheme = "basic";
  challenge.challenger_host = "proxy.test";
  challenge.challenger_port = 8080;
  challenge.realm = "inside";
  // Host and port reach script as two properties, proxy.test and 8080, not as one joined text.
  SetGlobal("converted", AuthChallengeToV8(isolate(), challenge));
  EXPECT_EQ(V8ToString(isolate(), Run("Object.keys(converted).join()")),
            std::string(kIsProxyKey) + "," + std::string(kAuthSchemeKey) + "," +
                std::string(kHostKey) + "," + std::string(kPortKey) + "," +
                std::string(kRealmKey));
  EXPECT_EQ(V8ToString(isolate(), Run("Object.values(converted).join()")),
            "true,basic,proxy.test,8080,inside");
}

// The family name follows from the address alone. An end point built with no arguments has an
// empty address and reads as unspecified, which is a normal result and not a failure.
TEST_F(NetConverterTest, EndPointsByFamily) {
  struct Case {
    net::IPEndPoint end;
    std::string address;
    std::string_view family;
  } cases[] = {
      {net::IPEndPoint(*net::IPAddress::FromString("192.168.0.1"), 80), "192.168.0.1",
       kIPv4FamilyName},
      {net::IPEndPoint(*net::IPAddress::FromString("::1"), 443), "::1", kIPv6FamilyName},
      {net::IPEndPoint(), "", kUnspecifiedFamilyName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SetGlobal("converted", IpEndpointToV8(isolate(), c.end));
    // The list of keys is complete, so it also shows that the port is not passed on: neither 80
    // nor 443 appears in the object.
    EXPECT_EQ(V8ToString(isolate(), Run("Object.keys(converted).join()")),
              std::string(kAddressKey) + "," + std::string(kFamilyKey));
    // The properties are read here by their literal names, which ties the texts behind kAddressKey
    // and kFamilyKey to what scripts use.
    EXPECT_EQ(V8ToString(isolate(), Run("converted.address")), c.address);
    EXPECT_EQ(V8ToString(isolate(), Run("converted.family")), c.family);
  }
}

TEST_F(NetConverterTest, ResolveHostOptions) {
  using Params = net::ResolveHostParameters;
  // A case names the source and the four fields expected from it. A value that is not recognised
  // does not fail the conversion; the field keeps its default. The second case leaves the secure
  // DNS policy out and so expects kAllow.
  struct Case {
    std::string source;
    net::DnsQueryType query;
    net::HostResolverSource host_source;
    net::ResolveCacheUsage cache;
    net::SecureDnsPolicy secure;
  } cases[] = {
      {ObjectSource({{kQueryTypeKey, Quoted(kQueryTypeAAAA)},
                     {kSourceKey, Quoted(kSourceLocalOnly)},
                     {kCacheUsageKey, Quoted(kCacheUsageStaleAllowed)},
                     {kSecureDnsPolicyKey, Quoted(kSecureDnsPolicyDisable)}}),
       net::DnsQueryType::kAAAA, net::HostResolverSource::kLocalOnly,
       net::ResolveCacheUsage::kStaleAllowed, net::SecureDnsPolicy::kDisable},
      {ObjectSource({{kQueryTypeKey, Quoted(kQueryTypeA)},
                     {kSourceKey, Quoted(kSourceMulticastDns)},
                     {kCacheUsageKey, Quoted(kCacheUsageDisallowed)}}),
       net::DnsQueryType::kA, net::HostResolverSource::kMulticastDns,
       net::ResolveCacheUsage::kDisallowed, net::SecureDnsPolicy::kAllow},
      // Unknown, differently cased, prefixes of known texts and non-strings:
      // the defaults.
      {ObjectSource({{kQueryTypeKey, "'aaaa'"},
                     {kSourceKey, "'sys'"},
                     {kCacheUsageKey, "1"},
                     {kSecureDnsPolicyKey, "'allowed'"}}),
       Params().dns_query_type, Params().source, Params().cache_usage, Params().secure_dns_policy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The pointer starts out null, so a successful conversion has to create the parameters itself.
    std::unique_ptr<Params> params;
    ASSERT_TRUE(V8ToResolveHostOptions(isolate(), Run(c.source), &params));
    ASSERT_TRUE(params);
    EXPECT_EQ(params->dns_query_type, c.query);
    EXPECT_EQ(params->source, c.host_source);
    EXPECT_EQ(params->cache_usage, c.cache);
    EXPECT_EQ(params->secure_dns_policy, c.secure);
  }
  // On refusal the caller's own parameters must stay in place. The address is taken before the
  // call, so replacing the object would be noticed even if the new one held equal values.
  auto kept = std::make_unique<Params>();
  kept->loopback_only = true;
  Params* before = kept.get();
  EXPECT_FALSE(V8ToResolveHostOptions(isolate(), Run("'A'"), &kept));
  EXPECT_EQ(kept.get(), before);
}

}  // namespace
}  // namespace brivanel
