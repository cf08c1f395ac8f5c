#include "platform/ipc/self_owned_receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"

namespace platform::ipc {
namespace {

// The smallest interface: one call without arguments.
class Counter {
 public:
  enum Name : uint32_t { kBump = 1 };
  class Proxy;
  class Stub;
  virtual ~Counter() = default;
  virtual void Bump() = 0;
};

class Counter::Proxy : public Counter {
 public:
  explicit Proxy(Endpoint* endpoint) : endpoint_(endpoint) {}
  void Bump() override {
    Message message;
    message.name = kBump;
    endpoint_->Send(std::move(message));
  }
  // A message no sender of Counter could send.
  void SendBad() {
    Message message;
    message.name = 99;
    endpoint_->Send(std::move(message));
  }

 private:
  Endpoint* const endpoint_;
};

class Counter::Stub {
 public:
  static bool Accept(Counter* impl, Message message, Responder) {
    if (message.name != kBump || !message.payload.empty()) return false;
    impl->Bump();
    return true;
  }
};

// Counts its calls; tells when it goes.
class Counting : public Counter {
 public:
  Counting(int* bumps, bool* gone) : bumps_(bumps), gone_(gone) {}
  ~Counting() override { *gone_ = true; }
  void Bump() override { ++*bumps_; }

 private:
  int* const bumps_;
  bool* const gone_;
};

void RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) base::RunLoop().RunUntilIdle();
}

// It answers while its pipe is open and goes once the pipe closes, whether
// the peer let go or sent what no sender could; not inside the close itself.
TEST(SelfOwnedReceiverTest, LivesAsLongAsItsPipe) {
  base::SingleThreadTaskExecutor executor;
  for (const bool bad_message : {false, true}) {
    const size_t before = internal::SelfOwnedReceiverBase::LiveCountForTesting();
    int bumps = 0;
    bool gone = false;
    Remote<Counter> remote(MakeSelfOwnedRemote<Counter>(std::make_unique<Counting>(&bumps, &gone)));
    ASSERT_TRUE(remote.is_bound());
    EXPECT_EQ(internal::SelfOwnedReceiverBase::LiveCountForTesting(), before + 1);
    remote->Bump();
    remote->Bump();
    RunUntil([&] { return bumps == 2; });
    EXPECT_EQ(bumps, 2);
    EXPECT_FALSE(gone);
    if (bad_message) {
      static_cast<Counter::Proxy*>(remote.get())->SendBad();
    } else {
      remote.reset();
    }
    RunUntil([&] { return gone; });
    EXPECT_TRUE(gone) << bad_message;
    EXPECT_EQ(internal::SelfOwnedReceiverBase::LiveCountForTesting(), before);
  }
}

// An end that is no pipe: nothing is bound and the implementation goes at
// once.
TEST(SelfOwnedReceiverTest, NoPipeDeletesAtOnce) {
  base::SingleThreadTaskExecutor executor;
  int bumps = 0;
  bool gone = false;
  EXPECT_EQ(MakeSelfOwnedReceiver(std::make_unique<Counting>(&bumps, &gone), PendingReceiver<Counter>()),
            nullptr);
  EXPECT_TRUE(gone);
}

// Still open when its sequence ends: held, never destroyed in a world
// being taken down (the leak check finds it reachable).
TEST(SelfOwnedReceiverTest, AnOpenOneIsHeldWhenItsLoopEnds) {
  int bumps = 0;
  bool gone = false;
  PendingRemote<Counter> remote;
  const size_t before = internal::SelfOwnedReceiverBase::LiveCountForTesting();
  {
    base::SingleThreadTaskExecutor executor;
    remote = MakeSelfOwnedRemote<Counter>(std::make_unique<Counting>(&bumps, &gone));
    ASSERT_TRUE(remote.is_valid());
  }
  remote = PendingRemote<Counter>();
  EXPECT_FALSE(gone);
  EXPECT_EQ(internal::SelfOwnedReceiverBase::LiveCountForTesting(), before + 1);
}

}  // namespace
}  // namespace platform::ipc
