/*
 * Checks a pool of worker threads: parallel plain tasks, sequences that run one task at a time,
 * replies, shutdown and the process-wide default pool. Work is posted either to the pool itself,
 * where tasks may overlap, or to a sequenced runner created from it, which keeps order without
 * being tied to one thread. Tasks capture the test's locals by reference or pointer, so the tests
 * flush, wait on an event or shut the pool down before reading results.
 */
#include "platform/base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/waitable_event.h"
#include "tests/unit/base/run_loop_test_util.h"

namespace platform::base {
namespace {

using test::Destructions;
using test::RunWithTimeout;
using test::Tracked;

// Blocks each arriving thread until `count` have arrived.
class Barrier {
 public:
  // Good for exactly `count` arrivals, since the counter is not reset. With 4, the first three
  // leave 3, 2 and 1 and sleep, and the fourth reaches 0 and wakes them.
  explicit Barrier(int count) : remaining_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--remaining_ == 0) cv_.notify_all();
    // The predicate guards against spurious wakeups, and lets the last arrival pass straight
    // through without sleeping.
    cv_.wait(lock, [this] { return remaining_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int remaining_;
};

TEST(ThreadPoolTest, BlockingTasksRunInParallelOnAllWorkers) {
  constexpr int kWorkers = 4;
  ThreadPool pool(kWorkers);
  Barrier barrier(kWorkers);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for (int i = 0; i < kWorkers; ++i) {
    // Each task blocks until all are running at once: this only finishes if
    // every worker takes one.
    pool.PostTask(BindOnce([&] {
      EXPECT_TRUE(pool.task_runner()->RunsTasksInCurrentSequence());
      // A plain pool task belongs to no sequence, so there is no current default to post back to,
      // unlike in a task of a sequenced runner.
      EXPECT_FALSE(SequencedTaskRunner::HasCurrentDefault());
      barrier.ArriveAndWait();
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }));
  }
  pool.FlushForTesting();
  // No worker could finish its task and take a second before the barrier opened, so the four tasks
  // must have left four different ids.
  EXPECT_EQ(static_cast<size_t>(kWorkers), threads.size());
  EXPECT_FALSE(pool.task_runner()->RunsTasksInCurrentSequence());
}

TEST(ThreadPoolTest, SequenceRunsOneTaskAtATimeInOrder) {
  ThreadPool pool(4);
  auto sequence = pool.CreateSequencedTaskRunner();
  auto other = pool.CreateSequencedTaskRunner();
  std::atomic<int> inside{0};
  std::vector<int> order;  // guarded by the sequence itself
  constexpr int kTasks = 500;
  auto task = [&](int i) {
    // The counter would reach 2 if two tasks of the sequence ever overlapped. The same guarantee
    // is what allows `order` to be a plain vector although different workers may append to it.
    EXPECT_EQ(1, ++inside);
    EXPECT_TRUE(sequence->RunsTasksInCurrentSequence());
    EXPECT_FALSE(other->RunsTasksInCurrentSequence());
    EXPECT_EQ(sequence, SequencedTaskRunner::GetCurrentDefault());
    order.push_back(i);
    --inside;
  };
  // Posted from several threads at once, in two halves per thread, plus
  // delayed ones that must arrive in due order.
  std::vector<std::thread> posters;
  // Thread t posts the values from t * 500 up to (t + 1) * 500 - 1, so a value divided by 500
  // names its poster: 1234 / 500 = 2.
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = t * kTasks; i < (t + 1) * kTasks; ++i) sequence->PostTask(BindOnce(task, i));
    });
  }
  for (auto& p : posters) p.join();
  // Posted in the opposite order to their due times, so that running in posting order would put -2
  // before -1 and fail the checks at the end.
  sequence->PostDelayedTask(BindOnce(task, -2), Milliseconds(20));
  sequence->PostDelayedTask(BindOnce(task, -1), Milliseconds(10));
  WaitableEvent done;
  // Due last on the same sequence, so once the event is signaled the other tasks have run and
  // `order` can be read here. Unretained is fine because this function waits for the signal before
  // `done` leaves scope.
  sequence->PostDelayedTask(BindOnce(&WaitableEvent::Signal, Unretained(&done)), Milliseconds(30));
  done.Wait();

  ASSERT_EQ(static_cast<size_t>(4 * kTasks + 2), order.size());
  // Each poster's tasks keep their relative order.
  std::vector<int> last(4, -1);
  // The interleaving between posters is unspecified, so the values are checked per poster: each
  // must exceed the previous one from the same thread. Starting `last` at -1 lets the value 0
  // pass.
  for (size_t k = 0; k < 4 * kTasks; ++k) {
    int t = order[k] / kTasks;
    EXPECT_LT(last[t], order[k]);
    last[t] = order[k];
  }
  EXPECT_EQ(-1, order[4 * kTasks]);
  EXPECT_EQ(-2, order[4 * kTasks + 1]);
}

TEST(ThreadPoolTest, ReplyComesBackToThePostingSequence) {
  ThreadPool pool(3);
  // From a thread with a run loop...
  {
    SingleThreadTaskExecutor executor;
    RunLoop loop;
    int result = 0;
    pool.PostTaskAndReplyWithResult(
        FROM_HERE, BindOnce([] { return 6 * 7; }), BindOnce([&](int r) {
          EXPECT_TRUE(executor.task_runner()->RunsTasksInCurrentSequence());
          result = r;
          loop.Quit();
        }));
    RunWithTimeout(loop);
    EXPECT_EQ(42, result);
  }
  // ...and from a task of a pooled sequence.
  auto sequence = pool.CreateSequencedTaskRunner();
  WaitableEvent done;
  std::atomic<bool> reply_on_sequence{false};
  sequence->PostTask(BindOnce([&] {
    // Posted from inside a task of `sequence`, so the reply must return to that sequence. The
    // check asks about the sequence and not the thread id, as another worker may run the reply.
    pool.PostTaskAndReply(FROM_HERE, DoNothing(), BindOnce([&] {
                            reply_on_sequence = sequence->RunsTasksInCurrentSequence();
                            done.Signal();
                          }));
  }));
  done.Wait();
  EXPECT_TRUE(reply_on_sequence);
}

TEST(ThreadPoolTest, ShutdownRunsQueuedTasksDropsDelayedOnesAndRejectsNewOnes) {
  auto pool = std::make_unique<ThreadPool>(2);
  auto sequence = pool->CreateSequencedTaskRunner();
  WaitableEvent go;
  // Two blocking tasks for two workers keep the rest queued until `go` is signaled. A default
  // WaitableEvent stays signaled, so one Signal releases both.
  pool->PostTask(BindOnce(&WaitableEvent::Wait, Unretained(&go)));
  pool->PostTask(BindOnce(&WaitableEvent::Wait, Unretained(&go)));
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i) {
    pool->PostTask(BindOnce([](std::atomic<int>* ran) { ++*ran; }, &ran));
    sequence->PostTask(BindOnce([](std::atomic<int>* ran) { ++*ran; }, &ran));
  }
  Destructions destructions;
  // Not due for an hour, so Shutdown must discard it. The Tracked argument shows that its bound
  // state is destroyed as well, while FAIL() catches the task being run.
  sequence->PostDelayedTask(BindOnce([](std::unique_ptr<Tracked>) { FAIL(); },
                                     std::make_unique<Tracked>(&destructions)),
                            Hours(1));
  // Signaled from another thread because Shutdown waits for the blocked workers; a signal placed
  // after that call on this thread would never be reached.
  std::thread releaser([&] { go.Signal(); });
  pool->Shutdown();
  releaser.join();
  // 50 plain tasks and 50 sequenced ones.
  EXPECT_EQ(100, ran.load());
  EXPECT_EQ(1, destructions.count);
  EXPECT_FALSE(pool->PostTask(DoNothing()));
  EXPECT_FALSE(sequence->PostTask(DoNothing()));
  pool.reset();
  EXPECT_FALSE(sequence->PostTask(DoNothing()));  // the runner outlives the pool
}

TEST(ThreadPoolTest, DefaultInstance) {
  EXPECT_EQ(nullptr, ThreadPool::Get());
  ThreadPool::StartDefault(2);
  ASSERT_NE(nullptr, ThreadPool::Get());
  EXPECT_EQ(2, ThreadPool::Get()->num_workers());
  std::atomic<bool> ran{false};
  ThreadPool::Get()->PostTask(BindOnce([](std::atomic<bool>* ran) { *ran = true; }, &ran));
  // Shutting down finishes the queued task before returning, so `ran` can be checked right away.
  // It also clears the global pointer, which this test expects to be null when it starts.
  ThreadPool::ShutdownDefault();
  EXPECT_TRUE(ran);
  EXPECT_EQ(nullptr, ThreadPool::Get());
}

}  // namespace
}  // namespace platform::base
