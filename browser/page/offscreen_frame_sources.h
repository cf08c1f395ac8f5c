// Where an offscreen widget view's frames come from: the software path
// (the compositor's display client and its layered updater, drawing into
// shared memory) and the hardware path (a video capturer of the view).
// Both hand the view's frame callback a damage rectangle in pixels and a
// bitmap over memory they own (no copy: the view copies once). UI thread.
#pragma once

#include <memory>

#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/compositor.h"
#include "platform/ui/geometry.h"

namespace brivanel {

class OffscreenWidgetView;

using OffscreenFrameCallback = platform::base::RepeatingCallback<void(
    const platform::ui::Rect& damage, const platform::content::BitmapView& frame)>;

// The software output's receiving end.
class OffscreenLayeredUpdater final : public platform::content::SoftwareOutputSink {
 public:
  explicit OffscreenLayeredUpdater(OffscreenFrameCallback callback);
  ~OffscreenLayeredUpdater() override;

  void SetActive(bool active) { active_ = active; }
  bool active() const { return active_; }
  // Whether a canvas over the region exists (the region held the whole
  // buffer for the size).
  bool has_canvas() const { return canvas_.IsValid(); }

  void OnAllocatedSharedMemory(const platform::ui::Size& pixel_size,
                               platform::content::SharedMemoryRegion region) override;
  void Draw(const platform::ui::Rect& damage, platform::base::OnceClosure reply) override;

 private:
  OffscreenFrameCallback callback_;
  platform::content::SharedMemoryMapping canvas_;
  platform::ui::Size canvas_size_;
  bool active_ = false;
};

class OffscreenDisplayClient final : public platform::content::DisplayClient {
 public:
  explicit OffscreenDisplayClient(OffscreenFrameCallback callback);
  ~OffscreenDisplayClient() override;

  void SetActive(bool active);
  bool active() const { return active_; }
  OffscreenLayeredUpdater* updater() const { return updater_.get(); }

  platform::content::SoftwareOutputSink* CreateLayeredUpdater() override;

 private:
  std::unique_ptr<OffscreenLayeredUpdater> updater_;
  OffscreenFrameCallback callback_;
  bool active_ = false;
};

// Drives a capturer over the view's compositor and wraps each frame it
// delivers.
class OffscreenVideoConsumer final : public platform::content::FrameSinkVideoConsumer {
 public:
  OffscreenVideoConsumer(OffscreenWidgetView* view, OffscreenFrameCallback callback);
  ~OffscreenVideoConsumer() override;

  void SetActive(bool active);
  void SetFrameRate(int rate);
  platform::content::FrameSinkVideoCapturer* capturer() const { return capturer_.get(); }

  void OnFrameCaptured(platform::content::SharedMemoryRegion region,
                       const platform::content::CapturedFrameInfo& info,
                       const platform::ui::Rect& content_rect,
                       std::unique_ptr<platform::content::CapturedFrameCallbacks> callbacks) override;

 private:
  void ConstrainToView();

  OffscreenFrameCallback callback_;
  OffscreenWidgetView* const view_;
  std::unique_ptr<platform::content::FrameSinkVideoCapturer> capturer_;
  platform::base::WeakPtrFactory<OffscreenVideoConsumer> weak_factory_{this};
};

// The minimum capture period for `rate` frames a second (rate 0 or less:
// the largest period there is).
platform::base::TimeDelta CapturePeriodForRate(int rate);

}  // namespace brivanel
