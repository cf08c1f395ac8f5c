#include <gtest/gtest.h>

#include "platform/base/url.h"

namespace platform::base {
namespace {

TEST(UrlResolveTest, ReferenceResolutionExamples) {
  // The reference resolution examples of RFC 3986 §5.4, where browsers read
  // "//g" with a trailing slash and "http:g" as relative.
  const Url base("http://a/b/c/d;p?q");
  struct Case {
    std::string_view reference;
    std::string_view expected;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http://a/b/c/g"},
      // Beyond the RFC's table.
      {"\\g\\h", "http://a/g/h"},
      {" \tg\n ", "http://a/b/c/g"},
      {"https://x/y", "https://x/y"},
  };
  for (const Case& c : cases) {
    Url resolved = base.Resolve(c.reference);
    EXPECT_TRUE(resolved.is_valid()) << c.reference;
    EXPECT_EQ(resolved.spec(), c.expected) << c.reference;
  }
}

TEST(UrlResolveTest, OtherSchemes) {
  struct Case {
    std::string_view base;
    std::string_view reference;
    std::string_view expected;  // Empty: invalid.
  } cases[] = {
      {"app://host/dir/page.html", "../x.js?v=1", "app://host/x.js?v=1"},
      {"app://host/dir/page.html", "/root", "app://host/root"},
      {"app://host/dir/page.html", "app:other", "app:other"},  // Not special: absolute.
      {"file:///a/b/c", "d", "file:///a/b/d"},
      {"file:///a/b/c", "../../../x", "file:///x"},
      {"https://u:p@a:8443/x", "y", "https://u:p@a:8443/y"},
      {"https://a/x", "//other/y", "https://other/y"},
      {"mailto:x@y#old", "#f", "mailto:x@y#f"},
      {"mailto:x@y", "z", ""},
      {"not a url", "g", ""},
  };
  for (const Case& c : cases) {
    Url resolved = Url(c.base).Resolve(c.reference);
    EXPECT_EQ(resolved.is_valid(), !c.expected.empty()) << c.base << " + " << c.reference;
    EXPECT_EQ(resolved.spec(), c.expected) << c.base << " + " << c.reference;
  }
}

TEST(FileUrlTest, RoundTripsAndRefusals) {
  struct RoundTrip {
    std::string_view path;
    std::string_view url;
  } trips[] = {
      {"/tmp/app.vesk/index.html", "file:///tmp/app.vesk/index.html"},
      {"/a b/c#d?e%f.txt", "file:///a%20b/c%23d%3Fe%25f.txt"},
      {"/x\\y", "file:///x%5Cy"},
      {"/caf\xC3\xA9/", "file:///caf%C3%A9/"},
      {"/", "file:///"},
  };
  for (const RoundTrip& trip : trips) {
    Url url = FilePathToFileUrl(FilePath(trip.path));
    EXPECT_EQ(url.spec(), trip.url) << trip.path;
    FilePath back;
    ASSERT_TRUE(FileUrlToFilePath(url, &back)) << trip.url;
    EXPECT_EQ(back.value(), trip.path);
  }
  FilePath path;
  EXPECT_TRUE(FileUrlToFilePath(Url("file://localhost/etc/hosts"), &path));
  EXPECT_EQ(path.value(), "/etc/hosts");

  EXPECT_FALSE(FilePathToFileUrl(FilePath("relative/path")).is_valid());
  for (std::string_view refused :
       {"file:///a%2Fb", "file:///a%2f..%2fetc", "file:///a%00b", "file://server/share/x",
        "http://a/b", "app:///x", "not a url"}) {
    EXPECT_FALSE(FileUrlToFilePath(Url(refused), &path)) << refused;
  }
}

}  // namespace
}  // namespace platform::base
