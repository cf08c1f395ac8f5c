// Message pipes over one socket.
//
// A Channel owns one end of a socketpair(AF_UNIX, SOCK_STREAM) -- the one a
// child inherits on its channel descriptor, or either end of a pair made in
// one process -- and carries frames (platform/ipc/message.h) for any number
// of message pipes, each named by its endpoint id. Both sides know endpoint
// kPrimaryEndpoint; further pipes get ids from AllocateEndpointId() (the two
// sides draw from disjoint ranges), one side sends the id in a message and
// each side binds an Endpoint to it. All pipes of a channel share its one
// ordered stream, so pipes made this way are associated: what is sent on
// one arrives after everything sent before it on any pipe of the channel.
//
// An Endpoint is one end of a pipe. It plays both roles: as a remote it
// sends messages and requests (a request's reply callback gets the reply,
// or nullopt if the responder was destroyed unrun or the pipe closed
// first); as a receiver its handler gets each incoming message with a
// Responder, which is empty unless the message was a request. A handler
// that returns false rejects the message: the pipe is closed with
// kDisconnectBadMessage on both ends. Closing an end sends its reason and
// description to the other end's disconnect handler; a broken or ended
// channel disconnects every pipe with kDisconnectChannelClosed, or with
// kDisconnectCorruptStream when what it read could not be cut into frames
// (the peer wrote what no sound end writes).
//
// Frames that arrive for an endpoint before anyone binds it wait for it,
// and an endpoint with no handler keeps the messages that arrive until it
// gets one, so nothing sent is lost or reordered across a late bind or a
// late start. Replies and the close are heard without a handler, but never
// ahead of a message that arrived before them.
//
// Everything happens on the thread that created the channel (it watches
// the socket on that thread's run loop).
//
// A sync call (Endpoint::SendSyncRequest) blocks the calling thread until
// its reply comes: it reads the socket itself instead of running the loop,
// so no other task of the thread runs meanwhile. What arrives during the
// wait for any pipe of the channel, other than the reply, is kept and
// delivered afterwards from a task, in the order it came, as if it had
// arrived normally. A sync call made while the other side is itself blocked
// in a sync call to this one deadlocks both, so they go one way only: from
// the renderer side's threads to the browser, whose UI thread answers them
// and never makes one.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/ipc/message.h"
#include "platform/ipc/scoped_fd.h"

namespace platform::base {
class FdWatchController;
}

namespace platform::ipc {

inline constexpr uint64_t kPrimaryEndpoint = 1;

inline constexpr int32_t kDisconnectNormal = 0;
inline constexpr int32_t kDisconnectBadMessage = -1;
inline constexpr int32_t kDisconnectChannelClosed = -2;
inline constexpr int32_t kDisconnectCorruptStream = -3;

class Endpoint;

// Bytes waiting to be written, with the descriptors that go with their
// first byte (none once part of them is written).
struct PendingWrite {
  std::vector<uint8_t> bytes;
  std::vector<ScopedFd> fds;
  size_t written = 0;
};

// A pipe end taken out of its endpoint together with its channel's socket
// and whatever that channel had read but not yet handled or had still to
// write, so that it can be bound again elsewhere -- on another thread, or
// after travelling in a message to another process -- with nothing lost or
// reordered: what was read comes first, then what is still in the socket.
struct PipeHandle {
  ScopedFd socket;
  bool initiator = false;
  std::vector<uint8_t> unread;
  std::vector<ScopedFd> unread_fds;
  std::vector<PendingWrite> unsent;

  bool is_valid() const { return socket.is_valid(); }
};

// A pipe handle in a message: its bytes appended to `payload`, its
// descriptors to `fds`.
void WritePipeHandle(PipeHandle handle, std::vector<uint8_t>* payload,
                     std::vector<ScopedFd>* fds);
// Whether `fd` is what every pipe runs on: a local stream socket. Whatever
// else a peer passes as a pipe (a file, a device, a datagram socket) would
// fail only once watched or read, far from the message that brought it.
bool IsPipeSocket(int fd);
// Reads one back from `*payload` (advanced past it), taking its descriptors
// from `fds` at `*next_fd` (advanced). Nullopt if the bytes do not hold one,
// or if its socket is not one a pipe runs on (IsPipeSocket).
std::optional<PipeHandle> ReadPipeHandle(std::span<const uint8_t>* payload,
                                         std::vector<ScopedFd>* fds, size_t* next_fd);

class Channel : public std::enable_shared_from_this<Channel> {
 public:
  // The initiator is the side that made the pair (the parent); the other
  // side allocates endpoint ids from a range of its own. Null if `fd` is
  // not a usable socket or the thread has no run loop.
  static std::shared_ptr<Channel> Create(ScopedFd fd, bool initiator);
  // The same for a pipe's socket, which is close-on-exec already: ours
  // come from socketpair or recvmsg with the flag set (a peer can make a
  // socket it sends blocking, so that is still checked).
  static std::shared_ptr<Channel> CreateForPipe(ScopedFd fd, bool initiator);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  uint64_t AllocateEndpointId();
  bool is_broken() const { return broken_; }
  // Runs before any sync call made on this thread blocks, whatever channel
  // carries it: the thread owner's last chance to send what the call's
  // answer may depend on. It must not block. Empty to clear.
  static void SetBeforeBlockingHook(std::function<void()> hook);

 private:
  friend class Endpoint;
  friend class Responder;
  using OutgoingFrame = PendingWrite;

  Channel(ScopedFd fd, bool initiator);
  bool Start(bool set_cloexec);
  friend void FlushPendingWritesBeforeExit(int timeout_ms);
  void Bind(uint64_t id, Endpoint* endpoint);
  void Unbind(uint64_t id);
  bool Send(Frame frame);
  void OnReadable();
  // Reads and delivers what the socket holds, a bounded amount at a time;
  // true if more may be there.
  bool ReadAvailable();
  void OnWritable();
  bool Flush();
  void Break();
  // Breaks the channel for bytes that are no frame.
  void BreakCorrupt();
  // The close every endpoint hears once the channel has broken.
  Message BrokenClosePayload() const;
  void Deliver(Frame frame);
  void DeliverNow(Frame frame);
  // Cuts and delivers the frames already read, no more than `*budget`
  // (counted down); false if that broke the channel.
  bool DeliverBuffered(int* budget);
  // Reads on from a task of its own: frames were left for it.
  void PostReadAgain();
  // kRead: the chunk filled, more may wait; kDrained: a short read, the
  // socket had no more for now.
  enum class ReadResult { kRead, kDrained, kEmpty, kEnded };
  // One read of the socket into the decoder (and its descriptors), through
  // the channel's one read buffer (whose bytes are copied out before
  // anything else runs, so nested reads may share it).
  ReadResult ReadOnce();
  // The next whole frame read, with its descriptors.
  FrameDecoder::Result CutFrame(Frame* frame);
  // Stops reading and writing; the endpoints are told separately.
  void StopStream();
  void TellEndpointsClosed();

  // Sync calls: reads and writes the socket until the reply to
  // `request_id` on `endpoint` comes, holding every other frame. Nullopt
  // if it was dropped, the pipe closed or the channel broke.
  std::optional<Message> WaitForReply(uint64_t endpoint, uint64_t request_id);
  void FinishWait();
  void PostDeliverHeld();
  void DeliverHeld();

  ScopedFd fd_;
  const bool initiator_;
  uint64_t next_id_ = 2;
  bool broken_ = false;
  bool corrupt_ = false;
  std::map<uint64_t, Endpoint*> endpoints_;
  std::map<uint64_t, std::deque<Frame>> unbound_;
  std::set<uint64_t> closed_;
  std::deque<OutgoingFrame> outgoing_;
  std::deque<ScopedFd> received_fds_;
  FrameDecoder decoder_;
  // Made on the first read, never cleared: no read pays for filling it.
  std::unique_ptr<uint8_t[]> read_buffer_;
  std::unique_ptr<base::FdWatchController> read_watch_;
  std::unique_ptr<base::FdWatchController> write_watch_;
  // Frames read during a sync call, delivered ahead of anything read after
  // them.
  std::deque<Frame> held_;
  bool held_posted_ = false;
  bool read_posted_ = false;
  bool waiting_ = false;
  // The stream failed during a sync call: it stops when the call returns.
  bool break_pending_ = false;
  // The stream stopped with frames still held: the endpoints hear of it
  // after them.
  bool tell_after_held_ = false;
};

// Owed a reply for one request. Destroyed without Reply(), it tells the
// requester that its reply was dropped.
class Responder {
 public:
  Responder() = default;
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  bool is_valid() const { return request_id_ != 0; }
  void Reply(Message reply) &&;

 private:
  friend class Endpoint;
  Responder(std::weak_ptr<Channel> channel, uint64_t endpoint, uint64_t request_id)
      : channel_(std::move(channel)), endpoint_(endpoint), request_id_(request_id) {}
  void Send(FrameKind kind, Message message);

  std::weak_ptr<Channel> channel_;
  uint64_t endpoint_ = 0;
  uint64_t request_id_ = 0;
};

class Endpoint {
 public:
  using Handler = base::RepeatingCallback<bool(Message, Responder)>;
  using ReplyCallback = base::OnceCallback<void(std::optional<Message>)>;
  using DisconnectHandler = base::OnceCallback<void(int32_t reason, std::string description)>;

  Endpoint(std::shared_ptr<Channel> channel, uint64_t id);
  // Closes the pipe with kDisconnectNormal if it is still open.
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Until a handler is set, incoming messages are kept.
  void set_handler(Handler handler);
  void set_disconnect_handler(DisconnectHandler handler) {
    disconnect_handler_ = std::move(handler);
  }

  // Reads whatever has arrived on the channel and delivers this end's
  // messages (with a handler) before returning: for an owner about to
  // close the pipe that must not lose what the peer sent before it ended.
  void ReceiveAvailableNow();

  // For a thread that must not run its loop meanwhile (a debugger holding
  // script paused): waits up to `timeout_ms` for input on any of `inputs`,
  // writing what they and `outputs` still have to write, then hands what
  // came on the first readable one to its handler. Handlers may destroy
  // any of the endpoints: the caller gathers them afresh for each call.
  // False when none of `inputs` is connected.
  static bool WaitAndServe(std::span<Endpoint* const> inputs, std::span<Endpoint* const> outputs,
                           int timeout_ms);

  // False once the pipe is closed.
  bool Send(Message message);
  // With `reply` run later in every case: on a closed pipe with nullopt.
  void SendRequest(Message message, ReplyCallback reply);
  // Blocks the calling thread until the reply comes (see the top of this
  // file); nullopt if the reply was dropped, the pipe closed or the channel
  // broke, or at once if the pipe is already closed or its close has been
  // read. Handlers never run inside the call.
  std::optional<Message> SendSyncRequest(Message request);
  // Sends the reason to the other end; this end's disconnect handler does
  // not run.
  void Close(int32_t reason, std::string_view description);

  bool is_connected() const { return connected_; }
  uint64_t id() const { return id_; }
  // The channel under the pipe: more endpoints on it are associated with
  // this one (null once the pipe was passed on).
  const std::shared_ptr<Channel>& channel() const { return channel_; }

  // Takes this end's pipe out, leaving the endpoint closed without telling
  // the other end, which goes on talking to wherever the pipe is bound
  // next. Only for the one endpoint of a channel of its own (as
  // CreateMessagePipe makes) with no reply outstanding; nullopt otherwise.
  std::optional<PipeHandle> PassPipe();
  // An endpoint on a passed pipe; null if its socket cannot be watched.
  static std::unique_ptr<Endpoint> FromPipe(PipeHandle handle);

 private:
  friend class Channel;
  void OnFrame(Frame frame);
  void DrainQueue();
  // Returns false if the endpoint was destroyed meanwhile.
  bool Dispatch(Frame frame);
  void Disconnect(int32_t reason, std::string description, bool tell_peer);
  // Whether the other end's close has been read but not yet handled.
  bool CloseHeardUnhandled() const;

  std::shared_ptr<Channel> channel_;
  const uint64_t id_;
  bool connected_ = true;
  Handler handler_;
  DisconnectHandler disconnect_handler_;
  std::deque<Frame> queue_;
  bool drain_posted_ = false;
  uint64_t next_request_id_ = 1;
  std::map<uint64_t, ReplyCallback> pending_replies_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Both ends of a new pipe inside this process.
std::pair<std::unique_ptr<Endpoint>, std::unique_ptr<Endpoint>> CreateMessagePipe();
// The same pipe as two unbound ends, as PassPipe would take them out of a
// new pipe, without making and dropping channels for them first: each load
// makes two pipes that go on at once, and the channels' watches and
// descriptor flags were most of what making them cost. Nullopt when the
// system refuses a socket pair.
std::optional<std::pair<PipeHandle, PipeHandle>> CreatePipeHandles();

// Ends a pipe end that may still have something to send: the unsent bytes
// (with their descriptors) are written as the socket takes them, from this
// thread's loop, and then the socket is closed; a peer that is gone ends
// it early. What was sent before an end closed is the peer's to receive,
// so a channel destroyed with writes pending closes this way too.
void ClosePipeAfterSending(PipeHandle pipe);

// Blocks until every channel of this thread, and every pipe closing as
// above, has written what it still has to send, or until `timeout_ms` has
// passed. A process calls it before it ends: nothing of its loop runs
// after that to finish the writes.
void FlushPendingWritesBeforeExit(int timeout_ms);

}  // namespace platform::ipc
