/*
 * Turns compositor output into callback runs that lend a bitmap over mapped shared memory. On the
 * software path the display client creates an updater, which maps the region it is handed and
 * lends that canvas at each draw. On the hardware path the consumer configures a capturer when
 * built, starts it on activation and checks each frame's sizes before lending it. A captured
 * frame's mapping ends with the delivery, so the receiver has to copy the pixels before its
 * callback returns.
 */
#include "browser/page/offscreen_frame_sources.h"

#include <cstdlib>
#include <limits>

#include "browser/page/offscreen_widget_view.h"

namespace brivanel {

using platform::content::BitmapView;
using platform::content::CapturedFrameCallbacks;
using platform::content::CapturedFrameInfo;
using platform::content::SharedMemoryMapping;
using platform::content::SharedMemoryRegion;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

// The bytes of a 32-bit, single-plane buffer of `width` x `height`, each
// step checked; nothing for a negative side or an overflow.
std::optional<size_t> BufferSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return std::nullopt;
  const auto w = static_cast<uint64_t>(width);
  const auto h = static_cast<uint64_t>(height);
  constexpr uint64_t kMax = std::numeric_limits<size_t>::max();
  // Both limits are tested by division, so the checks themselves cannot wrap. A 100 x 50 buffer
  // gives rows of (3200 + 7) / 8 = 400 bytes and 20000 bytes in all. A zero height skips the
  // second division and yields 0.
  if (w > (kMax - 7) / 32) return std::nullopt;
  const uint64_t row = (w * 32 + 7) / 8;
  if (h != 0 && row > kMax / h) return std::nullopt;
  return static_cast<size_t>(row * h);
}

}  // namespace

platform::base::TimeDelta CapturePeriodForRate(int rate) {
  // Also keeps the division below from a zero divisor. That division truncates: 60 frames a second
  // gives 16666 microseconds.
  if (rate <= 0) return platform::base::TimeDelta::Max();
  return platform::base::TimeDelta::FromMicroseconds(1000000 / rate);
}

// ---- Layered updater -----------------------------------------------------------------

OffscreenLayeredUpdater::OffscreenLayeredUpdater(OffscreenFrameCallback callback)
    : callback_(std::move(callback)) {}

OffscreenLayeredUpdater::~OffscreenLayeredUpdater() = default;

void OffscreenLayeredUpdater::OnAllocatedSharedMemory(const Size& pixel_size,
                                                      SharedMemoryRegion region) {
  // The old canvas goes before any check, so each early return leaves none and Draw delivers
  // nothing until a later allocation succeeds.
  canvas_ = SharedMemoryMapping();
  canvas_size_ = Size();
  if (!region.IsValid() || pixel_size.width() == 0 || pixel_size.height() == 0) return;
  const std::optional<size_t> bytes = BufferSize(pixel_size.width(), pixel_size.height());
  // The canvas is drawn over the whole buffer: a region that does not hold
  // all of it would be written past its end.
  if (!bytes || *bytes > region.GetSize()) return;
  canvas_ = SharedMemoryMapping::Map(region, false);
  if (!canvas_.IsValid()) return;
  canvas_size_ = pixel_size;
  // `region` goes here: the mapping keeps the memory.
}

void OffscreenLayeredUpdater::Draw(const Rect& damage, platform::base::OnceClosure reply) {
  // Only delivery depends on being active and having a canvas. The reply runs either way, and
  // after the callback, so the frame has been handed over by then.
  if (active_ && canvas_.IsValid()) {
    BitmapView frame{canvas_size_.width(), canvas_size_.height(),
                     static_cast<size_t>(canvas_size_.width()) * 4, canvas_.memory()};
    callback_.Run(damage, frame);
  }
  std::move(reply).Run();
}

// ---- Display client ------------------------------------------------------------------

OffscreenDisplayClient::OffscreenDisplayClient(OffscreenFrameCallback callback)
    : callback_(std::move(callback)) {}

OffscreenDisplayClient::~OffscreenDisplayClient() = default;

void OffscreenDisplayClient::SetActive(bool active) {
  // Kept here as well as in the updater, because an updater created later takes its state from
  // this flag.
  active_ = active;
  if (updater_) updater_->SetActive(active);
}

platform::content::SoftwareOutputSink* OffscreenDisplayClient::CreateLayeredUpdater() {
  // Replaces and destroys any earlier updater. The caller gets a borrowed pointer, good until the
  // next call or the end of this client.
  updater_ = std::make_unique<OffscreenLayeredUpdater>(callback_);
  updater_->SetActive(active_);
  return updater_.get();
}

// ---- Video consumer ------------------------------------------------------------------

OffscreenVideoConsumer::OffscreenVideoConsumer(OffscreenWidgetView* view,
                                               OffscreenFrameCallback callback)
    : callback_(std::move(callback)), view_(view), capturer_(view->CreateVideoCapturer()) {
  // The capturer is only configured here; frames are asked for but capturing starts with
  // SetActive(true). The view is held as a raw pointer and has to outlive this object.
  capturer_->SetAutoThrottlingEnabled(false);
  capturer_->SetMinSizeChangePeriod(platform::base::TimeDelta());
  capturer_->SetFormat(platform::content::kPixelFormatArgb);
  ConstrainToView();
  capturer_->RequestRefreshFrame();
  SetFrameRate(view_->frame_rate());
}

OffscreenVideoConsumer::~OffscreenVideoConsumer() = default;

void OffscreenVideoConsumer::ConstrainToView() {
  const Size size = view_->GetPixelSize();
  // Passing one size for both bounds pins the capture to the view's current pixel size, so this
  // has to run again when that size changes.
  capturer_->SetResolutionConstraints(size, size, true);
}

void OffscreenVideoConsumer::SetActive(bool active) {
  if (active)
    capturer_->Start(this);
  else
    capturer_->Stop();
}

void OffscreenVideoConsumer::SetFrameRate(int rate) {
  capturer_->SetMinCapturePeriod(CapturePeriodForRate(rate));
}

void OffscreenVideoConsumer::OnFrameCaptured(SharedMemoryRegion region,
                                             const CapturedFrameInfo& info,
                                             const Rect& content_rect,
                                             std::unique_ptr<CapturedFrameCallbacks> callbacks) {
  const Size view_size = view_->GetPixelSize();
  // Differences of up to 2 pixels a side are accepted. For a view 800 wide, content of 798 passes,
  // while 797 drops the frame, renews the constraints and requests another. Widening to 64 bits
  // keeps the subtraction from overflowing.
  if (std::abs(int64_t{view_size.width()} - content_rect.width()) >= 3 ||
      std::abs(int64_t{view_size.height()} - content_rect.height()) >= 3) {
    ConstrainToView();
    capturer_->RequestRefreshFrame();
    return;
  }
  SharedMemoryMapping mapping = SharedMemoryMapping::Map(region, false);
  const size_t needed = platform::content::VideoFrameAllocationSize(info.pixel_format, info.coded_size);
  if (!mapping.IsValid() || needed == 0 || mapping.size() < needed) return;
  // Rows are spaced by the coded width, which may exceed the content's; stepping by the content
  // width would skew the picture.
  const size_t stride = platform::content::VideoFrameRowBytes(info.pixel_format, info.coded_size.width());
  // The content must lie inside the coded frame the mapping holds.
  if (content_rect.width() > info.coded_size.width() ||
      content_rect.height() > info.coded_size.height())
    return;
  BitmapView frame{content_rect.width(), content_rect.height(), stride, mapping.memory()};
  // Without a usable update rectangle the whole content counts as damaged, so no change is missed.
  Rect damage = content_rect;
  if (info.update_rect && info.update_rect->width() != 0 && info.update_rect->height() != 0)
    damage = *info.update_rect;
  callback_.Run(damage, frame);
  // The mapping and `callbacks` go now, which gives the buffer back.
}

}  // namespace brivanel
