// The loop integration: the embed thread waits on the libuv loop and the
// owner thread runs passes per wake-up, inside the platform's loop.
#include <dirent.h>

#include <chrono>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "common/node/node_embedder.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/binding/converter.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

using platform::base::RunLoop;
using platform::base::SingleThreadTaskRunner;
using platform::base::TimeDelta;

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

TEST(NodeEmbedderTest, DestroysWhatWasStartedOnly) {
  // An embedder whose stages never ran has no thread to join and no handle
  // to close; one with a thread but no polling has a thread.
  for (EmbedderKind kind : {EmbedderKind::kBrowser, EmbedderKind::kWorker}) {
    NodeEmbedder::Create(kind).reset();
    std::unique_ptr<NodeEmbedder> prepared = NodeEmbedder::Create(kind);
    prepared->PrepareEmbedThread();
    EXPECT_TRUE(prepared->embed_thread_started());
  }
}

// An embedder of its own that polls the test's environment.
class EmbedLoopTest : public test::NodeTest {
 protected:
  void SetUp() override {
    embedder_ = NodeEmbedder::Create(EmbedderKind::kBrowser);
    ASSERT_TRUE(StartEnvironment(embedder_.get()));
    embedder_->set_environment(environment());
    embedder_->PrepareEmbedThread();
    embedder_->StartPolling();
  }
  void TearDown() override {
    StopEnvironment();
    embedder_.reset();
  }

  // Runs the platform's loop until script calls done(), or `limit`.
  bool RunUntilDone(TimeDelta limit = TimeDelta::FromSeconds(5)) {
    RunLoop run_loop;
    bool done = false;
    struct State {
      RunLoop* loop;
      bool* done;
    } state{&run_loop, &done};
    v8::Local<v8::Function> function =
        v8::Function::New(
            context(),
            [](const v8::FunctionCallbackInfo<v8::Value>& info) {
              auto* state = static_cast<State*>(info.Data().As<v8::External>()->Value());
              *state->done = true;
              state->loop->Quit();
            },
            v8::External::New(isolate(), &state))
            .ToLocalChecked();
    EXPECT_TRUE(context()
                    ->Global()
                    ->Set(context(), platform::binding::StringToV8(isolate(), "done"), function)
                    .FromJust());
    SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                                                                limit);
    run_loop.Run();
    return done;
  }

  // Runs `source` from a platform task after `delay`, outside any loop pass.
  void RunSoon(std::string source, TimeDelta delay) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, platform::base::BindOnce([](EmbedLoopTest* self, std::string source) {
          v8::HandleScope scope(self->isolate());
          self->Run(source);
        }, this, std::move(source)),
        delay);
  }

  // Runs the platform's loop for a while, so that the passes due run.
  void Settle() {
    RunLoop run_loop;
    SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, run_loop.QuitClosure(), TimeDelta::FromMilliseconds(30));
    run_loop.Run();
  }

  std::unique_ptr<NodeEmbedder> embedder_;
};

TEST_F(EmbedLoopTest, TimerStartedFromAPlatformTaskFiresWhileTheEmbedThreadWaits) {
  // By the time the task runs, the embed thread waits with no time-out (no
  // timer is pending); starting the timer must end that wait.
  RunSoon("globalThis.started = Date.now(); setTimeout(() => { globalThis.elapsed = Date.now() - started; done(); }, 30);",
          TimeDelta::FromMilliseconds(100));
  ASSERT_TRUE(RunUntilDone());
  double elapsed = Run("elapsed")->NumberValue(context()).FromJust();
  EXPECT_GE(elapsed, 29);
  EXPECT_LT(elapsed, 1000);
}

TEST_F(EmbedLoopTest, OnlyScriptThatChangesWhatTheWaitMissesNeedsAFreshWait) {
  // Each step runs once the passes after the previous one have set the
  // wait. A first timer bounds the wait, whatever timers the engine's
  // platform keeps on the loop.
  Run("globalThis.bound = setTimeout(() => {}, 10000);");
  const struct {
    const char* source;
    bool needs_fresh_wait;
  } steps[] = {
      {"globalThis.x = 1; Promise.resolve().then(() => {});", false},
      {"globalThis.later = setTimeout(() => {}, 60000);", false},
      {"setTimeout(() => {}, 1);", true},
      {"setImmediate(() => {});", true},
      // A listening socket's watcher reaches epoll only at the next pass
      // (a socket path: with a host, Node.js listens a tick later).
      {"const { require } = initScriptArgs;"
       "globalThis.server = require('net').createServer().listen("
       "require('path').join(require('os').tmpdir(), `brivanel-embed-${process.pid}.sock`));",
       true},
      {"clearTimeout(bound); clearTimeout(later);", false},
      // The close callback is due at the next pass.
      {"server.close();", true},
  };
  for (const auto& step : steps) {
    Settle();
    Run(step.source);
    EXPECT_EQ(embedder_->NeedsFreshWait(), step.needs_fresh_wait) << step.source;
  }
  Settle();
}

TEST_F(EmbedLoopTest, LoopWorkAlwaysDueLeavesThePlatformsTasksTheirTurn) {
  // A long chain of immediates keeps work due at the end of every pass; a
  // task of the owner thread that posts itself again must keep running in
  // between, seeing the chain advance, rather than once it is over.
  Run("globalThis.turns = 0; (function spin() { if (++turns < 20000) setImmediate(spin); })();");
  RunLoop run_loop;
  std::vector<double> seen;
  std::function<void()> ping = [&] {
    v8::HandleScope scope(isolate());
    const double turns = Run("turns")->NumberValue(context()).FromJust();
    if (seen.empty() || seen.back() != turns) seen.push_back(turns);
    if (turns >= 20000) return run_loop.Quit();
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, platform::base::BindOnce([](std::function<void()>* f) { (*f)(); }, &ping));
  };
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce([](std::function<void()>* f) { (*f)(); }, &ping));
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                                                              TimeDelta::FromSeconds(10));
  run_loop.Run();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 20000);
  // Between two of its runs only a bounded stretch of turns went by.
  EXPECT_GE(seen.size(), 20u);
}

TEST_F(EmbedLoopTest, FileReadCompletionIsDeliveredOnce) {
  Run(R"js(
    globalThis.calls = 0;
    initScriptArgs.require('fs').readFile(process.execPath, () => {
      calls++;
      setTimeout(done, 50);
    });
  )js");
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(RunToString("calls"), "1");
}

TEST_F(EmbedLoopTest, PrepareAfterPollingStartsNoSecondThread) {
  const int threads = ThreadCount();
  embedder_->PrepareEmbedThread();
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(EmbedLoopTest, DestroyingWhileTheEmbedThreadWaitsReturnsPromptly) {
  // First wait: on the loop, with no time-out.
  RunLoop().RunUntilIdle();
  auto start = std::chrono::steady_clock::now();
  StopEnvironment();
  embedder_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(EmbedLoopTest, WithoutEnvironmentTheLoopPausesAndDestroyingStillReturns) {
  // A pass with no environment does not release the embed thread, which
  // then waits on its semaphore.
  embedder_->set_environment(nullptr);
  embedder_->WakeupEmbedThread();
  RunLoop run_loop;
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE, run_loop.QuitClosure(), TimeDelta::FromMilliseconds(100));
  run_loop.Run();
  auto start = std::chrono::steady_clock::now();
  StopEnvironment();
  embedder_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace brivanel
