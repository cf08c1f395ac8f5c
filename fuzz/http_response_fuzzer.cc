// Feeds arbitrary bytes, split where the input says, to the response
// reader the network service reads every server's answer with: it may not
// crash, hang or hold more than its bounds, the body it gives never
// exceeds the room it was given, and a head it accepts parses back into
// the header record.
//
//   make fuzz-smoke
//   build-fuzz/fuzz/http_response_fuzzer -max_len=65536
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/http_response_headers.h"
#include "platform/net/service/response_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::net::service::ResponseReader;
  if (size < 2) return 0;
  // The first byte chooses how the stream is cut into reads, the second
  // whether it is the answer to a HEAD request.
  const size_t piece = 1 + data[0] % 64;
  const bool head = data[1] & 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  ResponseReader reader(head);
  char room[97];
  size_t at = 0;
  bool eof = false;
  for (int steps = 0; steps < 1000000; ++steps) {
    ResponseReader::Step step = reader.Next(room, sizeof(room));
    if (step.kind == ResponseReader::Step::kNeedMore) {
      if (at < input.size()) {
        const size_t n = std::min(piece, input.size() - at);
        reader.Append(input.substr(at, n));
        at += n;
        continue;
      }
      if (eof) return 0;
      eof = true;
      step = reader.Eof();
    }
    switch (step.kind) {
      case ResponseReader::Step::kHeaders: {
        platform::net::HttpResponseHeaders headers(reader.raw_headers());
        Check(headers.response_code() == reader.status());
        break;
      }
      case ResponseReader::Step::kBody:
        Check(step.body_bytes > 0 && step.body_bytes <= sizeof(room));
        break;
      case ResponseReader::Step::kError:
        Check(step.error < 0);
        return 0;
      case ResponseReader::Step::kDone:
        return 0;
      case ResponseReader::Step::kNeedMore:
        break;
    }
  }
  // No input of this size needs a million steps.
  Check(false);
  return 0;
}
