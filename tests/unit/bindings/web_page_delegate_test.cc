// The page's answers to its platform page's delegate: open-URL requests,
// the events of console lines, target URLs, zoom gestures and the size
// notice, keys before and after the page, focus and visibility, HTML full
// screen with its window, permission answers that outlive the page, the
// draggable area, and the next child's options.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/view/page_view.h"
#include "browser/api/window/page_window_names.h"
#include "browser/api/page/web_page_bindings.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "browser/page/page_services.h"
#include "common/bindings/input_event_converter.h"
#include "platform/binding/converter.h"
#include "platform/views/hit_test.h"
#include "tests/unit/bindings/scripted_page_test.h"
#include "tests/unit/browser/recording_host_window.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::ui::InputEvent;
using platform::ui::NativeKeyboardEvent;

// A window that is full screen when told, and keeps the keys it is given.
class KeyedWindow : public test::RecordingHostWindow {
 public:
  // The new state is readable as soon as the call returns, so the tests can compare IsFullScreen()
  // without waiting for a window system.
  void SetFullScreen(bool on) override {
    RecordingHostWindow::SetFullScreen(on);
    full_screen_ = on;
  }
  bool IsFullScreen() const override { return full_screen_; }
  void HandleKeyboardEvent(const NativeKeyboardEvent& event) override {
    keys.push_back(event.windows_key_code);
  }
  // Codes in order of arrival. Tests give each key a different code, so the list tells which of
  // them reached the window.
  std::vector<int32_t> keys;

 private:
  bool full_screen_ = false;
};

// The code matters just to tests that look at which keys a window received; the others take the
// default.
NativeKeyboardEvent Key(InputEvent::Type type, int32_t code = 65) {
  NativeKeyboardEvent event;
  event.set_type(type);
  event.windows_key_code = code;
  return event;
}

class WebPageDelegateTest : public test::ScriptedPageTest {
 protected:
  // Every argument after the event object of `names`' events goes to `log`
  // (a keyboard event as its type).
  void Record(const std::vector<std::string_view>& names) {
    // Gives a script list such as 'a','b', whose trailing comma an array literal allows. The names
    // go in unescaped, so they must not contain a quote.
    std::string list;
    for (std::string_view name : names) list += "'" + std::string(name) + "',";
    // Needs the `page` global, so a page has to be loaded first. Each entry is the event's name
    // followed by its arguments, for example [name, 30, 40] for an event with two numbers. The
    // listeners look `log` up when they run, so a test can empty it with `log = []` and keep
    // recording.
    Run("globalThis.log = []; for (const n of [" + list + "]) page.on(n, (e, ...a) => {"
        "  log.push([n, ...a.map((v) => v && v." + std::string(kTypeKey) + " !== undefined ? v." +
        std::string(kTypeKey) + " : v)]); });");
  }
  std::string Log() {
    return platform::binding::V8ToString(isolate(), Run("JSON.stringify(log)"));
  }
  // Adds the quotes and escapes nothing, which is enough for names that JSON writes unchanged.
  static std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
};

TEST_F(WebPageDelegateTest, OpenUrlRequests) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  Record({kPageOpenWindowEvent});
  // Just the current tab is navigated by the page itself. The other dispositions are left to
  // script: it gets an event and the caller gets no contents.
  const struct {
    content::WindowOpenDisposition disposition;
    bool navigates;
  } cases[] = {
      {content::WindowOpenDisposition::kCurrentTab, true},
      {content::WindowOpenDisposition::kNewForegroundTab, false},
      {content::WindowOpenDisposition::kNewWindow, false},
      {content::WindowOpenDisposition::kSaveToDisk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.disposition));
    // Drops the entries of the previous case, since log[0] below must belong to this one.
    Run("log = []");
    content::OpenURLParams params;
    params.url = platform::base::Url("data:text/html,next");
    params.disposition = c.disposition;
    content::WebContents* opened = page->OpenURLFromTab(contents, params);
    if (c.navigates) {
      // The visible URL is already the new one when the call returns, though the navigation is
      // still under way; no open-window event may have been sent.
      EXPECT_EQ(opened, contents);
      EXPECT_EQ(contents->GetVisibleURL().spec(), "data:text/html,next");
      EXPECT_EQ(Log(), "[]");
      // Lets the navigation finish, so that it does not run into the next case.
      RunUntilIdle();
    } else {
      // The event is sent inside the call, so it is in the log without running the loop. Index 0
      // is the event's name, which makes index 5 the referrer; it is filtered out and not
      // compared.
      EXPECT_EQ(opened, nullptr);
      // URL, empty frame name, disposition, empty features, referrer, body.
      EXPECT_EQ(platform::binding::V8ToString(
                    isolate(), Run("JSON.stringify(log[0].filter((v, i) => i !== 5))")),
                "[" + Quoted(kPageOpenWindowEvent) + ",\"data:text/html,next\",\"\"," +
                    Quoted(WindowOpenDispositionText(static_cast<int>(c.disposition))) +
                    ",\"\",null]");
    }
  }
}

TEST_F(WebPageDelegateTest, ConsoleTargetUrlZoomAndSizeBecomeEvents) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  Record({kPageConsoleEvent, kPageTargetUrlEvent, kPageZoomEvent, kPagePreferredSizeEvent});
  // False tells the platform to go on and log the line itself, because no listener has prevented
  // the event yet.
  EXPECT_FALSE(page->DidAddMessageToConsole(contents, 2, u"hi", 7, u"app.js"));
  page->UpdateTargetURL(contents, platform::base::Url("https://x.test/a"));
  // An empty URL is an event too, with an empty text: listeners learn from it that there is no
  // target any more.
  page->UpdateTargetURL(contents, platform::base::Url());
  page->ContentsZoomChange(true);
  page->ContentsZoomChange(false);
  page->ResizeDueToAutoResize(contents, platform::ui::Size(30, 40));
  // All six events are sent synchronously and in call order, so one comparison covers names,
  // arguments and sequence. The event object itself is not in the log.
  EXPECT_EQ(Log(), "[[" + Quoted(kPageConsoleEvent) + ",2,\"hi\",7,\"app.js\"],[" +
                       Quoted(kPageTargetUrlEvent) + ",\"https://x.test/a\"],[" +
                       Quoted(kPageTargetUrlEvent) + ",\"\"],[" + Quoted(kPageZoomEvent) + "," +
                       Quoted(kZoomInText) + "],[" + Quoted(kPageZoomEvent) + "," +
                       Quoted(kZoomOutText) + "],[" + Quoted(kPagePreferredSizeEvent) +
                       ",{\"width\":30,\"height\":40}]]");
  // A prevented console line is the page's: it is not logged.
  Run("page.on('" + std::string(kPageConsoleEvent) + "', (e) => e.preventDefault())");
  // The recording listener is still attached; one listener that prevents the event is enough to
  // turn the answer to true.
  EXPECT_TRUE(page->DidAddMessageToConsole(contents, 0, u"quiet", 1, u""));
}

TEST_F(WebPageDelegateTest, KeysBeforeThePage) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  // The recorder is added before the preventing listener and so still logs the key-ups that the
  // other one prevents.
  Record({kPageKeyInterceptEvent});
  // Key-ups are prevented.
  Run("page.on('" + std::string(kPageKeyInterceptEvent) + "', (e, k) => { if (k." +
      std::string(kTypeKey) + " === '" + std::string(InputEventTypeName(InputEvent::kKeyUp)) +
      "') e.preventDefault(); })");
  // The two flags are separate because an offered key may still be let through: `emitted` is what
  // listeners saw, `handled` is whether the page is kept from getting the key.
  const struct {
    InputEvent::Type type;
    bool emitted;
    bool handled;
  } cases[] = {
      // A raw key-down reaches listeners as a key-down; here it is let through.
      {InputEvent::kRawKeyDown, true, false},
      {InputEvent::kKeyUp, true, true},
      // Characters are never offered.
      {InputEvent::kChar, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Run("log = []");
    EXPECT_EQ(page->PreHandleKeyboardEvent(contents, Key(c.type)) ==
                  content::KeyboardEventProcessingResult::kHandled,
              c.handled);
    // The log holds the type's name as script sees it, so a raw key-down is expected under the
    // name of a key-down.
    EXPECT_EQ(Log(), c.emitted ? "[[" + Quoted(kPageKeyInterceptEvent) + "," +
                                     Quoted(InputEventTypeName(c.type == InputEvent::kRawKeyDown
                                                                   ? InputEvent::kKeyDown
                                                                   : c.type)) +
                                     "]]"
                               : "[]");
  }
  // Through the platform page: a prevented key-up is handled before the page.
  bool handled = false;
  // The callback writes through a pointer to the local `handled`, so the loop has to run before
  // the test ends. The false it starts with is also what an unhandled key would leave.
  contents->ForwardKeyboardEvent(Key(InputEvent::kKeyUp),
                                 platform::base::BindOnce([](bool* out, bool h) { *out = h; },
                                                          &handled));
  RunUntilIdle();
  EXPECT_TRUE(handled);
}

TEST_F(WebPageDelegateTest, UnhandledKeysGoToTheOwnerWindow) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  // No window: nobody handles it.
  EXPECT_FALSE(page->HandleKeyboardEvent(contents, Key(InputEvent::kRawKeyDown, 1)));
  // The window lives on the stack while the page belongs to the fixture, so the page must be told
  // to let go of it before the test returns.
  KeyedWindow window;
  page->SetOwnerWindow(&window);
  // A key the page does not handle goes from the renderer to the window.
  contents->ForwardKeyboardEvent(Key(InputEvent::kRawKeyDown, 2));
  RunUntilIdle();
  // Key 1 came before there was a window and is not kept for later, so the list starts with 2.
  EXPECT_EQ(window.keys, std::vector<int32_t>{2});
  // The page may ask for its keys not to be forwarded.
  ScriptDictionary options(isolate(), Run("({'" + std::string(kKeyboardForwardingOffPreference) +
                                          "': true})").As<v8::Object>());
  // Changes the preference of a page that is already loaded; it applies from the next key on.
  PagePreferences::FromWebPage(contents)->SetFromOptions(options);
  // With forwarding off the answer is the same as without a window: false, and the window sees
  // nothing of key 3.
  EXPECT_FALSE(page->HandleKeyboardEvent(contents, Key(InputEvent::kRawKeyDown, 3)));
  EXPECT_EQ(window.keys, std::vector<int32_t>{2});
  page->SetOwnerWindow(nullptr);
}

TEST_F(WebPageDelegateTest, FocusAndVisibilityReachThePage) {
  WebPage* page = LoadedPage();
  Record({kPageFocusEvent, kPageBlurEvent});
  page->SetPageFocused(true);
  // Repeats the state on purpose: the log at the end must still hold a single focus event.
  page->SetPageFocused(true);
  page->SetPageVisible(false);
  RunUntilIdle();
  // The renderer's state is an optional, so a value that never arrived would differ from false as
  // well as from true. It arrives through the loop, hence RunUntilIdle before each group of
  // checks.
  EXPECT_EQ(renderers_.focused(), std::optional<bool>(true));
  EXPECT_EQ(renderers_.visible(), std::optional<bool>(false));
  page->SetPageFocused(false);
  page->SetPageVisible(true);
  RunUntilIdle();
  EXPECT_EQ(renderers_.focused(), std::optional<bool>(false));
  EXPECT_EQ(renderers_.visible(), std::optional<bool>(true));
  // One event per change.
  EXPECT_EQ(Log(), "[[" + Quoted(kPageFocusEvent) + "],[" + Quoted(kPageBlurEvent) + "]]");
}

TEST_F(WebPageDelegateTest, HtmlFullScreenWithTheOwnerWindow) {
  // `window_full_before` is also what the window must return to on leaving. A window that was full
  // screen already therefore stays so, while one that followed the page goes back to normal.
  const struct {
    const char* name;
    bool window_full_before;
    bool keep_in_page;
    bool window_full_during;
  } cases[] = {
      {"window follows", false, false, true},
      {"window already full screen stays so", true, false, true},
      {"kept in the page", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The preference is given when the page is created, so each case loads a page of its own.
    WebPage* page = LoadedPage(c.keep_in_page
                                   ? "'" + std::string(kKeepFullScreenInPagePreference) + "': true"
                                   : "");
    content::WebContents* contents = page->web_contents();
    Record({kPageEnterHtmlFullScreenEvent, kPageLeaveHtmlFullScreenEvent});
    KeyedWindow window;
    // Set before the window is attached, so that the page finds it full screen already.
    if (c.window_full_before) window.SetFullScreen(true);
    page->SetOwnerWindow(&window);

    page->EnterFullscreenModeForTab(contents->GetPrimaryMainFrame(), {});
    // The permission is answered later, never inside the request.
    EXPECT_FALSE(page->IsHtmlFullscreen());
    RunUntilIdle();
    EXPECT_TRUE(page->IsHtmlFullscreen());
    EXPECT_TRUE(page->IsFullscreenForTabOrPending(contents));
    // The page counts as full screen in each case and the renderer is told so; the preference just
    // keeps the window out of it.
    EXPECT_EQ(window.IsFullScreen(), c.window_full_during);
    EXPECT_EQ(renderers_.fullscreen(), std::optional<bool>(true));

    page->ExitFullscreenModeForTab(contents);
    RunUntilIdle();
    EXPECT_FALSE(page->IsHtmlFullscreen());
    EXPECT_EQ(window.IsFullScreen(), c.window_full_before);
    EXPECT_EQ(renderers_.fullscreen(), std::optional<bool>(false));
    EXPECT_EQ(Log(), "[[" + Quoted(kPageEnterHtmlFullScreenEvent) + "],[" +
                         Quoted(kPageLeaveHtmlFullScreenEvent) + "]]");
    // The window ends with this iteration, so the page lets go of it first. Destroying the page
    // and running the loop then clears the way for the next case's page.
    page->SetOwnerWindow(nullptr);
    page->Destroy();
    RunUntilIdle();
  }
}

TEST_F(WebPageDelegateTest, PermissionAnswersAfterThePageWentGrantNothing) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  KeyedWindow window;
  page->SetOwnerWindow(&window);
  // Camera and microphone checks are the session's: granted while it has
  // no check handler.
  EXPECT_TRUE(page->CheckMediaAccessPermission(contents->GetPrimaryMainFrame(), "data:",
                                                content::MediaStreamType::kDeviceVideoCapture));
  // The page's end is posted first, so the answers find it gone.
  page->Destroy();
  page->EnterFullscreenModeForTab(contents->GetPrimaryMainFrame(), {});
  page->RequestPointerLock(contents, true, false);
  page->RequestKeyboardLock(contents, false);
  // Runs the deletion first and then the answers. The window is still alive here, which matters as
  // it was not detached from the page.
  RunUntilIdle();
  EXPECT_FALSE(window.IsFullScreen());
  // No value at all: the renderer was told neither to enter nor to leave full screen.
  EXPECT_EQ(renderers_.fullscreen(), std::nullopt);
}

TEST_F(WebPageDelegateTest, DraggableRegionsOnlyForFramelessWindows) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  // The first area can be dragged and the second is cut out of it, which leaves x from 0 up to 80
  // in a strip 30 high.
  const std::vector<content::DraggableRegion> regions = {
      {true, platform::ui::Rect(0, 0, 100, 30)}, {false, platform::ui::Rect(80, 0, 20, 30)}};
  KeyedWindow window;
  page->SetOwnerWindow(&window);
  page->DraggableRegionsChanged(regions, contents);
  // The window has a frame at first, so the regions are dropped rather than kept for later; they
  // have to be sent again once the frame is gone.
  EXPECT_EQ(page->draggable_region(), nullptr);
  window.set_has_frame(false);
  page->DraggableRegionsChanged(regions, contents);
  ASSERT_NE(page->draggable_region(), nullptr);
  EXPECT_TRUE(page->draggable_region()->Contains(platform::ui::Point(10, 10)));
  // x = 90 lies in the part from 80 to 100 that was cut out, although the first rectangle covers
  // it too.
  EXPECT_FALSE(page->draggable_region()->Contains(platform::ui::Point(90, 10)));
  page->SetOwnerWindow(nullptr);
}

TEST_F(WebPageDelegateTest, PageViewHitTestDragsOnlyFramelessWindows) {
  WebPage* page = LoadedPage();
  // The view is built around the existing page, passed to its constructor through the `page`
  // global, and does not create one of its own.
  v8::Local<v8::Object> options = Run("({'" + std::string(kContentPageKey) + "': page})").As<v8::Object>();
  v8::Local<v8::Value> argv[] = {options};
  v8::Local<v8::Object> wrapper =
      WebPageView::GetConstructor(isolate())->NewInstance(context(), 1, argv).ToLocalChecked();
  WebPageView* view = UnwrapNativeObject<WebPageView>(isolate(), wrapper);
  ASSERT_NE(view, nullptr);
  KeyedWindow window;
  window.set_has_frame(false);
  page->SetOwnerWindow(&window);
  // Sent while the window is frameless, since a framed one would leave the page without a
  // draggable area.
  page->DraggableRegionsChanged(
      {{true, platform::ui::Rect(0, 0, 100, 30)}, {false, platform::ui::Rect(80, 0, 20, 30)}},
      page->web_contents());
  const struct {
    bool framed;
    platform::ui::Point point;
    int32_t code;
  } cases[] = {
      {false, {10, 10}, platform::views::HTCAPTION},
      {false, {90, 10}, platform::views::HTNOWHERE},  // a region cut out of the drag area
      {false, {10, 50}, platform::views::HTNOWHERE},
      // A window given a frame after the regions came is moved by its frame.
      {true, {10, 10}, platform::views::HTNOWHERE},
  };
  for (const auto& c : cases) {
    // The regions are not sent again, so the last case has the same area as the first and differs
    // in the frame alone. The hit test therefore has to ask the window each time.
    window.set_has_frame(c.framed);
    EXPECT_EQ(view->NonClientHitTest(c.point), c.code) << c.framed << " " << c.point.x;
  }
  page->SetOwnerWindow(nullptr);
  // The page goes while the isolate lives: its view lets go of it then.
  page->Destroy();
  RunUntilIdle();
  // The wrapper is still held by this test, so the view outlives its page and must answer with
  // null instead of a stale pointer.
  EXPECT_EQ(view->page(), nullptr);
}

TEST_F(WebPageDelegateTest, NextChildOptionsApplyToOneChild) {
  content::DocumentScript opener;
  content::PageRequest open;
  open.kind = content::PageRequest::kOpen;
  open.url = kSub;
  // Two identical requests, so that any difference between the children can come just from the
  // options.
  opener.requests = {open, open};
  renderers_.SetScript("data:text/html,opener", opener);
  WebPage* page = LoadedPage();
  // Set before the opener loads, because its script opens both children while loading.
  page->SetNextChildOptions(
      isolate(), Run("({'" + std::string(kKeyboardForwardingOffPreference) + "': true})")
                     .As<v8::Object>());
  platform::base::RunLoop loop;
  SetQuitGlobal(&loop);
  // Children are stored in the order they are announced, and the second one ends the loop. This
  // listener must be in place before the load starts, or the loop could wait for a child that has
  // already been announced.
  Run("globalThis.children = []; page.on('" + std::string(kPageNewContentsEvent) +
      "', (e, child) => { children.push(child); if (children.length === 2) quit(); });");
  ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, "data:text/html,opener", {}));
  loop.Run();
  ASSERT_EQ(Run("children.length")->Int32Value(context()).FromJust(), 2);
  bool forwarding_off[2];
  for (int i = 0; i < 2; ++i) {
    // Turns the script object back into its native page, whose preferences can then be read
    // directly.
    auto* child = UnwrapNativeObject<WebPage>(isolate(), Run("children[" + std::to_string(i) + "]"));
    ASSERT_NE(child, nullptr);
    forwarding_off[i] = PagePreferences::FromWebPage(child->web_contents())->keyboard_forwarding_off();
  }
  // The first child uses the options up, and the second gets the defaults.
  EXPECT_TRUE(forwarding_off[0]);
  EXPECT_FALSE(forwarding_off[1]);
}

}  // namespace
}  // namespace brivanel

namespace brivanel {
namespace {

// A dialog nothing can answer is answered (false, "") at once, so the page's
// script is never left blocked; so is a before-unload without a page.
TEST_F(WebPageDelegateTest, DialogsNothingCanAnswerAreAnsweredAtOnce) {
  WebPage* page = LoadedPage();
  content::WebContents* contents = page->web_contents();
  content::JavaScriptDialogManager* manager = page->GetJavaScriptDialogManager(contents);
  // Contents made directly from the platform in the same browser context, with no WebPage around
  // them, so the manager finds no page to ask.
  auto other = content::WebContents::Create(content::WebContents::CreateParams(
      contents->GetBrowserContext()));
  // Starts with values that differ from the refusal (false, ""), so a matching result shows that
  // the callback really ran. The count shows that it ran once.
  struct Answer {
    int calls = 0;
    bool success = true;
    std::u16string input = u"unset";
  };
  // The callback keeps a plain pointer, so the Answer must outlive any callback that is still
  // held.
  auto answer_into = [](Answer* out) {
    return platform::base::BindOnce(
        [](Answer* out, bool success, const std::u16string& input) {
          ++out->calls;
          out->success = success;
          out->input = input;
        },
        out);
  };
  bool suppressed = false;
  {
    SCOPED_TRACE("no page");
    Answer dialog, unload;
    manager->RunJavaScriptDialog(other.get(), other->GetPrimaryMainFrame(),
                                 content::JavaScriptDialogType::kPrompt, u"m", u"d",
                                 answer_into(&dialog), &suppressed);
    manager->RunBeforeUnloadDialog(other.get(), other->GetPrimaryMainFrame(), false,
                                   answer_into(&unload));
    // The loop has not run since the requests, so both answers were given inside the calls. The
    // prompt's default text "d" is not passed on as input.
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_FALSE(dialog.success);
    EXPECT_EQ(dialog.input, u"");
    EXPECT_EQ(unload.calls, 1);
    EXPECT_FALSE(unload.success);
  }
  {
    SCOPED_TRACE("no listener");
    Answer dialog;
    // Here there is a page but nobody listens for the event, and the result is the same refusal.
    manager->RunJavaScriptDialog(contents, contents->GetPrimaryMainFrame(),
                                 content::JavaScriptDialogType::kConfirm, u"m", u"",
                                 answer_into(&dialog), &suppressed);
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_FALSE(dialog.success);
  }
  {
    SCOPED_TRACE("a listener that keeps the answer");
    Run("globalThis.answers = []; page.on('" + std::string(kPageDialogEvent) +
        "', (details, answer) => answers.push(answer));");
    Answer dialog;
    manager->RunJavaScriptDialog(contents, contents->GetPrimaryMainFrame(),
                                 content::JavaScriptDialogType::kPrompt, u"m", u"d",
                                 answer_into(&dialog), &suppressed);
    // With a listener the manager waits: the dialog stays open until script calls the function it
    // was given.
    EXPECT_EQ(dialog.calls, 0);
    // A call that does not convert answers nothing; the first that does counts.
    EXPECT_FALSE(RunExpectingError("answers[0]()").empty());
    // The failed call above did not use the answer up, so (true, 'yes') still counts. The second
    // call here is ignored, which the count of 1 confirms.
    Run("answers[0](true, 'yes'); answers[0](false, 'no');");
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_TRUE(dialog.success);
    EXPECT_EQ(dialog.input, u"yes");
  }
  {
    SCOPED_TRACE("before-unload: a preventing listener lets the page go");
    Answer kept, left;
    // No listener has been added yet, so the page exists but nobody prevents the event: the answer
    // is false and the page stays.
    manager->RunBeforeUnloadDialog(contents, contents->GetPrimaryMainFrame(), false,
                                   answer_into(&kept));
    // Preventing the event turns the answer to true, which lets the page go. Both requests are
    // answered inside the call, as the checks run without the loop.
    Run("page.on('" + std::string(kPageBeforeUnloadEvent) + "', (e) => e.preventDefault());");
    manager->RunBeforeUnloadDialog(contents, contents->GetPrimaryMainFrame(), false,
                                   answer_into(&left));
    EXPECT_EQ(kept.calls, 1);
    EXPECT_FALSE(kept.success);
    EXPECT_EQ(left.calls, 1);
    EXPECT_TRUE(left.success);
  }
}

}  // namespace
}  // namespace brivanel
