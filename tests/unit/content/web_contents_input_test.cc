// A page's editing commands, pointer input and context menu between
// WebContents and the scripted renderer: what the browser takes from the
// renderer's answers and what it fills in itself.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/scripted_renderer.h"
#include "platform/content/web_contents.h"
#include "platform/ui/clipboard/clipboard.h"

namespace platform::content {
namespace {

// Keeps a copy of each menu's params, so a test can compare them after the run loop has gone idle
// and the frame's call has returned.
class MenuDelegate : public WebContentsDelegate {
 public:
  bool HandleContextMenu(RenderFrameHost* frame, const ContextMenuParams& params) override {
    menus.push_back(params);
    return true;
  }
  std::vector<ContextMenuParams> menus;
};

// Ends a run loop when loading stops. A stop that comes while no closure is set is ignored.
class StopWaiter : public WebContentsObserver {
 public:
  void DidStopLoading() override {
    if (quit) std::move(quit).Run();
  }
  base::OnceClosure quit;
};

class InputRecorder : public InputEventObserver {
 public:
  void OnInputEvent(const ui::InputEvent& event) override { types.push_back(event.type()); }
  std::vector<int> types;
};

// Each test starts with kUrl already loaded: the constructor blocks in a run loop until loading
// stops, so widget() refers to a live main frame.
class WebContentsInputTest : public ::testing::Test {
 protected:
  WebContentsInputTest() {
    ui::Clipboard::SetForTesting(nullptr);
    // contents_ already exists here, because member initialisers run before this body. What
    // matters is that the scripted factory is in place before the load below.
    old_ = RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
    contents_->SetDelegate(&delegate_);
    StopWaiter waiter;
    contents_->AddObserver(&waiter);
    base::RunLoop loop;
    // Set before LoadURL, so a stop reported from inside that call is not missed.
    waiter.quit = loop.QuitClosure();
    EXPECT_TRUE(contents_->GetController().LoadURL(base::Url(kUrl), Referrer(),
                                                   kPageTransitionTyped, ""));
    loop.Run();
    // The waiter is a local of this constructor, so contents_ must let go of it before it goes out
    // of scope.
    contents_->RemoveObserver(&waiter);
  }
  ~WebContentsInputTest() override {
    // Members are destroyed only after this body, so without the explicit reset the page would
    // still be alive when the scripted factory is taken away.
    contents_.reset();
    RenderProcessHost::SetRendererBackendFactory(std::move(old_));
    ui::Clipboard::SetForTesting(nullptr);
  }
  RenderWidgetHost* widget() { return contents_->GetPrimaryMainFrame()->GetRenderWidgetHost(); }
  static ui::MouseEvent Mouse(ui::InputEvent::Type type, ui::MouseEvent::Button button, float x,
                              float y) {
    ui::MouseEvent event;
    event.set_type(type);
    event.button = button;
    event.click_count = 1;
    event.position = {x, y};
    return event;
  }
  static std::u16string ClipboardText() {
    std::u16string text;
    ui::Clipboard::Get()->ReadText(ui::ClipboardBuffer::kCopyPaste, &text);
    return text;
  }

  static constexpr const char* kUrl = "data:text/html,input";
  // Order matters: members are built top to bottom and destroyed in reverse, so the task
  // environment, renderers and delegate outlive contents_, which uses them.
  base::TestThreadEnvironment env_;
  ScriptedRendererFactory renderers_;
  RendererBackendFactory old_;
  MenuDelegate delegate_;
  std::unique_ptr<WebContents> contents_ = WebContents::Create(WebContents::CreateParams(nullptr));
};

// The requests are checked by position at the end: undo 0, select all 1, adjust 2, paste 3, cut 4,
// replace 5.
TEST_F(WebContentsInputTest, CutAndCopyPutTheRenderersTextOnTheClipboardAndPasteSendsTheClipboards) {
  renderers_.SetTakenText(u"taken");
  ui::ScopedClipboardWriter(ui::ClipboardBuffer::kCopyPaste).WriteText(u"before");
  // Commands that take nothing leave the clipboard.
  contents_->Undo();
  contents_->SelectAll();
  contents_->AdjustSelectionByCharacterOffset(2, -1, false);
  // Drains the three commands first, so a wrong clipboard write would already have happened when
  // the text is checked.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(ClipboardText(), u"before");
  // Paste and cut are issued without running the loop between them. Paste must still carry
  // "before", although the answer to the cut then replaces the clipboard with "taken".
  contents_->Paste();
  contents_->Cut();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(ClipboardText(), u"taken");
  contents_->Replace(u"with");
  base::RunLoop().RunUntilIdle();

  const auto& sent = renderers_.edit_requests();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0].kind, EditCommandKind::kUndo);
  EXPECT_EQ(sent[2].kind, EditCommandKind::kAdjustSelection);
  EXPECT_EQ(sent[2].start, 2);
  // The offsets are signed and travel unchanged: start moves by 2 and end by -1.
  EXPECT_EQ(sent[2].end, -1);
  EXPECT_EQ(sent[3].kind, EditCommandKind::kPaste);
  EXPECT_EQ(sent[3].text, u"before");
  EXPECT_EQ(sent[5].kind, EditCommandKind::kReplace);
  EXPECT_EQ(sent[5].text, u"with");
}

TEST_F(WebContentsInputTest, AContextMenuTakesThePointAndURLsFromTheBrowserAndOnlyValidURLsFromTheRenderer) {
  ScriptedRendererFactory::ScriptedMenu menu;
  menu.misspelled_word = u"helo";
  menu.selection_text = u"helo";
  menu.is_editable = true;
  menu.link_url = "https://link.test/a";
  renderers_.SetContextMenu(menu);
  InputRecorder recorder;
  widget()->AddInputEventObserver(&recorder);

  // A left click asks for no menu; a right one and a context-menu event do.
  widget()->ForwardMouseEvent(Mouse(ui::InputEvent::kMouseUp, ui::MouseEvent::Button::kLeft, 1, 1));
  // The coordinates test the conversion to integers: 12.75 drops its fraction to become 12, and
  // the largest float is clamped to the int32 maximum, 2147483647, since a plain cast of it would
  // be undefined.
  widget()->ForwardMouseEvent(Mouse(ui::InputEvent::kMouseUp, ui::MouseEvent::Button::kRight,
                                    12.75f, std::numeric_limits<float>::max()));
  base::RunLoop().RunUntilIdle();
  // Changed only after the loop has drained, so the right click was answered with the valid link
  // and only the next event gets this text.
  menu.link_url = "not a url";
  renderers_.SetContextMenu(menu);
  // No button is set, so here it is the event type alone that asks for the menu.
  widget()->ForwardMouseEvent(Mouse(ui::InputEvent::kContextMenu, ui::MouseEvent::Button::kNoButton, -3, 4));
  base::RunLoop().RunUntilIdle();
  widget()->RemoveInputEventObserver(&recorder);

  // Observers see all three events, including the left click that leads to no menu.
  EXPECT_EQ(recorder.types, (std::vector<int>{ui::InputEvent::kMouseUp, ui::InputEvent::kMouseUp,
                                              ui::InputEvent::kContextMenu}));
  ASSERT_EQ(delegate_.menus.size(), 2u);
  const ContextMenuParams& right = delegate_.menus[0];
  EXPECT_EQ(right.x, 12);
  EXPECT_EQ(right.y, std::numeric_limits<int32_t>::max());
  // The scripted menu sets no page or frame URL, so these can only come from what the browser
  // knows of the loaded page.
  EXPECT_EQ(right.page_url.spec(), kUrl);
  EXPECT_EQ(right.frame_url.spec(), kUrl);
  EXPECT_EQ(right.link_url.spec(), "https://link.test/a");
  EXPECT_EQ(right.misspelled_word, u"helo");
  EXPECT_TRUE(right.is_editable);
  EXPECT_EQ(right.source_type, kMenuSourceMouse);
  const ContextMenuParams& key = delegate_.menus[1];
  EXPECT_EQ(key.x, -3);
  EXPECT_TRUE(key.link_url.is_empty()) << "an invalid URL text is no URL";
}

// The renderer is scripted to answer each event with a menu. The browser has to remember which
// events asked for one and drop the other answers.
TEST_F(WebContentsInputTest, AMenuAnsweringAnEventThatAskedForNoneIsNotTaken) {
  ScriptedRendererFactory::ScriptedMenu menu;
  menu.on_every_event = true;
  renderers_.SetContextMenu(menu);
  for (ui::InputEvent::Type type : {ui::InputEvent::kMouseDown, ui::InputEvent::kMouseMove,
                                    ui::InputEvent::kMouseUp})
    widget()->ForwardMouseEvent(Mouse(type, ui::MouseEvent::Button::kLeft, 1, 1));
  // Pressing the right button does not ask for a menu; in the test above it is the release that
  // does.
  widget()->ForwardMouseEvent(Mouse(ui::InputEvent::kMouseDown, ui::MouseEvent::Button::kRight, 1, 1));
  base::RunLoop().RunUntilIdle();
  // Shows that all four events did reach the renderer, so the empty menu list is not just the
  // result of nothing being sent.
  EXPECT_EQ(renderers_.mouse_requests().size(), 4u);
  EXPECT_TRUE(delegate_.menus.empty());
}

TEST_F(WebContentsInputTest, WheelsGoToTheRendererAsSentAndCapturesCountDownNoFurtherThanZero) {
  ui::MouseWheelEvent wheel;
  wheel.set_type(ui::InputEvent::kMouseWheel);
  wheel.delta_y = -120;
  wheel.phase = ui::MouseWheelEvent::kPhaseBegan;
  widget()->ForwardWheelEvent(wheel);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(renderers_.wheel_requests().size(), 1u);
  EXPECT_EQ(std::get<0>(renderers_.wheel_requests()[0]), ui::MouseWheelEvent::kPhaseBegan);
  // The delta arrives with its sign and size kept: -120 in, -120 out.
  EXPECT_EQ(std::get<2>(renderers_.wheel_requests()[0]), -120);

  // A capture counts while its handle lives; releasing it twice counts
  // down once.
  EXPECT_FALSE(contents_->IsBeingCaptured());
  {
    WebContents::CaptureHandle capture =
        contents_->IncrementCapturerCount(ui::Size(10, 10), false, false, true);
    EXPECT_TRUE(contents_->IsBeingCaptured());
    capture.Release();
    capture.Release();
    EXPECT_FALSE(contents_->IsBeingCaptured());
  }
  // The handle has by now been released twice and destroyed once. The count went from 0 to 1 and
  // back to 0, and neither the second release nor the destructor took it to -1.
  EXPECT_EQ(contents_->GetCapturerCount(), 0);
}

}  // namespace
}  // namespace platform::content
