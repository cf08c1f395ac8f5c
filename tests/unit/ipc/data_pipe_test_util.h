// Helpers shared by the data pipe tests.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/data_pipe.h"

namespace platform::ipc::test {

// Writing to a pipe whose reader is gone must fail with EPIPE, not kill the
// test binary, as in every process of the runtime.
inline const bool kSigpipeIgnored = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Reads a consumer to its end on the current sequence, as the pipe fills.
class Drain {
 public:
  // `done` runs once the producer has closed and everything was read.
  Drain(DataPipeConsumerHandle consumer, base::OnceClosure done)
      : consumer_(std::move(consumer)), done_(std::move(done)) {
    watcher_.Watch(consumer_, kSignalReadable,
                   base::BindRepeating(&Drain::OnReadable, base::Unretained(this)));
    watcher_.Arm();
  }

  const std::string& data() const { return data_; }
  bool ended() const { return ended_; }
  // Closes the consumer and stops reading.
  void Close() {
    watcher_.Cancel();
    consumer_.reset();
  }

 private:
  void OnReadable(DataPipeResult, HandleSignalsState) {
    uint8_t buffer[16384];
    for (;;) {
      size_t read = 0;
      const DataPipeResult result = consumer_.ReadData(buffer, &read);
      if (result == DataPipeResult::kOk) {
        data_.append(reinterpret_cast<const char*>(buffer), read);
        continue;
      }
      if (result == DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      ended_ = true;
      watcher_.Cancel();
      if (done_) std::move(done_).Run();
      return;
    }
  }

  DataPipeConsumerHandle consumer_;
  base::OnceClosure done_;
  std::string data_;
  bool ended_ = false;
  HandleWatcher watcher_;
};

// `size` bytes of a fixed pseudo-random pattern.
inline std::string Pattern(size_t size, uint32_t seed = 1) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x);
  }
  return out;
}

}  // namespace platform::ipc::test
