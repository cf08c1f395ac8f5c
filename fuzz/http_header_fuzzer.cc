// Feeds arbitrary text to the Range parser and the response-header parser:
// neither may crash or hang, a parsed range must bind inside the
// representation it is bound to, and a parsed header block must hold only
// lines that could be written back unchanged (no CR, LF or NUL smuggled
// into a name, a value or the status line).
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/http_header_fuzzer -max_len=4096
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/net/http_byte_range.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/http_util.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::net;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<HttpByteRange> ranges;
  if (ParseRangeHeader(text, &ranges)) {
    Check(!ranges.empty());
    for (HttpByteRange range : ranges) {
      Check(range.IsValid());
      const int64_t entity = static_cast<int64_t>(size) * 37;
      if (range.ComputeBounds(entity)) {
        Check(range.first_byte_position() >= 0);
        Check(range.first_byte_position() <= range.last_byte_position());
        Check(range.last_byte_position() < entity);
      }
    }
  }

  HttpResponseHeaders headers(text);
  Check(IsValidHeaderValue(headers.GetStatusLine()));
  for (const HttpResponseHeaders::Line& line : headers.lines()) {
    Check(IsValidHeaderName(line.name));
    Check(IsValidHeaderValue(line.value));
  }
  Check(headers.GetContentLength() >= -1);
  // The written form parses back to the same lines.
  HttpResponseHeaders reparsed(headers.ToRawString());
  Check(reparsed.lines() == headers.lines());
  Check(reparsed.response_code() == headers.response_code());
  return 0;
}
