/*
 * Covers the small view classes without a window: button states and presses, the canvas's recorded
 * operations, the touch mode switch, the image view and the caption button names. The canvas draws
 * nothing here; it writes each call as a line of text, so painting can be compared as a list. The
 * touch controller is one shared object and is reset around its test, since its mode and tablet
 * state would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/strings.h"
#include "platform/views/button.h"
#include "platform/views/canvas.h"
#include "platform/views/image_view.h"
#include "platform/views/localized_strings.h"
#include "platform/views/names.h"
#include "platform/views/touch_ui.h"

namespace platform::views {
namespace {

TEST(ButtonTest, StatesAndHoverAnimation) {
  for (bool animate : {false, true}) {
    SCOPED_TRACE(animate ? "animated" : "not animated");
    Button button;
    button.SetAnimateOnStateChange(animate);
    button.SetState(Button::STATE_HOVERED);
    EXPECT_EQ(button.GetState(), Button::STATE_HOVERED);
    EXPECT_EQ(button.IsHoverAnimationRunning(), animate);
    // With animation the value starts at 0 and has to be moved along; without it the value jumps
    // to 1 at once.
    EXPECT_EQ(button.GetHoverAnimationValue(), animate ? 0.0 : 1.0);
    button.SetHoverAnimationValue(0.5);
    EXPECT_EQ(button.IsHoverAnimationRunning(), animate);  // not at its end yet
    button.SetHoverAnimationValue(7);                      // clamped: the end
    EXPECT_EQ(button.GetHoverAnimationValue(), 1.0);
    EXPECT_FALSE(button.IsHoverAnimationRunning());
    button.SetState(Button::STATE_PRESSED);
    // Leaving the hovered state runs the same animation back towards 0, and ending it early lands
    // on that target.
    EXPECT_EQ(button.IsHoverAnimationRunning(), animate);
    button.EndHoverAnimation();
    EXPECT_EQ(button.GetHoverAnimationValue(), 0.0);
  }
}

TEST(ButtonTest, DisabledAndHiddenButtonsIgnorePresses) {
  int presses = 0;
  View parent;
  // The parent owns the button; the raw pointer is valid as long as the parent keeps it.
  auto* button = parent.AddChildView(
      std::make_unique<Button>(base::BindRepeating([](int* n) { ++*n; }, &presses)));
  EXPECT_TRUE(button->Press());
  button->SetState(Button::STATE_DISABLED);
  EXPECT_FALSE(button->GetEnabled());
  button->SetState(Button::STATE_HOVERED);  // stays disabled
  EXPECT_EQ(button->GetState(), Button::STATE_DISABLED);
  EXPECT_FALSE(button->Press());
  button->SetEnabled(true);
  // Enabling goes back to normal; the hover asked for while disabled is not remembered.
  EXPECT_EQ(button->GetState(), Button::STATE_NORMAL);
  // The button's own visibility is untouched: a hidden parent is enough to refuse the press.
  parent.SetVisible(false);
  EXPECT_FALSE(button->Press());
  EXPECT_EQ(presses, 1);

  button->SetFocusBehavior(Button::FocusBehavior::kAccessibleOnly);
  // The parent is shown again first, so that the focus behavior is the only reason left for the
  // refusal.
  parent.SetVisible(true);
  EXPECT_FALSE(button->IsFocusable());
}

TEST(CanvasTest, RecordsOperationsInOrder) {
  Canvas canvas(1.5f);
  canvas.Save();
  // Returns the old factor and scales by its inverse, 1 / 1.5 = 0.666667, so that one unit is one
  // device pixel until the restore.
  EXPECT_EQ(canvas.UndoDeviceScaleFactor(), 1.5f);
  EXPECT_FLOAT_EQ(canvas.scale(), 1.0f);
  PaintFlags stroke;
  stroke.style = PaintFlags::Style::kStroke;
  stroke.stroke_width = 2;
  stroke.color = 0xFFFFFFFF;
  canvas.FillRect(ui::Rect(1, 0, 45, 29), 0x22E81123);
  canvas.DrawLine({0, 5.5f}, {10, 5.5f}, stroke);
  Path front;
  front.AddRoundRect(ui::RectF(0, 2, 8, 8), {1, 2, 1, 1});
  canvas.ClipPath(front, Canvas::ClipOp::kDifference, true);
  // Switched on only now, so the line above is recorded without "aa" and the path below with it.
  stroke.anti_alias = true;
  canvas.DrawPath(Path().MoveTo(0, 0).LineTo(10, 10).MoveTo(10, 0).LineTo(0, 10), stroke);
  canvas.Restore();
  canvas.Restore();  // nothing saved: ignored
  EXPECT_FLOAT_EQ(canvas.scale(), 1.5f);
  const std::vector<std::string> expected = {
      "save",
      "scale 0.666667,0.666667",
      "fill-rect 1,0 45x29 #22E81123",
      "line 0,5.5 10,5.5 stroke 2 #FFFFFFFF",
      "clip-path RR 0,2 8x8 r 1,2,1,1 difference aa",
      "path M 0,0 L 10,10 M 10,0 L 0,10 stroke 2 #FFFFFFFF aa",
      "restore",
  };
  EXPECT_EQ(canvas.ops(), expected);
  // The three are the rectangle, the line and the path; save, scale, clip and restore do not count
  // as drawing.
  EXPECT_EQ(canvas.DrawOps().size(), 3u);
}

TEST(TouchUiTest, AnswerAndSubscriptions) {
  TouchUiController* touch = TouchUiController::Get();
  touch->ResetForTesting();
  // Mode 0 is off even on a tablet, 1 follows tablet mode, 2 is on regardless, and an unknown 7
  // counts as off.
  struct Case {
    int32_t mode;
    bool tablet;
    bool touch_ui;
  } cases[] = {{0, false, false}, {0, true, false}, {1, false, false},
               {1, true, true},   {2, false, true}, {7, true, false}};
  for (const Case& c : cases) {
    touch->SetTabletMode(c.tablet);
    touch->SetTouchUiMode(c.mode);
    EXPECT_EQ(touch->touch_ui(), c.touch_ui) << c.mode << " " << c.tablet;
  }

  touch->ResetForTesting();
  int heard = 0;
  // Declared before the first callback, which holds its address and clears it later.
  std::unique_ptr<TouchUiController::Subscription> second;
  auto first = touch->RegisterCallback(base::BindRepeating(
      [](int* n, std::unique_ptr<TouchUiController::Subscription>* other) {
        ++*n;
        other->reset();  // ends another subscription from inside the notice
      },
      &heard, &second));
  second = touch->RegisterCallback(base::BindRepeating([](int* n) { *n += 100; }, &heard));
  touch->SetTouchUiMode(TouchUiController::kTouchUiAuto);  // still off: no notice
  EXPECT_EQ(heard, 0);
  touch->SetTabletMode(true);
  // Only the first callback ran. Had the second still been called after its subscription ended,
  // the count would be 101.
  EXPECT_EQ(heard, 1);
  // Dropping the subscription object unsubscribes, so switching touch mode off below is a real
  // change that nobody hears.
  first.reset();
  touch->SetTouchUiMode(TouchUiController::kTouchUiDisabled);
  EXPECT_EQ(heard, 1);
  touch->ResetForTesting();
}

TEST(ImageViewTest, KeepsItsImage) {
  View parent;
  auto* view = parent.AddChildView(std::make_unique<ImageView>());
  EXPECT_TRUE(view->GetImage().IsEmpty());
  EXPECT_EQ(view->GetPreferredSize(), ui::Size());
  ui::MultiScaleImage multi;
  // 64 x 32 pixels at scale 2 make a preferred size of 32 x 16 DIP.
  ASSERT_TRUE(multi.AddRepresentation(*ui::Bitmap::Create(64, 32, std::vector<uint8_t>(64 * 32 * 4)), 2.0f));
  ui::Image image(std::move(multi));
  view->SetImage(image);
  EXPECT_FALSE(view->GetImage().IsEmpty());
  EXPECT_EQ(view->GetPreferredSize(), ui::Size(32, 16));
  view->SetImage(ui::Image());
  EXPECT_TRUE(view->GetImage().IsEmpty());
  EXPECT_EQ(view->GetClassName(), ImageView::kViewClassName);
}

TEST(LocalizedStringsTest, CaptionButtonNames) {
  struct Case {
    int32_t id;
    std::string_view text;
  } cases[] = {{401, kAccessibleNameMinimize}, {402, kAccessibleNameMaximize},
               {403, kAccessibleNameRestore},  {404, kAccessibleNameClose},
               {405, ""},                      {0, ""}};
  // An id outside the four known ones gives an empty string rather than an error.
  for (const Case& c : cases) EXPECT_EQ(GetStringUTF16(c.id), base::UTF8ToUTF16(c.text)) << c.id;
}

}  // namespace
}  // namespace platform::views
