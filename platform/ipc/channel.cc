#include "platform/ipc/channel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <set>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/names.h"
#include "platform/ipc/payload.h"
#include "platform/ipc/records.h"

namespace platform::ipc {

namespace {

// Ids drawn by the side that did not make the pair.
constexpr uint64_t kAcceptorIdBit = uint64_t{1} << 63;
// Also the test for a drained socket: ReadOnce takes a read shorter than this as a sign that
// nothing more is waiting.
constexpr size_t kReadChunk = 64 * 1024;
// A few reads per wake-up: enough to drain a burst without starving the
// loop's other work.
constexpr int kReadsPerWake = 8;
// And at most this many frames delivered per task: a flood of small frames
// (a chunk holds thousands) must not keep the thread's other tasks waiting.
// The rest wait in the decoder for a task of their own.
constexpr int kFramesPerTask = 64;

// The payload is the reason's raw bytes followed by the description without a terminator, as
// Dispatch reads it. A five-letter description gives 4 + 5 = 9 bytes.
Message ClosePayload(int32_t reason, std::string_view description) {
  Message message;
  message.payload.resize(sizeof(reason) + description.size());
  std::memcpy(message.payload.data(), &reason, sizeof(reason));
  if (!description.empty()) {
    std::memcpy(message.payload.data() + sizeof(reason), description.data(), description.size());
  }
  return message;
}

// Messages and requests wait for a handler; replies and closes do not, once
// the messages before them are through.
bool NeedsHandler(FrameKind kind) {
  return kind == FrameKind::kMessage || kind == FrameKind::kRequest;
}

// With kWouldBlock the unwritten rest stays in the queue and a later call resumes it; kFailed
// means the socket is of no more use.
enum class WriteResult { kDone, kWouldBlock, kFailed };

// Writes the queue's frames, each frame's descriptors with its first byte,
// for as long as the socket takes them.
WriteResult WritePending(int fd, std::deque<PendingWrite>* queue) {
  while (!queue->empty()) {
    PendingWrite& out = queue->front();
    // Resumes where the last write stopped. If 60 of a frame's 100 bytes were taken, this points
    // at byte 60 with 40 to go.
    iovec iov{out.bytes.data() + out.written, out.bytes.size() - out.written};
    msghdr header{};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    std::vector<char> control;
    // A frame resumed in the middle sends no descriptors, as they went with its first byte.
    // Sending them again would give the peer duplicates and shift the descriptors of later frames.
    if (out.written == 0 && !out.fds.empty()) {
      // CMSG_SPACE counts the trailing padding the buffer needs, while cmsg_len below takes
      // CMSG_LEN, which does not.
      control.resize(CMSG_SPACE(sizeof(int) * out.fds.size()));
      header.msg_control = control.data();
      header.msg_controllen = control.size();
      cmsghdr* cmsg = CMSG_FIRSTHDR(&header);
      cmsg->cmsg_level = SOL_SOCKET;
      cmsg->cmsg_type = SCM_RIGHTS;
      cmsg->cmsg_len = CMSG_LEN(sizeof(int) * out.fds.size());
      int* fds = reinterpret_cast<int*>(CMSG_DATA(cmsg));
      for (size_t i = 0; i < out.fds.size(); ++i) fds[i] = out.fds[i].get();
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would by
    // default end the process.
    const ssize_t sent = sendmsg(fd, &header, MSG_NOSIGNAL);
    if (sent < 0) {
      // Nothing was sent, and the descriptors are still in the entry, so the retry builds the same
      // message again.
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return WriteResult::kWouldBlock;
      return WriteResult::kFailed;
    }
    // The descriptors went with the first byte; the kernel holds copies.
    out.fds.clear();
    out.written += static_cast<size_t>(sent);
    if (out.written == out.bytes.size()) queue->pop_front();
  }
  return WriteResult::kDone;
}

// A pipe end closing once what it had to send is written.
class ClosingPipe;

// What FlushPendingWritesBeforeExit reaches: the channels and closing pipes
// of this thread. A channel may be destroyed after its thread's
// thread-local objects are (a process-wide object ending at exit holds
// one), so the sets live behind plain pointers that stay readable to the
// end and read as null once the sets are gone.
struct ThreadChannels {
  std::set<Channel*> channels;
  std::set<ClosingPipe*> closing_pipes;
};
thread_local ThreadChannels* t_channels_ptr = nullptr;
struct ThreadChannelsOwner {
  ~ThreadChannelsOwner() {
    delete t_channels_ptr;
    t_channels_ptr = nullptr;
    gone = true;
  }
  bool gone = false;
};
thread_local ThreadChannelsOwner t_channels_owner;
// The thread's sets, made on first use; null once the thread's objects
// are destroyed.
ThreadChannels* ThisThreadChannels() {
  if (!t_channels_ptr && !t_channels_owner.gone) t_channels_ptr = new ThreadChannels();
  return t_channels_ptr;
}

class ClosingPipe {
 public:
  ClosingPipe(ScopedFd socket, std::deque<PendingWrite> writes)
      : socket_(std::move(socket)), writes_(std::move(writes)) {
    if (ThreadChannels* mine = ThisThreadChannels()) mine->closing_pipes.insert(this);
  }
  ~ClosingPipe() {
    if (ThreadChannels* mine = t_channels_ptr) mine->closing_pipes.erase(this);
  }

  int fd() const { return socket_.get(); }
  // True after Finish as well, so a further Write while the deletion is still queued does nothing.
  bool done() const { return writes_.empty() || !socket_.is_valid(); }

  // Called once on creation, then by the watch and by FlushPendingWritesBeforeExit. It either
  // leaves a watch waiting for the rest or ends the object through Finish.
  void Write() {
    if (done()) return;
    switch (WritePending(socket_.get(), &writes_)) {
      case WriteResult::kWouldBlock:
        if (watch_) return;
        // Unretained holds because the watch is a member: it goes away with this object or
        // earlier, in Finish.
        watch_ = base::WatchFileDescriptor(socket_.get(), base::FdWatchMode::kWrite,
                                           base::BindRepeating(&ClosingPipe::Write,
                                                               base::Unretained(this)));
        // Without a watch nothing would resume the write, so the rest is dropped and the pipe
        // closed.
        if (watch_) return;
        break;
      case WriteResult::kDone:
      case WriteResult::kFailed:
        break;
    }
    Finish();
  }

 private:
  // Not from inside the watch's own callback: the deletion is a task.
  void Finish() {
    watch_.reset();
    writes_.clear();
    socket_.reset();
    // Takes ownership of this object. With no task runner on the thread the deletion happens right
    // here at the end of the scope, so callers must touch no member after Finish.
    std::unique_ptr<ClosingPipe> self(this);
    if (base::SequencedTaskRunner::HasCurrentDefault())
      base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE, std::move(self));
  }

  ScopedFd socket_;
  std::deque<PendingWrite> writes_;
  std::unique_ptr<base::FdWatchController> watch_;
};

}  // namespace

// For a socket this process made or owns outright: marks it close-on-exec. Returns null for an
// invalid descriptor or when the socket cannot be watched; the descriptor is closed in the latter
// case too, as the channel owns it by then.
std::shared_ptr<Channel> Channel::Create(ScopedFd fd, bool initiator) {
  if (!fd.is_valid()) return nullptr;
  // Start runs after the shared pointer exists because it calls weak_from_this, which yields
  // nothing inside the constructor.
  std::shared_ptr<Channel> channel(new Channel(std::move(fd), initiator));
  if (!channel->Start(/*set_cloexec=*/true)) return nullptr;
  return channel;
}

// Differs from Create in leaving the descriptor's close-on-exec flag as it came.
std::shared_ptr<Channel> Channel::CreateForPipe(ScopedFd fd, bool initiator) {
  if (!fd.is_valid()) return nullptr;
  std::shared_ptr<Channel> channel(new Channel(std::move(fd), initiator));
  if (!channel->Start(/*set_cloexec=*/false)) return nullptr;
  return channel;
}

Channel::Channel(ScopedFd fd, bool initiator) : fd_(std::move(fd)), initiator_(initiator) {}

Channel::~Channel() {
  if (ThreadChannels* mine = t_channels_ptr) mine->channels.erase(this);
  if (broken_ || !fd_.is_valid() || outgoing_.empty()) return;
  // The watches go first: they name the descriptor that moves on.
  read_watch_.reset();
  write_watch_.reset();
  PipeHandle rest;
  rest.socket = std::move(fd_);
  for (PendingWrite& write : outgoing_) rest.unsent.push_back(std::move(write));
  outgoing_.clear();
  ClosePipeAfterSending(std::move(rest));
}

bool Channel::Start(bool set_cloexec) {
  const int flags = fcntl(fd_.get(), F_GETFL);
  if (flags < 0) return false;
  if (!(flags & O_NONBLOCK) && fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) < 0) return false;
  if (set_cloexec) fcntl(fd_.get(), F_SETFD, FD_CLOEXEC);
  std::weak_ptr<Channel> weak = weak_from_this();
  read_watch_ = base::WatchFileDescriptor(fd_.get(), base::FdWatchMode::kRead,
                                          base::BindRepeating([weak] {
                                            if (auto self = weak.lock()) self->OnReadable();
                                          }));
  if (!read_watch_) return false;
  if (ThreadChannels* mine = ThisThreadChannels()) mine->channels.insert(this);
  return true;
}

// The top bit splits the id space between the two sides. With both counters at 5, the initiator
// draws 5 and the other side 0x8000000000000005, so they need not agree before using an id.
uint64_t Channel::AllocateEndpointId() {
  const uint64_t id = next_id_++;
  return initiator_ ? id : (id | kAcceptorIdBit);
}

// Keeps a plain pointer, which the endpoint's destructor takes out again through Unbind.
void Channel::Bind(uint64_t id, Endpoint* endpoint) {
  endpoints_[id] = endpoint;
  // Frames can arrive before their id is bound here, for instance when the peer sends on a new id
  // right after announcing it. They move to the endpoint's queue in arrival order.
  auto waiting = unbound_.find(id);
  if (waiting != unbound_.end()) {
    std::deque<Frame> frames = std::move(waiting->second);
    unbound_.erase(waiting);
    for (Frame& frame : frames) endpoint->queue_.push_back(std::move(frame));
  }
  // While held frames are still to come, the close is told after them.
  if (broken_ && !tell_after_held_) {
    // The channel has already told the endpoints it had of its end, so a late one gets a close of
    // its own, behind any frames that waited for it.
    Frame close;
    close.endpoint = id;
    close.kind = FrameKind::kClose;
    close.message = BrokenClosePayload();
    endpoint->queue_.push_back(std::move(close));
  }
  // DrainQueue only posts a task, which leaves whoever is creating the endpoint time to set its
  // handlers.
  if (!endpoint->queue_.empty()) endpoint->DrainQueue();
}

// Remembering the id has two effects: late frames for it are dropped instead of piling up in
// unbound_, and the Endpoint constructor refuses to bind it again.
void Channel::Unbind(uint64_t id) {
  endpoints_.erase(id);
  unbound_.erase(id);
  closed_.insert(id);
}

// True means the frame was queued or written, not that the peer has it. False means the channel
// was broken before or broke during this write.
bool Channel::Send(Frame frame) {
  if (broken_) return false;
  OutgoingFrame out;
  // Encoded before the descriptors move out, since the header records how many go with the frame.
  out.bytes = EncodeFrame(frame);
  out.fds = std::move(frame.message.fds);
  outgoing_.push_back(std::move(out));
  // With older frames in the queue a write watch is already waiting for the socket, and this frame
  // simply goes after them. Only a frame that finds the queue empty is written at once.
  if (outgoing_.size() == 1) {
    // Break can run disconnect handlers that destroy the last endpoint, and with it the last
    // reference to this channel.
    auto self = shared_from_this();
    if (!Flush()) {
      Break();
      return false;
    }
  }
  return true;
}

// False means the stream cannot go on, and the caller decides how to end it: Break in normal use,
// StopStream at exit.
bool Channel::Flush() {
  switch (WritePending(fd_.get(), &outgoing_)) {
    case WriteResult::kDone:
      // The watch exists only while data waits. An idle socket is nearly always writable, and a
      // watch left on it would keep waking the loop.
      write_watch_.reset();
      return true;
    case WriteResult::kWouldBlock:
      if (!write_watch_) {
        std::weak_ptr<Channel> weak = weak_from_this();
        write_watch_ = base::WatchFileDescriptor(fd_.get(), base::FdWatchMode::kWrite,
                                                 base::BindRepeating([weak] {
                                                   if (auto self = weak.lock()) self->OnWritable();
                                                 }));
        if (!write_watch_) return false;
      }
      return true;
    case WriteResult::kFailed:
      return false;
  }
  return false;
}

void Channel::OnWritable() {
  auto self = shared_from_this();
  if (!Flush()) Break();
}

void Channel::OnReadable() {
  // A batch is already queued behind the tasks posted meanwhile: the socket
  // waits for it rather than jumping ahead of them.
  if (read_posted_) return;
  ReadAvailable();
}

// Returns true when there may be more to take now, which ReceiveAvailableNow uses as its loop
// condition, and false when the socket is drained or the channel has ended.
bool Channel::ReadAvailable() {
  auto self = shared_from_this();
  // One budget for the whole call, across its reads. With 100 small frames in a single read, 64
  // are delivered now and the other 36 in the task posted below.
  int budget = kFramesPerTask;
  // Frames already read go before anything more is read.
  if (!DeliverBuffered(&budget)) return false;
  for (int reads = 0; reads < kReadsPerWake && !broken_ && budget > 0; ++reads) {
    const ReadResult result = ReadOnce();
    if (result == ReadResult::kEmpty) return false;
    if (result == ReadResult::kEnded) {
      Break();
      return false;
    }
    if (!DeliverBuffered(&budget)) return false;
    // The socket is watched for as long as it is open: what comes after a
    // short read wakes the loop again, without a read that finds nothing.
    if (result == ReadResult::kDrained && budget > 0) return false;
  }
  if (broken_) return false;
  // What is left over may sit in the decoder, not the socket, and then no watch would fire for it.
  // If the loop ends with budget to spare, the rest is still in the socket and its watch fires
  // again.
  if (budget == 0) PostReadAgain();
  return true;
}

// At most one such task is outstanding. While it is, OnReadable holds back, so the socket cannot
// get around the limit per task.
void Channel::PostReadAgain() {
  if (read_posted_) return;
  read_posted_ = true;
  std::weak_ptr<Channel> weak = weak_from_this();
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](std::weak_ptr<Channel> weak) {
                       auto self = weak.lock();
                       if (!self) return;
                       // Cleared before reading, so that this batch can post the next one if it
                       // uses up its budget too.
                       self->read_posted_ = false;
                       if (!self->broken_) self->ReadAvailable();
                     },
                     weak));
}

// Makes one successful recvmsg and feeds the bytes to the decoder and the descriptors to
// received_fds_. It runs no handler, which is why the blocking wait can use it.
Channel::ReadResult Channel::ReadOnce() {
  if (!read_buffer_) read_buffer_.reset(new uint8_t[kReadChunk]);
  for (;;) {
    iovec iov{read_buffer_.get(), kReadChunk};
    // Room for the descriptors of one full frame. If more arrive than fit, the kernel discards
    // them and sets MSG_CTRUNC, which is checked below.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameFds)];
    msghdr header{};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    // MSG_CMSG_CLOEXEC marks descriptors close-on-exec as they arrive, leaving no moment in which
    // another thread's fork and exec could inherit them.
    const ssize_t got = recvmsg(fd_.get(), &header, MSG_CMSG_CLOEXEC);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::kEmpty;
      return ReadResult::kEnded;
    }
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&header); cmsg; cmsg = CMSG_NXTHDR(&header, cmsg)) {
      if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
      // The length without the header, divided by the size of an int: 12 bytes of data are three
      // descriptors.
      const size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      const int* fds = reinterpret_cast<const int*>(CMSG_DATA(cmsg));
      // Taken into ownership before the checks below, so they are closed even when the read turns
      // out to end the stream.
      for (size_t i = 0; i < count; ++i) received_fds_.emplace_back(fds[i]);
    }
    // Zero bytes is the peer's end of stream. Truncated control data ends it as well: with a
    // descriptor lost, later frames would be given the wrong ones.
    if (got == 0 || (header.msg_flags & MSG_CTRUNC)) return ReadResult::kEnded;
    decoder_.Append({read_buffer_.get(), static_cast<size_t>(got)});
    return static_cast<size_t>(got) < kReadChunk ? ReadResult::kDrained : ReadResult::kRead;
  }
}

// Descriptors are matched to frames by count and order alone. They travel with a frame's first
// byte, so once the frame is whole they must be in received_fds_; a header that claims more than
// that is an error.
FrameDecoder::Result Channel::CutFrame(Frame* frame) {
  uint32_t fd_count = 0;
  const FrameDecoder::Result result = decoder_.Next(frame, &fd_count);
  if (result != FrameDecoder::Result::kFrame) return result;
  if (fd_count > received_fds_.size()) return FrameDecoder::Result::kError;
  for (uint32_t i = 0; i < fd_count; ++i) {
    frame->message.fds.push_back(std::move(received_fds_.front()));
    received_fds_.pop_front();
  }
  return result;
}

// Returns false when the channel ended, true when the budget ran out or no whole frame is left.
// The caller tells these last two apart by the budget.
bool Channel::DeliverBuffered(int* budget) {
  for (; *budget > 0; --*budget) {
    Frame frame;
    const FrameDecoder::Result result = CutFrame(&frame);
    if (result == FrameDecoder::Result::kNeedMore) return true;
    if (result == FrameDecoder::Result::kError) {
      BreakCorrupt();
      return false;
    }
    // May run a handler that breaks or releases the channel; ReadAvailable holds the reference
    // that keeps it here for the check after this.
    Deliver(std::move(frame));
    if (broken_) return false;
  }
  return true;
}

void Channel::Deliver(Frame frame) {
  // Frames held by a sync call go first.
  if (!held_.empty()) {
    // Held frames arrived earlier, so a new one joins the back of the line even if it is for
    // another endpoint.
    held_.push_back(std::move(frame));
    PostDeliverHeld();
    return;
  }
  DeliverNow(std::move(frame));
}

// A frame for a closed id is dropped along with its descriptors; one for an id not yet bound waits
// in unbound_ for Bind.
void Channel::DeliverNow(Frame frame) {
  if (closed_.count(frame.endpoint)) return;
  auto bound = endpoints_.find(frame.endpoint);
  if (bound == endpoints_.end()) {
    unbound_[frame.endpoint].push_back(std::move(frame));
    return;
  }
  bound->second->OnFrame(std::move(frame));
}

// Ends the stream once, in one of three ways: inside a sync call it is only noted, with frames
// held the endpoints hear of it after those frames, and otherwise they hear of it at once. In the
// last case handlers run before this returns, so callers keep a reference.
void Channel::Break() {
  if (broken_) return;
  // A sync call is not to run handlers: the stream stops when it returns.
  if (waiting_) {
    // FinishWait picks this up. Until then WaitForReply goes on to cut what was already read,
    // since the awaited reply may be in it.
    break_pending_ = true;
    return;
  }
  StopStream();
  if (held_.empty()) {
    TellEndpointsClosed();
    return;
  }
  // The held frames came before the end of the stream, so the endpoints get them first and the
  // close last.
  tell_after_held_ = true;
  PostDeliverHeld();
}

void Channel::BreakCorrupt() {
  // Set before Break, because Break may build the close messages right away. A channel that is
  // already broken keeps its first reason.
  if (!broken_) corrupt_ = true;
  Break();
}

Message Channel::BrokenClosePayload() const {
  return corrupt_ ? ClosePayload(kDisconnectCorruptStream, kCorruptStreamDescription)
                  : ClosePayload(kDisconnectChannelClosed, kChannelClosedDescription);
}

// Runs no handler, so it can be used at exit and while a sync call finishes. Clearing outgoing_
// also keeps the destructor from passing the writes to a ClosingPipe.
void Channel::StopStream() {
  broken_ = true;
  read_watch_.reset();
  write_watch_.reset();
  outgoing_.clear();
  received_fds_.clear();
  unbound_.clear();
}

void Channel::TellEndpointsClosed() {
  // Endpoints may go away while they hear of it.
  std::vector<uint64_t> ids;
  // The ids are copied and looked up again one by one, because a disconnect handler may destroy
  // other endpoints and change the map during the walk.
  for (const auto& [id, endpoint] : endpoints_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto bound = endpoints_.find(id);
    if (bound == endpoints_.end()) continue;
    Frame close;
    close.endpoint = id;
    close.kind = FrameKind::kClose;
    close.message = BrokenClosePayload();
    bound->second->OnFrame(std::move(close));
  }
}

// Blocks the thread until the request is answered, its endpoint is closed by the peer or the
// stream ends; the last two and a dropped reply give nullopt. waiting_ must be set before the
// call, or Break would run handlers in the middle of it.
std::optional<Message> Channel::WaitForReply(uint64_t endpoint, uint64_t request_id) {
  for (;;) {
    // Every whole frame is cut, even past the reply: bytes left in the
    // decoder would wake nobody once the socket is drained.
    std::optional<std::optional<Message>> outcome;
    for (;;) {
      Frame frame;
      const FrameDecoder::Result result = CutFrame(&frame);
      if (result == FrameDecoder::Result::kNeedMore) break;
      if (result == FrameDecoder::Result::kError) {
        BreakCorrupt();
        break;
      }
      // Only the first deciding frame for this endpoint counts. Replies to its other requests and
      // frames for other endpoints fall through and are held.
      if (!outcome && frame.endpoint == endpoint) {
        const bool answer =
            frame.kind == FrameKind::kReply || frame.kind == FrameKind::kReplyDropped;
        if (answer && frame.request_id == request_id) {
          if (frame.kind == FrameKind::kReply) {
            outcome.emplace(std::move(frame.message));
          } else {
            outcome.emplace(std::nullopt);
          }
          // The answer is used up here and not held. It has no entry in pending_replies_, so
          // Dispatch would take it for an unasked reply and disconnect.
          continue;
        }
        // No reply follows the close; the close itself is heard later.
        if (frame.kind == FrameKind::kClose) outcome.emplace(std::nullopt);
      }
      held_.push_back(std::move(frame));
    }
    // Tested before the break, so a reply that was read just before the stream ended still counts.
    if (outcome) return std::move(*outcome);
    if (break_pending_) return std::nullopt;

    // POLLOUT is needed as well: the request itself may be partly unwritten, and the write watch
    // does not run while this thread blocks.
    pollfd watched{fd_.get(), static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT)), 0};
    if (poll(&watched, 1, -1) < 0) {
      if (errno == EINTR) continue;
      Break();
      return std::nullopt;
    }
    if (watched.revents & POLLNVAL) {
      Break();
      return std::nullopt;
    }
    if ((watched.revents & POLLOUT) && !Flush()) {
      Break();
      return std::nullopt;
    }
    // A hang-up is read too, since the peer may have sent its reply and then closed. The loop goes
    // round until the end of the stream is actually reached.
    if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) &&
        ReadOnce() == ReadResult::kEnded) {
      // What was read before the end is still cut and held.
      Break();
    }
  }
}

// Must follow each wait, including one whose send failed, as it carries out a break that was put
// off.
void Channel::FinishWait() {
  waiting_ = false;
  if (break_pending_) {
    break_pending_ = false;
    StopStream();
    // Set even if nothing is held, so the endpoints hear the close from a task and not under the
    // caller of the sync request.
    tell_after_held_ = true;
  }
  if (!held_.empty() || tell_after_held_) PostDeliverHeld();
}

// Delivery runs as a task because the caller is still in the middle of its sync call or of a read.
// The flag keeps it to one task at a time.
void Channel::PostDeliverHeld() {
  if (held_posted_) return;
  held_posted_ = true;
  std::weak_ptr<Channel> weak = weak_from_this();
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](std::weak_ptr<Channel> weak) {
                       auto self = weak.lock();
                       if (!self) return;
                       self->held_posted_ = false;
                       self->DeliverHeld();
                     },
                     weak));
}

void Channel::DeliverHeld() {
  // A handler may release the last endpoint while the loop still needs the channel.
  auto self = shared_from_this();
  // A handler's own sync call may add to the back meanwhile.
  while (!held_.empty()) {
    Frame frame = std::move(held_.front());
    held_.pop_front();
    DeliverNow(std::move(frame));
  }
  if (tell_after_held_) {
    // Cleared before the endpoints are told, as their handlers may come back into the channel.
    tell_after_held_ = false;
    TellEndpointsClosed();
  }
}

// Responder ------------------------------------------------------------------

Responder::Responder(Responder&& other) noexcept
    : channel_(std::move(other.channel_)),
      endpoint_(other.endpoint_),
      request_id_(std::exchange(other.request_id_, 0)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // Overwriting an unanswered responder counts as dropping it, so the waiting caller is told. A
    // request id of 0 marks a responder that is empty, moved from or already used.
    if (is_valid()) Send(FrameKind::kReplyDropped, {});
    channel_ = std::move(other.channel_);
    endpoint_ = other.endpoint_;
    request_id_ = std::exchange(other.request_id_, 0);
  }
  return *this;
}

Responder::~Responder() {
  // A handler that forgets or refuses a request thus still ends the caller's wait, as long as the
  // endpoint is there to send on.
  if (is_valid()) Send(FrameKind::kReplyDropped, {});
}

void Responder::Reply(Message reply) && {
  if (is_valid()) Send(FrameKind::kReply, std::move(reply));
}

void Responder::Send(FrameKind kind, Message message) {
  // The id is taken out first, so whatever happens next this responder sends nothing more; its
  // destructor after Reply finds it invalid.
  const uint64_t request_id = std::exchange(request_id_, 0);
  // The responder does not keep the channel alive. If the channel or the endpoint is gone the
  // answer is silently discarded, and the caller learns the outcome from the close.
  auto channel = channel_.lock();
  if (!channel || channel->closed_.count(endpoint_) || !channel->endpoints_.count(endpoint_)) return;
  Frame frame;
  frame.endpoint = endpoint_;
  frame.kind = kind;
  frame.request_id = request_id;
  frame.message = std::move(message);
  channel->Send(std::move(frame));
}

// Endpoint -------------------------------------------------------------------

Endpoint::Endpoint(std::shared_ptr<Channel> channel, uint64_t id)
    : channel_(std::move(channel)), id_(id) {
  if (!channel_ || channel_->closed_.count(id_) || channel_->endpoints_.count(id_)) {
    // An id that is taken or was closed cannot be bound twice.
    connected_ = false;
    channel_.reset();
    return;
  }
  channel_->Bind(id_, this);
}

Endpoint::~Endpoint() {
  *alive_ = false;
  if (connected_) {
    // Cleared before sending: if the write fails, the channel tells its endpoints of the break,
    // and this half-destroyed one must ignore it.
    connected_ = false;
    Frame close;
    close.endpoint = id_;
    close.kind = FrameKind::kClose;
    close.message = ClosePayload(kDisconnectNormal, {});
    channel_->Send(std::move(close));
  }
  // Done for an already disconnected endpoint too, since the channel still holds its pointer.
  if (channel_) channel_->Unbind(id_);
}

void Endpoint::set_handler(Handler handler) {
  handler_ = std::move(handler);
  // Frames that waited for the handler are run from a task, not inside this call.
  if (handler_ && !queue_.empty()) DrainQueue();
}

// Reads and handles what is there without returning to the loop. The whole channel is served, so
// handlers of other endpoints may run as well. The endpoint must still have its channel.
void Endpoint::ReceiveAvailableNow() {
  std::weak_ptr<bool> alive = alive_;
  // A handler may destroy this endpoint at any point below. The flag is checked through a weak
  // pointer because it is a member and may go with the endpoint.
  auto gone = [&alive] {
    std::shared_ptr<bool> flag = alive.lock();
    return !flag || !*flag;
  };
  std::shared_ptr<Channel> channel = channel_;
  while (channel->ReadAvailable()) {
    if (gone()) return;
  }
  // What waits in the queue goes now too, in order.
  while (!gone() && connected_ && !queue_.empty()) {
    // The front frame needs a handler that is not set; later frames may not overtake it, so the
    // rest stays queued.
    if (!handler_ && NeedsHandler(queue_.front().kind)) return;
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    if (!Dispatch(std::move(frame))) return;
  }
}

// One round of a loop the caller runs itself: waits until an input can be read or queued output
// can be written, then serves it. Returns false only if no input is connected; a timeout, an
// interrupted wait and a broken channel all return true.
bool Endpoint::WaitAndServe(std::span<Endpoint* const> inputs,
                            std::span<Endpoint* const> outputs, int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<Endpoint*> readers;
  // Endpoints on one channel share an entry, with their events combined. readers runs parallel to
  // fds and holds the endpoint to read through, or null where the descriptor is there for writing
  // alone.
  auto add = [&](Endpoint* endpoint, bool read) {
    if (!endpoint || !endpoint->connected_ || !endpoint->channel_) return;
    Channel* channel = endpoint->channel_.get();
    if (channel->broken_ || !channel->fd_.is_valid()) return;
    short events = 0;
    if (read) events |= POLLIN;
    // Asking for POLLOUT without anything to write would make poll return at once each time.
    if (!channel->outgoing_.empty()) events |= POLLOUT;
    if (!events) return;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd == channel->fd_.get()) {
        fds[i].events |= events;
        if (read && !readers[i]) readers[i] = endpoint;
        return;
      }
    }
    fds.push_back({channel->fd_.get(), events, 0});
    readers.push_back(read ? endpoint : nullptr);
  };
  bool any_input = false;
  for (Endpoint* endpoint : inputs) {
    if (endpoint && endpoint->connected_) any_input = true;
    add(endpoint, true);
  }
  for (Endpoint* endpoint : outputs) add(endpoint, false);
  if (!any_input) return false;
  // Frames already read (during a nested read) go first, without a wait.
  for (Endpoint* endpoint : inputs) {
    if (endpoint && endpoint->connected_ && !endpoint->queue_.empty()) {
      endpoint->ReceiveAvailableNow();
      return true;
    }
  }
  // Reached when the connected inputs sit on broken channels, whose closes come through tasks;
  // waiting here would hold those tasks up.
  if (fds.empty()) return true;
  int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready <= 0) return true;
  // Writes first: they touch no handler.
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!(fds[i].revents & POLLOUT)) continue;
    // Any endpoint of the right channel will do, since a flush is for the channel. A write-only
    // entry has no reader, so its owner is found among the outputs by descriptor.
    Endpoint* owner = readers[i];
    for (Endpoint* endpoint : outputs) {
      if (!owner && endpoint && endpoint->channel_ && endpoint->channel_->fd_.get() == fds[i].fd)
        owner = endpoint;
    }
    if (!owner || !owner->channel_) continue;
    std::shared_ptr<Channel> channel = owner->channel_;
    if (!channel->Flush()) {
      // Its endpoints hear of it, and may go: nothing more this time.
      channel->Break();
      return true;
    }
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    if (readers[i] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
      readers[i]->ReceiveAvailableNow();
      // One reader per round: its handlers may have destroyed other endpoints, so the remaining
      // pointers in readers must not be used. The next call gathers them afresh.
      break;
    }
  }
  return true;
}

bool Endpoint::Send(Message message) {
  if (!connected_) return false;
  Frame frame;
  frame.endpoint = id_;
  frame.kind = FrameKind::kMessage;
  frame.message = std::move(message);
  return channel_->Send(std::move(frame));
}

// The callback gets nullopt if the request goes unanswered for any reason seen here: a dropped
// reply, a close or a broken channel. On an unconnected endpoint that happens in a task, so the
// caller is not called back from inside this function.
void Endpoint::SendRequest(Message message, ReplyCallback reply) {
  if (!connected_) {
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(
                       [](ReplyCallback reply) { std::move(reply).Run(std::nullopt); },
                       std::move(reply)));
    return;
  }
  const uint64_t request_id = next_request_id_++;
  // Recorded before sending, because a failing write disconnects the endpoint inside Send and the
  // callback must already be there to be told.
  pending_replies_.emplace(request_id, std::move(reply));
  Frame frame;
  frame.endpoint = id_;
  frame.kind = FrameKind::kRequest;
  frame.request_id = request_id;
  frame.message = std::move(message);
  channel_->Send(std::move(frame));
}

namespace {
// One hook per thread, made empty on first use.
std::function<void()>& BeforeBlockingHook() {
  thread_local std::function<void()> hook;
  return hook;
}
}  // namespace

void Channel::SetBeforeBlockingHook(std::function<void()> hook) {
  BeforeBlockingHook() = std::move(hook);
}

// Blocks until the answer comes and gives nullopt if none will. Frames that arrive meanwhile are
// held, so no handler runs during the wait.
std::optional<Message> Endpoint::SendSyncRequest(Message request) {
  // If the peer's close has been read but not yet handled, no reply can follow it, and waiting for
  // one could block forever.
  if (!connected_ || CloseHeardUnhandled()) return std::nullopt;
  // Held here: nothing runs during the wait, but the endpoint's own
  // reference is what keeps the channel.
  std::shared_ptr<Channel> channel = channel_;
  // Runs before the request is written and before waiting_ is set, so the hook may itself use this
  // channel in the normal way.
  if (BeforeBlockingHook()) BeforeBlockingHook()();
  // The id comes from the same counter as asynchronous requests but is not put in
  // pending_replies_, as WaitForReply picks out the answer itself.
  const uint64_t request_id = next_request_id_++;
  Frame frame;
  frame.endpoint = id_;
  frame.kind = FrameKind::kRequest;
  frame.request_id = request_id;
  frame.message = std::move(request);
  // Set ahead of the send, which may find the socket dead; the break is then put off until
  // FinishWait instead of running handlers here.
  channel->waiting_ = true;
  std::optional<Message> reply;
  if (channel->Send(std::move(frame))) reply = channel->WaitForReply(id_, request_id);
  channel->FinishWait();
  return reply;
}

// Looks in both places where a close can wait: this endpoint's queue and the frames held by an
// earlier sync call, which may belong to other endpoints.
bool Endpoint::CloseHeardUnhandled() const {
  for (const Frame& frame : queue_) {
    if (frame.kind == FrameKind::kClose) return true;
  }
  for (const Frame& frame : channel_->held_) {
    if (frame.endpoint == id_ && frame.kind == FrameKind::kClose) return true;
  }
  return false;
}

void Endpoint::Close(int32_t reason, std::string_view description) {
  if (!connected_) return;
  // The peer hears the reason; this end's own handler does not run.
  disconnect_handler_.Reset();
  // Callbacks of requests still open do run, with nullopt, before this returns.
  Disconnect(reason, std::string(description), /*tell_peer=*/true);
}

void Endpoint::OnFrame(Frame frame) {
  if (!connected_) return;
  // Replies and closes wait behind the messages already queued, so the
  // order of the stream holds.
  if (!queue_.empty() || (!handler_ && NeedsHandler(frame.kind))) {
    queue_.push_back(std::move(frame));
    return;
  }
  Dispatch(std::move(frame));
}

// Posts one task that works through the queue. It stops at a frame that needs a missing handler,
// and set_handler then starts it again.
void Endpoint::DrainQueue() {
  if (drain_posted_) return;
  drain_posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](std::weak_ptr<bool> alive, Endpoint* self) {
                       // The task carries a plain pointer, so the flag decides whether the
                       // endpoint still exists before it is touched.
                       auto flag = alive.lock();
                       if (!flag || !*flag) return;
                       self->drain_posted_ = false;
                       while (self->connected_ && !self->queue_.empty()) {
                         const FrameKind kind = self->queue_.front().kind;
                         if (!self->handler_ && NeedsHandler(kind)) return;
                         Frame frame = std::move(self->queue_.front());
                         self->queue_.pop_front();
                         if (!self->Dispatch(std::move(frame))) return;
                       }
                     },
                     alive, this));
}

// Handles one frame and returns whether this endpoint still exists. After false the caller must
// touch no member.
bool Endpoint::Dispatch(Frame frame) {
  // A refusal while this runs is logged once, by whoever ends its sender
  // or else when the dispatch is over.
  records::BadMessageLogScope log_scope;
  std::shared_ptr<bool> alive = alive_;
  switch (frame.kind) {
    case FrameKind::kMessage:
    case FrameKind::kRequest: {
      Responder responder;
      if (frame.kind == FrameKind::kRequest) {
        // Id 0 means no request to a Responder, so such a request could never be answered and
        // counts as a bad message.
        if (frame.request_id == 0) {
          Disconnect(kDisconnectBadMessage, std::string(kBadMessageDescription), true);
          return *alive;
        }
        responder = Responder(channel_, id_, frame.request_id);
      }
      // A copy, because the running handler may replace handler_ or destroy the endpoint that
      // holds it.
      Handler handler = handler_;
      const bool accepted = handler.Run(std::move(frame.message), std::move(responder));
      if (!*alive) return false;
      if (!accepted) Disconnect(kDisconnectBadMessage, std::string(kBadMessageDescription), true);
      return *alive;
    }
    case FrameKind::kReply:
    case FrameKind::kReplyDropped: {
      auto pending = pending_replies_.find(frame.request_id);
      if (pending == pending_replies_.end()) {
        // A reply nobody asked for: the other end is not to be trusted.
        Disconnect(kDisconnectBadMessage, std::string(kBadMessageDescription), true);
        return *alive;
      }
      // Taken out of the map before it runs: the callback may send new requests, which change the
      // map, or destroy the endpoint.
      ReplyCallback reply = std::move(pending->second);
      pending_replies_.erase(pending);
      if (frame.kind == FrameKind::kReply) {
        std::move(reply).Run(std::move(frame.message));
      } else {
        std::move(reply).Run(std::nullopt);
      }
      return *alive;
    }
    case FrameKind::kClose: {
      // These defaults stand if the payload is shorter than the four bytes of a reason.
      int32_t reason = kDisconnectBadMessage;
      std::string description(kBadMessageDescription);
      if (frame.message.payload.size() >= sizeof(reason)) {
        std::memcpy(&reason, frame.message.payload.data(), sizeof(reason));
        description.assign(frame.message.payload.begin() + sizeof(reason),
                           frame.message.payload.end());
      }
      // The peer has closed its end, so no close is sent back.
      Disconnect(reason, std::move(description), false);
      return *alive;
    }
  }
  return *alive;
}

// Runs its effects once: connected_ is cleared first, so a callback or a failing send that leads
// back here finds nothing to do. The order is close to the peer, open requests, then the
// disconnect handler.
void Endpoint::Disconnect(int32_t reason, std::string description, bool tell_peer) {
  if (!connected_) return;
  connected_ = false;
  if (tell_peer) {
    Frame close;
    close.endpoint = id_;
    close.kind = FrameKind::kClose;
    close.message = ClosePayload(reason, description);
    channel_->Send(std::move(close));
  }
  // Everything still owed to this end is dropped, and said so, before the
  // disconnect is heard.
  queue_.clear();
  std::shared_ptr<bool> alive = alive_;
  // Moved to a local map so that the loop survives a callback that destroys this endpoint; the
  // flag then stops it before a member is used.
  auto pending = std::move(pending_replies_);
  pending_replies_.clear();
  for (auto& [id, reply] : pending) {
    std::move(reply).Run(std::nullopt);
    if (!*alive) return;
  }
  if (disconnect_handler_) std::move(disconnect_handler_).Run(reason, std::move(description));
}

// Takes the pipe apart for sending elsewhere. Works only for a connected primary endpoint that is
// alone on its channel and awaits no reply; otherwise nullopt is returned and nothing has changed.
std::optional<PipeHandle> Endpoint::PassPipe() {
  if (!connected_ || !pending_replies_.empty() || channel_->endpoints_.size() != 1 ||
      channel_->broken_ || id_ != kPrimaryEndpoint)
    return std::nullopt;
  Channel& channel = *channel_;
  PipeHandle handle;
  handle.initiator = channel.initiator_;
  // What this end had read but not handled, in arrival order: its own
  // queue, then the frames still in the decoder.
  for (Frame& frame : queue_) {
    // Encoding comes before the descriptors are moved out, so the header still has their count.
    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    handle.unread.insert(handle.unread.end(), bytes.begin(), bytes.end());
    for (ScopedFd& fd : frame.message.fds) handle.unread_fds.push_back(std::move(fd));
  }
  queue_.clear();
  // Then what a sync call held, which came before the decoder's frames.
  for (Frame& frame : channel.held_) {
    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    handle.unread.insert(handle.unread.end(), bytes.begin(), bytes.end());
    for (ScopedFd& fd : frame.message.fds) handle.unread_fds.push_back(std::move(fd));
  }
  channel.held_.clear();
  Frame frame;
  uint32_t fd_count = 0;
  // The decoder cannot hand back its raw bytes, so its whole frames are
  // re-encoded, and the tail of a frame not yet complete is copied as is.
  while (channel.decoder_.Next(&frame, &fd_count) == FrameDecoder::Result::kFrame) {
    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    handle.unread.insert(handle.unread.end(), bytes.begin(), bytes.end());
    // The count in the header is of the descriptors that went with it.
    std::memcpy(handle.unread.data() + handle.unread.size() - bytes.size() + 4, &fd_count,
                sizeof(fd_count));
  }
  const std::vector<uint8_t> tail = channel.decoder_.TakeBuffered();
  handle.unread.insert(handle.unread.end(), tail.begin(), tail.end());
  // These belong to the decoder's frames and tail, so they follow those of the queued and held
  // frames, and the new owner can match descriptors to frames in order.
  for (ScopedFd& fd : channel.received_fds_) handle.unread_fds.push_back(std::move(fd));
  channel.received_fds_.clear();
  for (PendingWrite& write : channel.outgoing_) handle.unsent.push_back(std::move(write));
  channel.outgoing_.clear();
  channel.read_watch_.reset();
  channel.write_watch_.reset();
  // Marks the emptied channel as finished, so its destructor and any further send do nothing.
  channel.broken_ = true;
  handle.socket = std::move(channel.fd_);
  // With this cleared, the endpoint's destructor sends no close, and the peer sees the pipe as
  // still open while it moves.
  connected_ = false;
  channel.Unbind(id_);
  channel_.reset();
  return handle;
}

// The reverse of PassPipe. Returns null if the socket cannot be watched; a broken stream is
// instead reported through the returned endpoint.
std::unique_ptr<Endpoint> Endpoint::FromPipe(PipeHandle handle) {
  auto channel = Channel::CreateForPipe(std::move(handle.socket), handle.initiator);
  if (!channel) return nullptr;
  // Put in before the new owner can send, so the older writes go out first.
  for (PendingWrite& write : handle.unsent) channel->outgoing_.push_back(std::move(write));
  for (ScopedFd& fd : handle.unread_fds) channel->received_fds_.push_back(std::move(fd));
  channel->decoder_.Append(handle.unread);
  auto endpoint = std::make_unique<Endpoint>(channel, kPrimaryEndpoint);
  // The first flush has to happen here. Send flushes only when its frame finds an empty queue, so
  // with restored writes in it nothing else would start the writing or set the watch.
  if (!channel->outgoing_.empty() && !channel->Flush()) channel->Break();
  // What was read before the move is queued ahead of anything the socket
  // brings and drained from a task, like frames that waited for a bind, so
  // the new owner sets its handlers first.
  for (;;) {
    Frame frame;
    uint32_t fd_count = 0;
    const FrameDecoder::Result result = channel->decoder_.Next(&frame, &fd_count);
    if (result == FrameDecoder::Result::kNeedMore) break;
    // The same check as in CutFrame: a header may not claim more descriptors than came along.
    if (result == FrameDecoder::Result::kError || fd_count > channel->received_fds_.size()) {
      channel->Break();
      break;
    }
    for (uint32_t i = 0; i < fd_count; ++i) {
      frame.message.fds.push_back(std::move(channel->received_fds_.front()));
      channel->received_fds_.pop_front();
    }
    endpoint->queue_.push_back(std::move(frame));
  }
  if (!endpoint->queue_.empty()) endpoint->DrainQueue();
  return endpoint;
}

namespace {

// next_fd is a cursor shared by successive readers of one message. With 5 descriptors and the
// cursor at 3, a count of 2 is granted and 3 is refused with nothing taken.
bool TakeFds(std::vector<ScopedFd>* fds, size_t* next_fd, uint32_t count,
             std::vector<ScopedFd>* into) {
  if (fds->size() - *next_fd < count) return false;
  for (uint32_t i = 0; i < count; ++i) into->push_back(std::move((*fds)[(*next_fd)++]));
  return true;
}

}  // namespace

// Layout: u8 initiator, u32 unread size, unread, u32 unread descriptors,
// u32 unsent count, each: u32 size, bytes, u32 descriptors; the socket is
// the first descriptor.
void WritePipeHandle(PipeHandle handle, std::vector<uint8_t>* payload,
                     std::vector<ScopedFd>* fds) {
  PutValue<uint8_t>(payload, handle.initiator ? 1 : 0);
  PutValue<uint32_t>(payload, static_cast<uint32_t>(handle.unread.size()));
  payload->insert(payload->end(), handle.unread.begin(), handle.unread.end());
  PutValue<uint32_t>(payload, static_cast<uint32_t>(handle.unread_fds.size()));
  PutValue<uint32_t>(payload, static_cast<uint32_t>(handle.unsent.size()));
  // ReadPipeHandle relies on this order: the socket, the unread descriptors, then those of each
  // unsent write. The socket is not part of any count.
  fds->push_back(std::move(handle.socket));
  for (ScopedFd& fd : handle.unread_fds) fds->push_back(std::move(fd));
  for (PendingWrite& write : handle.unsent) {
    // Only the part not yet written travels. A frame of 100 bytes with 60 sent goes as 40, and the
    // receiver starts it from zero; its descriptors have already gone, so their count is 0.
    const size_t left = write.bytes.size() - write.written;
    PutValue<uint32_t>(payload, static_cast<uint32_t>(left));
    payload->insert(payload->end(), write.bytes.begin() + static_cast<std::ptrdiff_t>(write.written),
                    write.bytes.end());
    PutValue<uint32_t>(payload, static_cast<uint32_t>(write.fds.size()));
    for (ScopedFd& fd : write.fds) fds->push_back(std::move(fd));
  }
}

// Confirms that a descriptor received in a message is a Unix stream socket before a channel is
// built on it. The size is set again before the second getsockopt, since the call writes to it.
bool IsPipeSocket(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  int type = 0, domain = 0;
  socklen_t size = sizeof(type);
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  size = sizeof(domain);
  return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
}

// Moves payload and next_fd past what it reads, and may leave them partly advanced on failure, so
// a message that gives nullopt should be given up as a whole.
std::optional<PipeHandle> ReadPipeHandle(std::span<const uint8_t>* payload,
                                         std::vector<ScopedFd>* fds, size_t* next_fd) {
  PipeHandle handle;
  uint8_t initiator = 0;
  uint32_t unread_fds = 0, unsent = 0;
  if (!GetValue(payload, &initiator) || initiator > 1 || !GetBytes(payload, &handle.unread) ||
      !GetValue(payload, &unread_fds) || !GetValue(payload, &unsent))
    return std::nullopt;
  handle.initiator = initiator == 1;
  std::vector<ScopedFd> socket;
  if (!TakeFds(fds, next_fd, 1, &socket) || !IsPipeSocket(socket[0].get()) ||
      !TakeFds(fds, next_fd, unread_fds, &handle.unread_fds))
    return std::nullopt;
  handle.socket = std::move(socket[0]);
  // Each entry takes at least its two counts, which bounds the count by
  // the bytes that are there.
  if (unsent > payload->size() / 8) return std::nullopt;
  // With 20 bytes left, the check above lets through at most 20 / 8 = 2 entries.
  for (uint32_t i = 0; i < unsent; ++i) {
    PendingWrite write;
    uint32_t write_fds = 0;
    if (!GetBytes(payload, &write.bytes) || !GetValue(payload, &write_fds) ||
        !TakeFds(fds, next_fd, write_fds, &write.fds))
      return std::nullopt;
    handle.unsent.push_back(std::move(write));
  }
  return handle;
}

// Both ends live in this process, each on its own channel and bound to the primary id; a pair of
// nulls means failure. The sides differ in the initiator flag, which keeps their drawn ids apart.
std::pair<std::unique_ptr<Endpoint>, std::unique_ptr<Endpoint>> CreateMessagePipe() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  auto first = Channel::Create(ScopedFd(fds[0]), true);
  auto second = Channel::Create(ScopedFd(fds[1]), false);
  if (!first || !second) return {};
  return {std::make_unique<Endpoint>(first, kPrimaryEndpoint),
          std::make_unique<Endpoint>(second, kPrimaryEndpoint)};
}

// Makes the ends without channels or watches, for pipes that are to be sent on or bound later.
// FromPipe turns one into an endpoint.
std::optional<std::pair<PipeHandle, PipeHandle>> CreatePipeHandles() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
    return std::nullopt;
  std::pair<PipeHandle, PipeHandle> ends;
  ends.first.socket = ScopedFd(fds[0]);
  ends.first.initiator = true;
  ends.second.socket = ScopedFd(fds[1]);
  ends.second.initiator = false;
  return ends;
}

// Unread data is discarded. With nothing unsent the socket closes when the handle goes out of
// scope; otherwise a ClosingPipe takes it over.
void ClosePipeAfterSending(PipeHandle pipe) {
  // What is in the socket already stays readable after this end closes.
  if (pipe.unsent.empty() || !pipe.socket.is_valid()) return;
  std::deque<PendingWrite> writes(std::make_move_iterator(pipe.unsent.begin()),
                                  std::make_move_iterator(pipe.unsent.end()));
  (new ClosingPipe(std::move(pipe.socket), std::move(writes)))->Write();
}

void FlushPendingWritesBeforeExit(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  ThreadChannels* mine = t_channels_ptr;
  if (!mine) return;
  for (;;) {
    std::vector<pollfd> waiting;
    for (Channel* channel : mine->channels) {
      if (!channel->broken_ && !channel->outgoing_.empty())
        waiting.push_back({channel->fd_.get(), POLLOUT, 0});
    }
    for (ClosingPipe* pipe : mine->closing_pipes) {
      if (!pipe->done()) waiting.push_back({pipe->fd(), POLLOUT, 0});
    }
    if (waiting.empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const int ready = poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    // Each writes what its socket takes now; one that fails stops.
    std::vector<Channel*> channels(mine->channels.begin(), mine->channels.end());
    for (Channel* channel : channels) {
      if (!channel->broken_ && !channel->outgoing_.empty() && !channel->Flush())
        channel->StopStream();
    }
    std::vector<ClosingPipe*> pipes(mine->closing_pipes.begin(), mine->closing_pipes.end());
    for (ClosingPipe* pipe : pipes) pipe->Write();
  }
}

}  // namespace platform::ipc
