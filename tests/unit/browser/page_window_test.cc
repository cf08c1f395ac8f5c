// The page view's layout arithmetic and the page window's unresponsive
// report on mock time.
#include <gtest/gtest.h>

#include "browser/api/window/page_window.h"
#include "browser/ui/devtools_embedder_view.h"
#include "platform/base/test_task_runner.h"

namespace brivanel {
namespace {

using platform::ui::Rect;

// Checks the layout arithmetic of the DevTools embedder and the timing of the unresponsive report,
// with no window shown and no real waiting. The table tests the pure function on its own, and the
// view test then follows the same arithmetic through opening, mirroring and closing. The report
// test moves a mock clock by hand to see when a report fires and when it is dropped.
TEST(DevToolsEmbedderViewTest, StrategyArithmetic) {
  struct Case {
    ContentsResizingStrategy strategy;
    int32_t width, height;
    // What is left after clamping to the view. For (700, 500, 300, 200) in 800 by 600 the width is
    // cut to 800 - 700 = 100 and the height to 600 - 500 = 100. An origin past the far corner is
    // pulled back to (800, 600) with no size.
    Rect contents;
  } cases[] = {
      {{Rect(0, 0, 0, 0), false}, 800, 600, Rect(0, 0, 800, 600)},   // empty: the page fills
      {{Rect(10, 20, 0, 50), false}, 800, 600, Rect(0, 0, 800, 600)},
      {{Rect(0, 0, 0, 0), true}, 800, 600, Rect(0, 0, 0, 0)},        // hidden page
      {{Rect(100, 50, 300, 200), false}, 800, 600, Rect(100, 50, 300, 200)},
      {{Rect(700, 500, 300, 200), false}, 800, 600, Rect(700, 500, 100, 100)},  // clamped
      {{Rect(900, 700, 10, 10), false}, 800, 600, Rect(800, 600, 0, 0)},
      {{Rect(10, 10, 50, 50), false}, -5, -5, Rect(0, 0, 0, 0)},     // negative size
      {{Rect(-50, -10, 9999, 9999), false}, 800, 600, Rect(0, 0, 800, 600)},  // before the edge
  };
  for (const Case& c : cases) {
    EmbedderLayout layout = ApplyContentsResizingStrategy(c.strategy, c.width, c.height);
    // The DevTools get the whole area whatever the strategy, and a negative size counts as 0.
    EXPECT_EQ(layout.devtools, Rect(0, 0, std::max(c.width, 0), std::max(c.height, 0)));
    EXPECT_EQ(layout.contents, c.contents) << c.strategy.bounds.x() << "," << c.width;
  }
}

TEST(DevToolsEmbedderViewTest, BothLayoutsAndRightToLeft) {
  DevToolsEmbedderView view(nullptr, false);
  view.SetBounds(0, 0, 800, 600);
  view.Layout();
  // Closed: the page fills the view, the DevTools stay hidden.
  EXPECT_FALSE(view.devtools_web_view()->GetVisible());
  EXPECT_EQ(view.contents_view()->bounds(), Rect(0, 0, 800, 600));
  view.set_right_to_left(true);
  view.ShowDevTools(nullptr);
  view.SetContentsResizingStrategy({Rect(0, 0, 500, 600), false});
  // The new strategy takes effect without another call to Layout.
  EXPECT_EQ(view.devtools_web_view()->bounds(), Rect(0, 0, 800, 600));
  // Mirrored: the page's left edge is 800 - 0 - 500 = 300.
  EXPECT_EQ(view.contents_view()->bounds(), Rect(300, 0, 500, 600));
  // Closing drops the strategy's bounds from the layout, so the page fills the view again.
  view.CloseDevTools();
  EXPECT_EQ(view.contents_view()->bounds(), Rect(0, 0, 800, 600));
  // Without a DevTools window the title stays the default.
  std::u16string title = view.GetTitle();
  view.SetTitle(u"other");
  EXPECT_EQ(view.GetTitle(), title);
}

TEST(UnresponsiveReportTest, EarlierDeadlineStandsAndCancelDrops) {
  auto runner = std::make_shared<platform::base::TestMockTimeTaskRunner>();
  platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock(runner);
  int reports = 0;
  UnresponsiveReport report(platform::base::BindRepeating([](int* n) { ++*n; }, &reports));
  using platform::base::TimeDelta;
  report.Schedule(TimeDelta::FromMilliseconds(5000));
  runner->FastForwardBy(TimeDelta::FromMilliseconds(4000));
  // If this call replaced the first one, the report would be due at 9000 ms. It fires at 5000 ms,
  // and just once.
  report.Schedule(TimeDelta::FromMilliseconds(5000));  // a second click: no new deadline
  runner->FastForwardBy(TimeDelta::FromMilliseconds(1000));
  EXPECT_EQ(reports, 1);
  // After a report has fired a new one can be scheduled. The clock then passes its 50 ms, and the
  // count stays at 1 because of the cancel.
  report.Schedule(TimeDelta::FromMilliseconds(50));
  report.Cancel();  // the responsive notice
  runner->FastForwardBy(TimeDelta::FromMilliseconds(100));
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(report.scheduled());
}

}  // namespace
}  // namespace brivanel
