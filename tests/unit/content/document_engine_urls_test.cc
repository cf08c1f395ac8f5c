// Import map resolution, origins and the blob: URL table, without a page.

#include "platform/content/renderer/document_engine_urls.h"

#include <gtest/gtest.h>

namespace platform::content::engine_urls {
namespace {

constexpr char kMap[] = R"json({
  "imports": {
    "vue": "/vendor/vue.js",
    "lib/": "/vendor/lib/",
    "lib/pinned.js": "/pinned.js",
    "./app/old.js": "./app/new.js",
    "blocked": null,
    "bad-prefix/": "/no-slash.js",
    "number": 3
  },
  "scopes": {
    "/legacy/": { "vue": "/vendor/vue2.js" },
    "/legacy/deep/": { "lib/": "https://cdn.test/lib/" }
  }
})json";

TEST(DocumentEngineUrlsTest, ImportMapsResolveAsBrowsersDo) {
  ImportMap map;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(MergeImportMap(kMap, base::Url("http://app.test/index.html"), &map, &error, &warnings));
  // The prefix that maps to no prefix and the number were warned about.
  EXPECT_EQ(warnings.size(), 2u);
  struct Case {
    const char* base;
    const char* specifier;
    const char* expected;  // nullptr: does not resolve
  };
  const Case cases[] = {
      {"http://app.test/main.js", "vue", "http://app.test/vendor/vue.js"},
      {"http://app.test/main.js", "lib/a/b.js", "http://app.test/vendor/lib/a/b.js"},
      // The longer key wins over the prefix.
      {"http://app.test/main.js", "lib/pinned.js", "http://app.test/pinned.js"},
      // Address keys match the address, however it was written.
      {"http://app.test/main.js", "/app/old.js", "http://app.test/app/new.js"},
      {"http://app.test/sub/x.js", "../app/old.js", "http://app.test/app/new.js"},
      {"http://app.test/main.js", "./rel.js", "http://app.test/rel.js"},
      {"http://app.test/main.js", "https://other.test/m.js", "https://other.test/m.js"},
      {"http://app.test/main.js", "blocked", nullptr},
      {"http://app.test/main.js", "bad-prefix/x.js", nullptr},
      {"http://app.test/main.js", "number", nullptr},
      {"http://app.test/main.js", "unknown", nullptr},
      // What follows a prefix may not climb out of where it maps to.
      {"http://app.test/main.js", "lib/../../secret.js", nullptr},
      // Scopes: the most specific first, then the outer ones, then imports.
      {"http://app.test/legacy/a.js", "vue", "http://app.test/vendor/vue2.js"},
      {"http://app.test/legacy/deep/a.js", "vue", "http://app.test/vendor/vue2.js"},
      {"http://app.test/legacy/deep/a.js", "lib/x.js", "https://cdn.test/lib/x.js"},
      {"http://app.test/legacyish.js", "vue", "http://app.test/vendor/vue.js"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = ResolveModuleSpecifier(map, c.base, c.specifier);
    if (c.expected)
      EXPECT_EQ(got.value_or("(none)"), c.expected) << c.base << " " << c.specifier;
    else
      EXPECT_FALSE(got) << c.base << " " << c.specifier << " -> " << *got;
  }

  // A later map adds; what an earlier one said stands.
  ASSERT_TRUE(MergeImportMap(R"({"imports": {"vue": "/other.js", "react": "/react.js"}})",
                             base::Url("http://app.test/"), &map, &error, nullptr));
  EXPECT_EQ(ResolveModuleSpecifier(map, "http://app.test/", "vue").value_or(""), "http://app.test/vendor/vue.js");
  EXPECT_EQ(ResolveModuleSpecifier(map, "http://app.test/", "react").value_or(""), "http://app.test/react.js");
  for (const char* bad : {"not json", "[1]", "\"text\""})
    EXPECT_FALSE(MergeImportMap(bad, base::Url("http://app.test/"), &map, &error, nullptr)) << bad;
}

TEST(DocumentEngineUrlsTest, BlobUrlsServeOnlyTheOriginThatMadeThem) {
  int page = 0, other_page = 0;
  const std::string url = RegisterBlobUrl("http://app.test", "text/plain", "bytes", &page);
  EXPECT_TRUE(url.starts_with("blob:http://app.test/")) << url;
  EXPECT_EQ(OriginOf(base::Url(url)), "http://app.test");
  ASSERT_TRUE(FindBlobUrl(url + "#frag", "http://app.test", &other_page));
  EXPECT_EQ(FindBlobUrl(url, "http://app.test", &other_page)->bytes, "bytes");
  // Another origin, or the same blob under another origin's name, finds nothing.
  EXPECT_FALSE(FindBlobUrl(url, "http://evil.test", &other_page));
  EXPECT_FALSE(FindBlobUrl("blob:http://evil.test/" + url.substr(url.rfind('/') + 1), "http://evil.test",
                           &other_page));
  // Another origin cannot revoke it; its own can.
  RevokeBlobUrl(url, "http://evil.test");
  EXPECT_TRUE(FindBlobUrl(url, "http://app.test", &page));
  RevokeBlobUrl(url, "http://app.test");
  EXPECT_FALSE(FindBlobUrl(url, "http://app.test", &page));

  // Opaque origins (file pages) are each their own: only the maker reads.
  const std::string opaque = RegisterBlobUrl("null", "", "x", &page);
  EXPECT_TRUE(FindBlobUrl(opaque, "null", &page));
  EXPECT_FALSE(FindBlobUrl(opaque, "null", &other_page));
  // Its workers share the instance: a worker's URL (made under the page's
  // id) reads there, and only that instance revokes it.
  int worker = 0;
  const std::string by_worker = RegisterBlobUrl("null", "", "w", &worker, &page);
  EXPECT_TRUE(FindBlobUrl(by_worker, "null", &page));
  EXPECT_FALSE(FindBlobUrl(by_worker, "null", &worker));
  EXPECT_FALSE(RevokeBlobUrl(by_worker, "null", &other_page));
  EXPECT_TRUE(FindBlobUrl(by_worker, "null", &page));
  RevokeBlobUrlsOf(&worker);
  EXPECT_FALSE(FindBlobUrl(by_worker, "null", &page));
  // A document that goes takes its URLs along.
  const std::string kept = RegisterBlobUrl("http://app.test", "", "y", &other_page);
  RevokeBlobUrlsOf(&page);
  EXPECT_FALSE(FindBlobUrl(opaque, "null", &page));
  EXPECT_TRUE(FindBlobUrl(kept, "http://app.test", &page));
  RevokeBlobUrlsOf(&other_page);
}

TEST(DocumentEngineUrlsTest, OriginsOfAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://app.test:8080/a?b", "http://app.test:8080"},
      {"https://app.test/", "https://app.test"},
      {"file:///tmp/a.html", "null"},
      {"data:text/plain,x", "null"},
      {"blob:https://app.test/1234", "https://app.test"},
      {"blob:null/1234", "null"},
      {"about:blank", "null"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(OriginOf(base::Url(url)), origin) << url;
}

}  // namespace
}  // namespace platform::content::engine_urls
