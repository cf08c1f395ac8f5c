// The activate method: script that queued next-tick work outside a Node.js
// callback has it run at the loop's next turn, once however often it asks.
#include <gtest/gtest.h>

#include <uv.h>

#include "common/node/names.h"
#include "common/node/process_bindings.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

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
    bindings_.reset();
    uv_close(reinterpret_cast<uv_handle_t*>(&keep_alive_), nullptr);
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
  EXPECT_EQ(bindings_->pending_count_for_testing(), 1u);
  EXPECT_EQ(RunToString("ticks"), "0");
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  EXPECT_EQ(RunToString("ticks"), "1");
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);

  QueueTick();
  Activate();
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  EXPECT_EQ(RunToString("ticks"), "2");
}

TEST_F(ProcessBindingsTest, AForgottenEnvironmentIsNotReachedAfterItIsFreed) {
  QueueTick();
  Activate();
  bindings_->ForgetEnvironment(environment()->environment());
  bindings_->ForgetEnvironment(environment()->environment());
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  StopEnvironment();
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
}

}  // namespace
}  // namespace brivanel
