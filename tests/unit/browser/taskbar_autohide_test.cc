/*
 * Checks which screen edges are reported as held by auto-hiding bars, first through the direct
 * computation and then through a cache that answers at once and queries on a task runner. The
 * fixture supplies two fixed monitors and a runner on mock time, so a query waits until the test
 * runs it. An unknown monitor is first answered with the bottom edge; if the reply differs from
 * the answer held, it is cached and the caller's callback runs.
 */
#include "browser/win/taskbar_autohide.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/test_task_runner.h"
#include "platform/win/shell.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace win = platform::win;
namespace base = platform::base;

// Side by side, meeting at x = 1920, so x = 10 falls on the first monitor and x = 2500 on the
// second.
struct TwoMonitors : win::MonitorSource {
  std::vector<win::MonitorDesc> GetMonitors() const override {
    return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0},
            {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 1.0}};
  }
};

class TaskbarAutohideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTesting();
    win::SetMonitorSource(&monitors_);
    win::SetCursorPos(10, 10);
  }
  void TearDown() override {
    runner_->RunUntilIdle();  // a pending reply holds the runner
    win::SetMonitorSource(nullptr);
    win::ResetForTesting();
  }
  static win::HMONITOR Monitor(int32_t x) {
    return win::MonitorFromPoint({x, 10}, win::MONITOR_DEFAULTTONEAREST);
  }
  // Runs the callback handed out; counts its runs.
  base::OnceClosure Count() {
    // Makes a new closure per call, as each can run only once. It holds a raw pointer to the
    // counter, so it must not run after the fixture is gone.
    return base::BindOnce([](int* n) { ++*n; }, &callbacks_);
  }

  TwoMonitors monitors_;
  std::shared_ptr<base::TestMockTimeTaskRunner> runner_ = std::make_shared<base::TestMockTimeTaskRunner>();
  // Declared after the runner because members are built in order and this one reads it.
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_{runner_};
  int callbacks_ = 0;
};

TEST_F(TaskbarAutohideTest, EdgesOfEachMonitor) {
  struct Case {
    const char* name;
    bool taskbar_hides;
    win::UINT taskbar_edge;
    std::vector<std::pair<size_t, win::UINT>> bars;  // monitor, edge
    int32_t cursor_x;
    int32_t primary;
    int32_t secondary;
  } cases[] = {
      {"nothing hides", false, win::ABE_BOTTOM, {}, 10, 0, 0},
      {"taskbar on the left", true, win::ABE_LEFT, {}, 10, kAutohideEdgeLeft, 0},
      {"taskbar on top, a bar on the right", true, win::ABE_TOP, {{0, win::ABE_RIGHT}}, 10,
       kAutohideEdgeTop | kAutohideEdgeRight, 0},
      {"a shown taskbar is no auto-hide edge", false, win::ABE_LEFT, {{1, win::ABE_TOP}}, 10, 0,
       kAutohideEdgeTop},
      // The taskbar counts for the monitor under the cursor as well.
      {"cursor on the second monitor", true, win::ABE_BOTTOM, {{1, win::ABE_LEFT}}, 2500,
       kAutohideEdgeBottom, kAutohideEdgeLeft | kAutohideEdgeBottom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the bars of one row from counting in the next. The monitor source is set again after
    // the reset, as in SetUp.
    win::ResetForTesting();
    win::SetMonitorSource(&monitors_);
    win::SetTaskbarStateForTesting(c.taskbar_hides, c.taskbar_edge);
    for (const auto& [monitor, edge] : c.bars)
      ASSERT_NE(win::AddAutoHideAppBarForTesting(monitor, edge), nullptr);
    win::SetCursorPos(c.cursor_x, 10);
    // In the last row the taskbar gives the bottom edge to both monitors because the cursor is at
    // 2500. In the other rows the cursor is on the first monitor, so the second reports only its
    // own bars.
    EXPECT_EQ(ComputeAutohideEdges(Monitor(10)), c.primary);
    EXPECT_EQ(ComputeAutohideEdges(Monitor(2500)), c.secondary);
  }
}

TEST_F(TaskbarAutohideTest, CacheAnswersAtOnceAndCallsBackOnChange) {
  win::SetTaskbarStateForTesting(true, win::ABE_LEFT);
  auto edges = std::make_unique<TaskbarAutohideEdges>(runner_);
  // The taskbar is on the left, so this bottom edge is not yet a measured answer.
  EXPECT_EQ(edges->GetAppbarAutohideEdges(Monitor(10), Count()), kAutohideEdgeBottom);
  EXPECT_EQ(runner_->GetPendingTaskCount(), 1u);
  runner_->RunUntilIdle();
  EXPECT_EQ(callbacks_, 1);
  // The new answer is cached; asking again finds the same: no callback.
  EXPECT_EQ(edges->GetAppbarAutohideEdges(Monitor(10), Count()), kAutohideEdgeLeft);
  runner_->RunUntilIdle();
  EXPECT_EQ(callbacks_, 1);

  // A null monitor is answered from the cache and asks nobody.
  EXPECT_EQ(edges->GetAppbarAutohideEdges(nullptr, Count()), kAutohideEdgeBottom);
  EXPECT_FALSE(runner_->HasPendingTask());

  // A reply after the cache's owner is gone is dropped.
  EXPECT_EQ(edges->GetAppbarAutohideEdges(Monitor(2500), Count()), kAutohideEdgeBottom);
  // The cursor is on the first monitor, so the second has no edges and the reply would have
  // differed from the bottom edge just given. The unchanged count therefore shows the reply was
  // dropped, not that it found nothing new.
  edges.reset();
  runner_->RunUntilIdle();
  EXPECT_EQ(callbacks_, 1);
}

TEST_F(TaskbarAutohideTest, NoNewQueryFromInsideTheCallback) {
  win::SetTaskbarStateForTesting(true, win::ABE_TOP);
  TaskbarAutohideEdges edges(runner_);
  // Neither starting value can match the expected ones, so the test fails if the callback never
  // runs.
  int32_t inner = -1;
  size_t pending_inside = 99;
  edges.GetAppbarAutohideEdges(Monitor(10), base::BindOnce(
                                                [](TaskbarAutohideEdges* e, int32_t* answer,
                                                   size_t* pending, base::TestMockTimeTaskRunner* r,
                                                   win::HMONITOR m) {
                                                  *answer = e->GetAppbarAutohideEdges(m, {});
                                                  *pending = r->GetPendingTaskCount();
                                                },
                                                &edges, &inner, &pending_inside, runner_.get(),
                                                Monitor(10)));
  runner_->RunUntilIdle();
  // The inner question already gets the new edge, so the cache must be updated before the callback
  // runs.
  EXPECT_EQ(inner, kAutohideEdgeTop);
  EXPECT_EQ(pending_inside, 0u);
  // Outside the callback, questions go to the worker again.
  edges.GetAppbarAutohideEdges(Monitor(10), {});
  // This query is still pending when the cache goes out of scope; TearDown then runs it with its
  // owner gone.
  EXPECT_EQ(runner_->GetPendingTaskCount(), 1u);
}

}  // namespace
}  // namespace brivanel
