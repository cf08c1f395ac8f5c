// Sources of request-body bytes that are not in memory: the platform asks
// them to write the bytes into a data pipe when the body is sent (and again
// for a resend, a redirect that keeps the body, say).
//
// The pipe is the producer end of a data pipe (platform/ipc/data_pipe.h);
// only its declaration is needed here, so these records do not pull the
// pipe layer into everything that includes a request. A getter crosses a
// message pipe as an interface of its own: the bytes then come from the
// getter at the far end.
#pragma once

#include <cstdint>

#include "platform/base/callback.h"

namespace platform::ipc {
class DataPipeProducerHandle;
}

namespace platform::net {

// A body element whose size is known before its bytes are sent.
class DataPipeGetter {
 public:
  // Its messages when it is reached through a pipe
  // (url_loader_interfaces.h).
  enum Name : uint32_t { kRead = 1 };
  class Proxy;
  class Stub;

  // (net error: 0 or a negative code, total size in bytes).
  using ReadCallback = base::OnceCallback<void(int32_t status, uint64_t size)>;

  virtual ~DataPipeGetter() = default;

  // Writes the element's bytes, from the first, into `pipe` and closes it
  // when done. `callback` runs once, with the status and the total size,
  // as soon as the size is known (possibly before every byte is written);
  // a failure before that runs it with a negative status and size 0. May be
  // called more than once; every call starts from the first byte.
  virtual void Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) = 0;
};

// A body element streamed as it is produced (an upload whose size is known
// only at the end). The bytes can be read once.
class ChunkedDataPipeGetter {
 public:
  enum Name : uint32_t { kGetSize = 1, kStartReading = 2 };
  class Proxy;
  class Stub;

  using GetSizeCallback = base::OnceCallback<void(int32_t status, uint64_t size)>;

  virtual ~ChunkedDataPipeGetter() = default;

  // `callback` runs once, when the producer has written everything (with
  // the total size and 0) or failed (with a negative status and the bytes
  // written so far).
  virtual void GetSize(GetSizeCallback callback) = 0;
  // Writes the bytes into `pipe` as they come and closes it at the end.
  virtual void StartReading(ipc::DataPipeProducerHandle pipe) = 0;
};

}  // namespace platform::net
