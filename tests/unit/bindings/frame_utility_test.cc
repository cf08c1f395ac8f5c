// The browser's frame-utility receiver: temporary zoom levels into the
// session's zoom map and back, non-finite levels as bad messages, the
// first-layout notice as the page's show-ready event for its main frame
// only, and platform pages without a page object.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <v8.h>
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "browser/api/page/web_page_names.h"
#include "browser/session_context.h"
#include "common/api/event_emitter_module.h"
#include "common/app_paths.h"
#include "common/bindings/names.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/binding/converter.h"
#include "platform/content/content_client.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scripted_renderer.h"
#include "tests/unit/bindings/scripted_page_test.h"
#include "browser/api/page/frame_utility_receiver.h"
#include "platform/content/browser_context.h"
#include "platform/content/host_zoom_map.h"

namespace brivanel {
namespace {

// Sends wire::FrameUtility messages to the browser's receiver and checks what they change: the
// zoom map of the browser context, the count of refused messages, or an event that script counts.
// Each test connects to a frame, sends through the remote, and lets the message loop run before
// looking, since messages are not handled at the call. Queries use their own run loop, which the
// reply ends. Quoted puts a name into script source without escaping, so it suits only text free
// of quotes and backslashes.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

class FrameUtilityTest : public test::ScriptedPageTest {
 protected:
  // Reads the zoom map directly, not through the receiver under test. The level is filed under
  // process and routing ids, so the main frame is fetched on every call to follow a page that was
  // loaded again.
  static double TemporaryLevel(platform::content::WebContents* contents) {
    platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
    return contents->GetBrowserContext()
        ->GetDefaultStoragePartition()
        ->GetHostZoomMap()
        ->GetZoomLevelForView(main->GetProcess()->GetID(), main->GetRoutingID(), "", "");
  }
};

using Connection = test::Connection<wire::FrameUtility>;
// The result holds the remote to send through and a flag, behind a pointer, that tells whether the
// connection was closed.
Connection Connect(platform::content::RenderFrameHost* frame) {
  return test::Connect<wire::FrameUtility, FrameUtilityReceiver>(frame);
}

TEST_F(FrameUtilityTest, LevelsAreTheSessionsTemporaryOnesAndNonFiniteOnesAreBadMessages) {
  WebPage* page = LoadedPage();
  platform::content::WebContents* contents = page->web_contents();
  platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  // Taken before any connection is made, so that a return to this number means the case's receiver
  // is gone.
  const int before = FrameUtilityReceiver::CountForTesting();
  // [level sent, refused as a bad message]; the level kept is the last
  // sound one.
  const struct {
    double level;
    bool refused;
  } cases[] = {
      {2.5, false},
      {-1, false},
      {std::nan(""), true},
      {std::numeric_limits<double>::infinity(), true},
      {-std::numeric_limits<double>::infinity(), true},
      {0, false},
  };
  // Follows what the map should hold. After 2.5 and -1 it is -1, and the NaN case must leave that
  // in place.
  double kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The count runs on across cases, so each case compares with its own starting value.
    const int bad = platform::content::RenderProcessHost::BadMessageCount(
        platform::content::BadMessageReason::kRuntimeMessageRefused);
    // Each case needs a fresh connection because a refused level closes the one it came through.
    Connection connection = Connect(main);
    connection.remote->SetTemporaryZoomLevel(c.level);
    RunUntilIdle();
    if (!c.refused) kept = c.level;
    EXPECT_EQ(TemporaryLevel(contents), kept);
    EXPECT_EQ(platform::content::RenderProcessHost::BadMessageCount(
                  platform::content::BadMessageReason::kRuntimeMessageRefused),
              bad + (c.refused ? 1 : 0));
    EXPECT_EQ(*connection.closed, c.refused);
    if (c.refused) {
      EXPECT_EQ(FrameUtilityReceiver::CountForTesting(), before);
      // The killed renderer's page loads again for the next case.
      if (!main->IsRenderFrameLive()) {
        // The order matters: the old page is destroyed and the loop drained before a new one
        // loads. The contents and main frame pointers belong to the old page and must then be
        // fetched again, and kept returns to 0 because the new page has had no level set.
        page->Destroy();
        RunUntilIdle();
        page = LoadedPage();
        contents = page->web_contents();
        main = contents->GetPrimaryMainFrame();
        kept = 0;
      }
      // A closed connection would not answer the query below, and its loop would then wait without
      // end.
      continue;
    }
    // None of the cases sends -100, so it stands for "not answered".
    double answered = -100;
    platform::base::RunLoop loop;
    connection.remote->GetZoomLevel(platform::base::BindOnce(
        [](double* out, platform::base::RunLoop* loop, double level) {
          *out = level;
          loop->Quit();
        },
        &answered, &loop));
    // Blocks until the reply quits the loop, which keeps the locals whose addresses the callback
    // holds alive until it has run.
    loop.Run();
    EXPECT_EQ(answered, c.level);
  }
}

TEST_F(FrameUtilityTest, OnlyTheMainFramesNoticeEmitsAndPagesWithoutAPageObjectChangeNothing) {
  WebPage* page = LoadedPage();
  platform::content::WebContents* contents = page->web_contents();
  platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  platform::content::RenderFrameHost* sub = nullptr;
  contents->ForEachRenderFrameHost(platform::base::BindRepeating(
      [](platform::content::RenderFrameHost** out, platform::content::RenderFrameHost* frame) {
        // The page has one main frame without a parent, so whatever passes this test is a
        // subframe. If there are several, the last one visited is used.
        if (frame->GetParent()) *out = frame;
      },
      &sub));
  ASSERT_TRUE(sub);
  // The counter and listener are in place before either notice is sent. The counter is a global so
  // that later Run calls can read it.
  Run("globalThis.shown = 0; page.on(" + Quoted(kPageReadyToShowEvent) + ", () => shown++);");
  Connection sub_connection = Connect(sub);
  // The subframe goes first, while the count is still 0, so an event wrongly emitted for it cannot
  // be mistaken for the main frame's.
  sub_connection.remote->OnFrameNotice();
  RunUntilIdle();
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("String(shown)")), "0");
  Connection main_connection = Connect(main);
  main_connection.remote->OnFrameNotice();
  RunUntilIdle();
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("String(shown)")), "1");

  // A platform page of no page object: nothing is kept, the query still
  // ends (with the default level).
  std::unique_ptr<platform::content::WebContents> bare =
      platform::content::WebContents::Create(
          platform::content::WebContents::CreateParams(contents->GetBrowserContext()));
  ASSERT_TRUE(bare->GetController().LoadURLWithParams(
      platform::content::LoadURLParams(platform::base::Url(kMain))));
  RunUntilIdle();
  platform::content::RenderFrameHost* bare_main = bare->GetPrimaryMainFrame();
  ASSERT_TRUE(bare_main && bare_main->IsRenderFrameLive());
  // Confirms the setup: without this the checks below might be testing an ordinary page.
  ASSERT_EQ(WebPage::FromContents(bare.get()), nullptr);
  Connection bare_connection = Connect(bare_main);
  // 3 is a finite level that a page with a page object would keep. Here it must vanish without a
  // trace.
  bare_connection.remote->SetTemporaryZoomLevel(3);
  double answered = -100;
  platform::base::RunLoop loop;
  bare_connection.remote->GetZoomLevel(platform::base::BindOnce(
      [](double* out, platform::base::RunLoop* loop, double level) {
        *out = level;
        loop->Quit();
      },
      &answered, &loop));
  loop.Run();
  // 0 rather than 3 shows the level was dropped, and rather than -100 that the query was still
  // answered.
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(TemporaryLevel(bare.get()), 0);
}

}  // namespace
}  // namespace brivanel
