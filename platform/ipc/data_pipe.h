// Data pipes: bounded byte queues for bodies (responses, uploads, files).
//
// A data pipe is a Linux pipe (pipe2, non-blocking, close-on-exec) whose
// capacity is set with F_SETPIPE_SZ. Its two ends are move-only handles:
//
//   auto pipe = CreateDataPipe();              // 64 KiB
//   if (!pipe) return Fail(kErrInsufficientResources);
//   client->OnReceiveResponse(head, std::move(pipe->consumer));
//   producer = std::make_unique<DataPipeProducer>(std::move(pipe->producer));
//
// Reads and writes never block and may be partial: WriteData takes what
// fits now, ReadData gives what is there now. kShouldWait means "nothing
// now, wait with a HandleWatcher"; kPeerClosed means the other end is gone
// (for a reader: and every byte it wrote has been read -- the end of the
// data). Closing the producer is how a body ends; whether it ended well is
// for the two sides to tell each other some other way (a completion
// message), as a closed producer looks the same either way.
//
// Threads: a handle is a descriptor, so it can be used from any thread and
// moved between threads freely; one handle object is not for two threads
// at once. Handles cross processes as descriptors in a message
// (WriteDataPipeConsumer and friends below).
//
// SIGPIPE: a pipe has no MSG_NOSIGNAL, so writing to a pipe whose reader is
// gone raises SIGPIPE. Every process kind of the runtime ignores SIGPIPE
// (writes then fail with EPIPE, reported as kPeerClosed); a program that
// uses data pipes outside the runtime, a test binary say, must ignore it
// too: signal(SIGPIPE, SIG_IGN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/sequence_fd_watcher.h"
#include "platform/ipc/scoped_fd.h"

namespace platform::ipc {

// What the pipe's capacity is when none is asked for.
inline constexpr size_t kDefaultDataPipeCapacity = 64 * 1024;

enum class DataPipeResult {
  kOk,
  // Nothing could be read or written now; wait for the signal.
  kShouldWait,
  // The other end is closed (a reader: and nothing is left to read).
  kPeerClosed,
  // An invalid handle, or the system refused for another reason.
  kFailed,
};

// The signals of a pipe end, as a bit mask.
enum HandleSignal : uint32_t {
  kSignalNone = 0,
  // The consumer has bytes to read.
  kSignalReadable = 1u << 0,
  // The producer has room to write.
  kSignalWritable = 1u << 1,
  // The other end is closed.
  kSignalPeerClosed = 1u << 2,
};
using HandleSignals = uint32_t;

struct HandleSignalsState {
  // The signals that hold now.
  HandleSignals satisfied = 0;
  // The signals that hold now or may hold later (a closed peer makes
  // writable, and once drained readable, impossible for good).
  HandleSignals satisfiable = 0;

  bool readable() const { return satisfied & kSignalReadable; }
  bool writable() const { return satisfied & kSignalWritable; }
  bool peer_closed() const { return satisfied & kSignalPeerClosed; }
};

class DataPipeProducerHandle {
 public:
  DataPipeProducerHandle() = default;
  // Takes over the write end of a pipe, as received in a message.
  explicit DataPipeProducerHandle(ScopedFd fd) : fd_(std::move(fd)) {}
  DataPipeProducerHandle(DataPipeProducerHandle&&) noexcept = default;
  DataPipeProducerHandle& operator=(DataPipeProducerHandle&&) noexcept = default;

  bool is_valid() const { return fd_.is_valid(); }
  int fd() const { return fd_.get(); }
  // Closes the end: the consumer reads what is left, then kPeerClosed.
  void reset() { fd_.reset(); }
  ScopedFd TakeFd() { return std::move(fd_); }

  // Writes as much of `data` as fits now (at least one byte on kOk), its
  // count in *written. kShouldWait when the pipe is full; kPeerClosed when
  // the consumer is gone. An empty `data` gives kOk with 0 written (or
  // kPeerClosed).
  DataPipeResult WriteData(std::span<const uint8_t> data, size_t* written);
  DataPipeResult WriteData(std::string_view data, size_t* written);

  HandleSignalsState QuerySignalsState() const;
  // The pipe's capacity in bytes; 0 for an invalid handle.
  size_t capacity() const;

 private:
  ScopedFd fd_;
};

class DataPipeConsumerHandle {
 public:
  DataPipeConsumerHandle() = default;
  // Takes over the read end of a pipe, as received in a message.
  explicit DataPipeConsumerHandle(ScopedFd fd) : fd_(std::move(fd)) {}
  DataPipeConsumerHandle(DataPipeConsumerHandle&&) noexcept = default;
  DataPipeConsumerHandle& operator=(DataPipeConsumerHandle&&) noexcept = default;

  bool is_valid() const { return fd_.is_valid(); }
  int fd() const { return fd_.get(); }
  // Closes the end: the producer's writes fail with kPeerClosed from then.
  void reset() { fd_.reset(); }
  ScopedFd TakeFd() { return std::move(fd_); }

  // Reads what is there, up to buffer.size() bytes (at least one on kOk),
  // its count in *read. kShouldWait when the pipe is empty but the producer
  // is open; kPeerClosed when it is empty and the producer is closed. An
  // empty `buffer` gives kOk with 0 read.
  DataPipeResult ReadData(std::span<uint8_t> buffer, size_t* read);
  // The bytes that can be read now without waiting.
  size_t AvailableBytes() const;

  HandleSignalsState QuerySignalsState() const;

 private:
  ScopedFd fd_;
};

struct DataPipe {
  DataPipeProducerHandle producer;
  DataPipeConsumerHandle consumer;
};

// A new pipe of at least `capacity` bytes (the kernel rounds up to a power
// of two pages). Nullopt, with errno set, when the process is out of
// descriptors or the capacity is above what an unprivileged process may
// ask for (/proc/sys/fs/pipe-max-size, 1 MiB by default).
std::optional<DataPipe> CreateDataPipe(size_t capacity = kDefaultDataPipeCapacity);

// Waits for signals of one pipe end, on the sequence that arms it.
//
//   watcher_.Watch(consumer_.fd(), kSignalReadable,
//                  BindRepeating(&BodyReader::OnReadable, Unretained(this)));
//   watcher_.Arm();
//   ...
//   void BodyReader::OnReadable(DataPipeResult result, HandleSignalsState) {
//     // read until kShouldWait, then watcher_.Arm() again
//   }
//
// Each Arm() runs the callback once, as a task of the sequence that armed
// it, when one of the watched signals holds -- at once if one already
// does -- with kOk, or with kPeerClosed when none of them can hold any more
// (the peer closed and, for readable, nothing is left). The callback gets
// the state as found on that sequence just before it runs, and never for a
// wake-up that no longer holds. It may re-arm, cancel or destroy the
// watcher.
//
// The watched handle must stay open while the watcher watches: cancel or
// destroy the watcher first (declaring it after the handle does that).
class HandleWatcher {
 public:
  using ReadyCallback = base::RepeatingCallback<void(DataPipeResult, HandleSignalsState)>;

  HandleWatcher();
  ~HandleWatcher();
  HandleWatcher(const HandleWatcher&) = delete;
  HandleWatcher& operator=(const HandleWatcher&) = delete;

  // Chooses what to watch; not armed yet. `signals` is a non-empty mask of
  // the signals that make sense for the end: readable and peer-closed for
  // a consumer, writable and peer-closed for a producer.
  void Watch(const DataPipeConsumerHandle& handle, HandleSignals signals, ReadyCallback callback);
  void Watch(const DataPipeProducerHandle& handle, HandleSignals signals, ReadyCallback callback);
  // Arms the watch for one callback. Needs a current sequence. False if the
  // descriptor cannot be watched.
  bool Arm();
  // Stops watching and forgets the handle and the callback.
  void Cancel();

  bool IsWatching() const { return fd_ >= 0; }
  bool IsArmed() const { return fd_watcher_.is_watching(); }

 private:
  void Start(int fd, bool consumer, HandleSignals signals, ReadyCallback callback);
  void OnFdReady(uint32_t events);
  HandleSignalsState Query() const;

  int fd_ = -1;
  bool consumer_ = false;
  HandleSignals signals_ = 0;
  ReadyCallback callback_;
  base::SequenceFdWatcher fd_watcher_;
};

// A pipe end in a message: a tag byte appended to `payload` and the
// descriptor (if the handle is valid) to `fds`.
void WriteDataPipeConsumer(DataPipeConsumerHandle handle, std::vector<uint8_t>* payload,
                           std::vector<ScopedFd>* fds);
void WriteDataPipeProducer(DataPipeProducerHandle handle, std::vector<uint8_t>* payload,
                           std::vector<ScopedFd>* fds);
// Reads one back from `*payload` (advanced past it), taking its descriptor
// from `fds` at `*next_fd` (advanced). An invalid handle if one was sent;
// nullopt if the bytes do not hold one of this kind or the descriptor is
// missing or is not the right end of a pipe.
std::optional<DataPipeConsumerHandle> ReadDataPipeConsumer(std::span<const uint8_t>* payload,
                                                           std::vector<ScopedFd>* fds,
                                                           size_t* next_fd);
std::optional<DataPipeProducerHandle> ReadDataPipeProducer(std::span<const uint8_t>* payload,
                                                           std::vector<ScopedFd>* fds,
                                                           size_t* next_fd);

}  // namespace platform::ipc
