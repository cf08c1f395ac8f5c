#include "platform/ui/thumbnail_cache.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// The cache names a file by the MD5 of its URI, escaped as the desktop's
// own library escapes it; a name made any other way finds nothing.
TEST(ThumbnailCacheTest, NamesFilesAsTheDesktopDoes) {
  struct Case {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
      {"/a b/x#y%z?.png", "file:///a%20b/x%23y%25z%3F.png"},
      // Kept as they are in a path.
      {"/-_.!~*'()&=:@+$,", "file:///-_.!~*'()&=:@+$,"},
      // Every other byte escaped, in upper-case hex; UTF-8 byte by byte.
      {"/\"<>[]\\^`{|};\x7f", "file:///%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%3B%7F"},
      {"/\xc3\xbc.png", "file:///%C3%BC.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbnailUriOf(c.path), c.uri) << c.path;
  // The format documentation's own example.
  EXPECT_EQ(ThumbnailCacheNameOf("file:///home/jens/photos/me.png"),
            "c6ee772d9e49320e97ec29a7eb5b1697.png");
}

}  // namespace
}  // namespace platform::ui
