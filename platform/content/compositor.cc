/*
 * Draws synthetic frames into a shared buffer on a tick grid and copies them out for capturers. A
 * change sets a need flag and Schedule arms one timer; the tick draws, tells the observers, then
 * passes the frame to the sink if there is one. While the sink has not acknowledged, nothing new
 * is drawn, and the acknowledgement calls Schedule again to pick up changes made meanwhile. A
 * capturer is one such observer: it copies the pixels during the call, since the next frame
 * overwrites the same buffer.
 */
#include "platform/content/compositor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::content {

// ---- Shared memory ------------------------------------------------------------------

SharedMemoryRegion SharedMemoryRegion::Create(size_t size) {
  // ftruncate takes a signed off_t, so a size above its maximum would turn negative in the cast.
  if (size == 0 || size > static_cast<size_t>(std::numeric_limits<off_t>::max())) return {};
  // Without MFD_ALLOW_SEALING the file starts out sealed against further seals, and MakeReadOnly
  // would fail.
  base::ScopedFd fd(::memfd_create("brivanel-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.is_valid()) return {};
  if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return {};
  return SharedMemoryRegion(std::move(fd), size);
}

SharedMemoryRegion SharedMemoryRegion::Duplicate() const {
  if (!IsValid()) return {};
  // Both descriptors name one file, and seals belong to the file: sealing through either handle
  // binds both.
  base::ScopedFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.is_valid()) return {};
  return SharedMemoryRegion(std::move(fd), size_);
}

bool SharedMemoryRegion::MakeReadOnly() {
  if (!IsValid()) return false;
  // The size seals keep the file from shrinking under a reader's mapping. The future-write seal
  // refuses write calls and new writable shared mappings.
  return ::fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE) == 0;
}

SharedMemoryMapping SharedMemoryMapping::Map(const SharedMemoryRegion& region, bool writable) {
  SharedMemoryMapping mapping;
  if (!region.IsValid()) return mapping;
  // The region's file must really hold what the region claims: mapping past
  // the end of a file gives pages whose touch kills the process.
  struct stat st {};
  if (::fstat(region.fd(), &st) != 0 || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) < region.GetSize())
    return mapping;
  // The mapping keeps the memory alive by itself, so the region's descriptor may be closed before
  // it.
  void* memory = ::mmap(nullptr, region.GetSize(), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                        MAP_SHARED, region.fd(), 0);
  if (memory == MAP_FAILED) return mapping;
  mapping.memory_ = memory;
  mapping.size_ = region.GetSize();
  return mapping;
}

// The source is left null and zero, so just one of the two objects unmaps the memory.
SharedMemoryMapping::SharedMemoryMapping(SharedMemoryMapping&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemoryMapping& SharedMemoryMapping::operator=(SharedMemoryMapping&& other) noexcept {
  if (this != &other) {
    if (memory_) ::munmap(memory_, size_);
    memory_ = std::exchange(other.memory_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedMemoryMapping::~SharedMemoryMapping() {
  if (memory_) ::munmap(memory_, size_);
}

// ---- Video frame sizes ---------------------------------------------------------------

size_t VideoFrameRowBytes(int32_t format, int32_t width) {
  if (format != kPixelFormatArgb || width < 0) return 0;
  return static_cast<size_t>(width) * 4;
}

size_t VideoFrameAllocationSize(int32_t format, const ui::Size& coded_size) {
  const size_t row = VideoFrameRowBytes(format, coded_size.width());
  const auto height = static_cast<size_t>(coded_size.height());
  // Dividing tests for overflow without overflowing. For 1920 x 1080 a row is 7680 bytes and the
  // result 8294400; an unknown format has row 0, skips the division and gives 0.
  if (row != 0 && height > std::numeric_limits<size_t>::max() / row) return 0;
  return row * height;
}

// ---- Compositor ----------------------------------------------------------------------

namespace {

// Premultiplied BGRA, as the bytes lie in memory, read as one little-endian
// 32-bit value.
uint32_t PremultipliedBgra(uint32_t argb) {
  const uint32_t a = argb >> 24;
  // Scales a channel by alpha, rounding to nearest. For 0x80FF0000 alpha is 128 and red becomes
  // (255 * 128 + 127) / 255 = 128, which gives 0x80800000.
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  const uint32_t r = mul((argb >> 16) & 0xFF), g = mul((argb >> 8) & 0xFF), b = mul(argb & 0xFF);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

namespace {
const base::TickClock* g_test_clock = nullptr;
}  // namespace

void Compositor::SetTickClockForTesting(const base::TickClock* clock) { g_test_clock = clock; }

// A clock given to the constructor wins over the test clock, which wins over the real one. The
// constructor already calls this for its time base, so a test clock has to be set before the
// compositor is made.
base::TimeTicks Compositor::Now() const {
  if (clock_) return clock_->NowTicks();
  return g_test_clock ? g_test_clock->NowTicks() : base::TimeTicks::Now();
}

uint32_t Compositor::MarkerPixel(uint64_t number) {
  return 0xFF000000u | static_cast<uint32_t>(number & 0xFFFFFF);
}

uint32_t Compositor::FillPixel(uint32_t argb) { return PremultipliedBgra(argb); }

Compositor::Compositor(CompositorDelegate* delegate,
                       std::shared_ptr<base::SingleThreadTaskRunner> runner,
                       const base::TickClock* clock)
    : delegate_(delegate), runner_(std::move(runner)), clock_(clock) {
  time_base_ = Now();
  if (runner_) tick_timer_.SetTaskRunner(runner_);
}

Compositor::~Compositor() {
  // Weak pointers go first, so an acknowledgement that the sink runs later does not reach a dead
  // compositor.
  weak_factory_.InvalidateWeakPtrs();
  tick_timer_.Stop();
  // Walks a copy, because an observer may remove itself from the list during the call.
  for (CompositorFrameObserver* observer : std::vector(observers_)) observer->OnCompositorDestroyed();
  // The display client owns the sink, so the pointer is dropped before its owner.
  sink_ = nullptr;
  display_client_.reset();
}

void Compositor::SetDisplayTiming(base::TimeTicks time_base, base::TimeDelta interval) {
  time_base_ = time_base;
  // A zero or negative interval keeps the old one, though the new time base is still taken.
  if (interval > base::TimeDelta()) interval_ = interval;
  // A running timer was aimed at the old grid, so it is started afresh on the new one.
  if (tick_timer_.IsRunning()) {
    tick_timer_.Stop();
    Schedule();
  }
}

void Compositor::SetScaleAndSize(float scale, const ui::Size& pixel_size) {
  scale_ = scale;
  // A change of scale alone asks for no frame, as the pixels do not depend on it.
  if (pixel_size == pixel_size_) return;
  pixel_size_ = pixel_size;
  // LastFrame is empty from here on; the old buffer itself is replaced at the next draw.
  has_frame_ = false;
  SetNeedsRedraw();
}

void Compositor::SetBackgroundColor(uint32_t argb) {
  if (argb == background_) return;
  background_ = argb;
  SetNeedsRedraw();
}

void Compositor::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible_) {
    SetNeedsRedraw();
  } else {
    // The need flag survives hiding; only the timer stops.
    tick_timer_.Stop();
  }
}

void Compositor::SetNeedsRedraw() {
  needs_frame_ = true;
  Schedule();
}

// Ignores visibility and the observed-only mode, so a hidden view can be drawn on demand. While
// the sink still holds a frame it draws nothing and only tells whether an earlier frame exists.
bool Compositor::EnsureFrame() {
  if (has_frame_ && !needs_frame_) return true;
  if (draw_pending_) return has_frame_;
  tick_timer_.Stop();
  needs_frame_ = false;
  DrawFrame();
  return has_frame_;
}

void Compositor::Schedule() {
  if (!visible_ || !needs_frame_ || draw_pending_ || tick_timer_.IsRunning()) return;
  if (draw_only_when_observed_ && observers_.empty()) return;
  const base::TimeTicks now = Now();
  const int64_t interval = std::max<int64_t>(1, interval_.InMicroseconds());
  int64_t elapsed = (now - time_base_).InMicroseconds();
  // The next tick strictly after now (a time base in the future counts
  // from there).
  int64_t into = elapsed % interval;
  // The remainder of a negative number is negative in C++. With a 16666 us interval and a base
  // 1000 us ahead, -1000 becomes 15666 and the delay 1000, which lands on the base.
  if (into < 0) into += interval;
  base::TimeDelta delay = base::TimeDelta::FromMicroseconds(interval - into);
  // A change that just missed a tick with nothing drawn (its sender's clock
  // and ours jitter against each other) is drawn for that tick at once:
  // still one frame a tick, and none lost to the jitter.
  const base::TimeTicks previous_tick = now - base::TimeDelta::FromMicroseconds(into);
  // Example: 40000 us after the base, the last tick was at 33332 and 6668 us have passed. That is
  // under half of 16666, so if nothing was drawn since that tick the delay is 0; otherwise it is
  // 9998.
  if (into < interval / 2 && (last_draw_.is_null() || last_draw_ < previous_tick))
    delay = base::TimeDelta();
  tick_timer_.Start(delay, base::BindOnce(&Compositor::OnTick, weak_factory_.GetWeakPtr()));
}

void Compositor::OnTick() {
  if (!visible_ || !needs_frame_ || draw_pending_) return;
  // Cleared before drawing, so a redraw that an observer asks for during the draw is not lost.
  needs_frame_ = false;
  DrawFrame();
}

// Keeps the buffer while the size is unchanged. The size is recorded last, so after a failure the
// next draw tries again.
bool Compositor::EnsureBuffer() {
  if (pixel_size_.IsEmpty()) return false;
  if (buffer_size_ == pixel_size_ && mapping_.IsValid()) return true;
  mapping_ = SharedMemoryMapping();
  region_ = SharedMemoryRegion();
  buffer_size_ = ui::Size();
  // A new region has to reach the sink before the first draw request that refers to it.
  buffer_handed_ = false;
  const size_t bytes = VideoFrameAllocationSize(kPixelFormatArgb, pixel_size_);
  if (bytes == 0) return false;
  region_ = SharedMemoryRegion::Create(bytes);
  mapping_ = SharedMemoryMapping::Map(region_, true);
  if (!mapping_.IsValid()) {
    region_ = SharedMemoryRegion();
    return false;
  }
  buffer_size_ = pixel_size_;
  return true;
}

void Compositor::DrawFrame() {
  if (!asked_for_client_ && delegate_) {
    // The delegate is asked once, at the first draw; if it gives no client, the compositor goes on
    // without a sink.
    asked_for_client_ = true;
    display_client_ = delegate_->CreateDisplayClient();
    if (display_client_) sink_ = display_client_->CreateLayeredUpdater();
  }
  if (!EnsureBuffer()) return;
  if (sink_ && !buffer_handed_) {
    buffer_handed_ = true;
    sink_->OnAllocatedSharedMemory(buffer_size_, region_.Duplicate());
  }
  const uint64_t number = ++frame_count_;
  last_draw_ = Now();
  auto* pixels = reinterpret_cast<uint32_t*>(mapping_.memory());
  const size_t count = static_cast<size_t>(buffer_size_.width()) * buffer_size_.height();
  std::fill_n(pixels, count, FillPixel(background_));
  // Pixel 0 exists because EnsureBuffer refuses an empty size.
  pixels[0] = MarkerPixel(number);
  has_frame_ = true;
  const BitmapView frame = LastFrame();
  // Observers may add or remove others while being told. The copy keeps the walk valid, and the
  // search skips one that an earlier observer removed; one added now waits for the next frame.
  for (CompositorFrameObserver* observer : std::vector(observers_)) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      observer->OnFrameDrawn(number, frame);
  }
  if (sink_) {
    // Set before the call, as the sink may run the reply inside Draw; set afterwards, it would
    // stay true and stop all drawing.
    draw_pending_ = true;
    sink_->Draw(ui::Rect(0, 0, buffer_size_.width(), buffer_size_.height()),
                base::BindOnce(&Compositor::OnDrawAcknowledged, weak_factory_.GetWeakPtr()));
  }
}

void Compositor::OnDrawAcknowledged() {
  draw_pending_ = false;
  Schedule();
}

BitmapView Compositor::LastFrame() const {
  if (!has_frame_ || !mapping_.IsValid()) return {};
  return BitmapView{buffer_size_.width(), buffer_size_.height(),
                    static_cast<size_t>(buffer_size_.width()) * 4, mapping_.memory()};
}

void Compositor::AddFrameObserver(CompositorFrameObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
  // In observed-only mode a waiting redraw is held back until there is an observer, so it is
  // scheduled here.
  Schedule();
}

void Compositor::RemoveFrameObserver(CompositorFrameObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// ---- Capturer ------------------------------------------------------------------------

class FrameSinkVideoCapturer::Callbacks final : public CapturedFrameCallbacks {
 public:
  explicit Callbacks(base::WeakPtr<FrameSinkVideoCapturer> capturer)
      : capturer_(std::move(capturer)) {}
  ~Callbacks() override {
    // The weak pointer lets a consumer release a buffer after the capturer is gone.
    if (FrameSinkVideoCapturer* capturer = capturer_.get()) --capturer->in_flight_;
  }

 private:
  base::WeakPtr<FrameSinkVideoCapturer> capturer_;
};

FrameSinkVideoCapturer::FrameSinkVideoCapturer(Compositor* compositor) : compositor_(compositor) {}

FrameSinkVideoCapturer::~FrameSinkVideoCapturer() { Stop(); }

void FrameSinkVideoCapturer::SetResolutionConstraints(const ui::Size& min, const ui::Size& max,
                                                      bool fixed_aspect) {
  min_size_ = min;
  max_size_ = max;
  fixed_aspect_ = fixed_aspect;
}

void FrameSinkVideoCapturer::Start(FrameSinkVideoConsumer* consumer) {
  consumer_ = consumer;
  // A null time lets the first frame through whatever the period; the redraw below makes sure one
  // comes even if the page is still.
  last_capture_ = base::TimeTicks();
  if (compositor_) {
    compositor_->AddFrameObserver(this);
    compositor_->SetNeedsRedraw();
  }
}

// Buffers already handed out still count as in flight until their consumer releases them.
void FrameSinkVideoCapturer::Stop() {
  consumer_ = nullptr;
  if (compositor_) compositor_->RemoveFrameObserver(this);
}

void FrameSinkVideoCapturer::RequestRefreshFrame() {
  ++refresh_requests_;
  refresh_ = true;
  if (compositor_) compositor_->SetNeedsRedraw();
}

void FrameSinkVideoCapturer::OnFrameDrawn(uint64_t frame_number, const BitmapView& frame) {
  if (!consumer_ || frame.empty()) return;
  const base::TimeTicks now = compositor_ ? compositor_->Now() : base::TimeTicks::Now();
  // Frames come at ticks: a tick that lands a hair before the period is
  // over still counts, or a 30-a-second capture of a 60-a-second view
  // would take every third frame.
  const base::TimeDelta slack = base::TimeDelta::FromMilliseconds(1);
  // At the default period of 33333 us two ticks of 16666 make 33332, just short; with the slack
  // the limit is 32333 and every second tick is taken.
  if (!refresh_ && !last_capture_.is_null() && now - last_capture_ < min_capture_period_ - slack)
    return;
  if (in_flight_ >= kMaxFramesInFlight) return;
  const ui::Size size(frame.width, frame.height);
  const size_t bytes = VideoFrameAllocationSize(format_, size);
  if (bytes == 0) return;
  SharedMemoryRegion region = SharedMemoryRegion::Create(bytes);
  SharedMemoryMapping mapping = SharedMemoryMapping::Map(region, true);
  if (!mapping.IsValid()) return;
  const size_t row = VideoFrameRowBytes(format_, frame.width);
  // Copied row by row, since the source's stride may be wider than the packed rows of the copy.
  for (int32_t y = 0; y < frame.height; ++y)
    std::memcpy(mapping.memory() + row * y, frame.pixels + frame.stride * y, row);
  // The future-write seal leaves existing writable mappings usable, so this one goes before the
  // region is sealed.
  mapping = SharedMemoryMapping();
  region.MakeReadOnly();
  // Cleared only once a copy is made: a refresh that met the in-flight limit stays due for a later
  // frame.
  refresh_ = false;
  last_capture_ = now;
  // Counted before delivery, because the consumer may drop the callbacks inside the call, which
  // counts down again.
  ++in_flight_;
  CapturedFrameInfo info;
  info.pixel_format = format_;
  info.coded_size = size;
  info.timestamp = now;
  consumer_->OnFrameCaptured(std::move(region), info, ui::Rect(0, 0, frame.width, frame.height),
                             std::make_unique<Callbacks>(weak_factory_.GetWeakPtr()));
}

}  // namespace platform::content
