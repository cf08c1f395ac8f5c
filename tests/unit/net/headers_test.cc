/*
 * Checks the request and response header classes and the small parsers around them. The validity
 * rules come first, and the class tests then show that a line which breaks them is refused and
 * leaves the stored headers as they were. The response test works on one object from start to end:
 * it parses a raw block, edits lines, replaces the status line and adds a redirect target, so its
 * expectations depend on the edits before them. The remaining tests cover Content-Length,
 * Content-Type, status texts and error names.
 */
#include <gtest/gtest.h>

#include "platform/net/http_request_headers.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/http_util.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"

namespace platform::net {
namespace {

TEST(HeaderValidityTest, NamesAreTokensAndValuesHoldNoLineBreaks) {
  struct Case {
    // A view, so that the last row keeps its length of 2 and its zero byte. Built from a plain
    // literal it would read as X, which is a valid name.
    std::string_view name;
    bool valid;
  } names[] = {
      {"X-Test", true},     {"a!#$%&'*+-.^_`|~9", true}, {"", false},
      {"X Test", false},    {"X:Test", false},           {"X-Test\r\nEvil", false},
      {"X\nTest", false},   {"X(1)", false},             {"Ünicode", false},
      {std::string_view("X\0", 2), false},
  };
  for (const Case& c : names) EXPECT_EQ(IsValidHeaderName(c.name), c.valid) << c.name;
  // A value may be empty, although a name may not. Likewise the next line accepts in a value the
  // same Ü that the table refuses in a name.
  EXPECT_TRUE(IsValidHeaderValue(""));
  EXPECT_TRUE(IsValidHeaderValue("a b\tc; q=\"1\" Ünicode"));
  for (std::string_view value :
       {std::string_view("a\rb"), std::string_view("a\nb"), std::string_view("a\0b", 3),
        std::string_view("ok\r\nSet-Cookie: x=1")})
    EXPECT_FALSE(IsValidHeaderValue(value));
}

TEST(HttpRequestHeadersTest, OneValuePerNameInFirstSetOrder) {
  HttpRequestHeaders headers;
  EXPECT_TRUE(headers.SetHeader("Accept", "a"));
  EXPECT_TRUE(headers.SetHeader("X-One", "1"));
  EXPECT_TRUE(headers.SetHeader("accept", "b"));  // Replaces, keeps place and spelling.
  // Finds the entry under another spelling, so it reports false and leaves the value b alone.
  EXPECT_FALSE(headers.SetHeaderIfMissing("ACCEPT", "c"));
  EXPECT_TRUE(headers.SetHeaderIfMissing("X-Two", "2"));
  // ToString also writes the blank line that ends a header block.
  EXPECT_EQ(headers.ToString(), "Accept: b\r\nX-One: 1\r\nX-Two: 2\r\n\r\n");
  EXPECT_EQ(headers.GetHeader("x-one"), "1");
  headers.RemoveHeader("X-ONE");
  EXPECT_FALSE(headers.HasHeader("X-One"));
  // A removed header reads as nullopt, which keeps it apart from a header whose value is empty.
  EXPECT_EQ(headers.GetHeader("X-One"), std::nullopt);

  // Forged lines never get in, and the old value stays.
  EXPECT_FALSE(headers.SetHeader("Accept", "x\r\nCookie: stolen"));
  EXPECT_FALSE(headers.SetHeader("Bad Name", "x"));
  EXPECT_EQ(headers.ToString(), "Accept: b\r\nX-Two: 2\r\n\r\n");
}

TEST(HttpResponseHeadersTest, ParsesRawBlockAndKeepsRepeatedLines) {
  // Lines may end in CR LF or in a bare LF. Five lines follow the status line; the one without a
  // colon and the one with a space in its name are dropped, which leaves three, and reading stops
  // at the blank line.
  HttpResponseHeaders headers(
      "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1\nset-cookie:  b=2 \r\nno colon\r\n"
      "Bad Name: x\r\nContent-Type: Text/HTML; charset=\"UTF-8\"\r\n\r\nIgnored: yes");
  EXPECT_EQ(headers.response_code(), 404);
  EXPECT_EQ(headers.GetHttpVersion(), HttpVersion(1, 1));
  EXPECT_EQ(headers.GetStatusLine(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(headers.lines().size(), 3u);
  // Repeated lines are stored apart and joined with a comma when asked for, with the spaces around
  // b=2 trimmed.
  EXPECT_EQ(headers.GetNormalizedHeader("SET-COOKIE"), "a=1, b=2");
  EXPECT_FALSE(headers.HasHeader("Ignored"));
  std::string mime, charset;
  EXPECT_TRUE(headers.GetMimeTypeAndCharset(&mime, &charset));
  // Type and charset both come out in lower case, and the charset without its quotes.
  EXPECT_EQ(mime, "text/html");
  EXPECT_EQ(charset, "utf-8");

  // Takes out the line with this value; the other cookie stays, in its own spelling.
  headers.RemoveHeaderLine("set-cookie", "a=1");
  EXPECT_TRUE(headers.AddHeader("X-New", "v"));
  EXPECT_FALSE(headers.AddHeader("X-Evil", "v\r\nX-Forged: 1"));
  // Unlike a replaced request header, this one does not keep its place: Content-Type stood before
  // X-New and now follows it.
  EXPECT_TRUE(headers.SetHeader("Content-Type", "text/plain"));
  EXPECT_EQ(headers.ToRawString(),
            "HTTP/1.1 404 Not Found\r\nset-cookie: b=2\r\nX-New: v\r\n"
            "Content-Type: text/plain\r\n\r\n");
  // A status line is held to the same rule as a value: one with a line break in it is refused.
  EXPECT_FALSE(headers.ReplaceStatusLine("HTTP/1.1 200 OK\r\nX-Forged: 1"));
  EXPECT_TRUE(headers.ReplaceStatusLine("HTTP/1.0 302 Found"));
  EXPECT_EQ(headers.response_code(), 302);
  // A 302 without a target does not count as a redirect. Null is accepted when the caller does not
  // want the target.
  EXPECT_FALSE(headers.IsRedirect(nullptr));  // No Location yet.
  headers.AddHeader("Location", "/next");
  std::string location;
  EXPECT_TRUE(headers.IsRedirect(&location));
  EXPECT_EQ(location, "/next");

  EXPECT_EQ(HttpResponseHeaders::Create(names::kDefaultStatusLine)->GetStatusLine(),
            names::kDefaultStatusLine);
}

TEST(HttpResponseHeadersTest, ContentLengthMustParseWhole) {
  struct Case {
    std::vector<std::string_view> values;
    // -1 means that the length is unknown, which covers a missing, signed, malformed, repeated or
    // too large value.
    int64_t expected;
  } cases[] = {
      {{}, -1},          {{"0"}, 0},        {{"10000"}, 10000}, {{"12abc"}, -1},
      {{"-5"}, -1},      {{"+5"}, -1},      {{""}, -1},         {{"1 2"}, -1},
      {{"5", "5"}, -1},  // Two lines: unknown rather than a guess.
      {{"99999999999999999999"}, -1},
  };
  for (const Case& c : cases) {
    HttpResponseHeaders headers("HTTP/1.1 200 OK");
    // Adds one line per value, so {"5", "5"} makes two lines, and they are refused even though
    // they agree.
    for (std::string_view value : c.values) headers.AddHeader("Content-Length", value);
    EXPECT_EQ(headers.GetContentLength(), c.expected)
        << (c.values.empty() ? "" : c.values[0]);
  }
}

TEST(HttpUtilTest, ContentTypeAndStatusTexts) {
  auto parsed = ParseContentType("text/html;charset=ISO-8859-1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->mime_type, "text/html");
  EXPECT_EQ(parsed->charset, "iso-8859-1");
  // The semicolon inside the quotes is part of foo's value and does not start a new parameter.
  parsed = ParseContentType("application/json; foo=\"a;b\"; charset=utf-8");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->charset, "utf-8");
  EXPECT_FALSE(ParseContentType("nonsense"));
  EXPECT_FALSE(ParseContentType("*/*"));
  EXPECT_EQ(GetStatusText(200), "OK");
  EXPECT_EQ(GetStatusText(404), "Not Found");
  // A code without a known text gives an empty string.
  EXPECT_EQ(GetStatusText(299), "");
}

// ErrorToString puts net:: in front and ErrorToShortString leaves it off. An unknown code still
// gives a printable string, so use IsKnownError to tell the two apart.
TEST(NetErrorsTest, Names) {
  EXPECT_EQ(ErrorToString(OK), "net::OK");
  EXPECT_EQ(ErrorToString(ERR_FAILED), "net::ERR_FAILED");
  EXPECT_EQ(ErrorToString(-328), "net::ERR_REQUEST_RANGE_NOT_SATISFIABLE");
  EXPECT_EQ(ErrorToString(-311), "net::ERR_UNSAFE_REDIRECT");
  EXPECT_EQ(ErrorToShortString(-6), "ERR_FILE_NOT_FOUND");
  EXPECT_EQ(ErrorToString(-99999), "net::<unknown>");
  EXPECT_FALSE(IsKnownError(-99999));
}

}  // namespace
}  // namespace platform::net
