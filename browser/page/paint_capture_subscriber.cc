#include "browser/page/paint_capture_subscriber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/content/frame_tree.h"
#include "platform/content/widget_view.h"

namespace brivanel {

using platform::content::BitmapView;
using platform::content::RenderFrameHost;
using platform::content::RenderWidgetHost;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

RenderWidgetHost* MainWidgetOf(platform::content::WebContents* contents) {
  RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  return main ? main->GetRenderWidgetHost() : nullptr;
}

}  // namespace

PaintCaptureSubscriber::PaintCaptureSubscriber(platform::content::WebContents* contents,
                                               Callback callback, bool region_only)
    : contents_(contents ? contents->GetWeakPtr() : platform::base::WeakPtr<platform::content::WebContents>()),
      callback_(std::move(callback)),
      region_only_(region_only) {
  if (!contents) return;
  contents->AddObserver(this);
  AttachToHost(MainWidgetOf(contents));
}

PaintCaptureSubscriber::~PaintCaptureSubscriber() {
  capturer_.reset();
  host_ = nullptr;
  callback_ = Callback();
  if (platform::content::WebContents* contents = contents_.get()) contents->RemoveObserver(this);
}

Size PaintCaptureSubscriber::ViewPixelSize() const {
  platform::content::WidgetView* view = host_ ? host_->GetWidgetView() : nullptr;
  if (!view) return Size();
  const Rect bounds = view->GetViewBounds();
  const double scale = view->GetDeviceScaleFactor();
  const double w = std::floor(std::max(0, bounds.width()) * scale);
  const double h = std::floor(std::max(0, bounds.height()) * scale);
  return Size(platform::ui::ClampToInt(std::max(0.0, w)), platform::ui::ClampToInt(std::max(0.0, h)));
}

void PaintCaptureSubscriber::AttachToHost(RenderWidgetHost* host) {
  host_ = host;
  platform::content::WidgetView* view = host_ ? host_->GetWidgetView() : nullptr;
  if (!view || !view->GetCompositor()) return;
  const Size size = ViewPixelSize();
  capturer_ = std::make_unique<platform::content::FrameSinkVideoCapturer>(view->GetCompositor());
  capturer_->SetResolutionConstraints(size, size, true);
  capturer_->SetAutoThrottlingEnabled(false);
  capturer_->SetMinSizeChangePeriod(platform::base::TimeDelta());
  capturer_->SetFormat(platform::content::kPixelFormatArgb);
  capturer_->SetMinCapturePeriod(platform::base::TimeDelta::FromMicroseconds(kMinCapturePeriodUs));
  capturer_->Start(this);
}

void PaintCaptureSubscriber::Detach() {
  capturer_.reset();
  host_ = nullptr;
}

void PaintCaptureSubscriber::RenderFrameCreated(RenderFrameHost* frame) {
  if (host_ || !frame) return;
  if (RenderWidgetHost* widget = frame->GetRenderWidgetHost()) AttachToHost(widget);
}

void PaintCaptureSubscriber::RenderFrameDeleted(RenderFrameHost* frame) {
  if (host_ && frame && frame->GetRenderWidgetHost() == host_) Detach();
}

void PaintCaptureSubscriber::RenderFrameHostChanged(RenderFrameHost* old_host,
                                                    RenderFrameHost* new_host) {
  if (!new_host || new_host->GetParent()) return;
  RenderWidgetHost* widget = new_host->GetRenderWidgetHost();
  if (widget == host_) return;
  Detach();
  AttachToHost(widget);
}

void PaintCaptureSubscriber::WebContentsDestroyed() {
  Detach();
  contents_ = {};
}

void PaintCaptureSubscriber::OnFrameCaptured(
    platform::content::SharedMemoryRegion region, const platform::content::CapturedFrameInfo& info,
    const Rect& content_rect, std::unique_ptr<platform::content::CapturedFrameCallbacks> callbacks) {
  if (!capturer_) return;
  const Size size = ViewPixelSize();
  if (size.width() != content_rect.width() || size.height() != content_rect.height()) {
    // An old size's frame: the callback sees only frames of the view's size.
    capturer_->SetResolutionConstraints(size, size, true);
    capturer_->RequestRefreshFrame();
    return;
  }
  platform::content::SharedMemoryMapping mapping =
      platform::content::SharedMemoryMapping::Map(region, false);
  const size_t needed =
      platform::content::VideoFrameAllocationSize(info.pixel_format, info.coded_size);
  if (!mapping.IsValid() || needed == 0 || mapping.size() < needed) return;
  if (content_rect.x() < 0 || content_rect.y() < 0 ||
      int64_t{content_rect.x()} + content_rect.width() > info.coded_size.width() ||
      int64_t{content_rect.y()} + content_rect.height() > info.coded_size.height())
    return;
  const size_t stride = platform::content::VideoFrameRowBytes(info.pixel_format, info.coded_size.width());
  const BitmapView frame{content_rect.width(), content_rect.height(), stride,
                         mapping.memory() + content_rect.y() * stride + content_rect.x() * 4};
  DeliverFrame(content_rect, frame);
  // `callbacks` and the mapping go now: the buffer is the capturer's again.
}

void PaintCaptureSubscriber::DeliverFrame(const Rect& rect, const BitmapView& frame) {
  if (frame.empty() || !callback_) return;
  int64_t x0 = 0, y0 = 0, x1 = frame.width, y1 = frame.height;
  if (region_only_) {
    x0 = std::clamp<int64_t>(rect.x(), 0, frame.width);
    y0 = std::clamp<int64_t>(rect.y(), 0, frame.height);
    x1 = std::clamp<int64_t>(int64_t{rect.x()} + rect.width(), 0, frame.width);
    y1 = std::clamp<int64_t>(int64_t{rect.y()} + rect.height(), 0, frame.height);
  }
  if (x1 <= x0 || y1 <= y0) return;
  const int64_t w = x1 - x0, h = y1 - y0;
  const std::optional<size_t> bytes = platform::ui::BitmapByteSize(w, h);
  if (!bytes) return;
  std::vector<uint8_t> pixels(*bytes);
  for (int64_t y = 0; y < h; ++y)
    std::memcpy(pixels.data() + y * w * 4, frame.pixels + (y0 + y) * frame.stride + x0 * 4,
                static_cast<size_t>(w * 4));
  std::optional<platform::ui::Bitmap> bitmap =
      platform::ui::Bitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h), std::move(pixels));
  if (!bitmap) return;
  platform::ui::Image image;
  image.AddRepresentation(std::move(*bitmap), 1.0f);
  // The callback may end this subscription: keep what it needs.
  Callback callback = callback_;
  callback.Run(image, rect);
}

}  // namespace brivanel
