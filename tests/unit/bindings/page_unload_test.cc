// A page's before-unload answer and its renderer's hangs on the scripted
// renderer: what the page's window hears, and whether the page goes.
#include <string>

#include <gtest/gtest.h>

#include "browser/api/window/page_window_names.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "browser/api/page/web_page.h"
#include "platform/base/run_loop.h"
#include "platform/base/time.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

// Records what the page tells its window. It lives on the test's stack, so it must be removed from
// a page that outlives it.
struct WindowSide : WebPageObserver {
  // Each notice ends in a space, so one string comparison checks which notices came, how often and
  // in what order.
  void OnCloseRefused() override { notices += "refused "; }
  void OnRendererUnresponsive() override {
    notices += "unresponsive ";
    // Running the closure uses it up, and the check lets tests that set none go on.
    if (on_unresponsive) std::move(on_unresponsive).Run();
  }
  void OnRendererResponsive() override { notices += "responsive "; }
  void OnWebPageDestroyed(WebPage*) override { gone = true; }
  std::string notices;
  bool gone = false;
  platform::base::OnceClosure on_unresponsive;
};

class PageUnloadTest : public test::ScriptedPageTest {
 protected:
  std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
};

TEST_F(PageUnloadTest, AKeptPageStaysAndTellsItsWindowTheCloseWasRefused) {
  const std::string window_rule = "(e, proceed) => { if (!proceed) e.preventDefault(); }";
  const struct {
    // The answer the scripted renderer gives to before-unload; a listener that prevents the
    // event's default can still keep the page.
    bool proceed;
    std::string listener;  // on the answer's event; empty: none
    bool closed;
    std::string notices;
  } cases[] = {
      {true, "", true, ""},
      // The handlers said no but nobody keeps the page: it goes, and a
      // refusal would strand a pending quit behind a window already gone.
      {false, "", true, ""},
      {true, window_rule, true, ""},
      {false, window_rule, false, "refused "},            // a window's page
      {true, "(e) => e.preventDefault()", false, "refused "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.proceed) + " " + c.listener);
    renderers_.SetBeforeUnloadProceed(c.proceed);
    WebPage* page = LoadedPage();
    WindowSide window;
    page->AddObserver(&window);
    // Registered before the case's own listener and never prevents the default, so it records the
    // answer without affecting the outcome.
    Run("globalThis.heard = []; page.on(" + Quoted(kPageBeforeUnloadAnswerEvent) +
        ", (e, proceed) => heard.push(proceed));");
    if (!c.listener.empty())
      Run("page.on(" + Quoted(kPageBeforeUnloadAnswerEvent) + ", " + c.listener + ");");
    // The count runs on across the cases, so each compares with its own starting value.
    const int closes = renderers_.closes();
    page->web_contents()->DispatchBeforeUnload(false);
    RunUntilIdle();
    EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("JSON.stringify(heard)")),
              c.proceed ? "[true]" : "[false]");
    EXPECT_EQ(window.notices, c.notices);
    EXPECT_EQ(renderers_.closes() > closes, c.closed);
    EXPECT_EQ(window.gone, c.closed);
    // A page that went must not be touched again. A kept one is released here, with the observer
    // removed first because `window` dies at the end of this round.
    if (!window.gone) {
      page->RemoveObserver(&window);
      page->Destroy();
      RunUntilIdle();
    }
  }
}

TEST_F(PageUnloadTest, AHungRendererReachesTheWindowAndItsAnswerToo) {
  WebPage* page = LoadedPage();
  WindowSide window;
  page->AddObserver(&window);
  Run("globalThis.events = []; for (const name of [" + Quoted(kWindowUnresponsiveEvent) + ", " +
      Quoted(kWindowResponsiveEvent) + "]) page.on(name, () => events.push(name));");
  // Set before the dispatch, so that the answer is held back and the 10 ms limit runs out.
  renderers_.SetHung(true);
  page->web_contents()->SetHangTimeout(platform::base::TimeDelta::FromMilliseconds(10));
  platform::base::RunLoop loop;
  // The loop ends at the unresponsive notice, so the answer is released only after the hang was
  // reported.
  window.on_unresponsive = loop.QuitClosure();
  page->web_contents()->DispatchBeforeUnload(false);
  loop.Run();
  // Lets the held answer through, which brings the responsive notice.
  renderers_.ReleaseHeld();
  RunUntilIdle();
  EXPECT_EQ(window.notices, "unresponsive responsive ");
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("events.join()")),
            std::string(kWindowUnresponsiveEvent) + "," + std::string(kWindowResponsiveEvent));
  // The late answer may have closed the page, and then its pointer is no longer valid.
  if (!window.gone) page->RemoveObserver(&window);
}

}  // namespace
}  // namespace brivanel
