#include "platform/base/url.h"

#include <gtest/gtest.h>

namespace platform::base {
namespace {

TEST(UrlTest, CanonicalisesValidUrls) {
  struct Case {
    const char* input;
    const char* spec;
  } cases[] = {
      {"https://Example.COM:443/a/./b/../c?x=1#top", "https://example.com/a/c?x=1#top"},
      {"http://example.com", "http://example.com/"},
      {"  http://a.b/x y\t\n ", "http://a.b/x%20y"},
      {"HTTP://user:pa ss@Host:8080/", "http://user:pa%20ss@host:8080/"},
      {"http:\\\\host\\a\\b", "http://host/a/b"},
      {"http://h/a/%2E%2e/b/.", "http://h/b/"},
      {"http://h/../../x", "http://h/x"},
      {"http://h/?a b'c#d e", "http://h/?a%20b%27c#d%20e"},
      {"http://h/p#frag?not-a-query", "http://h/p#frag?not-a-query"},
      {"http://h/\xC3\xA9", "http://h/%C3%A9"},
      {"http://%41.com/", "http://a.com/"},
      {"ws://h:80/", "ws://h/"},
      {"wss://h:0443/", "wss://h/"},
      {"http://h:/", "http://h/"},
      {"http://[::1]:3000/", "http://[::1]:3000/"},
      {"file:///tmp/a%20b/../c", "file:///tmp/c"},
      {"file:/etc/hosts", "file:///etc/hosts"},
      {"file://localhost/etc", "file:///etc"},
      {"file:", "file:///"},
      // Other schemes: the host keeps its case, the path may be opaque.
      {"app://Bundle/index.html?q#r", "app://Bundle/index.html?q#r"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"data:text/plain,hi there", "data:text/plain,hi there"},
      {"about:blank", "about:blank"},
      {"foo:/a/../b", "foo:/b"},
  };
  for (const Case& c : cases) {
    Url url(c.input);
    EXPECT_TRUE(url.is_valid()) << c.input;
    EXPECT_EQ(url.spec(), c.spec) << c.input;
    // Canonical text parses to itself.
    EXPECT_EQ(Url(url.spec()), url) << c.input;
  }
}

TEST(UrlTest, RefusesMalformedUrlsButKeepsTheirText) {
  const char* cases[] = {
      "",
      "not a url",
      "1http://x/",
      "://x",
      "http://",
      "http://exa mple.com/",
      "http://a<b/",
      "http://host:99999/",
      "http://host:12ab/",
      "http://[::1/",
      "file://user@host/x",
      "app://:80/",
  };
  for (const char* input : cases) {
    Url url(input);
    EXPECT_FALSE(url.is_valid()) << input;
    EXPECT_EQ(url.spec(), "") << input;
    EXPECT_EQ(url.scheme(), "") << input;
  }
  EXPECT_EQ(Url("  not a url ").possibly_invalid_spec(), "not a url");
}

TEST(UrlTest, ExposesComponentsAndPorts) {
  Url url("https://me:secret@Example.com:8443/a/b?q=1#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "me");
  EXPECT_EQ(url.password(), "secret");
  EXPECT_EQ(url.host(), "example.com");
  EXPECT_EQ(url.port(), "8443");
  EXPECT_EQ(url.path(), "/a/b");
  EXPECT_EQ(url.query(), "q=1");
  EXPECT_EQ(url.ref(), "frag");
  EXPECT_EQ(url.IntPort(), 8443);
  EXPECT_TRUE(url.SchemeIsHTTPOrHTTPS());

  EXPECT_EQ(Url("https://h/").IntPort(), -1);
  EXPECT_EQ(Url("https://h/").EffectiveIntPort(), 443);
  EXPECT_EQ(Url("app://h/").EffectiveIntPort(), -1);
  EXPECT_TRUE(Url("file:///x").SchemeIsFile());
  EXPECT_FALSE(Url("http://h/").has_query());
  EXPECT_TRUE(Url("http://h/?").has_query());
}

}  // namespace
}  // namespace platform::base
