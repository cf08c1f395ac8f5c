// Reads one HTTP/1.1 response off a byte stream with Beast's parser:
// the head (1xx answers skipped), then the body with its framing removed
// (Content-Length, chunked, or up to the close), into caller-given room.
// Bounded: the head may take at most kMaxHeaderBytes, the input held is
// at most one socket read beyond an unfinished head, and the body is never
// collected.
//
//   reader.Append(bytes);                      // after each socket read
//   for (;;) {
//     Step step = reader.Next(out, room);      // kNeedMore: read again
//     ...
//   }
//   reader.Eof();                              // at the close
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net::service {

inline constexpr size_t kMaxHeaderBytes = 256 * 1024;

class ResponseReader {
 public:
  struct Step {
    enum Kind { kNeedMore, kHeaders, kBody, kDone, kError };
    Kind kind = kNeedMore;
    // kBody: bytes written into the room.
    size_t body_bytes = 0;
    // kError: a network error code.
    int error = 0;
  };

  // `head_request`: the response has no body whatever it says.
  explicit ResponseReader(bool head_request);
  ~ResponseReader();

  void Append(std::string_view bytes);
  Step Next(char* out, size_t room);
  // The server closed the stream: kDone when the response was complete
  // (or runs to the close), else kError (-324 for nothing at all, -355 in
  // a chunked body, -354 short of Content-Length, -320 otherwise).
  Step Eof();

  // After kHeaders: the head as a raw status line and header lines.
  const std::string& raw_headers() const { return raw_headers_; }
  int status() const { return status_; }
  // Whether the connection may carry another request after this one.
  bool keep_alive() const;
  // Bytes of input taken in all.
  uint64_t received() const { return received_; }
  bool head_done() const { return head_done_; }

 private:
  struct Parser;
  void Reset();
  Step Fail(int error);

  const bool head_request_;
  std::unique_ptr<Parser> parser_;
  std::string pending_;
  std::string raw_headers_;
  int status_ = 0;
  bool head_done_ = false;
  bool done_ = false;
  bool failed_ = false;
  uint64_t received_ = 0;
};

}  // namespace platform::net::service
