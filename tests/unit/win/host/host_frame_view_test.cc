// The frame view of windows whose title bar is hidden with the overlay on:
// hit codes of the caption buttons, the system's buttons and the top band,
// the buttons' placement and the overlay rectangle, which buttons show and
// work, their sizes in either direction of the UI, highlight alphas, the
// symbols each Windows release draws, and maximize and restore through the
// window (so transparent windows emulate them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/ui/caption_button.h"
#include "browser/ui/caption_button_container.h"
#include "browser/ui/host_frame_view.h"
#include "browser/ui/names.h"
#include "platform/views/canvas.h"
#include "platform/views/hit_test.h"
#include "platform/views/touch_ui.h"
#include "platform/win/shim.h"
#include "tests/unit/win/host/window_test_fixture.h"

namespace brivanel::test {
namespace {

namespace views = platform::views;
namespace win = platform::win;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using OptionList = std::vector<std::pair<std::string_view, OptionValue>>;

Point Centre(const Rect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

class HostFrameViewTest : public WindowTest {
 protected:
  ~HostFrameViewTest() override {
    HostFrameView::SetRightToLeftForTesting(std::nullopt);
    views::TouchUiController::Get()->ResetForTesting();
  }

  // A hidden window with the caption buttons of its own; `overlay` is
  // merged into the overlay option object.
  HostWindowViews* MakeOverlay(OptionList options = {},
                               std::vector<std::pair<std::string_view, std::string>> overlay = {}) {
    options.emplace_back(kTitleBarStyleOption, std::string(kTitleBarStyleHidden));
    options.emplace_back(kShowOption, false);
    ScriptDictionary dictionary = Options(options);
    v8::Local<v8::Object> overlay_object = v8::Object::New(isolate());
    for (const auto& [key, value] : overlay)
      overlay_object
          ->Set(context(), platform::binding::StringToV8(isolate(), key),
                platform::binding::StringToV8(isolate(), value))
          .FromJust();
    dictionary.GetHandle()
        ->Set(context(), platform::binding::StringToV8(isolate(), kTitleBarOverlayOption),
              overlay_object)
        .FromJust();
    windows_.push_back(HostWindow::Create(dictionary, nullptr));
    auto* window = static_cast<HostWindowViews*>(windows_.back().get());
    window->InitFromOptions(dictionary);
    return window;
  }

  static HostFrameView* Frame(HostWindowViews* window) { return window->GetHostFrameView(); }
  static CaptionButtonContainer* Buttons(HostWindowViews* window) {
    return Frame(window)->caption_button_container();
  }
  // A button's bounds in the frame view's coordinates.
  static Rect InFrame(HostWindowViews* window, const views::View* button) {
    const Rect c = Buttons(window)->bounds();
    return Rect(c.x() + button->x(), c.y() + button->y(), button->width(), button->height());
  }
};

TEST_F(HostFrameViewTest, StandardFrameAndOverlayOffMakeNoButtons) {
  HostWindowViews* framed = Make({{kShowOption, false}});
  EXPECT_EQ(Frame(framed)->GetClassName(), kHostFrameViewClassName);
  EXPECT_EQ(Frame(framed)->caption_button_container(), nullptr);
  // Only the client view answers, even where the buttons would be.
  EXPECT_EQ(Frame(framed)->NonClientHitTest(Point{Frame(framed)->width() - 10, 5}),
            views::HTCLIENT);
  HostWindowViews* hidden_title =
      Make({{kShowOption, false}, {kTitleBarStyleOption, std::string(kTitleBarStyleHidden)}});
  EXPECT_EQ(Frame(hidden_title)->caption_button_container(), nullptr);
}

TEST_F(HostFrameViewTest, HitCodesOfButtonsCaptionSystemButtonsAndTopBand) {
  HostWindowViews* window = MakeOverlay({{kWidthOption, 800.0}, {kHeightOption, 600.0}});
  HostFrameView* frame = Frame(window);
  CaptionButtonContainer* buttons = Buttons(window);
  ASSERT_NE(buttons, nullptr);
  const struct {
    views::View* button;
    int32_t code;
  } cases[] = {
      {buttons->minimize_button(), views::HTMINBUTTON},
      {buttons->maximize_button(), views::HTMAXBUTTON},
      {buttons->close_button(), views::HTCLOSE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frame->NonClientHitTest(Centre(InFrame(window, c.button))), c.code)
        << c.button->GetClassName();
  // Off the visible buttons but in the container: the caption.
  views::View* minimize = buttons->minimize_button();
  minimize->SetVisible(false);
  EXPECT_EQ(buttons->NonClientHitTest(Centre(minimize->bounds())), views::HTCAPTION);
  minimize->SetVisible(true);

  // The top band resizes; below it the window's own answer (client).
  EXPECT_EQ(frame->NonClientHitTest(Point{300, 2}), views::HTTOP);
  EXPECT_EQ(frame->NonClientHitTest(Point{300, 100}), views::HTCLIENT);

  // The system's caption buttons, once narrow buttons of ours leave part
  // of them free, keep their points.
  const win::HWND hwnd = window->GetAcceleratedWidget();
  win::SetWindowLongPtrW(hwnd, win::GWL_STYLE,
                         win::GetWindowLongPtrW(hwnd, win::GWL_STYLE) | win::WS_SYSMENU);
  win::RECT system{};
  ASSERT_EQ(win::DwmGetWindowAttribute(hwnd, win::DWMWA_CAPTION_BUTTON_BOUNDS, &system,
                                       sizeof system),
            win::S_OK);
  buttons->SetButtonSize(Size(5, 0));
  frame->LayoutCaptionButtons();
  const Point in_system{system.left + 3, (system.top + system.bottom) / 2};
  ASSERT_LT(in_system.x, buttons->x());
  EXPECT_EQ(frame->NonClientHitTest(in_system), views::HTNOWHERE);
}

TEST_F(HostFrameViewTest, PlacementAndOverlayRectangleRestoredAndMaximized) {
  HostWindowViews* window = MakeOverlay({{kWidthOption, 800.0}, {kHeightOption, 600.0}});
  HostFrameView* frame = Frame(window);
  CaptionButtonContainer* buttons = Buttons(window);
  const int32_t width = frame->width();
  // Restored: one DIP down and one narrower than preferred; caption 23 plus
  // the 8-DIP top border less that DIP.
  EXPECT_EQ(buttons->y(), 1);
  EXPECT_EQ(buttons->width(), buttons->GetPreferredSize().width() - 1);
  EXPECT_EQ(buttons->height(), 30);
  EXPECT_EQ(buttons->close_button()->height(), 30);
  EXPECT_EQ(window->GetWindowControlsOverlayRect(), Rect(0, 0, width - buttons->width(), 31));
  // A custom height below the system caption's is ignored, a larger one
  // is taken.
  EXPECT_EQ(frame->TitlebarHeight(10), 30);
  EXPECT_EQ(frame->TitlebarHeight(40), 39);

  window->Show();
  window->Maximize();
  ASSERT_TRUE(window->IsMaximized());
  EXPECT_EQ(buttons->y(), 0);
  EXPECT_EQ(buttons->width(), buttons->GetPreferredSize().width());
  // No resize band at the top.
  EXPECT_NE(frame->NonClientHitTest(Point{300, 2}), views::HTTOP);
}

TEST_F(HostFrameViewTest, WhichButtonsShowAndWork) {
  struct Row {
    const char* name;
    OptionList options;
    bool maximize;
    bool touch;
    bool closable;
    // minimize visible, maximize visible, restore visible, maximize
    // enabled, restore enabled, close enabled
    bool expect[6];
  };
  const Row rows[] = {
      {"default", {}, false, false, true, {true, true, false, true, true, true}},
      {"not maximizable", {{kMaximizableOption, false}}, false, false, true,
       {true, false, false, true, true, true}},
      {"not minimizable", {{kMinimizableOption, false}}, false, false, true,
       {false, true, false, true, true, true}},
      {"not closable", {}, false, false, false, {true, true, false, true, true, false}},
      {"maximized", {}, true, false, true, {true, false, true, true, true, true}},
      {"maximized in touch mode", {}, true, true, true, {true, false, true, false, false, true}},
  };
  for (const Row& row : rows) {
    views::TouchUiController::Get()->SetTouchUiMode(row.touch ? 2 : 0);
    HostWindowViews* window = MakeOverlay(row.options);
    window->SetClosable(row.closable);
    if (row.maximize) {
      window->Show();
      window->Maximize();
    }
    CaptionButtonContainer* b = Buttons(window);
    const bool got[6] = {b->minimize_button()->GetVisible(), b->maximize_button()->GetVisible(),
                         b->restore_button()->GetVisible(),  b->maximize_button()->GetEnabled(),
                         b->restore_button()->GetEnabled(),  b->close_button()->GetEnabled()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], row.expect[i]) << row.name << " #" << i;
  }
}

TEST_F(HostFrameViewTest, OneDipGapBeforeEveryButtonButTheFirstInDisplayOrder) {
  for (bool rtl : {false, true}) {
    HostFrameView::SetRightToLeftForTesting(rtl);
    HostWindowViews* window = MakeOverlay();
    CaptionButtonContainer* b = Buttons(window);
    b->SetButtonSize(Size(45, 29));
    EXPECT_EQ(b->minimize_button()->GetPreferredSize().width(), rtl ? 46 : 45) << rtl;
    EXPECT_EQ(b->maximize_button()->GetPreferredSize().width(), 46) << rtl;
    EXPECT_EQ(b->close_button()->GetPreferredSize().width(), rtl ? 45 : 46) << rtl;
  }
}

TEST_F(HostFrameViewTest, HighlightAlphasFollowButtonStateAndBackground) {
  struct Row {
    std::string background;
    bool close;
    bool pressed;
    uint32_t expect;  // the highlight fill
  };
  const Row rows[] = {
      {"#FFFFFF", false, true, 0x42000000u},   // readable black, pressed 66
      {"#FFFFFF", false, false, 0x22000000u},  // hovered 34
      {"#00000000", false, true, 0x33FFFFFFu}, // transparent: pressed 51
      {"#00000000", false, false, 0x1AFFFFFFu},// hovered 26
      {"#FFFFFF", true, true, 0x98E81123u},    // close pressed 152
      {"#FFFFFF", true, false, 0xFFE81123u},   // close hovered 255
  };
  for (const Row& row : rows) {
    HostWindowViews* window = MakeOverlay({}, {{kTitleBarOverlayColorKey, row.background}});
    CaptionButton* button =
        row.close ? Buttons(window)->close_button() : Buttons(window)->maximize_button();
    button->SetAnimateOnStateChange(false);
    button->SetState(row.pressed ? views::Button::STATE_PRESSED : views::Button::STATE_HOVERED);
    views::Canvas canvas;
    button->PaintButtonBackground(&canvas);
    ASSERT_FALSE(canvas.ops().empty());
    const std::string& last = canvas.ops().back();
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), views::ColorText(row.expect))
        << row.background << row.close << row.pressed;
    // The 1-DIP gap is left unpainted.
    EXPECT_EQ(last.rfind("fill-rect 1,0 ", 0), 0u) << last;
  }
}

TEST_F(HostFrameViewTest, SymbolsOfEachWindowsRelease) {
  struct Row {
    win::DWORD build;
    CaptionButton* (CaptionButtonContainer::*button)() const;
    std::vector<std::string> kinds;  // the draw operations' first words
    bool anti_aliased;
  };
  using C = CaptionButtonContainer;
  const Row rows[] = {
      {19045, &C::minimize_button, {"line"}, false},
      {19045, &C::maximize_button, {"rect"}, false},
      {19045, &C::restore_button, {"rect", "rect"}, false},
      {19045, &C::close_button, {"path"}, true},
      {22621, &C::minimize_button, {"line"}, false},
      {22621, &C::maximize_button, {"round-rect"}, true},
      {22621, &C::restore_button, {"round-rect", "path"}, true},
      {22621, &C::close_button, {"path"}, true},
  };
  for (const Row& row : rows) {
    win::SetWindowsVersionForTesting({10, 0, row.build});
    HostWindowViews* window = MakeOverlay();
    CaptionButton* button = (Buttons(window)->*(row.button))();
    views::Canvas canvas(1.5f);
    button->PaintSymbol(&canvas);
    std::vector<std::string> kinds;
    for (const std::string& op : canvas.DrawOps()) {
      kinds.push_back(op.substr(0, op.find(' ')));
      EXPECT_EQ(op.ends_with(" aa"), row.anti_aliased) << op;
      // The stroke is the scale in whole pixels (the close symbol's a
      // little wider).
      EXPECT_NE(op.find(" stroke 2"), std::string::npos) << op;
    }
    EXPECT_EQ(kinds, row.kinds) << row.build << " " << static_cast<int>(button->type());
  }
  // Hovered, the close symbol turns white.
  HostWindowViews* window = MakeOverlay();
  CaptionButton* close = Buttons(window)->close_button();
  close->SetAnimateOnStateChange(false);
  close->SetState(views::Button::STATE_HOVERED);
  views::Canvas canvas;
  close->PaintSymbol(&canvas);
  ASSERT_EQ(canvas.DrawOps().size(), 1u);
  EXPECT_NE(canvas.DrawOps()[0].find(views::ColorText(0xFFFFFFFF)), std::string::npos);
}

TEST_F(HostFrameViewTest, TheCloseButtonClosesWithItsReason) {
  // The button closes as the user's close button; the window's own close
  // gives no particular reason. Either way the window closes.
  using Reason = views::WidgetDelegate::ClosedReason;
  const struct {
    bool button;
    Reason reason;
  } rows[] = {{true, Reason::kCloseButtonClicked}, {false, Reason::kUnspecified}};
  for (const auto& row : rows) {
    HostWindowViews* window = MakeOverlay();
    window->Show();
    views::Widget* widget = window->GetWidget();
    if (row.button)
      ASSERT_TRUE(Buttons(window)->close_button()->Press());
    else
      window->Close();
    RunUntilIdle();
    EXPECT_TRUE(window->IsClosed()) << row.button;
    EXPECT_EQ(widget->closed_reason(), row.reason) << row.button;
  }
}

TEST_F(HostFrameViewTest, MaximizeAndRestoreButtonsGoThroughTheWindow) {
  // A transparent window has no maximized state of its own: the buttons
  // must reach the window's emulation.
  HostWindowViews* window = MakeOverlay({{kTransparentOption, true}});
  window->Show();
  const Rect before = window->GetBounds();
  CaptionButtonContainer* b = Buttons(window);
  ASSERT_TRUE(b->maximize_button()->Press());
  EXPECT_TRUE(window->IsMaximized());
  EXPECT_TRUE(b->restore_button()->GetVisible());
  EXPECT_FALSE(b->maximize_button()->GetVisible());
  ASSERT_TRUE(b->restore_button()->Press());
  EXPECT_FALSE(window->IsMaximized());
  EXPECT_EQ(window->GetBounds(), before);
  EXPECT_TRUE(b->maximize_button()->GetVisible());
}

}  // namespace
}  // namespace brivanel::test
