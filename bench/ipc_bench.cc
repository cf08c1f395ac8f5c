// Round trips of a small message between two threads: over a bare
// socketpair (the floor any channel pays) and over a message pipe, whose
// peer replies to each request.
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/channel.h"

namespace {

using platform::ipc::Endpoint;
using platform::ipc::Message;
using platform::ipc::Responder;
using platform::ipc::ScopedFd;

// About what a small script object with a few fields clones to.
constexpr size_t kMessageSize = 64;

void BM_SocketpairRoundTrip(benchmark::State& state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread echo([fd = fds[1]] {
    char buffer[kMessageSize];
    for (;;) {
      size_t got = 0;
      // A stream socket keeps no message boundaries, so a read may return part of the 64 bytes.
      // The echo starts only once the message is whole.
      while (got < sizeof(buffer)) {
        const ssize_t n = read(fd, buffer + got, sizeof(buffer) - got);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      if (write(fd, buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) return;
    }
  });
  char buffer[kMessageSize] = {};
  for (auto _ : state) {
    if (write(fds[0], buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) break;
    size_t got = 0;
    while (got < sizeof(buffer)) {
      const ssize_t n = read(fds[0], buffer + got, sizeof(buffer) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  // Closing this end makes the echo thread's read return 0 and its loop return; the join after it
  // depends on that.
  close(fds[0]);
  echo.join();
  close(fds[1]);
}
// The round trip is mostly spent waiting for the other thread, so wall time is what counts.
BENCHMARK(BM_SocketpairRoundTrip)->UseRealTime();

void BM_PipeRequestRoundTrip(benchmark::State& state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread echo([fd = fds[1]] {
    platform::base::SingleThreadTaskExecutor executor;
    platform::base::RunLoop loop;
    // ScopedFd takes over the descriptor, so this benchmark, unlike the socketpair one, has no
    // close calls. The two ends pass opposite flags to Create.
    auto channel = platform::ipc::Channel::Create(ScopedFd(fd), false);
    Endpoint endpoint(channel, platform::ipc::kPrimaryEndpoint);
    // Moves the request straight back as its own reply, so the echo adds no copy of the payload
    // here.
    endpoint.set_handler(platform::base::BindRepeating([](Message message, Responder responder) {
      std::move(responder).Reply(std::move(message));
      return true;
    }));
    // The echo thread has no other way out of its loop: it quits when the peer's channel goes
    // away.
    endpoint.set_disconnect_handler(platform::base::BindOnce(
        [](platform::base::RepeatingClosure quit, int32_t, std::string) { quit.Run(); },
        loop.QuitClosure()));
    loop.Run();
  });
  {
    // These objects live in an inner scope so that the channel is gone before the join; otherwise
    // the echo thread would never see a disconnect.
    platform::base::SingleThreadTaskExecutor executor;
    auto channel = platform::ipc::Channel::Create(ScopedFd(fds[0]), true);
    Endpoint endpoint(channel, platform::ipc::kPrimaryEndpoint);
    for (auto _ : state) {
      // A new loop for each round trip, since a RunLoop is run once. Its cost is part of the
      // measured time.
      platform::base::RunLoop loop;
      Message message;
      message.payload.assign(kMessageSize, 1);
      endpoint.SendRequest(std::move(message),
                           platform::base::BindOnce(
                               [](platform::base::RepeatingClosure quit, std::optional<Message>) {
                                 // Quits whether or not a reply came, so a lost peer cannot leave
                                 // the loop waiting.
                                 quit.Run();
                               },
                               loop.QuitClosure()));
      loop.Run();
    }
  }
  echo.join();
}
BENCHMARK(BM_PipeRequestRoundTrip)->UseRealTime();

}  // namespace
