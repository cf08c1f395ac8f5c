// The response reader over whole and byte-by-byte input: what reaches the
// body, and which error a malformed or cut-off response ends with.
#include "platform/net/service/response_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/net/net_errors.h"

namespace platform::net::service {
namespace {

// Drives a ResponseReader over literal HTTP responses and compares the status, body, error and
// connection reuse it reports with expected values. Read is the shared engine: it asks the reader
// for steps, appends more input when asked, and folds the steps into an Outcome, whose defaults
// stand for events that did not occur. One test runs a table of inputs at several piece sizes; the
// others call Read directly for HEAD answers and for keep-alive.
struct Outcome {
  int status = 0;
  std::string body;
  int error = 0;
  bool keep_alive = false;
};

// Feeds `input` in pieces of `piece` bytes (0: whole), then the close
// when `close` is set; collects the body through a small room.
Outcome Read(const std::string& input, size_t piece, bool close, bool head = false) {
  ResponseReader reader(head);
  Outcome out;
  // Smaller than most bodies here, so a body has to come out over several steps: the 11 bytes of
  // "hello world" need at least three.
  char room[5];
  size_t at = 0;
  bool eof_sent = false;
  for (;;) {
    ResponseReader::Step step = reader.Next(room, sizeof(room));
    if (step.kind == ResponseReader::Step::kNeedMore) {
      if (at < input.size()) {
        const size_t n = piece == 0 ? input.size() - at : std::min(piece, input.size() - at);
        reader.Append(std::string_view(input).substr(at, n));
        at += n;
        continue;
      }
      // With no close to report, running dry ends the loop with error still 0 and keep_alive
      // false. eof_sent stops a reader that wants more even after Eof from looping forever.
      if (!close || eof_sent) break;
      eof_sent = true;
      // The step from Eof replaces the kNeedMore one and goes through the same checks below, so an
      // error or completion caused by the close is recorded.
      step = reader.Eof();
    }
    if (step.kind == ResponseReader::Step::kHeaders) out.status = reader.status();
    // Bytes delivered before a failure stay in the body: the cut-off chunk case expects "abcdeab",
    // five bytes of the first chunk and two of the second.
    if (step.kind == ResponseReader::Step::kBody) out.body.append(room, step.body_bytes);
    if (step.kind == ResponseReader::Step::kError) {
      out.error = step.error;
      break;
    }
    if (step.kind == ResponseReader::Step::kDone) {
      out.keep_alive = reader.keep_alive();
      break;
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::string input;
  bool close;
  // 0 when the response fails before its headers are reported.
  int status;
  std::string body;
  int error;
};

TEST(ResponseReaderTest, FramingAndFailures) {
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", false, 200,
       "hello world", OK},
      {"chunked with extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\n"
       "T: v\r\n\r\n",
       false, 200, "hello world", OK},
      {"interim answer skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false, 201,
       "ok", OK},
      {"until the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it", true, 200,
       "all of it", OK},
      {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true, 200,
       "0123456789", ERR_CONTENT_LENGTH_MISMATCH},
      {"chunk cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n5\r\nab",
       true, 200, "abcdeab", ERR_INCOMPLETE_CHUNKED_ENCODING},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n", true,
       200, "", ERR_INVALID_CHUNKED_ENCODING},
      {"nothing at all", "", true, 0, "", ERR_EMPTY_RESPONSE},
      {"not http", "this is not http\r\n\r\n", true, 0, "", ERR_INVALID_RESPONSE},
      {"head cut off", "HTTP/1.1 200 OK\r\nContent-Le", true, 0, "", ERR_INVALID_RESPONSE},
      {"head too big",
       "HTTP/1.1 200 OK\r\nX: " + std::string(kMaxHeaderBytes, 'x') + "\r\nContent-Length: 0\r\n\r\n",
       true, 0, "", ERR_RESPONSE_HEADERS_TOO_BIG},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", true, 0,
       "", ERR_INVALID_RESPONSE},
  };
  for (const Case& c : cases) {
    // Whole, then single bytes, which split each CRLF across two appends, then sevens, which cut
    // at uneven places.
    for (size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
      // In single bytes such an input would take over 100000 appends.
      if (c.input.size() > 100000 && piece != 0) continue;
      SCOPED_TRACE(std::string(c.name) + " piece " + std::to_string(piece));
      Outcome out = Read(c.input, piece, c.close);
      EXPECT_EQ(out.status, c.status);
      EXPECT_EQ(out.body, c.body);
      EXPECT_EQ(out.error, c.error);
    }
  }
}

TEST(ResponseReaderTest, HeadAnswerHasNoBodyAndKeepsTheSocket) {
  // The length describes the body a GET would get: none follows.
  Outcome out = Read("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", 0, false, /*head=*/true);
  EXPECT_EQ(out.error, OK);
  EXPECT_EQ(out.body, "");
  // Set only on kDone, so true also shows that the response completed without its 50 bytes.
  EXPECT_TRUE(out.keep_alive);
}

TEST(ResponseReaderTest, ConnectionCloseEndsReuse) {
  EXPECT_TRUE(Read("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 1, false).keep_alive);
  EXPECT_FALSE(
      Read("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", 1, false).keep_alive);
  // HTTP/1.0 does not keep connections open by default.
  EXPECT_FALSE(Read("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", 1, false).keep_alive);
}

}  // namespace
}  // namespace platform::net::service
