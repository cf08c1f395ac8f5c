// Content codings undone as the body streams: gzip and deflate (zlib) and
// br (brotli). Each call turns some input into at most `room` bytes of
// output, so one response never holds more than the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::net::service {

class ContentDecoder {
 public:
  virtual ~ContentDecoder() = default;
  // A decoder for a Content-Encoding value; null for none, identity or a
  // coding not known here (the body then goes as it came).
  static std::unique_ptr<ContentDecoder> Create(std::string_view content_encoding);

  // Takes what it can of `in` (`*consumed`) and writes up to `room` bytes
  // to `out` (`*produced`). 0, or -330 for data that is not of the coding.
  virtual int Decode(const uint8_t* in, size_t in_size, size_t* consumed, uint8_t* out,
                     size_t room, size_t* produced) = 0;
  // Whether the coded stream ended (bytes after its end are ignored).
  virtual bool finished() const = 0;
};

}  // namespace platform::net::service
