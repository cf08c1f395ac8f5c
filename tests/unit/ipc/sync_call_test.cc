// Sync calls: the caller's thread blocks on the socket, and what arrives
// meanwhile is delivered afterwards, in order, from the loop.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/message.h"
#include "platform/ipc/names.h"

namespace platform::ipc {
namespace {

constexpr uint64_t kOtherEndpoint = 5;

Message Text(std::string_view text) {
  Message message;
  message.payload.assign(text.begin(), text.end());
  return message;
}

std::string TextOf(const Message& message) {
  return std::string(message.payload.begin(), message.payload.end());
}

ScopedFd PipeHolding(std::string_view text) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  return ScopedFd(fds[0]);
}

std::vector<uint8_t> Encoded(uint64_t endpoint, FrameKind kind, uint64_t request_id,
                             std::string_view text) {
  Frame frame;
  frame.endpoint = endpoint;
  frame.kind = kind;
  frame.request_id = request_id;
  frame.message = Text(text);
  return EncodeFrame(frame);
}

// The next frame on a raw socket, read blocking.
Frame ReadFrame(int fd) {
  FrameDecoder decoder;
  Frame frame;
  uint32_t fd_count = 0;
  while (decoder.Next(&frame, &fd_count) == FrameDecoder::Result::kNeedMore) {
    uint8_t byte;
    if (read(fd, &byte, 1) != 1) break;
    decoder.Append({&byte, 1});
  }
  return frame;
}

// Runs the loop until `done` holds, failing the test after a generous time.
template <typename Pred>
void RunUntil(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(done());
}

// Everything an endpoint hears, as "<name> <text>[ +fd]", "<name> closed
// <reason> <description>".
void LogInto(Endpoint* endpoint, std::string name, std::vector<std::string>* log) {
  endpoint->set_handler(base::BindRepeating(
      [name, log](Message message, Responder) {
        log->push_back(name + " " + TextOf(message) + (message.fds.empty() ? "" : " +fd"));
        return true;
      }));
  endpoint->set_disconnect_handler(base::BindOnce(
      [name, log](int32_t reason, std::string description) {
        log->push_back(name + " closed " + std::to_string(reason) + " " + description);
      }));
}

// The other end, on a thread of its own: echoes requests back unless their
// text says otherwise, until either end closes the primary pipe.
void Respond(ScopedFd fd) {
  base::SingleThreadTaskExecutor executor;
  base::RunLoop loop;
  auto channel = Channel::Create(std::move(fd), false);
  ASSERT_TRUE(channel);
  Endpoint primary(channel, kPrimaryEndpoint), other(channel, kOtherEndpoint);
  Responder later, kept;
  primary.set_handler(base::BindRepeating([&](Message message, Responder responder) {
    const std::string text = TextOf(message);
    if (text == "drop") return true;
    if (text == "later") {
      later = std::move(responder);
    } else if (text == "fd") {
      Message reply = Text("fd back");
      reply.fds.push_back(PipeHolding("ok"));
      std::move(responder).Reply(std::move(reply));
    } else if (text == "chatter") {
      // Frames for both pipes and an earlier request's reply come ahead of
      // the sync reply, and more right behind it.
      primary.Send(Text("m1"));
      Message with_fd = Text("o1");
      with_fd.fds.push_back(PipeHolding("x"));
      other.Send(std::move(with_fd));
      std::move(later).Reply(Text("later back"));
      primary.Send(Text("m2"));
      std::move(responder).Reply(Text("chatter back"));
      primary.Send(Text("m3"));
      other.Send(Text("o2"));
    } else if (text == "nested") {
      primary.Send(Text("call me"));
      primary.Send(Text("after"));
    } else if (text == "close") {
      // Closed with the request unanswered and its responder alive.
      kept = std::move(responder);
      primary.Close(42, "bye");
      loop.Quit();
    } else {
      std::move(responder).Reply(std::move(message));
    }
    return true;
  }));
  primary.set_disconnect_handler(
      base::BindOnce([&loop](int32_t, std::string) { loop.Quit(); }));
  loop.Run();
}

TEST(SyncCallTest, RoundTripsWithAResponderOnAnotherThread) {
  base::SingleThreadTaskExecutor executor;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::thread responder(Respond, ScopedFd(fds[1]));
  {
    auto channel = Channel::Create(ScopedFd(fds[0]), true);
    ASSERT_TRUE(channel);
    Endpoint primary(channel, kPrimaryEndpoint), other(channel, kOtherEndpoint);
    std::vector<std::string> log;
    LogInto(&primary, "primary", &log);
    LogInto(&other, "other", &log);

    // More than the socket holds: both ways the bytes have to be written
    // and read in parts during the wait.
    const std::string big(4 << 20, 'b');
    struct Case {
      std::string request;
      std::optional<std::string> reply;
      std::string in_fd;
    };
    const Case cases[] = {
        {"hello", "hello", ""},
        {"drop", std::nullopt, ""},
        {"fd", "fd back", "ok"},
        {big, big, ""},
    };
    for (const Case& c : cases) {
      const std::string what = c.request.substr(0, 8);
      std::optional<Message> reply = primary.SendSyncRequest(Text(c.request));
      ASSERT_EQ(reply.has_value(), c.reply.has_value()) << what;
      if (!reply) continue;
      EXPECT_TRUE(TextOf(*reply) == *c.reply) << what;
      ASSERT_EQ(reply->fds.size(), c.in_fd.empty() ? 0u : 1u) << what;
      if (c.in_fd.empty()) continue;
      char buffer[8] = {};
      EXPECT_EQ(read(reply->fds[0].get(), buffer, sizeof(buffer)), 2) << what;
      EXPECT_EQ(std::string(buffer), c.in_fd) << what;
    }

    // What comes during the wait is heard afterwards, from the loop, in
    // the order it came; the async reply among it, normally.
    primary.SendRequest(Text("later"), base::BindOnce([&log](std::optional<Message> reply) {
                          log.push_back("reply " + (reply ? TextOf(*reply) : "dropped"));
                        }));
    std::optional<Message> reply = primary.SendSyncRequest(Text("chatter"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(TextOf(*reply), "chatter back");
    EXPECT_TRUE(log.empty());
    RunUntil([&] { return log.size() == 6; });
    EXPECT_EQ(log, (std::vector<std::string>{"primary m1", "other o1 +fd", "reply later back",
                                             "primary m2", "primary m3", "other o2"}));

    // A sync call from a handler, with the next message already read.
    log.clear();
    primary.set_handler(base::BindRepeating([&](Message message, Responder) {
      const std::string text = TextOf(message);
      log.push_back(text);
      if (text == "call me") {
        std::optional<Message> answer = primary.SendSyncRequest(Text("from a handler"));
        log.push_back(answer ? TextOf(*answer) : "dropped");
      }
      return true;
    }));
    primary.Send(Text("nested"));
    RunUntil([&] { return log.size() == 3; });
    EXPECT_EQ(log, (std::vector<std::string>{"call me", "from a handler", "after"}));

    // The other end closes while the call waits: nullopt, and the close is
    // heard later; a call after it does not wait at all.
    log.clear();
    LogInto(&primary, "primary", &log);
    EXPECT_FALSE(primary.SendSyncRequest(Text("close")).has_value());
    EXPECT_FALSE(primary.SendSyncRequest(Text("hello")).has_value());
    EXPECT_TRUE(log.empty());
    RunUntil([&] { return !log.empty(); });
    EXPECT_EQ(log[0], "primary closed 42 bye");
    EXPECT_FALSE(primary.SendSyncRequest(Text("hello")).has_value());
  }
  responder.join();
}

TEST(SyncCallTest, ABrokenChannelEndsTheWaitAfterWhatCameBefore) {
  base::SingleThreadTaskExecutor executor;
  const std::string closed = " closed " + std::to_string(kDisconnectChannelClosed) + " " +
                             std::string(kChannelClosedDescription);
  // Bytes that are no frame say so.
  const std::string corrupt = " closed " + std::to_string(kDisconnectCorruptStream) + " " +
                              std::string(kCorruptStreamDescription);
  const uint8_t garbage[kFrameHeaderSize] = {1, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    bool garbage;  // else the stream ends
  };
  for (const Case& c : {Case{"end of stream", false}, Case{"garbage", true}}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ScopedFd raw(fds[1]);
    auto channel = Channel::Create(ScopedFd(fds[0]), true);
    ASSERT_TRUE(channel);
    Endpoint primary(channel, kPrimaryEndpoint), other(channel, kOtherEndpoint);
    std::vector<std::string> log;
    LogInto(&primary, "primary", &log);
    LogInto(&other, "other", &log);

    std::vector<uint8_t> stream = Encoded(kPrimaryEndpoint, FrameKind::kMessage, 0, "m1");
    const std::vector<uint8_t> o1 = Encoded(kOtherEndpoint, FrameKind::kMessage, 0, "o1");
    stream.insert(stream.end(), o1.begin(), o1.end());
    if (c.garbage) stream.insert(stream.end(), std::begin(garbage), std::end(garbage));
    ASSERT_EQ(write(raw.get(), stream.data(), stream.size()),
              static_cast<ssize_t>(stream.size()));
    if (!c.garbage) {
      ASSERT_EQ(shutdown(raw.get(), SHUT_WR), 0);
    }

    EXPECT_FALSE(primary.SendSyncRequest(Text("q")).has_value()) << c.what;
    EXPECT_TRUE(log.empty()) << c.what;
    // The request went out whole.
    const Frame request = ReadFrame(raw.get());
    EXPECT_EQ(request.kind, FrameKind::kRequest);
    EXPECT_NE(request.request_id, 0u);
    EXPECT_EQ(TextOf(request.message), "q");

    EXPECT_FALSE(primary.SendSyncRequest(Text("again")).has_value()) << c.what;
    RunUntil([&] { return log.size() == 4; });
    const std::string& end = c.garbage ? corrupt : closed;
    EXPECT_EQ(log, (std::vector<std::string>{"primary m1", "other o1", "primary" + end,
                                             "other" + end}))
        << c.what;
    EXPECT_TRUE(channel->is_broken());
  }
}

// What a call held and had not yet delivered moves with the pipe.
TEST(SyncCallTest, FramesHeldByACallMoveWithThePipe) {
  base::SingleThreadTaskExecutor executor;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  ScopedFd raw(fds[1]);
  auto channel = Channel::Create(ScopedFd(fds[0]), true);
  ASSERT_TRUE(channel);
  Endpoint primary(channel, kPrimaryEndpoint);
  std::thread peer([fd = raw.get()] {
    const Frame request = ReadFrame(fd);
    std::vector<uint8_t> stream = Encoded(kPrimaryEndpoint, FrameKind::kMessage, 0, "m1");
    const std::vector<uint8_t> reply =
        Encoded(kPrimaryEndpoint, FrameKind::kReply, request.request_id, "r");
    stream.insert(stream.end(), reply.begin(), reply.end());
    EXPECT_EQ(write(fd, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  });
  std::optional<Message> reply = primary.SendSyncRequest(Text("q"));
  peer.join();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(TextOf(*reply), "r");

  std::optional<PipeHandle> handle = primary.PassPipe();
  ASSERT_TRUE(handle.has_value());
  std::unique_ptr<Endpoint> moved = Endpoint::FromPipe(std::move(*handle));
  ASSERT_TRUE(moved);
  std::vector<std::string> log;
  LogInto(moved.get(), "moved", &log);
  RunUntil([&] { return !log.empty(); });
  EXPECT_EQ(log, std::vector<std::string>{"moved m1"});
}

}  // namespace
}  // namespace platform::ipc
