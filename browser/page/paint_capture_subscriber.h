// A page's subscription to its own frames: a capturer over the view of the
// page's current main widget delivers each frame (at most 30 a second, at
// the view's pixel size) as an image to a callback, following the page's
// main document to a new widget host. UI thread.
#pragma once

#include <memory>

#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/compositor.h"
#include "platform/content/web_contents.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace brivanel {

class PaintCaptureSubscriber final : public platform::content::WebContentsObserver,
                                     public platform::content::FrameSinkVideoConsumer {
 public:
  using Callback = platform::base::RepeatingCallback<void(const platform::ui::Image& image,
                                                          const platform::ui::Rect& rect)>;
  // The capture period: at most 30 frames a second.
  static constexpr int64_t kMinCapturePeriodUs = 33333;

  PaintCaptureSubscriber(platform::content::WebContents* contents, Callback callback,
                         bool region_only);
  ~PaintCaptureSubscriber() override;
  PaintCaptureSubscriber(const PaintCaptureSubscriber&) = delete;
  PaintCaptureSubscriber& operator=(const PaintCaptureSubscriber&) = delete;

  platform::content::RenderWidgetHost* attached_host() const { return host_; }
  platform::content::FrameSinkVideoCapturer* capturer() const { return capturer_.get(); }

  // Captures `host`'s view from now on (none: nothing).
  void AttachToHost(platform::content::RenderWidgetHost* host);

  // FrameSinkVideoConsumer
  void OnFrameCaptured(platform::content::SharedMemoryRegion region,
                       const platform::content::CapturedFrameInfo& info,
                       const platform::ui::Rect& content_rect,
                       std::unique_ptr<platform::content::CapturedFrameCallbacks> callbacks) override;

  // Hands `frame`'s part `rect` (all of it without the region-only flag)
  // to the callback as a copy. The part is cut to the frame.
  void DeliverFrame(const platform::ui::Rect& rect, const platform::content::BitmapView& frame);

  // WebContentsObserver
  void RenderFrameCreated(platform::content::RenderFrameHost* frame) override;
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void RenderFrameHostChanged(platform::content::RenderFrameHost* old_host,
                              platform::content::RenderFrameHost* new_host) override;
  void WebContentsDestroyed() override;

 private:
  void Detach();
  // The attached view's size in pixels (bounds times scale, floored).
  platform::ui::Size ViewPixelSize() const;

  platform::base::WeakPtr<platform::content::WebContents> contents_;
  Callback callback_;
  const bool region_only_;
  platform::content::RenderWidgetHost* host_ = nullptr;
  std::unique_ptr<platform::content::FrameSinkVideoCapturer> capturer_;
  platform::base::WeakPtrFactory<PaintCaptureSubscriber> weak_factory_{this};
};

}  // namespace brivanel
