/*
 * Lets one instance at a time own a user-data folder and has later ones hand it their command
 * line. An flock() on a file there decides who is first; the winner listens on a Unix socket
 * beside it. A loser connects, sends one message and waits for a one-byte answer. On the owner's
 * side a Connection gathers each message and passes it to OnMessage, which runs the callback and
 * answers. StartWatching has an effect only after NotifyOtherProcessOrCreate has made the socket,
 * and Cleanup keeps the lock until that socket is removed.
 */
#include "platform/content/process_singleton.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/base/timer.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

constexpr uint8_t kMagic[4] = {'B', 'R', 'V', 'I'};
constexpr size_t kHeaderBytes = 8;  // magic, payload length
// The whole answer is one of these bytes. The sender counts only kAckHandled as success; a
// refusal, a closed socket and a timeout all end as PROFILE_IN_USE.
constexpr uint8_t kAckHandled = 'A';
constexpr uint8_t kAckRefused = 'N';
// A later instance tries this long to reach a first instance that holds
// the lock but may not listen yet, then this long for its answer.
constexpr auto kConnectPatience = std::chrono::seconds(3);
constexpr int kAnswerTimeoutMs = 10000;
// A connection that sends nothing complete for this long is dropped.
constexpr base::TimeDelta kConnectionTimeout = base::TimeDelta::FromSeconds(10);

// Least significant byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
// Reader::U32 and Connection::OnReadable undo exactly this.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A length, then the bytes themselves, so "ab" takes six bytes and an empty field takes four.
void PutBytes(std::vector<uint8_t>* out, std::span<const uint8_t> bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
}

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A cursor over a received payload. pos_ never passes the end, so the subtractions below cannot
// wrap, and comparing what is left with a claimed size avoids the overflow that adding the size to
// pos_ could cause.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool U32(uint32_t* value) {
    if (bytes_.size() - pos_ < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  // The result is a view into the payload, not a copy, so the payload must outlive it.
  bool Bytes(std::span<const uint8_t>* out) {
    uint32_t size;
    if (!U32(&size) || bytes_.size() - pos_ < size) return false;
    *out = bytes_.subspan(pos_, size);
    pos_ += size;
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// The user the peer of a connected socket runs as.
bool PeerIsSameUser(int fd) {
  struct ucred credentials;
  socklen_t size = sizeof(credentials);
  // The kernel supplies these credentials, so they do not depend on anything the peer sends. A
  // failed query counts as another user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == geteuid();
}

bool SetSocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // A path as long as sun_path is refused too: one byte stays for the terminating zero, which the
  // memset() above has already put there.
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Writes all of `bytes` within the deadline.
bool WriteAll(int fd, std::span<const uint8_t> bytes, int timeout_ms) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error instead of a SIGPIPE that would
    // end this process. MSG_DONTWAIT makes the call behave alike on the sender's blocking socket
    // and the owner's non-blocking one; a full buffer leads to the poll() below.
    ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) {
      bytes = bytes.subspan(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      if (poll(&wait, 1, timeout_ms) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// The arguments as the process was started, in their order (the command
// line object puts its switches first).
base::CommandLine::StringVector StartedArguments() {
  std::string text;
  if (base::ReadFileToString(base::FilePath("/proc/self/cmdline"), &text) && !text.empty()) {
    // Each argument ends with a zero byte, so "a\0b\0" would otherwise split into "a", "b" and a
    // false empty argument. Empty arguments in the middle are kept.
    if (text.back() == '\0') text.pop_back();
    base::CommandLine::StringVector argv;
    size_t start = 0;
    for (;;) {
      size_t end = text.find('\0', start);
      argv.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return argv;
  }
  return base::CommandLine::ForCurrentProcess()->argv();
}

}  // namespace

// One later instance talking to this one.
class ProcessSingleton::Connection {
 public:
  // Takes over `fd` and closes it in the destructor. The callbacks hold a bare pointer to this
  // object, which works because the watch and the timer are members and end with it.
  Connection(ProcessSingleton* owner, int fd) : owner_(owner), fd_(fd) {
    watch_ = base::WatchFileDescriptor(
        fd_, base::FdWatchMode::kRead,
        base::BindRepeating(&Connection::OnReadable, base::Unretained(this)));
    timeout_.Start(kConnectionTimeout,
                   base::BindOnce(&Connection::Drop, base::Unretained(this)));
  }
  ~Connection() {
    // The watch goes before the descriptor is closed, since the number may be reused at once for
    // another file.
    watch_.reset();
    close(fd_);
  }

  void Answer(bool handled) {
    const uint8_t ack = handled ? kAckHandled : kAckRefused;
    // Waits at most a second for buffer space. The result is ignored because a sender that has
    // gone needs no answer.
    WriteAll(fd_, {&ack, 1}, 1000);
  }

 private:
  void OnReadable() {
    uint8_t chunk[64 * 1024];
    // Reads until the socket is empty or the message is complete; a message may arrive in several
    // pieces, which buffer_ joins across calls.
    for (;;) {
      ssize_t got = recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // Drop() destroys this object, so every path that calls it returns at once without touching
      // a member.
      if (got <= 0) return Drop();  // closed before a whole message came
      buffer_.insert(buffer_.end(), chunk, chunk + got);
      if (buffer_.size() >= kHeaderBytes) {
        if (std::memcmp(buffer_.data(), kMagic, sizeof(kMagic)) != 0) return Drop();
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(buffer_[4 + i]) << (8 * i);
        // Checked as soon as the header is in, before more of an oversized payload is gathered.
        if (size > kMaxMessageBytes) return Drop();
        // A connection carries exactly one message. With a payload length of 5, 13 bytes complete
        // it, fewer wait for more and 14 drop the connection.
        if (buffer_.size() > kHeaderBytes + size) return Drop();
        if (buffer_.size() == kHeaderBytes + size) {
          // Reading and the timeout end before the handover, so neither can fire on this
          // connection while the owner's callback runs.
          watch_.reset();
          timeout_.Stop();
          std::vector<uint8_t> message(buffer_.begin() + kHeaderBytes, buffer_.end());
          // May destroy this connection.
          return owner_->OnMessage(this, std::move(message));
        }
      }
    }
  }

  void Drop() { owner_->CloseConnection(this); }

  ProcessSingleton* const owner_;
  const int fd_;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<base::FdWatchController> watch_;
  base::OneShotTimer timeout_;
};

ProcessSingleton::ProcessSingleton(std::string program_name, base::FilePath user_data_dir,
                                   std::vector<uint8_t> additional_data,
                                   NotificationCallback callback)
    : program_name_(std::move(program_name)),
      user_data_dir_(std::move(user_data_dir)),
      additional_data_(std::move(additional_data)),
      callback_(std::move(callback)) {}

ProcessSingleton::~ProcessSingleton() { Cleanup(); }

// Needs dir_fd_ open. With descriptor 7 the path starts with /proc/self/fd/7/, which each process
// resolves through its own descriptor to the same folder.
std::string ProcessSingleton::SocketPath() const {
  // Through the folder's descriptor, so that a deep user-data folder does
  // not overflow the socket address.
  return "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + std::string(kSingletonSocketFileName);
}

ProcessSingleton::NotifyResult ProcessSingleton::NotifyOtherProcessOrCreate() {
  // This instance already holds the lock, so a repeated call changes nothing.
  if (lock_fd_ >= 0) return PROCESS_NONE;
  if (dir_fd_ < 0) {
    // O_PATH suffices because the descriptor only anchors the openat(), unlinkat() and socket
    // paths; it stays open until Cleanup().
    dir_fd_ = open(user_data_dir_.value().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) {
      const int error = errno;
      LOG(ERROR) << "cannot open " << user_data_dir_
                 << " for the single-instance lock: " << std::strerror(error);
      return LOCK_ERROR;
    }
  }
  const std::string lock_name(kSingletonLockFileName);
  // O_NOFOLLOW refuses a symbolic link under the lock's name. O_CLOEXEC keeps the descriptor out
  // of executed programs, which would otherwise go on holding the lock after this process ends.
  int fd = openat(dir_fd_, lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int error = errno;
    LOG(ERROR) << "cannot open the single-instance lock in " << user_data_dir_ << ": "
               << std::strerror(error);
    return LOCK_ERROR;
  }
  // The lock belongs to the open file, not to its existence: the kernel drops it when the holder
  // dies, so a leftover file blocks nobody. LOCK_NB makes a held lock an immediate answer instead
  // of a wait.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close() and logging may change errno.
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
      LOG(ERROR) << "cannot take the single-instance lock in " << user_data_dir_ << ": "
                 << std::strerror(error);
      return LOCK_ERROR;
    }
    return NotifyOther();
  }
  lock_fd_ = fd;
  // The mode given to openat() applies only to a file it creates; this also covers one that was
  // there before.
  fchmod(lock_fd_, 0600);
  // Who holds it, for whoever looks.
  std::string holder = std::to_string(getpid()) + " " + program_name_ + "\n";
  // Truncated first so that a shorter text leaves no tail of the old one. The text is only
  // informative, so a failure here does not cost the lock.
  if (ftruncate(lock_fd_, 0) != 0 || pwrite(lock_fd_, holder.data(), holder.size(), 0) < 0) {
    const int error = errno;
    LOG(WARNING) << "cannot write the single-instance lock: " << std::strerror(error);
  }
  // Without a socket this instance still runs as the first one; later ones find the lock held,
  // fail to connect and return PROFILE_IN_USE.
  if (!Listen()) {
    LOG(WARNING) << "later instances cannot reach this one: no socket in " << user_data_dir_;
  }
  return PROCESS_NONE;
}

bool ProcessSingleton::Listen() {
  // A socket left by an instance that died; only the lock holder removes it.
  const std::string socket_name(kSingletonSocketFileName);
  // bind() fails when the name already exists, even if nobody listens on it.
  unlinkat(dir_fd_, socket_name.c_str(), 0);
  sockaddr_un address;
  if (!SetSocketAddress(SocketPath(), &address)) return false;
  // Non-blocking, so that the accept loop in OnListenReadable ends when no connection is waiting.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    LOG(WARNING) << "cannot bind the single-instance socket: " << std::strerror(error);
    close(fd);
    return false;
  }
  // Connections from other users are refused as well (PeerIsSameUser).
  if (fchmodat(dir_fd_, socket_name.c_str(), 0600, 0) != 0 || listen(fd, 16) != 0) {
    close(fd);
    unlinkat(dir_fd_, socket_name.c_str(), 0);
    return false;
  }
  // Set only once listening has succeeded; Cleanup() takes it as the sign that the socket file is
  // this instance's to remove.
  listen_fd_ = fd;
  return true;
}

ProcessSingleton::NotifyResult ProcessSingleton::NotifyOther() {
  sockaddr_un address;
  if (!SetSocketAddress(SocketPath(), &address)) return PROFILE_IN_USE;
  int fd = -1;
  const auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    // Each try gets a new socket, as one whose connect() failed cannot be relied on for another.
    // At 20 ms between tries, three seconds allow about 150.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return PROFILE_IN_USE;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) break;
    const int error = errno;
    close(fd);
    fd = -1;
    // The holder may have taken the lock a moment ago and not listen yet.
    if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) ||
        std::chrono::steady_clock::now() >= give_up) {
      LOG(WARNING) << "the instance holding the lock in " << user_data_dir_
                   << " cannot be reached: " << std::strerror(error);
      return PROFILE_IN_USE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  NotifyResult result = PROFILE_IN_USE;
  // Checked before sending, so the arguments and working folder go only to a process of the same
  // user.
  if (PeerIsSameUser(fd)) {
    base::FilePath cwd;
    base::GetCurrentDirectory(&cwd);
    std::vector<uint8_t> message = EncodeMessage(StartedArguments(), cwd.value(), additional_data_);
    if (WriteAll(fd, message, kAnswerTimeoutMs)) {
      pollfd wait{fd, POLLIN, 0};
      uint8_t ack = 0;
      // A socket closed without an answer also wakes poll(), but recv() then returns 0 and the
      // result stays PROFILE_IN_USE.
      if (poll(&wait, 1, kAnswerTimeoutMs) > 0 && recv(fd, &ack, 1, 0) == 1 &&
          ack == kAckHandled)
        result = PROCESS_NOTIFIED;
    }
  } else {
    LOG(WARNING) << "the single-instance socket in " << user_data_dir_
                 << " belongs to another user";
  }
  close(fd);
  return result;
}

void ProcessSingleton::StartWatching() {
  // Does nothing without a listening socket or when already watching. Until this call, later
  // instances can connect and send, but wait in the socket's queue for their answer.
  if (listen_fd_ < 0 || listen_watch_) return;
  listen_watch_ = base::WatchFileDescriptor(
      listen_fd_, base::FdWatchMode::kRead,
      base::BindRepeating(&ProcessSingleton::OnListenReadable, base::Unretained(this)));
}

void ProcessSingleton::OnListenReadable() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!PeerIsSameUser(fd)) {
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>(this, fd);
    Connection* key = connection.get();
    // Keyed by its own address, which is what a connection passes back to OnMessage and
    // CloseConnection.
    connections_[key] = std::move(connection);
  }
}

void ProcessSingleton::OnMessage(Connection* connection, std::vector<uint8_t> message) {
  base::CommandLine::StringVector argv;
  std::string cwd;
  std::vector<uint8_t> data;
  // Taken out first: the callback may give the lock up, which closes the
  // other connections, and this one must still be answered.
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  std::unique_ptr<Connection> owned = std::move(it->second);
  connections_.erase(it);
  bool handled = false;
  // A message that cannot be decoded, or a missing callback, leaves `handled` false, and the
  // sender is told it was refused.
  if (DecodeMessage(message, &argv, &cwd, &data) && callback_)
    handled = callback_.Run(argv, base::FilePath(cwd), data);
  owned->Answer(handled);
}

// Erasing destroys the connection and so closes its socket; a pointer no longer in the map is
// ignored.
void ProcessSingleton::CloseConnection(Connection* connection) { connections_.erase(connection); }

// Can run repeatedly, as each descriptor is reset to -1, and a later NotifyOtherProcessOrCreate
// starts afresh. The folder's descriptor goes last because unlinkat() needs it.
void ProcessSingleton::Cleanup() {
  connections_.clear();
  listen_watch_.reset();
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    // Removed while the lock is still held, so that it never removes the
    // socket of the instance that comes next.
    const std::string socket_name(kSingletonSocketFileName);
    unlinkat(dir_fd_, socket_name.c_str(), 0);
  }
  if (lock_fd_ >= 0) {
    close(lock_fd_);  // gives the lock up
    lock_fd_ = -1;
  }
  if (dir_fd_ >= 0) {
    close(dir_fd_);
    dir_fd_ = -1;
  }
}

// The payload is the argument count, each argument, the folder and the data, all but the count
// length-prefixed. For {"app"}, "/" and no data that is 4 + 7 + 5 + 4 = 20 bytes, 28 with the
// header. DecodeMessage takes the payload alone.
std::vector<uint8_t> ProcessSingleton::EncodeMessage(const base::CommandLine::StringVector& argv,
                                                     const std::string& working_directory,
                                                     std::span<const uint8_t> data) {
  std::vector<uint8_t> payload;
  PutU32(&payload, static_cast<uint32_t>(argv.size()));
  for (const std::string& arg : argv) PutBytes(&payload, AsBytes(arg));
  PutBytes(&payload, AsBytes(working_directory));
  PutBytes(&payload, data);
  std::vector<uint8_t> message(std::begin(kMagic), std::end(kMagic));
  PutU32(&message, static_cast<uint32_t>(payload.size()));
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

bool ProcessSingleton::DecodeMessage(std::span<const uint8_t> message,
                                     base::CommandLine::StringVector* argv,
                                     std::string* working_directory, std::vector<uint8_t>* data) {
  if (message.size() > kMaxMessageBytes) return false;
  Reader reader(message);
  uint32_t count;
  // Every argument needs at least its four-byte length, so a 20-byte payload cannot hold more than
  // five; a larger count is refused before the loop.
  if (!reader.U32(&count) || count > message.size() / 4) return false;
  base::CommandLine::StringVector args;
  for (uint32_t i = 0; i < count; ++i) {
    std::span<const uint8_t> arg;
    if (!reader.Bytes(&arg)) return false;
    args.emplace_back(arg.begin(), arg.end());
  }
  std::span<const uint8_t> cwd;
  std::span<const uint8_t> bytes;
  // Bytes left over make the message invalid. The outputs are written only after this check, so a
  // failure leaves them as they were.
  if (!reader.Bytes(&cwd) || !reader.Bytes(&bytes) || !reader.AtEnd()) return false;
  *argv = std::move(args);
  working_directory->assign(cwd.begin(), cwd.end());
  data->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace platform::content
