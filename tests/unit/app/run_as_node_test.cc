// The run-as-Node road's pieces that need no interpreter: the refused
// options as Node.js would read them, and the task runner on a libuv loop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <uv.h>

#include "app/loop_task_runner.h"
#include "app/run_as_node.h"
#include "common/node/names.h"
#include "platform/base/callback.h"
#include "platform/base/thread_pool.h"

namespace brivanel {
namespace {

namespace base = platform::base;

// The result is the refused option in its listed spelling, or an empty string. For
// "--openssl_config=a_b" the name ends at the "=", its underscore is read as a dash, and
// "--openssl-config" is returned. The leading dashes must be real ones, so "__use-openssl-ca" does
// not match. The first argument is searched too, as the row holding nothing but the option shows.
TEST(RunAsNodeOptionsTest, RefusedAsNodeJsReadsThem) {
  const std::string refused(kRunAsNodeRefusedOptions[0]);
  const std::string underscored = "--use_openssl_ca";
  struct Case {
    std::vector<std::string> arguments;
    std::string found;
  };
  const Case cases[] = {
      {{"brivanel", refused}, refused},
      {{"brivanel", refused + "=1"}, refused},
      {{"brivanel", refused + "="}, refused},
      // Node.js reads '_' as '-' in an option's name, not in its value.
      {{"brivanel", underscored}, "--use-openssl-ca"},
      {{"brivanel", "--openssl_config=a_b"}, "--openssl-config"},
      // After the script and after "--" as well.
      {{"brivanel", "script.js", refused}, refused},
      {{"brivanel", "--", refused}, refused},
      // Longer names, values and other spellings are not the option.
      {{"brivanel", refused + "x"}, ""},
      {{"brivanel", "-" + refused.substr(2)}, ""},
      {{"brivanel", "x=" + refused}, ""},
      {{"brivanel", "__use-openssl-ca"}, ""},
      {{refused}, refused},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    EXPECT_EQ(FindRefusedOption(c.arguments), c.found) << joined;
  }
}

// Node.js's own choice of what to run, as its options decide it: a script
// file only where no other main takes precedence.
TEST(RunAsNodeOptionsTest, ScriptFileRunsWhereNodeJsWouldRunIt) {
  // args holds the program's name, then the script and its own arguments. exec_args holds the
  // options meant for Node.js itself.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> exec_args;
    bool script;
  };
  // Option names are matched whole, not by prefix: "--test" takes over from the script,
  // "--test-only" does not. Combinations count as well: "-e 1" alone replaces the script, but with
  // "-i" before it the script runs.
  const Case cases[] = {
      {{"brivanel", "a.js", "x"}, {}, true},
      {{"brivanel", "a.js"}, {"--require", "./p.js", "--no-warnings"}, true},
      // -i with -e and a script runs the script, as in Node.js.
      {{"brivanel", "a.js"}, {"-i", "-e", "1"}, true},
      {{"brivanel", "a.js"}, {"--inspect=0"}, true},
      {{"brivanel", "a.js"}, {"--test-only"}, true},
      // Node.js's other mains, and arguments it reads as no script.
      {{"brivanel"}, {}, false},
      {{"brivanel"}, {"-i"}, false},
      {{"brivanel", "-"}, {}, false},
      {{"brivanel", ""}, {}, false},
      {{"brivanel", "inspect", "a.js"}, {}, false},
      {{"brivanel", "a.js"}, {"-e", "1"}, false},
      {{"brivanel", "a.js"}, {"--eval=1"}, false},
      {{"brivanel", "a.js"}, {"-pe", "1"}, false},
      {{"brivanel", "a.js"}, {"--print", "1"}, false},
      {{"brivanel", "a.js"}, {"-c"}, false},
      {{"brivanel", "a.js"}, {"--check"}, false},
      {{"brivanel", "a.js"}, {"--test"}, false},
      {{"brivanel", "a.js"}, {"--watch"}, false},
      {{"brivanel", "a.js"}, {"--watch-path=src"}, false},
      {{"brivanel", "a.js"}, {"--watch_path", "src"}, false},
      {{"brivanel", "a.js"}, {"--prof-process"}, false},
      {{"brivanel", "a.js"}, {"-h"}, false},
      {{"brivanel", "a.js"}, {"--build-snapshot"}, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.exec_args) joined += a + " ";
    for (const std::string& a : c.args) joined += "| " + a;
    EXPECT_EQ(RunsScriptFile(c.args, c.exec_args), c.script) << joined;
  }
}

// Holds a libuv loop and a task runner bound to it. Nothing turns the loop in the background: a
// test posts tasks, then runs the loop itself on its own thread. The destructor doubles as a check
// that the runner gives back every handle it opened.
class LoopTaskRunnerTest : public ::testing::Test {
 protected:
  LoopTaskRunnerTest() {
    uv_loop_init(&loop_);
    runner_ = LoopTaskRunner::Create(&loop_);
  }
  ~LoopTaskRunnerTest() override {
    // The order matters. Shutdown starts the closing of the runner's handles, but libuv finishes a
    // close only while the loop turns, and uv_loop_close fails as long as a handle is left. One
    // test has already called Shutdown by now, so a second call must be harmless.
    runner_->Shutdown();
    runner_.reset();
    uv_run(&loop_, UV_RUN_DEFAULT);
    EXPECT_EQ(uv_loop_close(&loop_), 0) << "a handle was left open";
  }

  // Turns the loop until `done`, held alive meanwhile as Node.js's own
  // handles would: the runner's wake-up alone keeps nothing alive.
  template <typename Done>
  void RunUntil(Done done) {
    uv_async_t keep_alive;
    // An active handle makes UV_RUN_ONCE block until something happens; without one it would
    // return at once and the loop below would spin. The handle is never signalled, so it has no
    // callback. There is no time limit: some task must make `done` true.
    uv_async_init(&loop_, &keep_alive, nullptr);
    while (!done()) uv_run(&loop_, UV_RUN_ONCE);
    uv_close(reinterpret_cast<uv_handle_t*>(&keep_alive), nullptr);
    // uv_close only requests the close. This turn completes it while the handle, a local variable,
    // still exists; otherwise the loop would keep a pointer into a dead stack frame.
    uv_run(&loop_, UV_RUN_NOWAIT);
  }

  base::OnceClosure Record(int value) {
    // The task holds a plain pointer to log_, which stays valid because the fixture's destructor
    // shuts the runner down before its members are destroyed.
    return base::BindOnce([](std::vector<int>* log, int value) { log->push_back(value); }, &log_,
                          value);
  }

  uv_loop_t loop_;
  std::shared_ptr<LoopTaskRunner> runner_;
  std::vector<int> log_;
};

TEST_F(LoopTaskRunnerTest, TasksRunOnTheLoopInDueOrder) {
  // Posted first but due last, 20 ms on, so the expected order 1, 2, 4, 3 shows that the due time
  // decides, and the order of posting among tasks due at once.
  runner_->PostDelayedTask(FROM_HERE, Record(3), base::TimeDelta::FromMicroseconds(20000));
  runner_->PostTask(FROM_HERE, Record(1));
  runner_->PostTask(FROM_HERE, Record(2));
  // A negative delay counts as none, not as a wait of many years.
  runner_->PostDelayedTask(FROM_HERE, Record(4), base::TimeDelta::FromMicroseconds(-5000));
  // Posting never runs a task on the spot, even on the loop's own thread.
  EXPECT_TRUE(log_.empty());
  uv_run(&loop_, UV_RUN_DEFAULT);
  EXPECT_EQ(log_, (std::vector<int>{1, 2, 4, 3}));
}

TEST_F(LoopTaskRunnerTest, Timeouts) {
  // Microseconds become libuv's whole milliseconds, rounded down: 999 gives 0 and 1500 gives 1.
  // Anything negative gives 0, since the result is unsigned and would otherwise wrap to a huge
  // wait.
  const std::pair<int64_t, uint64_t> cases[] = {
      {0, 0}, {999, 0}, {1000, 1}, {1500, 1}, {-1, 0}, {-2000000, 0}, {3000000, 3000},
  };
  for (auto [micros, millis] : cases)
    EXPECT_EQ(LoopTaskRunner::TimeoutFor(base::TimeDelta::FromMicroseconds(micros)), millis)
        << micros;
  EXPECT_EQ(LoopTaskRunner::TimeoutFor(base::TimeDelta::Min()), 0u);
}

TEST_F(LoopTaskRunnerTest, AnInfiniteDelayNeitherRunsNorKeepsTheLoopAlive) {
  bool destroyed = false;
  // Owned by the bound task, so its destructor tells when the runner lets go of the task without
  // having run it.
  struct Flag {
    bool* destroyed;
    ~Flag() { *destroyed = true; }
  };
  runner_->PostDelayedTask(
      FROM_HERE, base::BindOnce([](std::unique_ptr<Flag>) { ADD_FAILURE() << "ran"; },
                                std::unique_ptr<Flag>(new Flag{&destroyed})),
      base::TimeDelta::Max());
  runner_->PostDelayedTask(FROM_HERE, Record(1), base::TimeDelta::FromMicroseconds(1000));
  // A result of 0 means that no active handle is left, although the endless task is still pending.
  // The 1 ms task shows that the loop did work before it ended.
  EXPECT_EQ(uv_run(&loop_, UV_RUN_DEFAULT), 0);
  EXPECT_EQ(log_, (std::vector<int>{1}));
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(runner_->pending_count_for_testing(), 1u);
  // Shutdown destroys the pending task and refuses later posts. It has to happen inside the test,
  // because the task's destructor writes to `destroyed`, which is gone by the time the fixture
  // shuts the runner down.
  runner_->Shutdown();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(runner_->PostTask(FROM_HERE, Record(2)));
}

TEST_F(LoopTaskRunnerTest, OtherThreadsPostThroughTheLoop) {
  EXPECT_TRUE(runner_->RunsTasksInCurrentSequence());
  // Starts as true so that the later check for false proves the other thread stored its answer.
  std::atomic<bool> on_other_thread{true};
  std::thread::id ran_on;
  std::thread poster([&] {
    on_other_thread = runner_->RunsTasksInCurrentSequence();
    runner_->PostTask(FROM_HERE, base::BindOnce(
                                     [](LoopTaskRunner* runner, std::thread::id* ran_on) {
                                       EXPECT_TRUE(runner->RunsTasksInCurrentSequence());
                                       *ran_on = std::this_thread::get_id();
                                     },
                                     runner_.get(), &ran_on));
  });
  // The task is posted before the loop turns at all, so the wake-up must not be lost. ran_on needs
  // no lock: the task writes it on this thread, and a default id means that it has not run yet.
  poster.join();
  EXPECT_FALSE(on_other_thread);
  RunUntil([&] { return ran_on != std::thread::id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(LoopTaskRunnerTest, PoolRepliesComeBackToTheLoop) {
  base::ThreadPool pool(2);
  std::atomic<bool> worked{false};
  std::thread::id replied_on;
  {
    // The reply goes to the runner that is current at the time of posting. The handle is already
    // gone when the loop turns, and the reply still arrives there.
    base::SingleThreadTaskRunner::CurrentDefaultHandle current(runner_);
    pool.CreateSequencedTaskRunner()->PostTaskAndReply(
        FROM_HERE, base::BindOnce([](std::atomic<bool>* worked) { *worked = true; }, &worked),
        base::BindOnce([](std::thread::id* on) { *on = std::this_thread::get_id(); },
                       &replied_on));
  }
  RunUntil([&] { return replied_on != std::thread::id(); });
  EXPECT_TRUE(worked);
  EXPECT_EQ(replied_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace brivanel
