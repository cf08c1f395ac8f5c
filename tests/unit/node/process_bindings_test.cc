// The process methods: the activate method, which has next-tick work queued
// outside a Node.js callback run at the loop's next turn, once however often
// it is asked for; the methods an object gets without the bindings' own;
// and the process-memory promise, refused until the application is ready.
#include <gtest/gtest.h>

#include <uv.h>

#include "common/node/names.h"
#include "common/node/process_bindings.h"
#include "platform/base/process_metrics.h"
#include "platform/base/run_loop.h"
#include "platform/binding/converter.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

// Binds a second ProcessBindings to the loaded environment's process object, on the default uv
// loop, so a test decides when queued work runs by turning that loop.
class ProcessBindingsTest : public test::NodeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartEnvironment());
    bindings_ = std::make_unique<ProcessBindings>(uv_default_loop());
    bindings_->BindTo(isolate(), environment()->process_object());
    Run("globalThis.ticks = 0;");
    // The bindings' own handle does not keep the loop alive; while polling,
    // the embedder's handle does.
    uv_async_init(uv_default_loop(), &keep_alive_, nullptr);
  }
  void TearDown() override {
    // The bindings go while the environment they were bound to still exists, as the base
    // destructor stops it only after TearDown.
    bindings_.reset();
    uv_close(reinterpret_cast<uv_handle_t*>(&keep_alive_), nullptr);
    // uv_close only requests the close. This turn completes it while keep_alive_, a member of the
    // fixture, is still valid memory.
    uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  }

  // Queues a tick outside any Node.js callback, where nothing runs it.
  void QueueTick() { Run("process.nextTick(() => { ticks++; });"); }
  void Activate() { Run("process." + std::string(kActivateLoopMethod) + "();"); }

  std::unique_ptr<ProcessBindings> bindings_;
  uv_async_t keep_alive_;
};

TEST_F(ProcessBindingsTest, ActivatingTwiceFlushesOnce) {
  QueueTick();
  Activate();
  Activate();
  // The second request finds the first still pending and adds nothing.
  EXPECT_EQ(bindings_->pending_count_for_testing(), 1u);
  EXPECT_EQ(RunToString("ticks"), "0");
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  EXPECT_EQ(RunToString("ticks"), "1");
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);

  // A flush must also clear the pending mark: were it left set, this second request would be
  // ignored and ticks would stay at 1.
  QueueTick();
  Activate();
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  EXPECT_EQ(RunToString("ticks"), "2");
}

TEST_F(ProcessBindingsTest, AForgottenEnvironmentIsNotReachedAfterItIsFreed) {
  QueueTick();
  Activate();
  bindings_->ForgetEnvironment(environment()->environment());
  // Forgetting an environment that is no longer pending must do nothing.
  bindings_->ForgetEnvironment(environment()->environment());
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  StopEnvironment();
  // There is nothing to compare here: an entry left pending would make a loop turn use the freed
  // environment, so the test passes by getting through.
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
}

TEST_F(ProcessBindingsTest, AnObjectOfItsOwnGetsTheMethodsOfEveryProcessOnly) {
  auto metrics = platform::base::ProcessMetrics::CreateCurrentProcessMetrics();
  v8::Local<v8::Object> target = v8::Object::New(isolate());
  ProcessBindings::BindProcessMethods(target, metrics.get());
  v8::Local<v8::Object> global = context()->Global();
  // Scripts can only reach the plain object by name, so it becomes the global "own".
  ASSERT_TRUE(global->Set(context(), platform::binding::StringToV8(isolate(), "own"), target)
                  .FromMaybe(false));
  for (std::string_view name : {kCrashMethod, kGetHeapStatisticsMethod, kGetCpuUsageMethod,
                                kGetProcessMemoryMethod})
    EXPECT_EQ(RunToString("typeof own." + std::string(name)), "function") << name;
  for (std::string_view name : {kTakeHeapSnapshotFunction, kActivateLoopMethod})
    EXPECT_EQ(RunToString("typeof own." + std::string(name)), "undefined") << name;
  // This is the first reading taken from these metrics.
  EXPECT_EQ(RunToString("own." + std::string(kGetCpuUsageMethod) + "()." +
                        std::string(kIdleWakeupsKey)),
            "0");
}

TEST_F(ProcessBindingsTest, ProcessMemoryWaitsForTheApplicationToBeReady) {
  // Static, so the lambda can read it without a capture.
  static bool ready = false;
  ProcessBindings::SetAppReadyQuery([] { return ready; });
  const std::string call = "process." + std::string(kGetProcessMemoryMethod) + "()";
  // Both handlers write to outcome, so an empty string means the promise has not settled.
  Run("globalThis.outcome = ''; " + call +
      ".then(() => { outcome = 'resolved'; }, (e) => { outcome = e.message; });");
  auto settle = [this] {
    // Tasks run first because they may settle the promise; its handlers are microtasks and run
    // only at the checkpoint after.
    platform::base::RunLoop().RunUntilIdle();
    isolate()->PerformMicrotaskCheckpoint();
  };
  settle();
  EXPECT_EQ(RunToString("outcome"), kMemoryBeforeReadyError);

  ready = true;
  Run(call + ".then((r) => { outcome = JSON.stringify(Object.keys(r)) + (r." +
      std::string(kResidentSetKey) + " > 0); });");
  isolate()->PerformMicrotaskCheckpoint();
  // A checkpoint alone must not settle the second promise, so outcome still holds the first call's
  // error until settle runs the tasks.
  EXPECT_EQ(RunToString("outcome"), kMemoryBeforeReadyError) << "settled before the dump came";
  settle();
  // Object.keys lists keys in the order they were added, so this fixes their order too; the
  // trailing "true" is the resident size being above zero.
  EXPECT_EQ(RunToString("outcome"), "[\"" + std::string(kResidentSetKey) + "\",\"" +
                                        std::string(kPrivateKey) + "\",\"" +
                                        std::string(kSharedKey) + "\"]true");
  // The query is shared by the whole process and would otherwise still be set for later tests.
  ProcessBindings::SetAppReadyQuery(nullptr);
}

}  // namespace
}  // namespace brivanel
