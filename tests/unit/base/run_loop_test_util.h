// Helpers shared by the tests of tasks, threads and run loops.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"

namespace platform::base::test {

// Runs `loop` until it quits, failing the test (instead of hanging it) if
// that takes longer than `limit`.
inline void RunWithTimeout(RunLoop& loop, TimeDelta limit = Seconds(10)) {
  auto timed_out = std::make_shared<bool>(false);
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(
          [](std::shared_ptr<bool> flag, RepeatingClosure quit) {
            *flag = true;
            quit.Run();
          },
          timed_out, loop.QuitClosure()),
      limit);
  loop.Run();
  EXPECT_FALSE(*timed_out) << "the run loop was not quit within " << limit;
}

// Records destructions of Tracked objects: how many, and on which thread
// the last one happened.
struct Destructions {
  std::atomic<int> count{0};
  std::atomic<std::thread::id> last_thread{};
};

struct Tracked {
  explicit Tracked(Destructions* d) : d(d) {}
  Tracked(const Tracked&) = delete;
  ~Tracked() {
    d->last_thread = std::this_thread::get_id();
    d->count.fetch_add(1);
  }
  Destructions* d;
};

}  // namespace platform::base::test
