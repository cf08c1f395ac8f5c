/*
 * Drives run loops on the test's own thread and checks the order of tasks, quitting, nesting, task
 * observers and descriptor watches. Tasks and callbacks append to a log or counter that the test
 * compares once the loop has returned. Loops that need a later event to quit mostly go through
 * RunWithTimeout, while RunUntilIdle drains the work that is ready now. An executor must be alive
 * on the thread for tasks to be accepted, and the last test looks at the state before and after
 * one exists.
 */
#include "platform/base/run_loop.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "tests/unit/base/run_loop_test_util.h"

namespace platform::base {
namespace {

using test::Destructions;
using test::RunWithTimeout;
using test::Tracked;

// The executor is declared first because the initializer of runner_ calls it, and members are
// initialized in declaration order.
class RunLoopTest : public ::testing::Test {
 protected:
  SingleThreadTaskExecutor executor_;
  std::shared_ptr<SingleThreadTaskRunner> runner_ = executor_.task_runner();
};

TEST_F(RunLoopTest, DelayedTasksRunWhenDueInDueOrderAndPostingOrderOnTies) {
  std::vector<int> order;
  RunLoop loop;
  const TimeTicks start = TimeTicks::Now();
  TimeDelta first_delayed_at, last_at;
  // Task 3 has the longest delay, so it runs last and ends the loop. It is posted first, so a
  // queue that kept plain posting order would fail the comparison.
  auto record = [&](int id) {
    order.push_back(id);
    if (id == 1) first_delayed_at = TimeTicks::Now() - start;
    if (id == 3) {
      last_at = TimeTicks::Now() - start;
      loop.Quit();
    }
  };
  runner_->PostDelayedTask(BindOnce(record, 3), Milliseconds(30));
  runner_->PostDelayedTask(BindOnce(record, 1), Milliseconds(10));
  runner_->PostDelayedTask(BindOnce(record, 2), Milliseconds(20));
  // Posted in a tight loop, many of these share a due time to the
  // microsecond; posting order must still hold.
  for (int i = 100; i < 300; ++i) runner_->PostDelayedTask(BindOnce(record, i), Milliseconds(5));
  // This is posted last but has no delay, so it must come out first: 0, then 100 to 299 at 5 ms,
  // then 1, 2 and 3.
  runner_->PostTask(BindOnce(record, 0));
  RunWithTimeout(loop);

  std::vector<int> expected = {0};
  for (int i = 100; i < 300; ++i) expected.push_back(i);
  expected.insert(expected.end(), {1, 2, 3});
  EXPECT_EQ(expected, order);
  // Only lower bounds are checked, since a busy machine may run a task late but it must not run
  // early.
  EXPECT_GE(first_delayed_at, Milliseconds(10));
  EXPECT_GE(last_at, Milliseconds(30));
}

TEST_F(RunLoopTest, TasksPostedConcurrentlyFromManyThreadsAllRunInPerThreadOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<int>> seen(kThreads);  // only touched on this thread
  int total = 0;
  RunLoop loop;
  // This runs on the loop's thread alone, so the plain int and the vectors need no lock. The
  // 16000th call (8 threads times 2000) quits the loop.
  auto record = [&](int thread, int i) {
    EXPECT_TRUE(runner_->RunsTasksInCurrentSequence());
    seen[thread].push_back(i);
    if (++total == kThreads * kPerThread) loop.Quit();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the for loop changes it while the threads are already
    // running.
    threads.emplace_back([&, t] {
      EXPECT_FALSE(runner_->RunsTasksInCurrentSequence());
      for (int i = 0; i < kPerThread; ++i) EXPECT_TRUE(runner_->PostTask(BindOnce(record, t, i)));
    });
  }
  RunWithTimeout(loop);
  for (auto& t : threads) t.join();
  EXPECT_EQ(kThreads * kPerThread, total);
  for (int t = 0; t < kThreads; ++t) {
    // Order is promised within one posting thread, not between threads, so each thread's numbers
    // are checked on their own. The size is asserted first because the indexing below relies on
    // it.
    ASSERT_EQ(static_cast<size_t>(kPerThread), seen[t].size());
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(i, seen[t][i]);
  }
}

TEST_F(RunLoopTest, QuitClosureWorksFromAnotherThreadAndAfterTheLoopIsGone) {
  bool ran_before_quit = false;
  RunLoop loop;
  // The closure is made here, on the loop's thread, and moved into the new thread, which therefore
  // does not touch the loop object itself.
  std::thread quitter([&, quit = loop.QuitClosure()] {
    runner_->PostTask(BindOnce([](bool* ran) { *ran = true; }, &ran_before_quit));
    quit.Run();
  });
  RunWithTimeout(loop);
  quitter.join();
  EXPECT_TRUE(ran_before_quit);  // posted before the quit, so it ran first

  // This variable outlives the loop it gets its closure from, so both calls below run a closure
  // whose loop is already destroyed.
  RepeatingClosure stale;
  {
    RunLoop gone;
    stale = gone.QuitClosure();
  }
  std::thread([stale] { stale.Run(); }).join();  // posts a quit for a dead loop
  stale.Run();
  RunLoop().RunUntilIdle();  // runs it harmlessly
}

TEST_F(RunLoopTest, QuitBeforeRunAndRunUntilIdle) {
  // The early quit must be remembered. If Run() forgot it, nothing would end this call, as it has
  // no timeout.
  RunLoop quit_early;
  quit_early.Quit();
  quit_early.Run();  // returns at once
  EXPECT_TRUE(quit_early.AnyQuitCalled());

  std::vector<std::string> log;
  runner_->PostTask(BindOnce(
      [](std::vector<std::string>* log, std::shared_ptr<SingleThreadTaskRunner> runner) {
        // The second task is posted while the first one runs, and RunUntilIdle() must pick it up
        // as well before it returns.
        log->push_back("a");
        runner->PostTask(BindOnce([](std::vector<std::string>* log) { log->push_back("b"); }, log));
      },
      &log, runner_));
  // Idle means that nothing is due now, not that the queue is empty: this task stays queued and
  // "later" is missing from the log.
  runner_->PostDelayedTask(
      BindOnce([](std::vector<std::string>* log) { log->push_back("later"); }, &log), Hours(1));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);
}

TEST_F(RunLoopTest, NestedLoopLeavesNonNestableTasksToTheOuterLoop) {
  std::vector<std::string> log;
  RunLoop outer;
  runner_->PostTask(BindOnce([&] {
    log.push_back("outer task");
    EXPECT_FALSE(RunLoop::IsNestedOnCurrentThread());
    RunLoop inner;
    // This is posted ahead of the nestable task but is logged after it. The inner loop passes over
    // it, and it runs once control is back in the outer loop, where nesting is over.
    runner_->PostNonNestableTask(BindOnce([&] {
      EXPECT_FALSE(RunLoop::IsNestedOnCurrentThread());
      log.push_back("non-nestable");
    }));
    runner_->PostTask(BindOnce([&] {
      EXPECT_TRUE(RunLoop::IsNestedOnCurrentThread());
      log.push_back("nestable");
    }));
    // The quit is itself posted as a task, so it takes effect behind the nestable task and not
    // before it.
    runner_->PostTask(inner.QuitClosure());
    inner.Run();
    log.push_back("inner returned");
    // The outer loop keeps running after the inner one quit.
    runner_->PostTask(BindOnce([&] {
      log.push_back("after");
      outer.Quit();
    }));
  }));
  RunWithTimeout(outer);
  EXPECT_EQ((std::vector<std::string>{"outer task", "nestable", "inner returned",
                                      "non-nestable", "after"}),
            log);
}

TEST_F(RunLoopTest, OuterQuitDuringNestedLoopTakesEffectWhenItReturns) {
  std::vector<std::string> log;
  RunLoop outer;
  runner_->PostTask(BindOnce([&] {
    RunLoop inner;
    // Quitting the outer loop here does not end the inner one, so "y" still runs and quits that
    // one. The outer loop then stops as soon as control returns to it, which leaves "z" in the
    // queue for the RunUntilIdle() below.
    runner_->PostTask(BindOnce([&] {
      outer.Quit();
      log.push_back("x");
    }));
    runner_->PostTask(BindOnce([&] {
      log.push_back("y");  // the inner loop goes on after the outer quit
      inner.Quit();
    }));
    runner_->PostTask(BindOnce([&] { log.push_back("z"); }));
    inner.Run();
  }));
  RunWithTimeout(outer);
  EXPECT_EQ((std::vector<std::string>{"x", "y"}), log);
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), log);
}

// Writes a line before and after each task, naming it by the function name in its posting
// location. The log is borrowed, so it must outlive the observer.
class LoggingObserver : public TaskObserver {
 public:
  explicit LoggingObserver(std::vector<std::string>* log) : log_(log) {}
  void WillProcessTask(const PendingTask& task) override {
    log_->push_back(std::string("will ") + task.posted_from.function_name());
  }
  void DidProcessTask(const PendingTask& task) override {
    log_->push_back(std::string("did ") + task.posted_from.function_name());
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(RunLoopTest, TaskObserversSurroundEachTask) {
  std::vector<std::string> log;
  LoggingObserver observer(&log);
  executor_.AddTaskObserver(&observer);
  auto task = [&](const char* name) { log.push_back(name); };
  // The string stands where a location is expected and comes back through
  // posted_from.function_name(), which gives each task a predictable name in the log.
  runner_->PostTask("first", BindOnce(task, "run first"));
  runner_->PostTask("second", BindOnce(task, "run second"));
  RunLoop().RunUntilIdle();
  // The observer is a local while the executor belongs to the fixture, so it has to be removed
  // before the test returns. The third task then shows that removal works: it is logged without
  // "will" and "did".
  executor_.RemoveTaskObserver(&observer);
  runner_->PostTask("third", BindOnce(task, "run third"));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"will first", "run first", "did first", "will second",
                                      "run second", "did second", "run third"}),
            log);

  Location here = FROM_HERE;
  EXPECT_NE(std::string::npos, here.ToString().find("run_loop_test.cc"));
}

// A watched descriptor's callback is work like a task: the task observers
// (where a script engine runs its checkpoint) surround it too.
TEST_F(RunLoopTest, TaskObserversSurroundWatcherCallbacks) {
  std::vector<std::string> log;
  LoggingObserver observer(&log);
  executor_.AddTaskObserver(&observer);
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
  // Declared on its own before the assignment because the callback captures it by reference in
  // order to reset it.
  std::unique_ptr<FdWatchController> controller;
  controller = WatchFileDescriptor(fds[0], FdWatchMode::kRead, BindRepeating([&] {
                                     log.push_back("readable");
                                     // The byte is not read, so the pipe stays readable. Ending
                                     // the watch here keeps the log at one callback.
                                     controller.reset();
                                   }));
  ASSERT_TRUE(controller);
  ASSERT_EQ(1, write(fds[1], "x", 1));
  RunLoop().RunUntilIdle();
  executor_.RemoveTaskObserver(&observer);
  ASSERT_EQ(3u, log.size());
  // The name a watch callback carries is left open. rfind() with position 0 can match only at the
  // start, so this tests for the prefix alone.
  EXPECT_EQ(0u, log[0].rfind("will ", 0));
  EXPECT_EQ("readable", log[1]);
  EXPECT_EQ(0u, log[2].rfind("did ", 0));
  close(fds[0]);
  close(fds[1]);
}

// Stopping a watch from inside its own callback, by either means, with the
// descriptor left readable: a watch that was not really stopped would fire
// again on the next pass.
TEST_F(RunLoopTest, FdWatcherFiresAndStopsFromInsideItsCallback) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroying the controller" : "StopWatching()");
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
    int calls = 0;
    std::unique_ptr<FdWatchController> controller;
    controller = WatchFileDescriptor(fds[0], FdWatchMode::kRead, BindRepeating([&] {
                                       ++calls;
                                       if (destroy) {
                                         controller.reset();
                                       } else {
                                         EXPECT_TRUE(controller->StopWatching());
                                       }
                                     }));
    ASSERT_TRUE(controller);
    // Nothing has been written and the write end is open, so the pipe is not readable and the
    // callback must not run yet.
    RunLoop().RunUntilIdle();
    EXPECT_EQ(0, calls);
    ASSERT_EQ(1, write(fds[1], "x", 1));
    RunLoop().RunUntilIdle();
    RunLoop().RunUntilIdle();
    EXPECT_EQ(1, calls);
    // A destroyed controller is a null pointer, whereas a stopped one still exists and reports
    // that it is not watching.
    EXPECT_TRUE(destroy ? controller == nullptr : !controller->is_watching());
    close(fds[0]);
    close(fds[1]);
  }
}

// Two watchers on one socket (reader and writer), one on its peer; each
// stops when done while the others keep going, and end of file reads as
// readable. Run() sleeps in between, so the descriptors must wake it.
TEST_F(RunLoopTest, FdWatchersShareADescriptorAndSeeEndOfFile) {
  int s[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, s));
  std::vector<std::string> log;
  RunLoop loop;
  // End of file gives a read of zero bytes and so an empty string, distinct from "error" for a
  // failed read.
  auto read_all = [](int fd) {
    char buf[64];
    ssize_t n = read(fd, buf, sizeof(buf));
    return n < 0 ? std::string("error") : std::string(buf, static_cast<size_t>(n));
  };
  std::unique_ptr<FdWatchController> w0, r0, r1;
  w0 = WatchFileDescriptor(s[0], FdWatchMode::kWrite, BindRepeating([&] {
                             log.push_back("w0");
                             ASSERT_EQ(4, write(s[0], "ping", 4));
                             // A socket with buffer space stays writable, so without this the
                             // callback would run again and send another "ping".
                             w0.reset();
                           }));
  // This runs twice. After "pong" it closes the peer, which makes s[0] readable again at end of
  // file; that read is empty, so the second call takes the other branch and quits the loop.
  r0 = WatchFileDescriptor(s[0], FdWatchMode::kRead, BindRepeating([&] {
                             std::string got = read_all(s[0]);
                             log.push_back("r0 " + got);
                             if (got == "pong") {
                               close(s[1]);
                             } else {
                               r0->StopWatching();
                               loop.Quit();
                             }
                           }));
  r1 = WatchFileDescriptor(s[1], FdWatchMode::kRead, BindRepeating([&] {
                             log.push_back("r1 " + read_all(s[1]));
                             r1.reset();  // before close(s[1]) above
                             ASSERT_EQ(4, write(s[1], "pong", 4));
                           }));
  // Callbacks run from inside the loop, so all three watches are in place before the first one can
  // fire.
  ASSERT_TRUE(w0 && r0 && r1);
  RunWithTimeout(loop);
  // The chain is w0 sending "ping", r1 answering "pong", r0 closing the peer, and r0 once more
  // with an empty read.
  EXPECT_EQ((std::vector<std::string>{"w0", "r1 ping", "r0 pong", "r0 "}), log);
  close(s[0]);
}

TEST_F(RunLoopTest, FdWatcherRejectsRegularFiles) {
  // This opens the running test binary, a regular file that needs no setup. Refusal shows as a
  // null controller.
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(nullptr, WatchFileDescriptor(fd, FdWatchMode::kRead, DoNothing()));
  close(fd);
}

// It does not use the fixture, whose executor would already have installed a default runner before
// the first check.
TEST(SingleThreadTaskExecutorTest, InstallsTheDefaultAndDropsLeftoverTasks) {
  EXPECT_FALSE(SingleThreadTaskRunner::HasCurrentDefault());
  EXPECT_FALSE(SequencedTaskRunner::HasCurrentDefault());
  Destructions destructions;
  std::shared_ptr<SingleThreadTaskRunner> runner;
  {
    SingleThreadTaskExecutor executor;
    runner = executor.task_runner();
    EXPECT_EQ(runner, SingleThreadTaskRunner::GetCurrentDefault());
    EXPECT_EQ(runner, SequencedTaskRunner::GetCurrentDefault());
    EXPECT_TRUE(runner->BelongsToCurrentThread());
    // The task owns a Tracked object, so destroying the task without running it shows up in the
    // count. One immediate and one delayed task are left behind, which makes two.
    runner->PostTask(BindOnce([](std::unique_ptr<Tracked>) { FAIL(); },
                              std::make_unique<Tracked>(&destructions)));
    runner->PostDelayedTask(BindOnce([](std::unique_ptr<Tracked>) { FAIL(); },
                                     std::make_unique<Tracked>(&destructions)),
                            Hours(1));
  }
  EXPECT_EQ(2, destructions.count);
  EXPECT_FALSE(SingleThreadTaskRunner::HasCurrentDefault());
  // The runner outlives its executor and rejects tasks, destroying them.
  EXPECT_FALSE(runner->PostTask(
      BindOnce([](std::unique_ptr<Tracked>) {}, std::make_unique<Tracked>(&destructions))));
  // The rejected task brings the count from two to three, so its bound argument was destroyed and
  // not kept.
  EXPECT_EQ(3, destructions.count);
}

}  // namespace
}  // namespace platform::base
