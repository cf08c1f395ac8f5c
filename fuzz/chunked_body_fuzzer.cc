// Feeds arbitrary bytes as the body of a chunked response to the service's
// response reader: chunk sizes, extensions, trailers and their limits may
// not crash or hang it, and what it yields as body is never more than the
// chunk data it was given.
//
//   make fuzz-smoke
//   build-fuzz/fuzz/chunked_body_fuzzer -max_len=65536
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/service/response_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::net::service::ResponseReader;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  ResponseReader reader(false);
  reader.Append(kHead);
  char room[61];
  size_t at = 0;
  size_t yielded = 0;
  bool eof = false;
  for (int steps = 0; steps < 1000000; ++steps) {
    ResponseReader::Step step = reader.Next(room, sizeof(room));
    if (step.kind == ResponseReader::Step::kNeedMore) {
      if (at < body.size()) {
        // Reads of varying length, as a socket gives them.
        const size_t n = std::min<size_t>(1 + (at * 31) % 13, body.size() - at);
        reader.Append(body.substr(at, n));
        at += n;
        continue;
      }
      if (eof) return 0;
      eof = true;
      step = reader.Eof();
    }
    if (step.kind == ResponseReader::Step::kBody) {
      yielded += step.body_bytes;
      Check(yielded <= body.size());
    }
    if (step.kind == ResponseReader::Step::kError || step.kind == ResponseReader::Step::kDone)
      return 0;
  }
  Check(false);
  return 0;
}
