#include <gtest/gtest.h>

#include "platform/net/http_byte_range.h"

namespace platform::net {
namespace {

// A Range header against a representation of `size` bytes: the single
// bound range as "first-last", "unsatisfiable", "invalid" or "N ranges".
std::string Serve(std::string_view header, int64_t size) {
  std::vector<HttpByteRange> ranges;
  if (!ParseRangeHeader(header, &ranges)) return "invalid";
  if (ranges.size() != 1) return std::to_string(ranges.size()) + " ranges";
  HttpByteRange range = ranges[0];
  if (!range.ComputeBounds(size)) return "unsatisfiable";
  return std::to_string(range.first_byte_position()) + "-" +
         std::to_string(range.last_byte_position());
}

TEST(HttpByteRangeTest, RangeTable) {
  struct Case {
    std::string_view header;
    int64_t size;
    std::string_view expected;
  } cases[] = {
      {"bytes=100-199", 10000, "100-199"},
      {"bytes=5000-", 10000, "5000-9999"},
      {"bytes=-500", 10000, "9500-9999"},
      {"bytes=-20000", 10000, "0-9999"},  // A suffix past the start: all of it.
      {"bytes=9000-20000", 10000, "9000-9999"},
      {"BYTES = 0-0", 10000, "0-0"},
      {" bytes=\t1-2 ,", 10000, "1-2"},  // Empty list elements are allowed.
      {"bytes=0-0,5-9", 10000, "2 ranges"},
      {"bytes=10000-", 10000, "unsatisfiable"},
      {"bytes=-0", 10000, "unsatisfiable"},
      {"bytes=0-", 0, "unsatisfiable"},  // An empty entity has no byte to give.
      {"bytes=-5", 0, "unsatisfiable"},
      {"bytes=5-2", 10000, "invalid"},
      {"bytes=a-b", 10000, "invalid"},
      {"bytes=-", 10000, "invalid"},
      {"bytes=1-2-3", 10000, "invalid"},
      {"bytes=+1-2", 10000, "invalid"},
      {"bytes=", 10000, "invalid"},
      {"bytes=,", 10000, "invalid"},
      {"items=0-1", 10000, "invalid"},
      {"bytes 0-1", 10000, "invalid"},
      {"bytes=0-1,x", 10000, "invalid"},  // One bad range spoils the header.
      {"bytes=99999999999999999999-", 10000, "invalid"},
      // Nineteen digits past the largest 64-bit value.
      {"bytes=9999999999999999999-50", 10000, "invalid"},
      {"bytes=-9999999999999999999", 10000, "invalid"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Serve(c.header, c.size), c.expected) << c.header << " of " << c.size;
}

TEST(HttpByteRangeTest, HeaderTexts) {
  EXPECT_EQ(HttpByteRange::Bounded(0, 99).GetHeaderValue(), "bytes=0-99");
  EXPECT_EQ(HttpByteRange::RightUnbounded(500).GetHeaderValue(), "bytes=500-");
  EXPECT_EQ(HttpByteRange::Suffix(20).GetHeaderValue(), "bytes=-20");
  HttpByteRange range = HttpByteRange::RightUnbounded(5000);
  ASSERT_TRUE(range.ComputeBounds(10000));
  EXPECT_EQ(range.length(), 5000);
  EXPECT_EQ(ContentRangeHeaderValue(range, 10000), "bytes 5000-9999/10000");
  EXPECT_EQ(UnsatisfiedContentRangeHeaderValue(10000), "bytes */10000");
}

}  // namespace
}  // namespace platform::net
