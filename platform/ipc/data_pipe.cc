/*
 * Wraps the two ends of a non-blocking kernel pipe, reports their state as signal masks and passes
 * them through messages. Reads and writes map the system call's outcome to a DataPipeResult; on
 * kShouldWait the caller arms a HandleWatcher. A wake-up is only a hint: the watcher polls the end
 * again and then runs the callback or goes back to waiting. Both the state queries and the watcher
 * rest on ConsumerState and ProducerState, so a change there reaches both.
 */
#include "platform/ipc/data_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/logging.h"
#include "platform/ipc/payload.h"

namespace platform::ipc {

namespace {

// The tag byte of a pipe end in a message.
constexpr uint8_t kTagNone = 0;
constexpr uint8_t kTagConsumer = 1;
constexpr uint8_t kTagProducer = 2;

short PollNow(int fd) {
  // poll() skips negative descriptors and reports no events, which would look like an open, idle
  // end.
  if (fd < 0) return POLLNVAL;
  pollfd p{fd, POLLIN | POLLOUT, 0};
  int rv;
  do {
    rv = poll(&p, 1, 0);
  } while (rv < 0 && errno == EINTR);
  return rv < 0 ? POLLNVAL : p.revents;
}

// Hang-up and readable can hold together. If the writer closes with 10 bytes unread, satisfied and
// satisfiable are both readable plus peer-closed (1 + 4 = 5); once drained, both drop to 4. An
// open, empty pipe has satisfied 0 and satisfiable 5.
HandleSignalsState ConsumerState(int fd) {
  const short revents = PollNow(fd);
  HandleSignalsState state;
  // Both masks stay 0, which a watcher reports as kPeerClosed because nothing can hold any more.
  if (revents & POLLNVAL) return state;
  const bool readable = revents & POLLIN;
  const bool closed = revents & (POLLHUP | POLLERR);
  if (readable) state.satisfied |= kSignalReadable;
  if (closed) state.satisfied |= kSignalPeerClosed;
  state.satisfiable = kSignalPeerClosed;
  if (readable || !closed) state.satisfiable |= kSignalReadable;
  return state;
}

HandleSignalsState ProducerState(int fd) {
  const short revents = PollNow(fd);
  HandleSignalsState state;
  if (revents & POLLNVAL) return state;
  // With the reader gone the kernel may still report room (POLLOUT) next
  // to the error; nothing can be written all the same.
  const bool closed = revents & (POLLERR | POLLHUP);
  if (closed) {
    state.satisfied = kSignalPeerClosed;
    state.satisfiable = kSignalPeerClosed;
    return state;
  }
  if (revents & POLLOUT) state.satisfied |= kSignalWritable;
  // A full pipe with a live reader gives satisfied 0 and satisfiable 6, so a watch for room keeps
  // waiting.
  state.satisfiable = kSignalPeerClosed | kSignalWritable;
  return state;
}

// Whether `fd` is an end of a pipe open for `access` (O_RDONLY or O_WRONLY);
// makes it non-blocking, as a data pipe end is.
bool IsPipeEnd(int fd, int access) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != access) return false;
  // The flag belongs to the open file description, so duplicates of this descriptor become
  // non-blocking too.
  return (flags & O_NONBLOCK) || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Tells two outcomes apart: an engaged optional with an invalid descriptor means the sender passed
// no handle, while nullopt means malformed input. The first uses up the tag byte but no
// descriptor.
std::optional<ScopedFd> ReadEnd(std::span<const uint8_t>* payload, std::vector<ScopedFd>* fds,
                                size_t* next_fd, uint8_t want_tag, int access) {
  uint8_t tag = 0;
  if (!GetValue(payload, &tag)) return std::nullopt;
  if (tag == kTagNone) return ScopedFd();
  if (tag != want_tag || *next_fd >= fds->size()) return std::nullopt;
  // The descriptor leaves the vector and the cursor advances before the end is checked, so after a
  // failure the caller can't retry from the same position.
  ScopedFd fd = std::move((*fds)[(*next_fd)++]);
  if (!fd.is_valid() || !IsPipeEnd(fd.get(), access)) return std::nullopt;
  return fd;
}

}  // namespace

DataPipeResult DataPipeProducerHandle::WriteData(std::span<const uint8_t> data, size_t* written) {
  *written = 0;
  if (!fd_.is_valid()) return DataPipeResult::kFailed;
  // Answered by polling, because a write returning 0 would fall through to kFailed below.
  if (data.empty()) {
    return ProducerState(fd_.get()).peer_closed() ? DataPipeResult::kPeerClosed
                                                  : DataPipeResult::kOk;
  }
  for (;;) {
    // On Linux a non-blocking pipe write of up to PIPE_BUF (4096) bytes goes in whole or not at
    // all, so a small write can give kShouldWait while some room is left. Larger ones may be cut
    // short.
    const ssize_t n = write(fd_.get(), data.data(), data.size());
    if (n > 0) {
      *written = static_cast<size_t>(n);
      return DataPipeResult::kOk;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return DataPipeResult::kShouldWait;
    if (n < 0 && errno == EPIPE) return DataPipeResult::kPeerClosed;
    return DataPipeResult::kFailed;
  }
}

DataPipeResult DataPipeProducerHandle::WriteData(std::string_view data, size_t* written) {
  return WriteData(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
      written);
}

HandleSignalsState DataPipeProducerHandle::QuerySignalsState() const {
  return ProducerState(fd_.get());
}

size_t DataPipeProducerHandle::capacity() const {
  if (!fd_.is_valid()) return 0;
  const int size = fcntl(fd_.get(), F_GETPIPE_SZ);
  return size < 0 ? 0 : static_cast<size_t>(size);
}

DataPipeResult DataPipeConsumerHandle::ReadData(std::span<uint8_t> buffer, size_t* read) {
  *read = 0;
  if (!fd_.is_valid()) return DataPipeResult::kFailed;
  // Must come before the read: a zero-length read returns 0, which below means end of data.
  if (buffer.empty()) return DataPipeResult::kOk;
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n > 0) {
      *read = static_cast<size_t>(n);
      return DataPipeResult::kOk;
    }
    // The kernel returns 0 only when the pipe is empty and no write end is open, so no bytes are
    // lost by stopping here.
    if (n == 0) return DataPipeResult::kPeerClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return DataPipeResult::kShouldWait;
    return DataPipeResult::kFailed;
  }
}

// Zero doesn't tell an empty pipe from a closed or invalid one; ReadData does.
size_t DataPipeConsumerHandle::AvailableBytes() const {
  int n = 0;
  if (!fd_.is_valid() || ioctl(fd_.get(), FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}

HandleSignalsState DataPipeConsumerHandle::QuerySignalsState() const {
  return ConsumerState(fd_.get());
}

std::optional<DataPipe> CreateDataPipe(size_t capacity) {
  if (capacity == 0) capacity = kDefaultDataPipeCapacity;
  // F_SETPIPE_SZ takes an int, so a larger value would not survive the cast below. No system call
  // has failed here, hence errno is set by hand.
  if (capacity > static_cast<size_t>(INT32_MAX)) {
    errno = EINVAL;
    return std::nullopt;
  }
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return std::nullopt;
  // pipe2 puts the read end in fds[0] and the write end in fds[1]. Both get owners before the
  // resize, so its failure path needs no explicit close.
  DataPipe pipe{DataPipeProducerHandle(ScopedFd(fds[1])), DataPipeConsumerHandle(ScopedFd(fds[0]))};
  if (fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(capacity)) < 0) return std::nullopt;
  return pipe;
}

HandleWatcher::HandleWatcher() = default;

HandleWatcher::~HandleWatcher() = default;

void HandleWatcher::Watch(const DataPipeConsumerHandle& handle, HandleSignals signals,
                          ReadyCallback callback) {
  // ConsumerState never sets writable, so a watch for it alone would report kPeerClosed on an open
  // pipe.
  CHECK((signals & ~(kSignalReadable | kSignalPeerClosed)) == 0);
  Start(handle.fd(), true, signals, std::move(callback));
}

void HandleWatcher::Watch(const DataPipeProducerHandle& handle, HandleSignals signals,
                          ReadyCallback callback) {
  CHECK((signals & ~(kSignalWritable | kSignalPeerClosed)) == 0);
  Start(handle.fd(), false, signals, std::move(callback));
}

void HandleWatcher::Start(int fd, bool consumer, HandleSignals signals, ReadyCallback callback) {
  CHECK(fd >= 0);
  CHECK(signals != 0);
  CHECK(callback);
  // Comes before the assignments because it resets these same fields, and it drops any earlier
  // arming first.
  Cancel();
  fd_ = fd;
  consumer_ = consumer;
  signals_ = signals;
  callback_ = std::move(callback);
}

bool HandleWatcher::Arm() {
  CHECK(IsWatching());
  // A closed peer shows as a hang-up (read end) or an error (write end),
  // which always wakes the watch; room or data only when asked for.
  uint32_t events = 0;
  if (signals_ & kSignalReadable) events |= EPOLLIN;
  if (signals_ & kSignalWritable) events |= EPOLLOUT;
  return fd_watcher_.WatchOnce(
      fd_, events, base::BindOnce(&HandleWatcher::OnFdReady, base::Unretained(this)));
}

void HandleWatcher::Cancel() {
  fd_watcher_.Cancel();
  // Only forgets the number; the descriptor still belongs to the handle that was passed to Watch.
  fd_ = -1;
  signals_ = 0;
  callback_.Reset();
}

HandleSignalsState HandleWatcher::Query() const {
  return consumer_ ? ConsumerState(fd_) : ProducerState(fd_);
}

// Ignores the reported events and decides from a fresh poll. Watching readable (1): satisfied 5
// gives kOk; satisfied 4 with satisfiable 4 gives kPeerClosed; satisfied 0 with satisfiable 5 arms
// again.
void HandleWatcher::OnFdReady(uint32_t) {
  const HandleSignalsState state = Query();
  DataPipeResult result;
  // Tested first, so a watch that includes kSignalPeerClosed gets a closed peer as kOk, with the
  // state showing why.
  if (state.satisfied & signals_) {
    result = DataPipeResult::kOk;
  } else if (!(state.satisfiable & signals_)) {
    result = DataPipeResult::kPeerClosed;
  } else {
    // Drained (or filled) again since the wake-up: wait on.
    Arm();
    return;
  }
  // A copy: the callback may destroy this watcher.
  ReadyCallback callback = callback_;
  // Has to stay the last statement, as no member may be touched after it.
  callback.Run(result, state);
}

void WriteDataPipeConsumer(DataPipeConsumerHandle handle, std::vector<uint8_t>* payload,
                           std::vector<ScopedFd>* fds) {
  // An invalid handle adds a tag but no descriptor; ReadEnd mirrors this by leaving its cursor
  // alone, which keeps later handles matched to their descriptors.
  if (!handle.is_valid()) {
    PutValue<uint8_t>(payload, kTagNone);
    return;
  }
  PutValue<uint8_t>(payload, kTagConsumer);
  fds->push_back(handle.TakeFd());
}

void WriteDataPipeProducer(DataPipeProducerHandle handle, std::vector<uint8_t>* payload,
                           std::vector<ScopedFd>* fds) {
  if (!handle.is_valid()) {
    PutValue<uint8_t>(payload, kTagNone);
    return;
  }
  // A tag of its own makes reading this end back as a consumer fail.
  PutValue<uint8_t>(payload, kTagProducer);
  fds->push_back(handle.TakeFd());
}

std::optional<DataPipeConsumerHandle> ReadDataPipeConsumer(std::span<const uint8_t>* payload,
                                                           std::vector<ScopedFd>* fds,
                                                           size_t* next_fd) {
  // The tag is only the sender's claim; the access mode is checked against the descriptor itself.
  // A FIFO opened read-write passes for neither end.
  auto fd = ReadEnd(payload, fds, next_fd, kTagConsumer, O_RDONLY);
  if (!fd) return std::nullopt;
  return DataPipeConsumerHandle(std::move(*fd));
}

std::optional<DataPipeProducerHandle> ReadDataPipeProducer(std::span<const uint8_t>* payload,
                                                           std::vector<ScopedFd>* fds,
                                                           size_t* next_fd) {
  auto fd = ReadEnd(payload, fds, next_fd, kTagProducer, O_WRONLY);
  if (!fd) return std::nullopt;
  return DataPipeProducerHandle(std::move(*fd));
}

}  // namespace platform::ipc
