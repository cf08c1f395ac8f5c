/*
 * Checks the message pipe layer from the frame decoder up to two processes talking over a socket.
 * IpcTest gives each test two connected endpoints on one thread; messages sent on one reach the
 * other's handler while the run loop turns, so tests send, then call RunUntil(). A handler returns
 * true to accept a message and false to close the pipe as bad. Other tests move a pipe end between
 * endpoints or threads, or build channels directly on socket pairs to share one stream between
 * several endpoints or to feed it garbage.
 */
#include "platform/ipc/channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/message.h"
#include "platform/ipc/names.h"
#include "tests/unit/base/run_loop_test_util.h"

namespace platform::ipc {
namespace {

Message Text(uint32_t name, std::string_view text) {
  Message message;
  message.name = name;
  message.payload.assign(text.begin(), text.end());
  return message;
}

// Reads back the payload alone; the message's name and descriptors are ignored.
std::string TextOf(const Message& message) {
  return std::string(message.payload.begin(), message.payload.end());
}

// What a disconnect handler was told. A count of zero means it has not run, so the other fields
// still hold their starting values.
struct Disconnect {
  int32_t reason = 1;
  std::string description;
  int count = 0;
};

// The handler writes through a bare pointer, so the Disconnect has to outlive the endpoint or the
// handler. Being bound once, it can run once at most.
Endpoint::DisconnectHandler Record(Disconnect* into) {
  return base::BindOnce(
      [](Disconnect* into, int32_t reason, std::string description) {
        into->reason = reason;
        into->description = std::move(description);
        ++into->count;
      },
      into);
}

// Collects what arrives, accepting it.
Endpoint::Handler Collect(std::vector<std::string>* into) {
  return base::BindRepeating(
      [](std::vector<std::string>* into, Message message, Responder) {
        into->push_back(TextOf(message));
        return true;
      },
      into);
}

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [a, b] = CreateMessagePipe();
    ASSERT_TRUE(a && b);
    a_ = std::move(a);
    b_ = std::move(b);
  }
  // Runs until `done` holds (or gives up, failing the test).
  template <typename Pred>
  void RunUntil(Pred done) {
    // The number of rounds is bounded so that a lost message fails the test and does not hang it.
    // The ASSERT leaves this helper and not the calling test, which carries on after a failure.
    for (int i = 0; i < 100000 && !done(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(done());
  }

  base::SingleThreadTaskExecutor executor_;
  // Declared after the executor, so both ends are destroyed while it still exists.
  std::unique_ptr<Endpoint> a_, b_;
};

TEST(FrameDecoderTest, CutsFramesFedByteByByte) {
  Frame one;
  one.endpoint = 7;
  one.kind = FrameKind::kRequest;
  one.request_id = 9;
  one.message = Text(3, "hello");
  Frame two;
  // Has an endpoint and nothing else, which covers a frame without a payload following one that
  // has text.
  two.endpoint = 8;
  std::vector<uint8_t> stream = EncodeFrame(one);
  const std::vector<uint8_t> second = EncodeFrame(two);
  stream.insert(stream.end(), second.begin(), second.end());

  FrameDecoder decoder;
  std::vector<Frame> frames;
  for (uint8_t byte : stream) {
    // Feeding single bytes makes the decoder stop at every possible split, inside headers as well
    // as payloads, and keep what it has until the rest comes.
    decoder.Append({&byte, 1});
    Frame frame;
    // Starts at 1 so that the check for 0 below shows Next() really set it.
    uint32_t fds = 1;
    // Asks until no whole frame is left, as one Append() may in general complete more than one.
    while (decoder.Next(&frame, &fds) == FrameDecoder::Result::kFrame) {
      EXPECT_EQ(fds, 0u);
      frames.push_back(std::move(frame));
    }
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].endpoint, 7u);
  EXPECT_EQ(frames[0].kind, FrameKind::kRequest);
  EXPECT_EQ(frames[0].request_id, 9u);
  EXPECT_EQ(frames[0].message.name, 3u);
  EXPECT_EQ(TextOf(frames[0].message), "hello");
  EXPECT_EQ(frames[1].endpoint, 8u);
  EXPECT_TRUE(frames[1].message.payload.empty());
  // No byte may be left over once both frames are out.
  EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(FrameDecoderTest, RejectsMalformedHeadersForGood) {
  struct Case {
    const char* what;
    uint32_t body_size, fds, kind;
  };
  const Case cases[] = {
      {"body shorter than its fixed part", kFrameBodyFixedSize - 1, 0, 0},
      {"body too large", kMaxFrameBodySize + 1, 0, 0},
      {"too many descriptors", kFrameBodyFixedSize, kMaxFrameFds + 1, 0},
      {"unknown kind", kFrameBodyFixedSize, 0, kMaxFrameKind + 1},
  };
  for (const Case& c : cases) {
    // A zeroed header and fixed part, into which the body size goes at offset 0, the descriptor
    // count at 4 and the kind at 16. Each case puts just one of them out of range, so the error
    // can be traced to that field.
    std::vector<uint8_t> bytes(kFrameHeaderSize + kFrameBodyFixedSize);
    std::memcpy(bytes.data(), &c.body_size, 4);
    std::memcpy(bytes.data() + 4, &c.fds, 4);
    std::memcpy(bytes.data() + 16, &c.kind, 4);
    FrameDecoder decoder;
    decoder.Append(bytes);
    Frame frame;
    uint32_t fds;
    EXPECT_EQ(decoder.Next(&frame, &fds), FrameDecoder::Result::kError) << c.what;
    // Even a valid frame must fail now. After a bad header the decoder cannot tell where the next
    // frame starts, so the error has to last.
    const std::vector<uint8_t> good = EncodeFrame(Frame{});
    decoder.Append(good);
    EXPECT_EQ(decoder.Next(&frame, &fds), FrameDecoder::Result::kError) << c.what;
  }
}

TEST_F(IpcTest, MessagesArriveInOrderBothWaysAndWaitForALateHandler) {
  constexpr int kCount = 1000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(a_->Send(Text(0, std::to_string(i))));
    ASSERT_TRUE(b_->Send(Text(0, std::to_string(-i))));
  }
  // Nothing is lost while neither end has a handler.
  for (int i = 0; i < 10; ++i) base::RunLoop().RunUntilIdle();
  // Handlers are set after the messages have had time to arrive, so everything read until now must
  // have been queued and must come out in sending order.
  std::vector<std::string> at_a, at_b;
  a_->set_handler(Collect(&at_a));
  b_->set_handler(Collect(&at_b));
  RunUntil([&] { return at_a.size() == kCount && at_b.size() == kCount; });
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(at_b[i], std::to_string(i));
    ASSERT_EQ(at_a[i], std::to_string(-i));
  }
}

// Shows that a long queue does not starve the thread's other tasks. All 1000 messages are sent
// before a handler exists, then the gaps between probe tasks measure how many were handled in one
// go.
TEST_F(IpcTest, AFloodIsDeliveredInBatchesWithOtherTasksBetween) {
  constexpr size_t kCount = 1000;
  for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(a_->Send(Text(0, std::to_string(i))));
  // Each delivery posts a probe unless one waits; a probe notes how many
  // had arrived when it ran.
  std::vector<std::string> got;
  std::vector<size_t> probes;
  bool probe_pending = false;
  b_->set_handler(base::BindRepeating(
      [](std::vector<std::string>* got, std::vector<size_t>* probes, bool* pending, Message message,
         Responder) {
        got->push_back(TextOf(message));
        // One probe at a time: the first message of a batch posts it, and it runs when the batch
        // gives way to other tasks.
        if (!*pending) {
          *pending = true;
          base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
              FROM_HERE, base::BindOnce(
                             [](std::vector<std::string>* got, std::vector<size_t>* probes,
                                bool* pending) {
                               *pending = false;
                               probes->push_back(got->size());
                             },
                             got, probes, pending));
        }
        return true;
      },
      &got, &probes, &probe_pending));
  // Waits for the last probe too. It writes to locals of this test, and its count is needed for
  // the final check.
  RunUntil([&] { return got.size() == kCount && !probe_pending; });
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(got[i], std::to_string(i));
  size_t before = 0;
  for (size_t seen : probes) {
    // At most 64 messages may pass between two probes. Gaps of exactly 64 would give 64, 128 and
    // so on up to 960, then 1000: sixteen probes.
    EXPECT_LE(seen - before, 64u);
    before = seen;
  }
  EXPECT_EQ(before, kCount);
}

// A request's callback has to run exactly one way or the other: with the reply, or with nullopt
// when the responder was dropped, the other end went away or the pipe was already closed.
TEST_F(IpcTest, RepliesArriveOrReportDropped) {
  b_->set_handler(base::BindRepeating([](Message message, Responder responder) {
    // "keep" replies, "drop" destroys the responder unrun.
    if (TextOf(message) == "keep") std::move(responder).Reply(Text(1, "kept"));
    return true;
  }));
  std::vector<std::optional<std::string>> replies;
  auto record = [&replies](std::optional<Message> reply) {
    replies.push_back(reply ? std::optional<std::string>(TextOf(*reply)) : std::nullopt);
  };
  a_->SendRequest(Text(0, "keep"), base::BindOnce(record));
  a_->SendRequest(Text(0, "drop"), base::BindOnce(record));
  RunUntil([&] { return replies.size() == 2; });
  EXPECT_EQ(replies[0], "kept");
  EXPECT_EQ(replies[1], std::nullopt);

  // A request outstanding when the other end goes is dropped, and said so
  // before the disconnect is heard.
  std::vector<std::string> order;
  b_->set_handler(base::BindRepeating([](Message, Responder) { return true; }));
  Disconnect heard;
  a_->set_disconnect_handler(base::BindOnce(
      [](std::vector<std::string>* order, Disconnect* heard, int32_t reason, std::string) {
        order->push_back("disconnect");
        heard->reason = reason;
      },
      &order, &heard));
  // Destroys the endpoint from inside its own handler, so the dispatching code must not touch the
  // endpoint after the handler returns. The request is unanswered at that moment and has to be
  // reported as dropped.
  b_->set_handler(base::BindRepeating(
      [](std::unique_ptr<Endpoint>* self, Message, Responder) {
        self->reset();  // the receiving end goes while handling the request
        return true;
      },
      &b_));
  a_->SendRequest(Text(0, "x"), base::BindOnce([&order](std::optional<Message> reply) {
                    order.push_back(reply ? "reply" : "dropped");
                  }));
  RunUntil([&] { return order.size() == 2; });
  // The order matters to callers: by the time they hear of the disconnect, no request is still
  // waiting for its answer.
  EXPECT_EQ(order, (std::vector<std::string>{"dropped", "disconnect"}));
  EXPECT_EQ(heard.reason, kDisconnectNormal);
  EXPECT_FALSE(a_->is_connected());

  // On a closed pipe a request still hears back.
  bool dropped = false;
  a_->SendRequest(Text(0, "late"), base::BindOnce([&dropped](std::optional<Message> reply) {
                    dropped = !reply;
                  }));
  RunUntil([&] { return dropped; });
}

TEST_F(IpcTest, CloseCarriesItsReasonAfterTheMessagesBeforeIt) {
  std::vector<std::string> at_b;
  Disconnect heard;
  b_->set_handler(Collect(&at_b));
  b_->set_disconnect_handler(Record(&heard));
  Disconnect own;
  a_->set_disconnect_handler(Record(&own));
  a_->Send(Text(0, "last words"));
  a_->Close(42, "going away");
  // Send() refuses at once after Close(), while the message sent before it is still delivered.
  EXPECT_FALSE(a_->Send(Text(0, "after")));
  RunUntil([&] { return heard.count == 1; });
  EXPECT_EQ(at_b, std::vector<std::string>{"last words"});
  EXPECT_EQ(heard.reason, 42);
  EXPECT_EQ(heard.description, "going away");
  // The other end's sends fail as well once it has heard of the close.
  EXPECT_FALSE(b_->Send(Text(0, "to nobody")));
  base::RunLoop().RunUntilIdle();
  // The end that closes is not told about its own close. The loop was run once more above to give
  // a stray notice time to appear.
  EXPECT_EQ(own.count, 0);
}

// More than a socket buffer holds, sent just before the sending end goes:
// what did not fit is written after it, then the pipe closes.
TEST_F(IpcTest, AnEndDestroyedWithWritesPendingStillDeliversThem) {
  const std::string big(64 * 1024, 'x');
  std::vector<std::string> at_b;
  Disconnect heard;
  b_->set_handler(Collect(&at_b));
  b_->set_disconnect_handler(Record(&heard));
  // 64 messages of a little over 64 KiB make about 4 MiB. The number in front of each one reveals
  // a lost or swapped message.
  for (int i = 0; i < 64; ++i) a_->Send(Text(0, std::to_string(i) + big));
  // No loop has run since the sends, so whatever the socket did not take is still pending when the
  // endpoint is destroyed.
  a_.reset();
  RunUntil([&] { return heard.count == 1; });
  ASSERT_EQ(at_b.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(at_b[i], std::to_string(i) + big);
}

// An ending process runs no loop to finish its writes: the flush blocks
// until the peer (here another thread) has taken them.
TEST_F(IpcTest, TheFlushBeforeExitWritesEverythingPending) {
  const std::string big(64 * 1024, 'x');
  // Takes the socket away from b_ so that an endpoint on the reader thread can own it.
  std::optional<PipeHandle> pipe = b_->PassPipe();
  ASSERT_TRUE(pipe);
  int received = 0;
  // The pipe handle is moved into the thread, which needs an executor of its own before it can
  // bind an endpoint.
  std::thread reader([&received, pipe = std::move(*pipe)]() mutable {
    base::SingleThreadTaskExecutor executor;
    std::unique_ptr<Endpoint> end = Endpoint::FromPipe(std::move(pipe));
    base::RunLoop loop;
    end->set_handler(base::BindRepeating(
        [](int* received, base::RunLoop* loop, Message, Responder) {
          if (++*received == 64) loop->Quit();
          return true;
        },
        &received, &loop));
    loop.Run();
  });
  for (int i = 0; i < 64; ++i) a_->Send(Text(0, big));
  // This thread runs no loop, so the flush alone has to write the rest. If anything were left
  // behind, the reader would not count to 64 and join() would not return.
  FlushPendingWritesBeforeExit(30000);
  reader.join();
  // Read after join(), so the two threads do not touch the counter at the same time.
  EXPECT_EQ(received, 64);
}

TEST_F(IpcTest, ABadMessageClosesThePipeOnBothEnds) {
  std::vector<std::string> at_b;
  b_->set_handler(base::BindRepeating(
      [](std::vector<std::string>* at_b, Message message, Responder) {
        at_b->push_back(TextOf(message));
        // Returning false for "bad" closes the pipe. "never seen" was already sent by then and
        // must still not be delivered.
        return TextOf(message) != "bad";
      },
      &at_b));
  Disconnect at_a_heard, at_b_heard;
  a_->set_disconnect_handler(Record(&at_a_heard));
  b_->set_disconnect_handler(Record(&at_b_heard));
  for (const char* text : {"good", "bad", "never seen"}) a_->Send(Text(0, text));
  RunUntil([&] { return at_a_heard.count == 1 && at_b_heard.count == 1; });
  EXPECT_EQ(at_b, (std::vector<std::string>{"good", "bad"}));
  // Both ends hear the same reason and text, the one that rejected the message as well as the one
  // that sent it.
  for (const Disconnect* heard : {&at_a_heard, &at_b_heard}) {
    EXPECT_EQ(heard->reason, kDisconnectBadMessage);
    EXPECT_EQ(heard->description, kBadMessageDescription);
  }
}

TEST_F(IpcTest, DescriptorsTravelWithTheirMessage) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  ScopedFd read_end(pipe_fds[0]);
  // Two bytes are left in the pipe and its write end is closed, so whoever receives the read end
  // can prove it is the same pipe by reading them.
  ASSERT_EQ(write(pipe_fds[1], "ok", 2), 2);
  close(pipe_fds[1]);
  std::optional<Message> got;
  b_->set_handler(base::BindRepeating(
      [](std::optional<Message>* got, Message message, Responder) {
        *got = std::move(message);
        return true;
      },
      &got));
  Message message = Text(5, "with a pipe");
  message.fds.push_back(std::move(read_end));
  a_->Send(std::move(message));
  RunUntil([&] { return got.has_value(); });
  ASSERT_EQ(got->fds.size(), 1u);
  // Close-on-exec does not travel with a descriptor passed over a socket, so the receiving side
  // has to set it again.
  EXPECT_NE(fcntl(got->fds[0].get(), F_GETFD) & FD_CLOEXEC, 0);
  // Four zeroed bytes for a two-byte read, which leaves the terminator that the string comparison
  // needs.
  char buffer[4] = {};
  EXPECT_EQ(read(got->fds[0].get(), buffer, sizeof(buffer)), 2);
  EXPECT_STREQ(buffer, "ok");
}

// Pipe ends made at once come non-blocking and close-on-exec; an end bound
// from a socket a peer sent blocking is made non-blocking, or draining it
// would hang the thread once it ran dry.
TEST_F(IpcTest, PipeEndsNeverBlockTheirThread) {
  std::optional<std::pair<PipeHandle, PipeHandle>> made = CreatePipeHandles();
  ASSERT_TRUE(made.has_value());
  for (const PipeHandle* end : {&made->first, &made->second}) {
    EXPECT_NE(fcntl(end->socket.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(end->socket.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  // The two ends of a pipe differ in this flag: exactly one of them is the initiator.
  EXPECT_TRUE(made->first.initiator);
  EXPECT_FALSE(made->second.initiator);

  int fds[2];
  // Made without SOCK_NONBLOCK, so these sockets start out blocking, as one from a peer might.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  PipeHandle sent_blocking, other;
  sent_blocking.socket = ScopedFd(fds[0]);
  sent_blocking.initiator = true;
  other.socket = ScopedFd(fds[1]);
  std::unique_ptr<Endpoint> reader = Endpoint::FromPipe(std::move(sent_blocking));
  std::unique_ptr<Endpoint> writer = Endpoint::FromPipe(std::move(other));
  ASSERT_TRUE(reader && writer);
  // The endpoint now owns this descriptor under the same number, so the mode can be read through
  // it.
  EXPECT_NE(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
  std::vector<std::string> got;
  reader->set_handler(Collect(&got));
  writer->Send(Text(0, "one"));
  writer->Send(Text(0, "two"));
  RunUntil([&] { return got.size() == 2; });
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
}

// Moves one end of a live pipe through another pipe. Messages in four situations must survive:
// read but unhandled, still in the socket, sent by the old end just before the move, and sent to
// the new end before it has a handler.
TEST_F(IpcTest, APipeMovesInAMessageWithNothingLostOrReordered) {
  // b_ reads three messages (and a descriptor) off its socket without
  // handling them; a fourth may still be in the socket when b_ moves.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  close(pipe_fds[1]);
  for (const char* text : {"one", "two", "three"}) {
    Message message = Text(0, text);
    // Gives the second message a descriptor, so that the counts checked later show it stayed with
    // that message.
    if (std::string_view(text) == "two") message.fds.emplace_back(pipe_fds[0]);
    a_->Send(std::move(message));
  }
  for (int i = 0; i < 10; ++i) base::RunLoop().RunUntilIdle();
  a_->Send(Text(0, "four"));
  b_->Send(Text(0, "sent before the move"));

  // Passing the pipe on empties b_: it counts as disconnected, and a second PassPipe() has nothing
  // to give.
  std::optional<PipeHandle> handle = b_->PassPipe();
  ASSERT_TRUE(handle.has_value());
  EXPECT_FALSE(b_->is_connected());
  EXPECT_FALSE(b_->PassPipe().has_value());

  // The pipe travels over another pipe, as a transferred port does.
  auto [carrier_in, carrier_out] = CreateMessagePipe();
  Message carrying;
  // A handle is written as payload bytes plus descriptors, and both have to go into the same
  // message.
  WritePipeHandle(std::move(*handle), &carrying.payload, &carrying.fds);
  carrier_in->Send(std::move(carrying));
  std::unique_ptr<Endpoint> moved;
  carrier_out->set_handler(base::BindRepeating(
      [](std::unique_ptr<Endpoint>* moved, Message message, Responder) {
        std::span<const uint8_t> payload = message.payload;
        size_t next_fd = 0;
        std::optional<PipeHandle> handle = ReadPipeHandle(&payload, &message.fds, &next_fd);
        // Reading shortens the span by what it used. Anything left over means the message was not
        // just a handle, so it is refused.
        if (!handle || !payload.empty()) return false;
        *moved = Endpoint::FromPipe(std::move(*handle));
        return *moved != nullptr;
      },
      &moved));
  RunUntil([&] { return moved != nullptr; });
  // Sent while the moved end has no handler yet, so it has to queue behind the four earlier
  // messages.
  a_->Send(Text(0, "five"));

  std::vector<std::string> at_moved, at_a;
  std::vector<size_t> fd_counts;
  moved->set_handler(base::BindRepeating(
      [](std::vector<std::string>* got, std::vector<size_t>* fd_counts, Message message,
         Responder) {
        got->push_back(TextOf(message));
        fd_counts->push_back(message.fds.size());
        return true;
      },
      &at_moved, &fd_counts));
  a_->set_handler(Collect(&at_a));
  moved->Send(Text(0, "from the new place"));
  RunUntil([&] { return at_moved.size() == 5 && at_a.size() == 2; });
  EXPECT_EQ(at_moved, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  // The descriptor arrives with "two" and with no other message, although it was taken off the
  // socket before the move.
  EXPECT_EQ(fd_counts, (std::vector<size_t>{0, 1, 0, 0, 0}));
  EXPECT_EQ(at_a, (std::vector<std::string>{"sent before the move", "from the new place"}));

  // The table of malformed handles: each is refused, none crashes.
  for (size_t cut = 0; cut < 13; ++cut) {
    Message message;
    auto [x, y] = CreateMessagePipe();
    WritePipeHandle(*x->PassPipe(), &message.payload, &message.fds);
    // Keeps the first 0 to 12 bytes of a written handle and leaves the descriptor in place, so
    // each refusal is due to the missing bytes.
    message.payload.resize(std::min(cut, message.payload.size()));
    std::span<const uint8_t> payload = message.payload;
    size_t next_fd = 0;
    EXPECT_FALSE(ReadPipeHandle(&payload, &message.fds, &next_fd).has_value()) << cut;
  }
  // The opposite lack: thirteen bytes are there, but no descriptor comes with them.
  std::vector<ScopedFd> no_fds;
  std::vector<uint8_t> bytes(13, 0);
  std::span<const uint8_t> payload = bytes;
  size_t next_fd = 0;
  EXPECT_FALSE(ReadPipeHandle(&payload, &no_fds, &next_fd).has_value());
}

// A pipe handle whose socket is a descriptor of another kind does not read:
// only a local stream socket carries a pipe.
TEST(PipeSocketTest, OnlyLocalStreamSocketsCarryPipes) {
  // Makes one socket of the given kind. A local one comes from a pair whose other end is closed at
  // once, so the kind is judged without a live peer. A failure yields an invalid descriptor, which
  // the ASSERT in the loop below reports.
  auto socket_of = [](int domain, int type) {
    int fds[2] = {-1, -1};
    if (domain == AF_UNIX) {
      if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) != 0) return ScopedFd();
      close(fds[1]);
      return ScopedFd(fds[0]);
    }
    return ScopedFd(socket(domain, type | SOCK_CLOEXEC, 0));
  };
  auto pipe_end = [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return ScopedFd();
    close(fds[1]);
    return ScopedFd(fds[0]);
  };
  struct Case {
    const char* what;
    ScopedFd fd;
    bool carries;
  };
  Case cases[] = {
      {"local stream socket", socket_of(AF_UNIX, SOCK_STREAM), true},
      {"local datagram socket", socket_of(AF_UNIX, SOCK_DGRAM), false},
      {"local packet socket", socket_of(AF_UNIX, SOCK_SEQPACKET), false},
      {"TCP socket", socket_of(AF_INET, SOCK_STREAM), false},
      {"/dev/null", ScopedFd(open("/dev/null", O_RDONLY | O_CLOEXEC)), false},
      {"pipe", pipe_end(), false},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.fd.is_valid()) << c.what;
    // Tested before the descriptor is moved into the handle. The round trip below then checks that
    // reading a handle applies the same rule.
    EXPECT_EQ(IsPipeSocket(c.fd.get()), c.carries) << c.what;
    PipeHandle handle;
    handle.socket = std::move(c.fd);
    Message message;
    WritePipeHandle(std::move(handle), &message.payload, &message.fds);
    std::span<const uint8_t> payload = message.payload;
    size_t next_fd = 0;
    EXPECT_EQ(ReadPipeHandle(&payload, &message.fds, &next_fd).has_value(), c.carries) << c.what;
  }
  EXPECT_FALSE(IsPipeSocket(-1));
}

// Endpoints on the ends of a raw socketpair, to play the other side by hand.
struct RawPeer {
  std::shared_ptr<Channel> channel;
  // The test's own end of the socket, closed by the destructor; the channel owns the other one.
  int raw = -1;
  RawPeer() {
    int fds[2];
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. The test checks the channel itself afterwards.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    channel = Channel::Create(ScopedFd(fds[0]), true);
    raw = fds[1];
  }
  ~RawPeer() {
    if (raw >= 0) close(raw);
  }
};

TEST(ChannelTest, AssociatedPipesAndABrokenStream) {
  base::SingleThreadTaskExecutor executor;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  auto parent = Channel::Create(ScopedFd(fds[0]), true);
  auto child = Channel::Create(ScopedFd(fds[1]), false);
  ASSERT_TRUE(parent && child);
  const uint64_t parent_id = parent->AllocateEndpointId();
  const uint64_t child_id = child->AllocateEndpointId();
  // Both sides hand out ids for one shared stream without asking each other, so their ids must not
  // collide with each other or, as checked next, with the primary endpoint.
  EXPECT_NE(parent_id, child_id);
  EXPECT_NE(parent_id, kPrimaryEndpoint);

  // Sent on a new pipe before the other side has bound it: kept for it.
  Endpoint parent_side(parent, parent_id);
  parent_side.Send(Text(0, "early"));
  // An id can be bound only once on a channel.
  Endpoint twice(parent, parent_id);
  EXPECT_FALSE(twice.is_connected());
  for (int i = 0; i < 10; ++i) base::RunLoop().RunUntilIdle();
  // The same id on the other channel is what joins the two ends. The message arrived in the rounds
  // before this and was kept for the id.
  Endpoint child_side(child, parent_id);
  std::vector<std::string> got;
  child_side.set_handler(Collect(&got));
  for (int i = 0; i < 100 && got.empty(); ++i) base::RunLoop().RunUntilIdle();
  EXPECT_EQ(got, std::vector<std::string>{"early"});

  // Garbage on the stream breaks the channel under every pipe.
  RawPeer peer;
  ASSERT_TRUE(peer.channel);
  Endpoint one(peer.channel, kPrimaryEndpoint), two(peer.channel, 5);
  Disconnect heard_one, heard_two;
  one.set_disconnect_handler(Record(&heard_one));
  two.set_disconnect_handler(Record(&heard_two));
  // A header announcing a body of 1 byte, less than the fixed part every body has, so the decoder
  // rejects it.
  const uint8_t garbage[kFrameHeaderSize] = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(write(peer.raw, garbage, sizeof(garbage)), static_cast<ssize_t>(sizeof(garbage)));
  for (int i = 0; i < 100 && heard_two.count == 0; ++i) base::RunLoop().RunUntilIdle();
  for (const Disconnect* heard : {&heard_one, &heard_two}) {
    // One notice for each endpoint on the channel, with the same reason, although the bad bytes
    // belonged to neither of them.
    EXPECT_EQ(heard->count, 1);
    EXPECT_EQ(heard->reason, kDisconnectCorruptStream);
    EXPECT_EQ(heard->description, kCorruptStreamDescription);
  }
  EXPECT_TRUE(peer.channel->is_broken());
  // Bound after the break: told at once.
  Endpoint late(peer.channel, 9);
  Disconnect heard_late;
  late.set_disconnect_handler(Record(&heard_late));
  late.set_handler(base::BindRepeating([](Message, Responder) { return true; }));
  for (int i = 0; i < 10; ++i) base::RunLoop().RunUntilIdle();
  EXPECT_EQ(heard_late.reason, kDisconnectCorruptStream);
}

// The other process echoes every message back, then ends with the number
// it echoed.
TEST(ChannelTest, EchoesAcrossProcesses) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Forked before either side builds an executor, so the two processes share no loop state.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Each process keeps just its own end. A copy left open here would keep the socket alive after
    // the parent closed its end, and this process would not notice the disconnect.
    close(fds[0]);
    int echoed = 0;
    {
      base::SingleThreadTaskExecutor executor;
      base::RunLoop loop;
      auto channel = Channel::Create(ScopedFd(fds[1]), false);
      Endpoint endpoint(channel, kPrimaryEndpoint);
      endpoint.set_handler(base::BindRepeating(
          [](Endpoint* endpoint, int* echoed, Message message, Responder) {
            ++*echoed;
            // The result of sending the echo is the handler's verdict, so an echo that cannot be
            // sent closes the pipe.
            return endpoint->Send(std::move(message));
          },
          &endpoint, &echoed));
      // The parent closing its end is the signal to stop; nothing else quits this loop.
      endpoint.set_disconnect_handler(
          base::BindOnce([](base::RepeatingClosure quit, int32_t, std::string) { quit.Run(); },
                         loop.QuitClosure()));
      loop.Run();
    }
    // Leaves without running the test framework's exit handlers a second time. An exit status
    // holds 8 bits, and the expected 200 fits unchanged.
    _exit(echoed % 256);
  }
  close(fds[1]);
  constexpr int kCount = 200;
  {
    // This block ends before waitpid(): destroying the endpoint and channel closes the socket,
    // which lets the other process leave its loop. Waiting with them still alive would block both.
    base::SingleThreadTaskExecutor executor;
    base::RunLoop loop;
    auto channel = Channel::Create(ScopedFd(fds[0]), true);
    Endpoint endpoint(channel, kPrimaryEndpoint);
    std::vector<std::string> got;
    endpoint.set_handler(base::BindRepeating(
        [](std::vector<std::string>* got, base::RepeatingClosure quit, Message message,
           Responder) {
          got->push_back(TextOf(message));
          if (got->size() == kCount) quit.Run();
          return true;
        },
        &got, loop.QuitClosure()));
    // Sizes run from 0 to 7363 bytes (199 * 37), so an empty payload is covered, and each size
    // identifies its message when the order is checked.
    for (int i = 0; i < kCount; ++i) endpoint.Send(Text(0, std::string(i * 37, 'x')));
    base::test::RunWithTimeout(loop);
    ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i].size(), static_cast<size_t>(i * 37));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Makes sure the process ended by itself and not by a signal, as the exit status means something
  // only then.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kCount);
}

}  // namespace
}  // namespace platform::ipc
