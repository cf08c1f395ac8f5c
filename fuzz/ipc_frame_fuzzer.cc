// Feeds arbitrary bytes, cut into arbitrary chunks, to the channel's frame
// decoder: it must cut frames or fail cleanly, never crash, hang or read
// past what it was given, and every frame it accepts must encode back to
// exactly the bytes it was cut from.
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/ipc_frame_fuzzer -max_len=65536
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/ipc/message.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::ipc::EncodeFrame;
  using platform::ipc::Frame;
  using platform::ipc::FrameDecoder;
  // The first byte picks the chunk size, so splits inside headers and
  // bodies are reached too.
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 61;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  FrameDecoder decoder;
  size_t fed = 0;
  size_t consumed = 0;
  bool failed = false;
  while (fed < stream.size() && !failed) {
    const size_t take = std::min(chunk, stream.size() - fed);
    decoder.Append(stream.subspan(fed, take));
    fed += take;
    for (;;) {
      Frame frame;
      uint32_t fds = 0;
      const FrameDecoder::Result result = decoder.Next(&frame, &fds);
      if (result == FrameDecoder::Result::kNeedMore) break;
      if (result == FrameDecoder::Result::kError) {
        failed = true;
        break;
      }
      Check(fds <= platform::ipc::kMaxFrameFds);
      std::vector<uint8_t> again = EncodeFrame(frame);
      // EncodeFrame counts the descriptors it was given; patch in the count.
      std::memcpy(again.data() + 4, &fds, sizeof(fds));
      Check(consumed + again.size() <= fed);
      Check(std::memcmp(again.data(), stream.data() + consumed, again.size()) == 0);
      consumed += again.size();
    }
  }
  if (!failed) Check(consumed + decoder.buffered() == stream.size());
  return 0;
}
