// Offscreen pages: the frame sources (layered updater and video consumer),
// the widget view's rates, layout, composition and held resizes, and the
// contents view's stored settings. On mock time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "browser/page/offscreen_frame_sources.h"
#include "browser/page/offscreen_widget_view.h"
#include "browser/page/page_services.h"
#include "browser/page/paint_capture_subscriber.h"
#include "browser/ui/suggestion_popup_controller.h"
#include "browser/ui/suggestion_popup_names.h"
#include "browser/ui/suggestion_popup_view.h"
#include "platform/views/view.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/compositor.h"
#include "platform/content/frame_tree.h"

namespace brivanel {
namespace {

using platform::base::TimeDelta;
using platform::content::BitmapView;
using platform::content::CapturedFrameInfo;
using platform::content::Compositor;
using platform::content::SharedMemoryRegion;
using platform::ui::Bitmap;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

// One call of a frame source's callback. The size and first pixel are copied out because a
// BitmapView only points at pixels that others hold, and the tests read these records after the
// call.
struct Delivered {
  Rect damage;
  int width = 0;
  int height = 0;
  uint32_t first_pixel = 0;
};

class OffscreenTest : public ::testing::Test {
 protected:
  // Compositors take their time from the runner's clock, so their ticks come only when a test
  // moves the runner forward.
  OffscreenTest() : use_mock_(runner_) {
    Compositor::SetTickClockForTesting(runner_->GetMockTickClock());
  }
  // Widgets go first, then the tasks their end has posted run, and only then are the static test
  // settings put back. Those settings are shared by the whole process and would otherwise reach
  // the next test.
  ~OffscreenTest() override {
    // The views end with their widgets; those released end by a task.
    hosts_.clear();
    runner_->RunUntilIdle();
    OffscreenWidgetView::SetScaleFactorForTesting(0);
    OffscreenWidgetView::SetHardwareFramesForTesting(false);
    // The clock came from runner_, which ends with the fixture, so the compositor has to let go of
    // it here.
    Compositor::SetTickClockForTesting(nullptr);
  }

  // Binds the bare address of delivered_, so a source given this callback must end before the
  // fixture does. The tests keep their sources as locals.
  OffscreenFrameCallback Recorder() {
    return platform::base::BindRepeating(
        [](std::vector<Delivered>* out, const Rect& damage, const BitmapView& frame) {
          // Stays 0 for an empty frame, which has no pixel to read.
          uint32_t first = 0;
          if (!frame.empty()) std::memcpy(&first, frame.pixels, 4);
          out->push_back({damage, frame.width, frame.height, first});
        },
        &delivered_);
  }

  // Keeps the images themselves, so that a test can compare an earlier frame with a later one.
  OffscreenWidgetView::PaintCallback PaintRecorder() {
    return platform::base::BindRepeating(
        [](std::vector<std::pair<Rect, Image>>* out, const Rect& damage, const Image& frame) {
          out->push_back({damage, frame});
        },
        &painted_);
  }

  // A view on a widget of its own; the widget's end ends the view.
  OffscreenWidgetView* MakeView(int rate, Size size, bool transparent = false,
                                OffscreenWidgetView* parent = nullptr) {
    // The widget joins hosts_ before the view is made, since the view is built on hosts_.back().
    // Tests that need the widget of the newest view read it from there too.
    hosts_.push_back(std::make_unique<platform::content::RenderWidgetHost>(nullptr));
    return new OffscreenWidgetView(transparent, true, rate, PaintRecorder(), hosts_.back().get(),
                                   parent, size);
  }

  // Gives null for an empty image, so callers check the result before reading pixels. The pointer
  // leads into the image's first representation, so the image has to be kept while it is used.
  static const Bitmap* BitmapOf(const Image& image) {
    if (image.IsEmpty()) return nullptr;
    return &image.AsMultiScaleImage().representations().front().bitmap;
  }

  // Declared before use_mock_, which is built from it and must be gone before it.
  std::shared_ptr<platform::base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<platform::base::TestMockTimeTaskRunner>();
  platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_;
  std::vector<Delivered> delivered_;
  std::vector<std::pair<Rect, Image>> painted_;
  // Last: the views end before the runner and the recorders.
  std::vector<std::unique_ptr<platform::content::RenderWidgetHost>> hosts_;
};

// ---- Sources --------------------------------------------------------------------------

TEST_F(OffscreenTest, TheUpdaterMakesACanvasOnlyOverARegionHoldingTheWholeBuffer) {
  // At 4 bytes a pixel the buffer takes 4800 bytes, and the region one row short holds 4640. The
  // last case would need 2^64 - 2^34 + 4 bytes, which no signed 64-bit count can hold.
  const size_t whole = 40 * 30 * 4;
  const struct {
    const char* what;
    Size size;
    size_t region_bytes;  // 0: an invalid region
    bool canvas;
  } cases[] = {
      {"the whole buffer", Size(40, 30), whole, true},
      {"a larger region", Size(40, 30), whole + 4096, true},
      {"a region one row short", Size(40, 30), whole - 40 * 4, false},
      {"an invalid region", Size(40, 30), 0, false},
      {"an empty size", Size(0, 30), whole, false},
      {"a buffer that overflows", Size(0x7FFFFFFF, 0x7FFFFFFF), whole, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new updater for each case, so a canvas from the case before cannot make has_canvas() true.
    OffscreenLayeredUpdater updater(Recorder());
    // An inactive updater delivers nothing, so it is made active to let the count below depend on
    // the canvas alone.
    updater.SetActive(true);
    updater.OnAllocatedSharedMemory(
        c.size, c.region_bytes ? SharedMemoryRegion::Create(c.region_bytes) : SharedMemoryRegion());
    EXPECT_EQ(updater.has_canvas(), c.canvas);
    // The cases share one fixture, and the count below is for this draw only.
    delivered_.clear();
    bool answered = false;
    updater.Draw(Rect(0, 0, 40, 30), platform::base::BindOnce([](bool* a) { *a = true; }, &answered));
    // The answer is due even without a canvas, and before Draw returns: no task is run in between.
    EXPECT_TRUE(answered);
    EXPECT_EQ(delivered_.size(), c.canvas ? 1u : 0u);
  }
}

TEST_F(OffscreenTest, ARegionClaimingMoreThanItsFileHoldsGivesNoCanvas) {
  // A peer's region that says it is larger than it is: mapping it would
  // give pages past the file's end.
  SharedMemoryRegion small = SharedMemoryRegion::Create(16);
  // The descriptor is duplicated so that each region closes its own. The file holds 16 bytes while
  // the region claims 4800.
  SharedMemoryRegion lying(platform::base::ScopedFd(::dup(small.fd())), 40 * 30 * 4);
  OffscreenLayeredUpdater updater(Recorder());
  // The claimed 4800 bytes are exactly what 40 x 30 needs, so a check of the claim alone would
  // pass. Only the file's real size tells the two apart.
  updater.OnAllocatedSharedMemory(Size(40, 30), std::move(lying));
  EXPECT_FALSE(updater.has_canvas());
}

TEST_F(OffscreenTest, ADrawWhileInactiveIsAnsweredAndDeliversNothing) {
  OffscreenDisplayClient client(Recorder());
  auto* sink = client.CreateLayeredUpdater();
  // 4 x 4 pixels of 4 bytes fill the 64 bytes exactly.
  sink->OnAllocatedSharedMemory(Size(4, 4), SharedMemoryRegion::Create(64));
  int answers = 0;
  // A once-callback is used up by its draw, so each draw gets a new one, all counting into the
  // same variable.
  auto answer = [&answers] { return platform::base::BindOnce([](int* n) { ++*n; }, &answers); };
  sink->Draw(Rect(0, 0, 4, 4), answer());
  // Set on the client, yet it acts on the updater that was made earlier.
  client.SetActive(true);
  sink->Draw(Rect(1, 1, 2, 2), answer());
  client.SetActive(false);
  sink->Draw(Rect(0, 0, 4, 4), answer());
  EXPECT_EQ(answers, 3);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].damage, Rect(1, 1, 2, 2));
  // The width is the whole frame's, although only 2 x 2 pixels were damaged.
  EXPECT_EQ(delivered_[0].width, 4);
}

TEST_F(OffscreenTest, TheCapturePeriodFollowsTheRate) {
  // The period is cut to whole microseconds, not rounded: 1000000 / 240 is 4166.67 and gives 4166.
  // Rate 0 has no quotient and gives the longest period there is.
  EXPECT_EQ(CapturePeriodForRate(30).InMicroseconds(), 33333);
  EXPECT_EQ(CapturePeriodForRate(240).InMicroseconds(), 4166);
  EXPECT_EQ(CapturePeriodForRate(0), TimeDelta::Max());
}

TEST_F(OffscreenTest, ACaptureWithinTwoPixelsIsDeliveredAndOneFurtherOffIsDroppedWithARefresh) {
  OffscreenWidgetView::SetHardwareFramesForTesting(true);
  OffscreenWidgetView* view = MakeView(60, Size(100, 50));
  OffscreenVideoConsumer consumer(view, Recorder());
  // Setting up the consumer may already have asked for refreshes, so later counts are taken
  // relative to this one.
  const int refreshes = consumer.capturer()->refresh_requests();
  auto capture = [&](Size content, std::optional<Rect> update) {
    CapturedFrameInfo info;
    info.coded_size = content;
    info.update_rect = update;
    // The region is just large enough for the content, so a capture dropped here is dropped for
    // its size in pixels.
    const size_t bytes = platform::content::VideoFrameAllocationSize(info.pixel_format, content);
    consumer.OnFrameCaptured(SharedMemoryRegion::Create(bytes), info,
                             Rect(0, 0, content.width(), content.height()), nullptr);
  };
  // 98 is two short of the view's 100 and still passes. The 97 of the next capture is three short:
  // it is dropped and a refresh is asked for.
  capture(Size(98, 50), std::nullopt);
  EXPECT_EQ(consumer.capturer()->refresh_requests(), refreshes);
  capture(Size(97, 50), std::nullopt);
  EXPECT_EQ(consumer.capturer()->refresh_requests(), refreshes + 1);
  EXPECT_EQ(consumer.capturer()->max_size(), Size(100, 50));
  // No update rectangle, or an empty one: the whole content is damaged.
  capture(Size(100, 50), Rect(10, 10, 0, 5));
  // An update rectangle with an area is passed on as it is.
  capture(Size(100, 50), Rect(10, 10, 5, 5));
  // Four captures less the one that was 97 wide, so index 0 is the 98-wide frame and index 1 the
  // one with the empty update rectangle.
  ASSERT_EQ(delivered_.size(), 3u);
  EXPECT_EQ(delivered_[0].damage, Rect(0, 0, 98, 50));
  EXPECT_EQ(delivered_[1].damage, Rect(0, 0, 100, 50));
  EXPECT_EQ(delivered_[2].damage, Rect(10, 10, 5, 5));
}

TEST_F(OffscreenTest, ACaptureWhoseRegionIsTooSmallIsDropped) {
  OffscreenWidgetView* view = MakeView(60, Size(10, 10));
  OffscreenVideoConsumer consumer(view, Recorder());
  CapturedFrameInfo info;
  info.coded_size = Size(10, 10);
  // 10 x 9 x 4 is 360 bytes, one row short of the 400 the frame needs. The next call has no valid
  // region at all.
  consumer.OnFrameCaptured(SharedMemoryRegion::Create(10 * 9 * 4), info, Rect(0, 0, 10, 10), nullptr);
  consumer.OnFrameCaptured(SharedMemoryRegion(), info, Rect(0, 0, 10, 10), nullptr);
  EXPECT_TRUE(delivered_.empty());
}

// ---- Widget view ----------------------------------------------------------------------

TEST_F(OffscreenTest, RatesAreClampedAndGiveTheirIntervals) {
  // Rates are held within 1 to 240, and the interval is 1000000 / rate cut to whole microseconds.
  // So 241 becomes 240 and gives 4166, while 0 and -5 become 1 and give a full second.
  const struct {
    int rate, expected;
    int64_t interval;
  } cases[] = {{0, 1, 1000000}, {-5, 1, 1000000}, {241, 240, 4166}, {60, 60, 16666}, {240, 240, 4166}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    OffscreenWidgetView* view = MakeView(c.rate, Size(10, 10));
    EXPECT_EQ(view->frame_rate(), c.expected);
    EXPECT_EQ(view->frame_interval_us(), c.interval);
    // The compositor has to tick at the view's own interval, or frames would come at another rate
    // than the view reports.
    EXPECT_EQ(view->GetCompositor()->interval().InMicroseconds(), c.interval);
    // The setter clamps as the constructor does.
    view->SetFrameRate(c.rate);
    EXPECT_EQ(view->frame_rate(), c.expected);
  }
}

TEST_F(OffscreenTest, APopupKeepsTheRateItWasMadeWith) {
  OffscreenWidgetView* parent = MakeView(30, Size(200, 100));
  // Asks for 120, but once set up as a popup it runs at the 30 its parent has at that moment. The
  // parent's later change to 90 is not passed on.
  OffscreenWidgetView* popup = MakeView(120, Size(200, 100), false, parent);
  popup->InitAsPopup(parent, Rect(10, 10, 50, 40));
  EXPECT_EQ(popup->frame_rate(), 30);
  parent->SetFrameRate(90);
  EXPECT_EQ(popup->frame_rate(), 30);
  EXPECT_EQ(parent->popup_view(), popup);
  // A second popup closes the first.
  OffscreenWidgetView* second = MakeView(60, Size(200, 100), false, parent);
  second->InitAsPopup(parent, Rect(0, 0, 5, 5));
  EXPECT_EQ(parent->popup_view(), second);
  // A released view ends by a task, so it can still be read here. After the loop below has run,
  // the pointer must not be used.
  EXPECT_TRUE(popup->released());
  runner_->RunUntilIdle();
}

TEST_F(OffscreenTest, PixelSizesAreFlooredAndAScaleChangeActsOnTheNextLayout) {
  OffscreenWidgetView::SetScaleFactorForTesting(1.5f);
  OffscreenWidgetView* view = MakeView(60, Size(101, 51));
  // Made at scale 1: the first layout read 1.5 but drew with the old one.
  EXPECT_EQ(view->GetPixelSize(), Size(151, 76));
  EXPECT_EQ(view->compositor_pixel_size(), Size(101, 51));
  // Setting the same size still runs a layout, which takes up the 1.5 that the one before had
  // read.
  view->SetSize(Size(101, 51));
  EXPECT_EQ(view->compositor_pixel_size(), Size(151, 76));
  EXPECT_FLOAT_EQ(view->compositor_scale(), 1.5f);
  OffscreenWidgetView::SetScaleFactorForTesting(2.0f);
  view->SetSize(Size(101, 51));
  // This layout has read 2.0 but draws with 1.5, so a new factor always shows one layout late.
  EXPECT_FLOAT_EQ(view->compositor_scale(), 1.5f);
  // Invalidate on a scale-2 view damages the twice-as-large rectangle.
  view->Invalidate();
  ASSERT_FALSE(painted_.empty());
  // 101 x 2 by 51 x 2: the damage goes by the current factor, although the compositor is still at
  // 1.5.
  EXPECT_EQ(painted_.back().first, Rect(0, 0, 202, 102));
}

TEST_F(OffscreenTest, FramesComeAtTicksWithACountingMarkerPixel) {
  // Rate 10 gives a tick every 100 ms, so the 150 ms steps below hold at least one tick and the
  // 300 ms steps three.
  OffscreenWidgetView* view = MakeView(10, Size(8, 4));
  view->Show();
  runner_->FastForwardBy(TimeDelta::FromMilliseconds(150));
  ASSERT_EQ(painted_.size(), 1u);
  // Nothing changed: no more frames; a change gives one at the next tick.
  runner_->FastForwardBy(TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(painted_.size(), 1u);
  view->OnDocumentChanged();
  runner_->FastForwardBy(TimeDelta::FromMilliseconds(150));
  ASSERT_EQ(painted_.size(), 2u);
  const Bitmap* first = BitmapOf(painted_[0].second);
  const Bitmap* second = BitmapOf(painted_[1].second);
  ASSERT_TRUE(first && second);
  // The frame's number is in the low bits of pixel 0 with full alpha, 1 and then 2. It shows that
  // the second image is a new frame and not the first one sent again.
  EXPECT_EQ(first->ArgbAt(0), 0xFF000001u);
  EXPECT_EQ(second->ArgbAt(0), 0xFF000002u);
  EXPECT_EQ(painted_[1].first, Rect(0, 0, 8, 4));
  // Painting off: the compositor draws on, nothing is delivered.
  view->SetPainting(false);
  view->OnDocumentChanged();
  runner_->FastForwardBy(TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(painted_.size(), 2u);
}

TEST_F(OffscreenTest, ResizesAskedInsideThePaintHandlerApplyOnceAfterIt) {
  // Declared ahead of the constructor call because the handler is bound to the variable's address.
  // The handler runs only on a paint, when the pointer has been filled in.
  OffscreenWidgetView* view = nullptr;
  int asked = 0;
  hosts_.push_back(std::make_unique<platform::content::RenderWidgetHost>(nullptr));
  view = new OffscreenWidgetView(
      false, true, 60,
      platform::base::BindRepeating(
          [](OffscreenWidgetView** v, int* asked, const Rect&, const Image&) {
            ++*asked;
            (*v)->SetSize(Size(30, 20));
            (*v)->SetSize(Size(40, 20));
            // Still the old layout while the paint runs.
            EXPECT_EQ((*v)->compositor_pixel_size(), Size(10, 10));
          },
          &view, &asked),
      hosts_.back().get(), nullptr, Size(10, 10));
  view->Invalidate();
  // Invalidate paints before it returns, and the two SetSize calls inside the handler have not led
  // to a second paint.
  EXPECT_EQ(asked, 1);
  // The paint is over but the old layout still stands, since the held resize is applied by a task.
  // Of the two sizes asked for, the last one, 40 x 20, is what remains.
  EXPECT_EQ(view->compositor_pixel_size(), Size(10, 10));
  runner_->RunUntilIdle();
  EXPECT_EQ(view->compositor_pixel_size(), Size(40, 20));
  EXPECT_FALSE(view->hold_resize());
}

TEST_F(OffscreenTest, APopupOrProxyBeforeAnyFrameComposesOverAClearedBitmap) {
  for (bool transparent : {true, false}) {
    SCOPED_TRACE(transparent);
    // Both rounds share the fixture, and the count below is for one view only.
    painted_.clear();
    OffscreenWidgetView* view = MakeView(60, Size(6, 4), transparent);
    view->SetBackgroundColor(0xFF336699);
    OffscreenViewProxy proxy;
    proxy.SetBounds(Rect(2, 1, 2, 2));
    view->AddViewProxy(&proxy);
    // The view was never shown and no time has passed, so there is no page frame to compose over.
    view->Invalidate();
    ASSERT_EQ(painted_.size(), 1u);
    const Bitmap* bitmap = BitmapOf(painted_[0].second);
    ASSERT_NE(bitmap, nullptr);
    // Covers the pixels under the proxy too: it has no bitmap yet and adds nothing. A transparent
    // view is cleared to 0 and leaves the background colour unused.
    for (size_t i = 0; i < 6 * 4; ++i)
      ASSERT_EQ(bitmap->ArgbAt(i), transparent ? 0u : 0xFF336699u) << i;
    // The view outlives this local proxy and holds its address, so the proxy is taken out before
    // it goes.
    view->RemoveViewProxy(&proxy);
  }
}

TEST_F(OffscreenTest, AProxyIsDrawnAtItsBoundsAndItsDamageClipped) {
  OffscreenWidgetView* view = MakeView(60, Size(6, 4));
  view->SetBackgroundColor(0xFFFFFFFF);
  view->Show();
  // Long enough for one tick at rate 60, which comes every 16.67 ms.
  runner_->FastForwardBy(TimeDelta::FromMilliseconds(20));
  ASSERT_EQ(painted_.size(), 1u);
  OffscreenViewProxy proxy;
  // Reaches to x = 7 and y = 5 in a view of 6 x 4, so only 2 x 2 of its 3 x 3 pixels can show.
  proxy.SetBounds(Rect(4, 2, 3, 3));
  view->AddViewProxy(&proxy);
  // A bitmap of another size than the bounds is dropped.
  proxy.SetBitmap(*Bitmap::Create(2, 2, std::vector<uint8_t>(16, 0xFF)));
  EXPECT_EQ(painted_.size(), 1u);
  std::vector<uint8_t> red(3 * 3 * 4);
  // Bytes 2 and 3 of each pixel are red and alpha, which ArgbAt reads as 0xFFFF0000.
  for (size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 0xFF;
  proxy.SetBitmap(*Bitmap::Create(3, 3, red));
  // A bitmap that fits is painted within SetBitmap, without waiting for a tick.
  ASSERT_EQ(painted_.size(), 2u);
  // Past the view's right and bottom edges: clipped.
  EXPECT_EQ(painted_[1].first, Rect(4, 2, 2, 2));
  const Bitmap* composite = BitmapOf(painted_[1].second);
  ASSERT_NE(composite, nullptr);
  // Pixels are indexed as y * 6 + x: (4, 2) is the proxy's first pixel and (3, 2) the page just
  // left of it. Pixel 0 still carries marker 1, so the last page frame was used again.
  EXPECT_EQ(composite->ArgbAt(2 * 6 + 4), 0xFFFF0000u);
  EXPECT_EQ(composite->ArgbAt(2 * 6 + 3), 0xFFFFFFFFu);
  EXPECT_EQ(composite->ArgbAt(0), 0xFF000001u);
}

TEST_F(OffscreenTest, ASuggestionPopupIsDrawnIntoThePageAndTakesThePointerOverIt) {
  // Ten units a character makes the widest text, "three", 50 wide, well under the field's 100,
  // whatever fonts the machine has.
  SuggestionPopupController::SetMeasureFunctionForTesting(
      [](const std::u16string& text, bool) { return static_cast<int32_t>(text.size()) * 10; });
  OffscreenWidgetView* view = MakeView(60, Size(400, 300));
  view->SetBackgroundColor(0xFF000000);
  view->Show();
  runner_->FastForwardBy(TimeDelta::FromMilliseconds(20));
  ASSERT_FALSE(painted_.empty());
  // The page's window is not shown: the popup shows through its proxy only.
  platform::views::View page_view;
  page_view.SetBounds(0, 0, 400, 300);
  SuggestionPopupController controller;
  controller.Show(nullptr, 1, &page_view, platform::ui::RectF(10, 20, 100, 20), false, view);
  controller.UpdateDataListValues({u"one", u"two", u"three"}, {u"", u"", u""});
  SuggestionPopupView* popup = controller.popup_view();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->is_shown());
  // The popup is drawn from a task, so the count is taken before the loop runs.
  const size_t before = painted_.size();
  runner_->RunUntilIdle();
  ASSERT_GT(painted_.size(), before);
  // Below the field and as wide: every row needs less.
  EXPECT_EQ(painted_.back().first, Rect(10, 40, 100, 74));
  const Bitmap* composite = BitmapOf(painted_.back().second);
  ASSERT_NE(composite, nullptr);
  const auto pixel = [&](int x, int y) { return composite->ArgbAt(static_cast<size_t>(y) * 400 + x); };
  EXPECT_EQ(pixel(10, 40), SuggestionPopupView::ResolveColor(kPopupBorderColorId));
  EXPECT_EQ(pixel(100, 40 + 12), SuggestionPopupView::ResolveColor(kPopupBackgroundColorId));
  EXPECT_EQ(pixel(5, 5), 0xFF000000u);

  // The pointer over the proxy, relative to it and floored: row 1.
  popup->set_show_time_for_testing(platform::base::TimeTicks::Now() - TimeDelta::FromSeconds(1));
  platform::ui::MouseEvent move;
  move.set_type(platform::ui::InputEvent::kMouseMove);
  // (15.7, 70.9) less the popup's corner (10, 40) is (5.7, 30.9), floored to (5, 30).
  move.position = {15.7f, 40 + 30.9f};
  EXPECT_TRUE(view->SendMouseEvent(move));
  EXPECT_EQ(popup->selected_row(), 1);
  runner_->RunUntilIdle();
  // The selected row is drawn in the selection colour.
  EXPECT_EQ(BitmapOf(painted_.back().second)->ArgbAt(static_cast<size_t>(40 + 30) * 400 + 100),
            SuggestionPopupView::ResolveColor(kSelectedRowColorId));
  // Outside it the page's widget gets the pointer.
  move.position = {300, 200};
  EXPECT_FALSE(view->SendMouseEvent(move));
  // Leaving the popup does not clear its selection.
  EXPECT_EQ(popup->selected_row(), 1);
  // A left release over row 2 accepts it; the popup goes and the page is
  // drawn without it.
  platform::ui::MouseEvent up;
  up.set_type(platform::ui::InputEvent::kMouseUp);
  up.button = platform::ui::MouseEvent::Button::kLeft;
  up.click_count = 1;
  // Relative to the popup this is (10, 60), in the third row.
  up.position = {20, 40 + 60};
  EXPECT_TRUE(view->SendMouseEvent(up));
  // Accepting closes the popup within the call, so the local pointer to it is stale from here on.
  EXPECT_EQ(controller.popup_view(), nullptr);
  EXPECT_EQ(controller.last_sent_value(), u"three");
  runner_->RunUntilIdle();
  // (100, 52) showed the popup's background before and is the page's black again.
  EXPECT_EQ(BitmapOf(painted_.back().second)->ArgbAt(static_cast<size_t>(52) * 400 + 100), 0xFF000000u);
  EXPECT_FALSE(view->SendMouseEvent(up));
  // The measure function is static and the fixture does not reset it, so the test puts it back
  // itself.
  SuggestionPopupController::SetMeasureFunctionForTesting(nullptr);
}

TEST_F(OffscreenTest, AWheelOutsideAnOpenPopupClosesItAndStillGoesToThePage) {
  OffscreenWidgetView* parent = MakeView(60, Size(200, 100));
  OffscreenWidgetView* popup = MakeView(60, Size(200, 100), false, parent);
  // Covers x from 10 to 60 and y from 10 to 50, so (20, 20) is inside and (150, 80) outside.
  popup->InitAsPopup(parent, Rect(10, 10, 50, 40));
  platform::ui::MouseWheelEvent wheel;
  wheel.set_type(platform::ui::InputEvent::kMouseWheel);
  wheel.delta_y = -40;
  wheel.position = {20, 20};
  // Over the popup: the popup's.
  EXPECT_TRUE(parent->SendMouseWheelEvent(wheel));
  EXPECT_EQ(parent->popup_view(), popup);
  // Outside: the page's, and the popup closes from a task.
  wheel.position = {150, 80};
  EXPECT_FALSE(parent->SendMouseWheelEvent(wheel));
  // The event is answered first, with the popup still in place.
  EXPECT_EQ(parent->popup_view(), popup);
  runner_->RunUntilIdle();
  EXPECT_EQ(parent->popup_view(), nullptr);
  EXPECT_FALSE(parent->SendMouseWheelEvent(wheel));
}

// ---- Contents view --------------------------------------------------------------------

TEST_F(OffscreenTest, TheContentsViewKeepsItsSettingsUntilAWidgetViewExists) {
  OffscreenContentsView contents(false, PaintRecorder());
  EXPECT_TRUE(contents.IsPainting());
  EXPECT_EQ(contents.GetFrameRate(), 60);
  contents.SetFrameRate(0);
  contents.SetPainting(false);
  // The contents view gives back the rate as it was set. Clamping is left to the widget view,
  // which turns the 0 into 1 when it is made.
  EXPECT_EQ(contents.GetFrameRate(), 0);
  EXPECT_FALSE(contents.IsPainting());
  platform::content::RenderWidgetHost host{nullptr};
  auto* view = static_cast<OffscreenWidgetView*>(contents.CreateViewForWidget(&host));
  host.SetWidgetView(view);
  EXPECT_EQ(view->frame_rate(), 1);
  EXPECT_FALSE(view->painting());
  // Without an owner window: 0 x 0.
  EXPECT_EQ(view->size(), Size());
  EXPECT_EQ(contents.GetContainerBounds(), Rect());
}

}  // namespace
}  // namespace brivanel

namespace brivanel {
namespace {

// ---- Paint capture --------------------------------------------------------------------

TEST_F(OffscreenTest, PaintCaptureCutsARegionToTheFrame) {
  std::vector<std::pair<Image, Rect>> got;
  auto record = platform::base::BindRepeating(
      [](std::vector<std::pair<Image, Rect>>* out, const Image& image, const Rect& rect) {
        out->push_back({image, rect});
      },
      &got);
  std::vector<uint8_t> pixels(6 * 4 * 4);
  // The first byte of each pixel is its index, 0 to 23, so a cut shows where in the frame it was
  // taken from.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = static_cast<uint8_t>(i / 4), pixels[i + 3] = 0xFF;
  const BitmapView frame{6, 4, 6 * 4, pixels.data()};
  // The last argument chooses between the whole frame, whatever the damage, and only the damaged
  // part.
  PaintCaptureSubscriber whole(nullptr, record, false);
  PaintCaptureSubscriber region(nullptr, record, true);
  whole.DeliverFrame(Rect(2, 1, 10, 10), frame);
  region.DeliverFrame(Rect(0, 0, 6, 4), frame);
  // From (4, 2) a frame of 6 x 4 has 2 columns and 2 rows left. The next rectangle starts outside
  // the frame and gives no call, hence three results from four frames.
  region.DeliverFrame(Rect(4, 2, 10, 10), frame);
  region.DeliverFrame(Rect(9, 9, 2, 2), frame);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(*BitmapOf(got[0].first), *BitmapOf(got[1].first));
  const Bitmap* cut = BitmapOf(got[2].first);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->width(), 2u);
  EXPECT_EQ(cut->height(), 2u);
  // Its first pixel is the frame's (4, 2).
  EXPECT_EQ(cut->pixels()[0], 2 * 6 + 4);
  // The rectangle is reported as it came in, not cut, so it can be larger than the image beside
  // it.
  EXPECT_EQ(got[2].second, Rect(4, 2, 10, 10));
}

TEST_F(OffscreenTest, PaintCaptureDropsAFrameOfAnOldSizeAndAsksForAFreshOne) {
  int frames = 0;
  PaintCaptureSubscriber subscriber(
      nullptr,
      platform::base::BindRepeating([](int* n, const Image&, const Rect&) { ++*n; }, &frames),
      false);
  OffscreenWidgetView* view = MakeView(60, Size(10, 10));
  subscriber.AttachToHost(hosts_.back().get());
  ASSERT_NE(subscriber.capturer(), nullptr);
  // The period of 30 frames a second, although the view runs at 60.
  EXPECT_EQ(subscriber.capturer()->min_capture_period().InMicroseconds(), 33333);
  const int refreshes = subscriber.capturer()->refresh_requests();
  auto capture = [&](Size size) {
    CapturedFrameInfo info;
    info.coded_size = size;
    subscriber.OnFrameCaptured(
        SharedMemoryRegion::Create(platform::content::VideoFrameAllocationSize(info.pixel_format, size)),
        info, Rect(0, 0, size.width(), size.height()), nullptr);
  };
  capture(Size(10, 10));
  view->SetSize(Size(12, 10));
  // Only two pixels off the new width, yet dropped: unlike the video consumer, this subscriber
  // does not let a two-pixel difference pass.
  capture(Size(10, 10));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(subscriber.capturer()->refresh_requests(), refreshes + 1);
  // After the drop the capturer is held to the view's new size, so the next capture of 12 x 10 is
  // delivered.
  EXPECT_EQ(subscriber.capturer()->max_size(), Size(12, 10));
  capture(Size(12, 10));
  EXPECT_EQ(frames, 2);
}

}  // namespace
}  // namespace brivanel
