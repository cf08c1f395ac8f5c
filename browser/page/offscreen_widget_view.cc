/*
 * Frames reach OnFrame from either the software display client or the video consumer, which copies
 * them into last_frame_; ComposeFrame then lays the popup and the proxies over that image and runs
 * the paint callback. A popup does not paint by itself: it keeps its frame and asks its parent to
 * compose. Input takes the opposite way, from the page's view to a proxy or the popup under the
 * pointer. Sizes and bounds are in DIP, and the scale factor turns them into pixels. Resizes asked
 * for while a frame is being composed are held and posted afterwards. Views delete themselves,
 * through Destroy or a task posted by CancelWidget, so tasks and frame callbacks hold weak
 * pointers.
 */
#include "browser/page/offscreen_widget_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/task_runner.h"
#include "platform/content/frame_tree.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/ui/screen.h"

namespace brivanel {

using platform::content::BitmapView;
using platform::ui::Bitmap;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

bool g_hardware_frames = false;
// Read at each layout and not at construction, so an existing view takes a new value when it is
// next laid out; 0 or less leaves the choice to the primary display.
float g_test_scale = 0;

// The lower bound of 1 also protects the divisions of 1000000 by the rate that give the frame
// interval.
int ClampRate(int rate) {
  return std::clamp(rate, OffscreenWidgetView::kMinFrameRate, OffscreenWidgetView::kMaxFrameRate);
}

// The first (only) bitmap of a frame image.
const Bitmap* FrameBitmap(const Image& image) {
  // Null stands for a view that has had no frame yet as well as for an empty bitmap, so
  // ComposeFrame has one test for both.
  if (image.IsEmpty()) return nullptr;
  const auto& reps = image.AsMultiScaleImage().representations();
  return reps.empty() || reps.front().bitmap.empty() ? nullptr : &reps.front().bitmap;
}

// Writes `src` into `dst` at `at`, replacing what is there, clipped to
// `dst`.
void WriteInto(std::vector<uint8_t>& dst, const Size& dst_size, const Bitmap& src,
               platform::ui::Point at) {
  // The sums are 64-bit so that a position near the integer limit cannot wrap. A 50 by 20 source
  // at (-10, 5) in a 100 by 100 target gives x 0 to 40 and y 5 to 25: each row starts 10 pixels
  // into the source and copies 40 pixels, 160 bytes. Both buffers have 4 bytes a pixel and no
  // padding between rows.
  const int64_t x0 = std::max<int64_t>(0, at.x), y0 = std::max<int64_t>(0, at.y);
  const int64_t x1 = std::min<int64_t>(dst_size.width(), int64_t{at.x} + src.width());
  const int64_t y1 = std::min<int64_t>(dst_size.height(), int64_t{at.y} + src.height());
  if (x1 <= x0 || y1 <= y0) return;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* from =
        src.pixels().data() + ((y - at.y) * src.width() + (x0 - at.x)) * 4;
    std::memcpy(dst.data() + (y * dst_size.width() + x0) * 4, from,
                static_cast<size_t>((x1 - x0) * 4));
  }
}

// Rects that only touch, or lie apart, give the empty Rect. (0, 0, 100, 100) with (90, 90, 20, 20)
// gives (90, 90, 10, 10).
Rect Intersect(const Rect& a, const Rect& b) {
  const int64_t x0 = std::max<int64_t>(a.x(), b.x()), y0 = std::max<int64_t>(a.y(), b.y());
  const int64_t x1 = std::min<int64_t>(a.right(), b.right());
  const int64_t y1 = std::min<int64_t>(a.bottom(), b.bottom());
  if (x1 <= x0 || y1 <= y0) return Rect();
  return Rect(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
              static_cast<int32_t>(y1 - y0));
}

uint32_t Premultiplied(uint32_t argb) {
  return platform::content::Compositor::FillPixel(argb);
}

}  // namespace

// ---- View proxy ------------------------------------------------------------------------

OffscreenViewProxy::OffscreenViewProxy(OffscreenProxiedView* view) : view_(view) {}

void OffscreenViewProxy::OnEvent(const ViewMouseEvent& event) {
  if (view_) view_->OnProxyEvent(event);
}

OffscreenViewProxy::~OffscreenViewProxy() {
  // observer_ is emptied before the call, so the proxy no longer names the view while the view
  // drops it from its list.
  if (OffscreenWidgetView* observer = std::exchange(observer_, nullptr))
    observer->OnProxyViewDestroyed(this);
}

void OffscreenViewProxy::SetBitmap(const Bitmap& bitmap) {
  // The size is tested against the DIP bounds, not against scaled pixels, so bounds of 100 by 50
  // take only a 100 by 50 bitmap. SetBounds and SetObserver therefore have to come before this
  // call.
  if (!observer_ || static_cast<int64_t>(bitmap.width()) != bounds_.width() ||
      static_cast<int64_t>(bitmap.height()) != bounds_.height())
    return;
  bitmap_ = bitmap;
  observer_->OnProxyViewPaint(bounds_);
}

void OffscreenViewProxy::SetObserver(OffscreenWidgetView* observer) {
  // Setting the same observer again must not report a departure: AddViewProxy on a proxy already
  // in the list would otherwise take it out and post a repaint.
  if (observer_ && observer_ != observer) observer_->OnProxyViewDestroyed(this);
  observer_ = observer;
}

// ---- Widget view -----------------------------------------------------------------------

void OffscreenWidgetView::SetHardwareFramesForTesting(bool on) { g_hardware_frames = on; }
void OffscreenWidgetView::SetScaleFactorForTesting(float scale) { g_test_scale = scale; }

OffscreenWidgetView::OffscreenWidgetView(bool transparent, bool painting, int frame_rate,
                                         PaintCallback paint,
                                         platform::content::RenderWidgetHost* host,
                                         OffscreenWidgetView* parent, const Size& size)
    : host_(host),
      parent_(parent),
      transparent_(transparent),
      paint_(std::move(paint)),
      size_(size),
      painting_(painting) {
  // The rate through the clamp (a view with a parent takes the parent's).
  frame_rate_ = parent_ ? parent_->frame_rate_ : ClampRate(frame_rate);
  // The screen is asked at the first layout; until then the scale is 1.
  scale_factor_ = 1.0f;
  // The compositor has to exist before ResizeRootLayer, which gives it its timing, size and scale
  // and would skip all of that without one.
  compositor_ = std::make_unique<platform::content::Compositor>(
      this, platform::base::SingleThreadTaskRunner::GetCurrentDefault());
  compositor_->SetBackgroundColor(background_color_);
  // frame_interval_us_ is still 0 here, so this first layout also works out the interval from the
  // rate.
  ResizeRootLayer(false);
  if (host_) host_->SetWidgetView(this);
  // No GPU draws here, so the frames come the software way unless a test
  // asks for the capturer's (the way an accelerated compositor's would).
  if (g_hardware_frames) {
    // Whether this object exists decides the frame source from now on: SetPainting switches it
    // instead of the display client, and CreateDisplayClient leaves its client inactive.
    video_consumer_ = std::make_unique<OffscreenVideoConsumer>(
        this, platform::base::BindRepeating(&OffscreenWidgetView::OnFrame, GetWeakPtr()));
    video_consumer_->SetActive(painting_);
    video_consumer_->SetFrameRate(frame_rate_);
  }
}

OffscreenWidgetView::~OffscreenWidgetView() {
  // Weak pointers go first, so a frame or task that arrives during the teardown finds no view. The
  // consumer goes before the compositor because CreateVideoCapturer hands out a raw pointer to it,
  // and the proxies forget this view so that their own destructors do not call it later.
  weak_factory_.InvalidateWeakPtrs();
  video_consumer_.reset();
  if (compositor_) compositor_->SetVisible(false);
  for (OffscreenViewProxy* proxy : proxies_) proxy->RemoveObserver();
  compositor_.reset();
}

std::unique_ptr<platform::content::FrameSinkVideoCapturer> OffscreenWidgetView::CreateVideoCapturer() {
  return std::make_unique<platform::content::FrameSinkVideoCapturer>(compositor_.get());
}

// Only the source in use is switched; a software client beside a video consumer stays silent.
// Turning painting on asks for a redraw, since an unchanged page might otherwise give no frame.
void OffscreenWidgetView::SetPainting(bool painting) {
  painting_ = painting;
  if (popup_view_) popup_view_->SetPainting(painting);
  if (video_consumer_)
    video_consumer_->SetActive(painting);
  else if (display_client_)
    display_client_->SetActive(painting);
  if (painting && compositor_) compositor_->SetNeedsRedraw();
}

void OffscreenWidgetView::GiveCompositorTiming() {
  if (compositor_)
    compositor_->SetDisplayTiming(compositor_->Now(),
                                  platform::base::TimeDelta::FromMicroseconds(frame_interval_us_));
}

// With a parent the argument is ignored and the parent's rate is taken. Without one, 500 becomes
// 240 and an interval of 4166 microseconds, and 0 becomes 1 and 1000000.
void OffscreenWidgetView::SetFrameRate(int rate) {
  if (parent_) {
    if (frame_rate_ == parent_->frame_rate_) return;
    rate = parent_->frame_rate_;
  } else {
    rate = ClampRate(rate);
  }
  frame_rate_ = rate;
  frame_interval_us_ = 1000000 / rate;
  GiveCompositorTiming();
  if (video_consumer_) video_consumer_->SetFrameRate(rate);
}

Size OffscreenWidgetView::GetPixelSize() const {
  // Each side is rounded down, unlike ScaledEnclosing, which rounds outward: 101 by 51 at a scale
  // of 1.5 gives 151 by 76.
  const Rect bounds = GetViewBounds();
  const double w = std::floor(bounds.width() * static_cast<double>(scale_factor_));
  const double h = std::floor(bounds.height() * static_cast<double>(scale_factor_));
  return Size(platform::ui::ClampToInt(std::max(0.0, w)), platform::ui::ClampToInt(std::max(0.0, h)));
}

Rect OffscreenWidgetView::GetViewBounds() const {
  // A popup's bounds carry its place in the page and come from popup_position_, so size_ has no
  // part in them; any other view starts at (0, 0).
  if (is_popup_) return popup_position_;
  return Rect(0, 0, size_.width(), size_.height());
}

const Size& OffscreenWidgetView::compositor_pixel_size() const { return compositor_->pixel_size(); }
float OffscreenWidgetView::compositor_scale() const { return compositor_->scale(); }

// Reads the scale afresh and passes size and scale to the compositor. Without `force` it stops
// when neither the scale nor the bounds' size changed; SetSize forces it, so even an equal size is
// handed on.
void OffscreenWidgetView::ResizeRootLayer(bool force) {
  if (frame_interval_us_ == 0) {
    frame_interval_us_ = 1000000 / frame_rate_;
    GiveCompositorTiming();
  }
  const float new_scale =
      g_test_scale > 0
          ? g_test_scale
          : platform::ui::Screen::GetScreen()->GetPrimaryDisplay().device_scale_factor();
  const float old_scale = scale_factor_;
  scale_factor_ = new_scale;
  const Rect bounds = GetViewBounds();
  if (!force && new_scale == old_scale && root_layer_size_ == bounds.size()) return;
  root_layer_size_ = bounds.size();
  // The scale in force before this layout: a change read now shows from
  // the next one.
  const double w = std::floor(bounds.width() * static_cast<double>(old_scale));
  // For 800 by 600 going from scale 1 to 2, this layout gives the compositor 800 by 600 at 1,
  // while GetPixelSize already says 1600 by 1200; the next forced layout gives it 1600 by 1200 at
  // 2.
  const double h = std::floor(bounds.height() * static_cast<double>(old_scale));
  const Size pixels(platform::ui::ClampToInt(std::max(0.0, w)),
                    platform::ui::ClampToInt(std::max(0.0, h)));
  if (compositor_) compositor_->SetScaleAndSize(old_scale, pixels);
}

void OffscreenWidgetView::SetSize(const Size& size) {
  size_ = size;
  // The paint handler can call this in the middle of ComposeFrame. The new size is stored and
  // visible at once, but the compositor gets it only after the hold ends.
  if (hold_resize_) {
    pending_resize_ = true;
    return;
  }
  ResizeRootLayer(true);
}

bool OffscreenWidgetView::ApplyTransparency() {
  if (transparent_) SetBackgroundColor(0);
  return transparent_;
}

void OffscreenWidgetView::SetBackgroundColor(uint32_t color) {
  // The page's colour is kept even for a transparent view, so GetBackgroundColor still returns it
  // while the compositor is given 0.
  if (color != background_color_) background_color_ = color;
  // A transparent view keeps its alpha whatever the page asks.
  if (compositor_) compositor_->SetBackgroundColor(transparent_ ? 0 : background_color_);
}

void OffscreenWidgetView::AddViewProxy(OffscreenViewProxy* proxy) {
  // SetObserver comes first so that a previous view lets go of the proxy. The list has no
  // duplicates, and its order counts: hit tests take the first match, while ComposeFrame draws
  // later entries over earlier ones.
  proxy->SetObserver(this);
  if (std::find(proxies_.begin(), proxies_.end(), proxy) == proxies_.end())
    proxies_.push_back(proxy);
}

void OffscreenWidgetView::RemoveViewProxy(OffscreenViewProxy* proxy) {
  proxies_.erase(std::remove(proxies_.begin(), proxies_.end(), proxy), proxies_.end());
  // The proxy may already belong to another view, whose claim must stay.
  if (proxy->observer() == this) proxy->RemoveObserver();
}

void OffscreenWidgetView::OnProxyViewDestroyed(OffscreenViewProxy* proxy) {
  proxies_.erase(std::remove(proxies_.begin(), proxies_.end(), proxy), proxies_.end());
  // The page's picture without the proxy, from a task of its own: the
  // proxy goes while its owner ends (a popup closing), and the paint
  // handler runs script, which must not re-enter that.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<OffscreenWidgetView> view) {
        if (view) view->Invalidate();
      },
      GetWeakPtr()));
}

Rect OffscreenWidgetView::ScaledEnclosing(const Rect& dip) const {
  // The near edges round down and the far edges up, so the result covers every pixel touched. x 3
  // with width 5 at scale 1.5 spans 4.5 to 12, which gives x 4 and width 8.
  const double s = scale_factor_;
  const double x0 = std::floor(dip.x() * s), y0 = std::floor(dip.y() * s);
  const double x1 = std::ceil((int64_t{dip.x()} + dip.width()) * s);
  const double y1 = std::ceil((int64_t{dip.y()} + dip.height()) * s);
  using platform::ui::ClampToInt;
  return Rect(ClampToInt(x0), ClampToInt(y0), ClampToInt(x1 - x0), ClampToInt(y1 - y0));
}

void OffscreenWidgetView::OnProxyViewPaint(const Rect& bounds) { ComposeFrame(ScaledEnclosing(bounds)); }

// Runs on the parent, bound as the popup's parent_repaint_, so the popup's position is scaled by
// the parent's factor.
void OffscreenWidgetView::OnPopupPaint(const Rect& position) { ComposeFrame(ScaledEnclosing(position)); }

// Composes again from the frames already held; the compositor is not asked to draw.
void OffscreenWidgetView::Invalidate() {
  const Size pixels = GetPixelSize();
  ComposeFrame(Rect(0, 0, pixels.width(), pixels.height()));
}

void OffscreenWidgetView::OnFrame(const Rect& damage, const BitmapView& frame) {
  if (frame.empty()) return;
  const std::optional<size_t> bytes = platform::ui::BitmapByteSize(frame.width, frame.height);
  if (!bytes) return;
  // One copy, written once (no zero fill first): the frame source's
  // memory goes back to it when this call returns.
  const size_t row = static_cast<size_t>(frame.width) * 4;
  std::vector<uint8_t> pixels;
  // Tightly packed rows are copied in one go; otherwise the padding is left out row by row. With a
  // width of 100 and a stride of 512, 400 bytes are taken from each 512.
  if (frame.stride == row) {
    pixels.assign(frame.pixels, frame.pixels + *bytes);
  } else {
    pixels.reserve(*bytes);
    for (int32_t y = 0; y < frame.height; ++y)
      pixels.insert(pixels.end(), frame.pixels + frame.stride * y, frame.pixels + frame.stride * y + row);
  }
  std::optional<Bitmap> bitmap = Bitmap::Create(static_cast<uint32_t>(frame.width),
                                                static_cast<uint32_t>(frame.height), std::move(pixels));
  if (!bitmap) return;
  bitmap->set_opaque(!transparent_);
  // A new image each frame: one handed to script before stays as it was.
  Image image;
  image.AddRepresentation(std::move(*bitmap), 1.0f);
  last_frame_ = std::move(image);
  // The popup's frame has to be stored before this call, because the parent reads the popup's
  // last_frame_ while composing. The frame's own damage is dropped and the popup's whole rect is
  // repainted.
  if (is_popup_ && parent_repaint_) {
    parent_repaint_.Run(popup_position_);
    return;
  }
  ComposeFrame(damage);
}

void OffscreenWidgetView::ComposeFrame(const Rect& damage) {
  // Holds off resizes until ReleaseResize at the end, so the compositor is not laid out anew while
  // the paint callback runs.
  hold_resize_ = true;
  const Size pixels = GetPixelSize();
  Image composite;
  // With nothing to lay over the page the last frame is passed on as it is; a popup or proxy needs
  // a buffer of its own, so that last_frame_ keeps the bare page for the next composition.
  if (popup_view_ || !proxies_.empty()) {
    const std::optional<size_t> bytes = platform::ui::BitmapByteSize(pixels.width(), pixels.height());
    if (bytes) {
      // Cleared first: before any frame came there is nothing to draw the
      // popup and proxies over, and the page must not see stale memory.
      std::vector<uint8_t> out(*bytes);
      if (!transparent_) {
        // A background with zero alpha, such as the initial 0, falls back to opaque white in a
        // view that is not transparent.
        const uint32_t fill = Premultiplied(background_color_ >> 24 ? background_color_ : 0xFFFFFFFF);
        uint32_t* p = reinterpret_cast<uint32_t*>(out.data());
        std::fill_n(p, *bytes / 4, fill);
      }
      if (const Bitmap* last = FrameBitmap(last_frame_)) {
        // After a resize the last frame may differ in size from the view: what sticks out is
        // clipped, and what it does not reach keeps the fill.
        WriteInto(out, pixels, *last, {0, 0});
        if (popup_view_) {
          if (const Bitmap* popup = FrameBitmap(popup_view_->last_frame_))
            WriteInto(out, pixels, *popup, ScaledEnclosing(popup_view_->popup_position_).origin());
        }
        // Proxies come after the popup and so cover it, which agrees with the mouse routing, where
        // they are tried first.
        for (OffscreenViewProxy* proxy : proxies_) {
          if (!proxy->bitmap().empty())
            WriteInto(out, pixels, proxy->bitmap(), ScaledEnclosing(proxy->bounds()).origin());
        }
      }
      if (std::optional<Bitmap> bitmap = Bitmap::Create(static_cast<uint32_t>(pixels.width()),
                                                        static_cast<uint32_t>(pixels.height()),
                                                        std::move(out)))
        composite.AddRepresentation(std::move(*bitmap), 1.0f);
    }
  } else {
    composite = last_frame_;
  }
  // Damage partly outside the view is cut to it. The callback runs even when nothing is left of
  // the damage or the image could not be made, so it has to accept an empty rect and an empty
  // image.
  const Rect clipped = Intersect(Rect(0, 0, pixels.width(), pixels.height()), damage);
  if (paint_) paint_.Run(clipped, composite);
  ReleaseResize();
}

// The hold ends before the pending check, and the resize runs as a task, outside the composition
// that held it. Several SetSize calls during one paint end in a single layout with the last size.
void OffscreenWidgetView::ReleaseResize() {
  hold_resize_ = false;
  if (!pending_resize_) return;
  pending_resize_ = false;
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      platform::base::BindOnce(&OffscreenWidgetView::ResizeUnlessHeld, GetWeakPtr()));
}

void OffscreenWidgetView::ResizeUnlessHeld() {
  // Another composition may be under way when the task runs; marking the resize pending again lets
  // that composition's ReleaseResize post it anew.
  if (hold_resize_) {
    pending_resize_ = true;
    return;
  }
  ResizeRootLayer(true);
}

ViewMouseEvent OffscreenWidgetView::MakeUiMouseEvent(const platform::ui::MouseEvent& event) {
  using platform::ui::InputEvent;
  ViewMouseEvent out;
  switch (event.type()) {
    case InputEvent::kMouseDown: out.kind = ViewMouseEvent::Kind::kPressed; break;
    case InputEvent::kMouseUp: out.kind = ViewMouseEvent::Kind::kReleased; break;
    case InputEvent::kMouseMove: out.kind = ViewMouseEvent::Kind::kMoved; break;
    case InputEvent::kMouseEnter: out.kind = ViewMouseEvent::Kind::kEntered; break;
    case InputEvent::kMouseLeave: out.kind = ViewMouseEvent::Kind::kExited; break;
    case InputEvent::kMouseWheel: out.kind = ViewMouseEvent::Kind::kWheel; break;
    default: out.kind = ViewMouseEvent::Kind::kNone; break;
  }
  switch (event.button) {
    case platform::ui::MouseEvent::Button::kLeft: out.flags = platform::ui::EF_LEFT_MOUSE_BUTTON; break;
    case platform::ui::MouseEvent::Button::kMiddle: out.flags = platform::ui::EF_MIDDLE_MOUSE_BUTTON; break;
    case platform::ui::MouseEvent::Button::kRight: out.flags = platform::ui::EF_RIGHT_MOUSE_BUTTON; break;
    default: break;
  }
  out.changed_button_flags = out.flags;
  using platform::ui::ClampToInt;
  // Rounds down, so -0.5 becomes -1, where the hit tests' truncation gives 0. The caller has
  // already made the position relative to the proxy, and the root location is the same point.
  out.location = {ClampToInt(std::floor(event.position.x)), ClampToInt(std::floor(event.position.y))};
  out.root_location = out.location;
  // This is the time of the conversion, not a time taken from the page's event.
  out.time_stamp = platform::base::TimeTicks::Now();
  out.click_count = event.click_count;
  return out;
}

namespace {

// The event's position truncated toward zero, as the hit tests below take it.
platform::ui::Point Truncated(const platform::ui::MouseEvent& event) {
  using platform::ui::ClampToInt;
  return {ClampToInt(std::trunc(event.position.x)), ClampToInt(std::trunc(event.position.y))};
}

bool RectContains(const Rect& r, const platform::ui::Point& p) {
  // The right and bottom edges are outside: x 10 with width 20 holds 10 to 29, so rects side by
  // side never share a point.
  return p.x >= r.x() && p.y >= r.y() && int64_t{p.x} < r.right() && int64_t{p.y} < r.bottom();
}

// `event` moved by minus `origin` in the widget (the screen position kept).
template <typename Event>
Event MovedBy(const Event& event, const Rect& origin_of) {
  // Copying the event in its own type keeps a wheel's deltas. A position of 130.5 over a rect at
  // 100 becomes 30.5.
  Event moved = event;
  moved.position.x = static_cast<float>(event.position.x - origin_of.x());
  moved.position.y = static_cast<float>(event.position.y - origin_of.y());
  return moved;
}

}  // namespace

bool OffscreenWidgetView::SendMouseEvent(const platform::ui::MouseEvent& event) {
  const platform::ui::Point at = Truncated(event);
  for (OffscreenViewProxy* proxy : proxies_) {
    if (!RectContains(proxy->bounds(), at)) continue;
    proxy->OnEvent(MakeUiMouseEvent(MovedBy(event, proxy->bounds())));
    return true;
  }
  if (!is_popup_ && popup_view_ && RectContains(popup_view_->popup_position_, at)) {
    // The event counts as taken even if the popup has no host, so it does not fall through to the
    // page beneath.
    if (platform::content::RenderWidgetHost* popup_host = popup_view_->host_)
      popup_host->ForwardMouseEvent(MovedBy(event, popup_view_->popup_position_));
    return true;
  }
  return false;
}

bool OffscreenWidgetView::SendMouseWheelEvent(const platform::ui::MouseWheelEvent& event) {
  const platform::ui::Point at = Truncated(event);
  for (OffscreenViewProxy* proxy : proxies_) {
    if (!RectContains(proxy->bounds(), at)) continue;
    ViewMouseEvent wheel = MakeUiMouseEvent(MovedBy(event, proxy->bounds()));
    // MakeUiMouseEvent does not set the wheel offsets. Rounding down makes -0.5 into -1 and 0.5
    // into 0.
    wheel.wheel_x = platform::ui::ClampToInt(std::floor(event.delta_x));
    wheel.wheel_y = platform::ui::ClampToInt(std::floor(event.delta_y));
    proxy->OnEvent(wheel);
    return true;
  }
  if (!is_popup_ && popup_view_) {
    if (RectContains(popup_view_->popup_position_, at)) {
      platform::ui::MouseWheelEvent inner = MovedBy(event, popup_view_->popup_position_);
      // Here the screen position is replaced by the popup-relative one, whereas SendMouseEvent
      // leaves it untouched.
      inner.screen_position = inner.position;
      if (platform::content::RenderWidgetHost* popup_host = popup_view_->host_)
        popup_host->ForwardWheelEvent(inner);
      return true;
    }
    // Scrolling outside an open popup closes it; the page still scrolls.
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
        [](platform::base::WeakPtr<OffscreenWidgetView> popup) {
          if (popup) popup->CancelWidget();
        },
        popup_view_->GetWeakPtr()));
  }
  return false;
}

OffscreenScreenInfo OffscreenWidgetView::GetScreenInfo() const {
  OffscreenScreenInfo info;
  info.device_scale_factor = scale_factor_;
  // The page is told of a screen exactly as large as the view, with nothing reserved, whatever the
  // real display measures.
  info.rect = Rect(0, 0, size_.width(), size_.height());
  info.available_rect = info.rect;
  return info;
}

OffscreenWidgetView* OffscreenWidgetView::CreateViewForWidget(
    platform::content::RenderWidgetHost* host, platform::content::RenderWidgetHost* embedder) {
  if (host && host->GetWidgetView()) {
    // Only offscreen views are made for an offscreen page's widgets.
    return static_cast<OffscreenWidgetView*>(host->GetWidgetView());
  }
  OffscreenWidgetView* embedder_view =
      embedder ? static_cast<OffscreenWidgetView*>(embedder->GetWidgetView()) : nullptr;
  const int rate = embedder_view ? embedder_view->frame_rate_ : frame_rate_;
  // Nobody holds the new view through a smart pointer: its destructor is private and it ends by
  // deleting itself. It shares this view's paint callback and starts with painting on, until
  // InitAsPopup or InitAsChild copies the parent's state.
  return new OffscreenWidgetView(transparent_, true, rate, paint_, host, embedder_view, size_);
}

void OffscreenWidgetView::BumpSequenceNumber() {
  ++sequence_number_;
  // Setting the same size again forces a layout, or leaves one pending during a composition.
  SetSize(size_);
}

void OffscreenWidgetView::Show() {
  if (showing_) return;
  showing_ = true;
  if (compositor_) compositor_->SetVisible(true);
}

void OffscreenWidgetView::Hide() {
  if (!showing_) return;
  if (compositor_) compositor_->SetVisible(false);
  showing_ = false;
}

void OffscreenWidgetView::OnDocumentChanged() {
  if (compositor_) compositor_->SetNeedsRedraw();
}

std::unique_ptr<platform::content::DisplayClient> OffscreenWidgetView::CreateDisplayClient() {
  auto client = std::make_unique<OffscreenDisplayClient>(
      platform::base::BindRepeating(&OffscreenWidgetView::OnFrame, GetWeakPtr()));
  // The caller owns the client; this pointer only lets SetPainting reach it.
  display_client_ = client.get();
  // On the hardware path the capturer delivers; the software output stays
  // silent.
  client->SetActive(painting_ && !video_consumer_);
  return client;
}

void OffscreenWidgetView::InitAsPopup(OffscreenWidgetView* parent, const Rect& position) {
  if (parent) parent_ = parent;
  if (!parent_) return;
  // A parent has one popup at a time, so opening another closes the one before.
  if (parent_->popup_view_ && parent_->popup_view_ != this) parent_->popup_view_->CancelWidget();
  parent_->popup_view_ = this;
  parent_repaint_ = platform::base::BindRepeating(&OffscreenWidgetView::OnPopupPaint,
                                                  parent_->GetWeakPtr());
  // The flag and the position must be set before the layout, because GetViewBounds reads both;
  // otherwise the compositor would get the size of size_.
  is_popup_ = true;
  popup_position_ = position;
  ResizeRootLayer(true);
  SetPainting(parent_->painting_);
  Show();
}

void OffscreenWidgetView::InitAsChild() {
  if (!parent_) return;
  // Cancelling the previous child shows the parent again, so the parent's Hide has to come after
  // it. The parent stays hidden until this child is cancelled in turn.
  if (parent_->child_view_ && parent_->child_view_ != this) parent_->child_view_->CancelWidget();
  parent_->child_view_ = this;
  parent_->Hide();
  ResizeRootLayer(false);
  SetPainting(parent_->painting_);
}

void OffscreenWidgetView::CancelWidget() {
  Hide();
  if (parent_) {
    if (parent_->popup_view_ == this) {
      parent_->popup_view_ = nullptr;
    } else if (parent_->child_view_ == this) {
      parent_->child_view_ = nullptr;
      parent_->Show();
    }
    parent_ = nullptr;
  }
  // released_ lets the deletion be posted only once, and it is held back altogether when Destroy
  // set the flag first. The task is bound weakly, so it does nothing if the view is deleted before
  // it runs.
  if (host_ && !released_) {
    released_ = true;
    // The widget is shut down: it no longer names this view, which goes
    // once the caller is done with it.
    host_->SetWidgetView(nullptr);
    host_ = nullptr;
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        platform::base::BindOnce(&OffscreenWidgetView::DeleteSoon, GetWeakPtr()));
  }
}

void OffscreenWidgetView::DeleteSoon() { delete this; }

void OffscreenWidgetView::Destroy() {
  if (!released_) {
    // Set before CancelWidget, which would otherwise post a second deletion beside the one below.
    released_ = true;
    if (parent_) {
      CancelWidget();
    } else {
      if (popup_view_) popup_view_->CancelWidget();
      // A cancelled child shows its parent, so Hide comes at the end of this branch to leave the
      // view hidden.
      if (child_view_) child_view_->CancelWidget();
      for (OffscreenViewProxy* proxy : proxies_) proxy->RemoveObserver();
      proxies_.clear();
      Hide();
    }
  }
  // Nothing may touch the view after this call, not even the caller.
  delete this;
}

}  // namespace brivanel
