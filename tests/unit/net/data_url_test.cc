/*
 * Feeds ParseDataUrl a table of URLs and checks whether each one parses, then its type and its
 * decoded bytes; two closing checks cover the charset, which the table leaves out.
 */
#include "platform/net/data_url.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::net {
namespace {

using namespace std::string_literals;

TEST(DataUrlTest, ParsesTypesBodiesAndRefusals) {
  struct Case {
    const char* url;
    bool ok;
    const char* type;
    // A std::string, because the base64 rows decode to data that starts with a zero byte. The s
    // literals keep the full length, so AAEC is compared as the three bytes 00 01 02 instead of as
    // an empty C string.
    std::string data;
  } cases[] = {
      {"data:image/png;base64,AAEC", true, "image/png", "\x00\x01\x02"s},
      {"DATA:Image/PNG;BASE64,AAEC", true, "image/png", "\x00\x01\x02"s},
      {"data:image/png;base64,AAE", true, "image/png", "\x00\x01"s},  // padding left off
      {"data:image/png;base64, AA EC ", true, "image/png", "\x00\x01\x02"s},
      {"data:image/jpeg;charset=x;base64,QQ==", true, "image/jpeg", "A"},
      {"data:,hello%20there#frag", true, "text/plain", "hello there"},
      {"data:text/html,<b>%3C", true, "text/html", "<b><"},
      {"data:image/png;base64", false, "", ""},     // no comma
      {"data:image/png;base64,@@@@", false, "", ""},
      {"data:imagepng,x", false, "", ""},            // no subtype
      {"data:ima ge/png,x", false, "", ""},
      {"http://a/,x", false, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<DataUrl> url = ParseDataUrl(c.url);
    ASSERT_EQ(url.has_value(), c.ok) << c.url;
    // Refused rows end here, so their empty type and data are never compared.
    if (!url) continue;
    EXPECT_EQ(url->mime_type, c.type) << c.url;
    EXPECT_EQ(url->data, c.data) << c.url;
  }
  EXPECT_EQ(ParseDataUrl("data:,x")->charset, "US-ASCII");
  EXPECT_EQ(ParseDataUrl("data:text/plain;charset=utf-8,x")->charset, "utf-8");
}

}  // namespace
}  // namespace platform::net
