/*
 * Checks how task runners route replies, destroy bound objects and track the current default
 * runner. The fixture pairs an executor on the test thread with a started worker thread. The tests
 * post from the test thread to the worker, then either pump a RunLoop so that replies can come
 * back, or flush the worker before reading what its tasks wrote. Locals are shared with those
 * tasks by reference or pointer, so each test has to wait before it looks at them or returns.
 */
#include "platform/base/task_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/thread.h"
#include "tests/unit/base/run_loop_test_util.h"

namespace platform::base {
namespace {

using test::Destructions;
using test::RunWithTimeout;
using test::Tracked;

class TaskRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { worker_.Start(); }

  // Declaration order matters: ui_ is initialised from executor_, and since members are destroyed
  // in reverse, worker_ goes away before the test thread's executor does.
  SingleThreadTaskExecutor executor_;
  std::shared_ptr<SingleThreadTaskRunner> ui_ = executor_.task_runner();
  Thread worker_{"worker"};
};

TEST_F(TaskRunnerTest, ReplyRunsOnThePostingSequence) {
  RunLoop loop;
  std::vector<std::string> log;
  auto worker = worker_.task_runner();
  worker->PostTaskAndReply(
      FROM_HERE, BindOnce([&] {
        EXPECT_TRUE(worker->RunsTasksInCurrentSequence());
        EXPECT_FALSE(ui_->RunsTasksInCurrentSequence());
        // The log needs no lock although two threads write it: the reply is posted back after the
        // task has finished, so the two writes cannot overlap.
        log.push_back("task");
      }),
      BindOnce([&] {
        EXPECT_TRUE(ui_->RunsTasksInCurrentSequence());
        EXPECT_FALSE(worker->RunsTasksInCurrentSequence());
        log.push_back("reply");
        loop.Quit();
      }));
  RunWithTimeout(loop);
  EXPECT_EQ((std::vector<std::string>{"task", "reply"}), log);
}

TEST_F(TaskRunnerTest, ReplyWithResultReceivesTheResultOnThePostingSequence) {
  RunLoop loop;
  std::string by_value, by_ref;
  auto worker = worker_.task_runner();
  worker->PostTaskAndReplyWithResult(
      BindOnce([] { return std::make_unique<std::string>("moved"); }),
      BindOnce([&](std::unique_ptr<std::string> s) {
        EXPECT_TRUE(ui_->RunsTasksInCurrentSequence());
        by_value = *s;
      }));
  // Both calls go through the same worker in order, so their replies come home in order too. That
  // is why this second reply alone quits the loop, and by_value is already set by then.
  worker->PostTaskAndReplyWithResult(
      FROM_HERE, BindOnce([] { return std::string("referenced"); }),
      BindOnce([&](const std::string& s) {
        EXPECT_TRUE(ui_->RunsTasksInCurrentSequence());
        by_ref = s;
        loop.Quit();
      }));
  RunWithTimeout(loop);
  EXPECT_EQ("moved", by_value);
  EXPECT_EQ("referenced", by_ref);
}

// A runner that loses its tasks, destroying them on some other thread.
class DroppingRunner final : public TaskRunner {
 public:
  bool RunsTasksInCurrentSequence() const override { return false; }
  std::vector<OnceClosure> tasks;

 protected:
  // Returning true tells the caller that the task was accepted, so the reply stays bound inside
  // the stored closure until the test clears the vector.
  bool PostDelayedTaskImpl(const Location&, OnceClosure task, TimeDelta, bool) override {
    tasks.push_back(std::move(task));
    return true;
  }
};

TEST_F(TaskRunnerTest, UnrunReplyIsDestroyedOnThePostingSequence) {
  auto dropping = std::make_shared<DroppingRunner>();
  Destructions destructions;
  bool reply_ran = false;
  dropping->PostTaskAndReply(
      DoNothing(), BindOnce([](bool* ran, std::unique_ptr<Tracked>) { *ran = true; }, &reply_ran,
                            std::make_unique<Tracked>(&destructions)));
  // Clearing the vector destroys the unrun closure, and the reply inside it, on a foreign thread.
  // The join makes sure this is over before the count is read.
  std::thread([&] { dropping->tasks.clear(); }).join();
  EXPECT_EQ(0, destructions.count);  // sent home first
  // The bound Tracked now waits in a task on this thread, so the queue must be pumped before the
  // count moves from 0 to 1.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(1, destructions.count);
  EXPECT_EQ(std::this_thread::get_id(), destructions.last_thread.load());
  EXPECT_FALSE(reply_ran);

  // A runner that refuses the task outright: the reply goes with it, here.
  worker_.Stop();
  // With the worker stopped the post returns false, and the reply is destroyed before the call
  // returns. No loop has to run for the count to go from 1 to 2.
  EXPECT_FALSE(worker_.task_runner()->PostTaskAndReply(
      DoNothing(), BindOnce([](std::unique_ptr<Tracked>) {},
                            std::make_unique<Tracked>(&destructions))));
  EXPECT_EQ(2, destructions.count);
}

TEST_F(TaskRunnerTest, DeleteSoonDestroysOnTheRunnersSequence) {
  Destructions destructions;
  std::thread::id worker_thread;
  // Posted ahead of DeleteSoon to learn the worker's thread id; the flush below waits for both,
  // after which worker_thread can be read here.
  worker_.task_runner()->PostTask(
      BindOnce([](std::thread::id* id) { *id = std::this_thread::get_id(); }, &worker_thread));
  worker_.task_runner()->DeleteSoon(FROM_HERE, std::make_unique<Tracked>(&destructions));
  worker_.FlushForTesting();
  EXPECT_EQ(1, destructions.count);
  EXPECT_EQ(worker_thread, destructions.last_thread.load());
}

TEST_F(TaskRunnerTest, CurrentDefaultOverrideNestsAndRestores) {
  auto mock = std::make_shared<TestMockTimeTaskRunner>();
  {
    SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock(mock);
    EXPECT_EQ(mock, SingleThreadTaskRunner::GetCurrentDefault());
    EXPECT_EQ(mock, SequencedTaskRunner::GetCurrentDefault());
    {
      // Overrides stack: the inner one puts ui_ on top of the mock, and leaving its scope must
      // bring back the mock, the previous value, rather than the thread's original default.
      SingleThreadTaskRunner::CurrentDefaultHandleOverride back(ui_);
      EXPECT_EQ(ui_, SingleThreadTaskRunner::GetCurrentDefault());
    }
    EXPECT_EQ(mock, SingleThreadTaskRunner::GetCurrentDefault());
  }
  EXPECT_EQ(ui_, SingleThreadTaskRunner::GetCurrentDefault());
  EXPECT_EQ(ui_, SequencedTaskRunner::GetCurrentDefault());

  // Other threads have their own defaults.
  std::shared_ptr<SingleThreadTaskRunner> seen_on_worker;
  worker_.task_runner()->PostTask(BindOnce(
      [](std::shared_ptr<SingleThreadTaskRunner>* out) {
        *out = SingleThreadTaskRunner::GetCurrentDefault();
      },
      &seen_on_worker));
  worker_.FlushForTesting();
  EXPECT_EQ(worker_.task_runner(), seen_on_worker);
}

}  // namespace
}  // namespace platform::base
