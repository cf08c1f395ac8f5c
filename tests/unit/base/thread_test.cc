/*
 * Checks the thread class with its task runner, the registry of named UI and IO threads, and the
 * waitable event that other tests use for blocking. A thread has no runner until it is started,
 * runs posted tasks in its own loop, and on stopping finishes the ready work, drops delayed work
 * and refuses more. Results written by another thread are read after a flush, a stop, a reply or a
 * join has ordered the two.
 */
#include "platform/base/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/waitable_event.h"
#include "tests/unit/base/run_loop_test_util.h"

namespace platform::base {
namespace {

using test::Destructions;
using test::RunWithTimeout;
using test::Tracked;

std::string CurrentThreadName() {
  // Linux thread names take up to 15 bytes plus the terminator, and pthread_getname_np rejects a
  // smaller buffer. Zero-filling it means a failed call yields an empty string.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

TEST(ThreadTest, RunsTasksOnItsOwnNamedThread) {
  Thread thread("a-rather-long-thread-name");
  EXPECT_EQ(nullptr, thread.task_runner());
  thread.Start();
  ASSERT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.task_runner()->RunsTasksInCurrentSequence());
  std::string name;
  int tid = 0;
  bool on_runner = false;
  // Everything is written through pointers to this function's locals, so the flush below is needed
  // both before reading them and before they go out of scope.
  thread.task_runner()->PostTask(BindOnce(
      [](Thread* thread, std::string* name, int* tid, bool* on_runner) {
        *name = CurrentThreadName();
        *tid = static_cast<int>(gettid());
        *on_runner = thread->task_runner()->RunsTasksInCurrentSequence() &&
                     SingleThreadTaskRunner::GetCurrentDefault() == thread->task_runner();
      },
      &thread, &name, &tid, &on_runner));
  thread.FlushForTesting();
  EXPECT_EQ("a-rather-long-t", name);  // 15 bytes, the kernel's limit
  EXPECT_EQ(thread.tid(), tid);
  EXPECT_NE(static_cast<int>(gettid()), tid);
  EXPECT_TRUE(on_runner);
}

TEST(ThreadTest, StopRunsWhatWasPostedAndThenRejectsTasks) {
  Thread thread("stopper");
  thread.Start();
  auto runner = thread.task_runner();
  // Hold the thread until everything is queued, so that Stop() really has
  // work left to wait for.
  WaitableEvent go;
  runner->PostTask(BindOnce(&WaitableEvent::Wait, Unretained(&go)));
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) {
    runner->PostTask(BindOnce([](std::atomic<int>* ran) { ran->fetch_add(1); }, &ran));
  }
  Destructions destructions;
  // An hour away, so it cannot become due during the test; Stop() has to destroy it, together with
  // the Tracked it owns, without calling it.
  runner->PostDelayedTask(BindOnce([](std::unique_ptr<Tracked>) { FAIL(); },
                                   std::make_unique<Tracked>(&destructions)),
                          Hours(1));
  // Must come before Stop(), which waits for the thread: with `go` still unsignaled, the thread
  // would never finish its first task and Stop() would not return.
  go.Signal();
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(100, ran.load());
  EXPECT_EQ(1, destructions.count);  // the delayed task, dropped unrun
  EXPECT_FALSE(runner->PostTask(DoNothing()));
  thread.Stop();  // again: nothing to do

  // A stopped thread starts again, with a fresh runner.
  thread.Start();
  // `runner` still holds the old object, so the new one cannot reuse its address and make this
  // comparison misleading. The old runner keeps refusing tasks; posting needs the new one.
  EXPECT_NE(runner, thread.task_runner());
  EXPECT_TRUE(thread.task_runner()->PostTask(
      BindOnce([](std::atomic<int>* ran) { ran->fetch_add(1); }, &ran)));
  thread.FlushForTesting();
  EXPECT_EQ(101, ran.load());
}

TEST(ThreadTest, NamedThreadsAreRegisteredByTheTestEnvironment) {
  // Nothing is registered outside the environment's scope. The lookup then returns null and
  // CurrentlyOn is false, and the end of the test checks that leaving the scope restores this.
  EXPECT_EQ(nullptr, GetThreadTaskRunner(ThreadId::kUI));
  EXPECT_FALSE(CurrentlyOn(ThreadId::kUI));
  {
    TestThreadEnvironment env;
    EXPECT_EQ(env.ui_task_runner(), GetUIThreadTaskRunner());
    EXPECT_EQ(env.io_task_runner(), GetIOThreadTaskRunner());
    EXPECT_TRUE(CurrentlyOn(ThreadId::kUI));
    EXPECT_FALSE(CurrentlyOn(ThreadId::kIO));

    // A round trip: UI -> IO -> UI.
    RunLoop loop;
    bool io_ok = false, ui_ok = false;
    // The task writes io_ok on the IO thread, and the reply quits the loop on the UI thread
    // afterwards, so both flags are settled once RunWithTimeout returns.
    GetIOThreadTaskRunner()->PostTaskAndReply(
        BindOnce([&] { io_ok = CurrentlyOn(ThreadId::kIO) && !CurrentlyOn(ThreadId::kUI); }),
        BindOnce([&] {
          ui_ok = CurrentlyOn(ThreadId::kUI);
          loop.Quit();
        }));
    RunWithTimeout(loop);
    EXPECT_TRUE(io_ok);
    EXPECT_TRUE(ui_ok);
  }
  EXPECT_EQ(nullptr, GetThreadTaskRunner(ThreadId::kUI));
  EXPECT_EQ(nullptr, GetThreadTaskRunner(ThreadId::kIO));
}

TEST(WaitableEventTest, ManualAndAutomaticReset) {
  WaitableEvent manual;
  // Never signaled, so the wait times out and reports false.
  EXPECT_FALSE(manual.TimedWait(Milliseconds(1)));
  manual.Signal();
  // Returns at once, as the signal came first; with manual reset, waiting does not use it up and
  // Reset() is what clears it.
  manual.Wait();
  EXPECT_TRUE(manual.IsSignaled());  // stays signaled
  manual.Reset();
  EXPECT_FALSE(manual.IsSignaled());

  WaitableEvent automatic(WaitableEvent::ResetPolicy::kAutomatic);
  // Either order works: if Signal() comes before Wait(), the event holds the signal until the wait
  // takes it.
  std::thread signaler([&] { automatic.Signal(); });
  automatic.Wait();
  signaler.join();
  EXPECT_FALSE(automatic.IsSignaled());  // the wait consumed it
}

}  // namespace
}  // namespace platform::base
