// The compositor of a widget view without a window, and what reads its
// frames. Pages are not rasterised here: each frame is an honest synthetic
// of the view's pixel size, filled with the page's background, its pixel
// (0, 0) holding the frame number's low 24 bits in red, green and blue with
// alpha 255. A frame is drawn at a tick of the display interval when one
// was asked for (the document changed, a load, show, resize or redraw
// request); its damage is the whole pixel rectangle.
//
// The software output goes the way a compositor's output to a layered
// window does: the compositor asks its delegate for a display client, the
// client makes a layered updater, and the compositor hands the updater a
// memfd region for the frame's pixel size, then a draw request per frame.
// Capturers (FrameSinkVideoCapturer) read the same frames, each into a
// read-only region of its own. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/scoped_fd.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/base/timer.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"

namespace platform::content {

// An anonymous shared-memory region (a memfd) and its size. Move-only; a
// default one is invalid.
class SharedMemoryRegion {
 public:
  SharedMemoryRegion() = default;
  // Invalid when the region cannot be made (or `size` is 0).
  static SharedMemoryRegion Create(size_t size);
  // Takes `fd` as a region of `size` bytes (the size is checked when it is
  // mapped, not here).
  SharedMemoryRegion(base::ScopedFd fd, size_t size) : fd_(std::move(fd)), size_(size) {}
  SharedMemoryRegion(SharedMemoryRegion&&) = default;
  SharedMemoryRegion& operator=(SharedMemoryRegion&&) = default;

  bool IsValid() const { return fd_.is_valid() && size_ > 0; }
  size_t GetSize() const { return size_; }
  int fd() const { return fd_.get(); }
  // A second handle on the same memory; invalid when it cannot be made.
  SharedMemoryRegion Duplicate() const;
  // Seals the region against writes and growth (mappings made writable
  // before stay so): what a capturer hands out.
  bool MakeReadOnly();

 private:
  base::ScopedFd fd_;
  size_t size_ = 0;
};

// A mapping of a region; unmapped with its owner. Mapping fails (an
// invalid mapping) when the region is invalid or its file is smaller than
// the size it claims.
class SharedMemoryMapping {
 public:
  SharedMemoryMapping() = default;
  static SharedMemoryMapping Map(const SharedMemoryRegion& region, bool writable);
  SharedMemoryMapping(SharedMemoryMapping&& other) noexcept;
  SharedMemoryMapping& operator=(SharedMemoryMapping&& other) noexcept;
  ~SharedMemoryMapping();

  bool IsValid() const { return memory_ != nullptr; }
  uint8_t* memory() const { return static_cast<uint8_t*>(memory_); }
  size_t size() const { return size_; }

 private:
  void* memory_ = nullptr;
  size_t size_ = 0;
};

// Pixels somebody else owns: 4 bytes a pixel (premultiplied BGRA), `stride`
// bytes a row. Valid only for the call it is handed to.
struct BitmapView {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  const uint8_t* pixels = nullptr;
  bool empty() const { return width <= 0 || height <= 0 || !pixels; }
};

// The layered updater's interface: what the compositor's software output
// tells it.
class SoftwareOutputSink {
 public:
  virtual ~SoftwareOutputSink() = default;
  // The region the following frames are drawn into, for `pixel_size`.
  virtual void OnAllocatedSharedMemory(const ui::Size& pixel_size, SharedMemoryRegion region) = 0;
  // A frame is in the region; `reply` must be run (the compositor draws
  // the next one only after it).
  virtual void Draw(const ui::Rect& damage, base::OnceClosure reply) = 0;
};

// The compositor's display client: makes its software output's updater.
class DisplayClient {
 public:
  virtual ~DisplayClient() = default;
  // The updater the compositor draws through from now on; it stays owned
  // by the client (a later call replaces it).
  virtual SoftwareOutputSink* CreateLayeredUpdater() = 0;
};

class CompositorDelegate {
 public:
  virtual std::unique_ptr<DisplayClient> CreateDisplayClient() = 0;

 protected:
  virtual ~CompositorDelegate() = default;
};

// Hears each frame the compositor drew, with its pixels.
class CompositorFrameObserver {
 public:
  virtual void OnFrameDrawn(uint64_t frame_number, const BitmapView& frame) = 0;
  // The compositor is going: no more frames, and no calls on it.
  virtual void OnCompositorDestroyed() {}

 protected:
  virtual ~CompositorFrameObserver() = default;
};

// The pixel format capturers deliver (32-bit ARGB).
inline constexpr int32_t kPixelFormatArgb = 10;

class Compositor {
 public:
  // `clock`: null for the real one.
  Compositor(CompositorDelegate* delegate, std::shared_ptr<base::SingleThreadTaskRunner> runner,
             const base::TickClock* clock = nullptr);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // Frames come at `time_base` + k * `interval`.
  void SetDisplayTiming(base::TimeTicks time_base, base::TimeDelta interval);
  base::TimeDelta interval() const { return interval_; }
  // The frame's pixel size (negative sides are 0) and the scale it is at.
  void SetScaleAndSize(float scale, const ui::Size& pixel_size);
  const ui::Size& pixel_size() const { return pixel_size_; }
  float scale() const { return scale_; }
  // ARGB (straight alpha) every frame is filled with.
  void SetBackgroundColor(uint32_t argb);
  uint32_t background_color() const { return background_; }
  // Frames are drawn only while visible.
  void SetVisible(bool visible);
  bool visible() const { return visible_; }
  // A frame at the next tick (the document changed, or it must be drawn
  // again).
  void SetNeedsRedraw();
  // Draws at ticks only while a frame observer (a capturer) reads; frames
  // are otherwise drawn on demand (EnsureFrame). For views nobody looks at
  // but a capture.
  void SetDrawOnlyWhenObserved(bool only) { draw_only_when_observed_ = only; }
  // Draws now unless the last frame is still the current picture; false
  // when there is no frame (an empty size).
  bool EnsureFrame();

  // Now on the compositor's clock.
  base::TimeTicks Now() const;
  // The clock of compositors made without one (null: the real one).
  static void SetTickClockForTesting(const base::TickClock* clock);
  // Frames drawn so far; the next one's number is this + 1.
  uint64_t frame_count() const { return frame_count_; }
  // The last frame drawn (empty before the first, or after a resize).
  BitmapView LastFrame() const;

  void AddFrameObserver(CompositorFrameObserver* observer);
  void RemoveFrameObserver(CompositorFrameObserver* observer);

  // The pixel of frame `number` at (0, 0), as premultiplied BGRA bytes in
  // one little-endian value (what a reader of the frame finds there).
  static uint32_t MarkerPixel(uint64_t number);
  // The fill of every other pixel for `argb`.
  static uint32_t FillPixel(uint32_t argb);

 private:
  void Schedule();
  void OnTick();
  void DrawFrame();
  void OnDrawAcknowledged();
  bool EnsureBuffer();

  CompositorDelegate* const delegate_;
  std::shared_ptr<base::SingleThreadTaskRunner> runner_;
  const base::TickClock* const clock_;
  std::unique_ptr<DisplayClient> display_client_;
  SoftwareOutputSink* sink_ = nullptr;
  bool asked_for_client_ = false;
  base::TimeTicks time_base_;
  base::TimeTicks last_draw_;
  base::TimeDelta interval_ = base::TimeDelta::FromMicroseconds(16666);
  float scale_ = 1.0f;
  ui::Size pixel_size_;
  uint32_t background_ = 0xFFFFFFFF;
  bool visible_ = false;
  bool draw_only_when_observed_ = false;
  bool needs_frame_ = false;
  bool draw_pending_ = false;
  uint64_t frame_count_ = 0;
  // The frame buffer, and the size it was made for.
  SharedMemoryRegion region_;
  SharedMemoryMapping mapping_;
  ui::Size buffer_size_;
  bool buffer_handed_ = false;
  bool has_frame_ = false;
  base::OneShotTimer tick_timer_;
  std::vector<CompositorFrameObserver*> observers_;
  base::WeakPtrFactory<Compositor> weak_factory_{this};
};

// One captured frame's buffer, given back to its capturer when destroyed.
class CapturedFrameCallbacks {
 public:
  virtual ~CapturedFrameCallbacks() = default;
};

struct CapturedFrameInfo {
  int32_t pixel_format = kPixelFormatArgb;
  ui::Size coded_size;
  // The part of the frame that changed; none: all of it.
  std::optional<ui::Rect> update_rect;
  base::TimeTicks timestamp;
};

class FrameSinkVideoConsumer {
 public:
  // `region` is read-only; `callbacks` hold the buffer until released.
  virtual void OnFrameCaptured(SharedMemoryRegion region, const CapturedFrameInfo& info,
                               const ui::Rect& content_rect,
                               std::unique_ptr<CapturedFrameCallbacks> callbacks) = 0;

 protected:
  virtual ~FrameSinkVideoConsumer() = default;
};

// The bytes a frame of `format` with `coded_size` needs, and a row's; 0
// for an unknown format or an overflow.
size_t VideoFrameAllocationSize(int32_t format, const ui::Size& coded_size);
size_t VideoFrameRowBytes(int32_t format, int32_t width);

// Captures a compositor's frames for a consumer: each frame drawn while
// started, at least the minimum capture period after the last one, is
// copied into a read-only region of its own (the frame's size: the stand-in
// does not scale). At most kMaxFramesInFlight buffers are out at a time; a
// frame with none free is skipped.
class FrameSinkVideoCapturer : public CompositorFrameObserver {
 public:
  static constexpr int kMaxFramesInFlight = 8;

  explicit FrameSinkVideoCapturer(Compositor* compositor);
  ~FrameSinkVideoCapturer() override;

  void SetResolutionConstraints(const ui::Size& min, const ui::Size& max, bool fixed_aspect);
  void SetAutoThrottlingEnabled(bool enabled) { auto_throttling_ = enabled; }
  void SetMinSizeChangePeriod(base::TimeDelta period) { min_size_change_period_ = period; }
  void SetFormat(int32_t format) { format_ = format; }
  void SetMinCapturePeriod(base::TimeDelta period) { min_capture_period_ = period; }
  base::TimeDelta min_capture_period() const { return min_capture_period_; }
  const ui::Size& max_size() const { return max_size_; }
  bool auto_throttling() const { return auto_throttling_; }
  int32_t format() const { return format_; }
  // Delivers to `consumer` from now on.
  void Start(FrameSinkVideoConsumer* consumer);
  void Stop();
  bool started() const { return consumer_ != nullptr; }
  // The next frame is captured whatever the period (a redraw is asked).
  void RequestRefreshFrame();
  int refresh_requests() const { return refresh_requests_; }
  int frames_in_flight() const { return in_flight_; }

  void OnCompositorDestroyed() override { compositor_ = nullptr; }

 private:
  class Callbacks;
  void OnFrameDrawn(uint64_t frame_number, const BitmapView& frame) override;

  Compositor* compositor_;
  FrameSinkVideoConsumer* consumer_ = nullptr;
  ui::Size min_size_;
  ui::Size max_size_;
  bool fixed_aspect_ = true;
  bool auto_throttling_ = true;
  base::TimeDelta min_size_change_period_;
  int32_t format_ = kPixelFormatArgb;
  base::TimeDelta min_capture_period_ = base::TimeDelta::FromMicroseconds(33333);
  base::TimeTicks last_capture_;
  bool refresh_ = false;
  int refresh_requests_ = 0;
  int in_flight_ = 0;
  base::WeakPtrFactory<FrameSinkVideoCapturer> weak_factory_{this};
};

}  // namespace platform::content
