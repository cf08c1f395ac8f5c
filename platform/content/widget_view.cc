/*
 * Drives a compositor for a widget that has no window and copies pixels out of any view's last
 * frame. Size, scale, visibility and background go straight to the compositor, which works in
 * pixels while the view keeps DIP. A copy asks the compositor for a frame, clips the wanted part
 * to it, then copies or resamples it into a buffer of its own.
 */
#include "platform/content/widget_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::content {

DefaultWidgetView::DefaultWidgetView()
    : compositor_(nullptr, base::SingleThreadTaskRunner::GetCurrentDefault()) {
  compositor_.SetDrawOnlyWhenObserved(true);
}

void DefaultWidgetView::SetGeometry(const ui::Size& size, float scale) {
  size_ = size;
  // Zero, negative and NaN scales all fail this test and become 1.
  scale_ = scale > 0 ? scale : 1.0f;
  // Rounds down to whole pixels: 101 DIP at scale 1.25 is 126.25, so 126.
  const double w = std::floor(size.width() * static_cast<double>(scale_));
  const double h = std::floor(size.height() * static_cast<double>(scale_));
  compositor_.SetScaleAndSize(scale_, ui::Size(ui::ClampToInt(w), ui::ClampToInt(h)));
}

void DefaultWidgetView::Show() {
  showing_ = true;
  compositor_.SetVisible(true);
}

void DefaultWidgetView::Hide() {
  showing_ = false;
  compositor_.SetVisible(false);
}

void DefaultWidgetView::SetBackgroundColor(uint32_t argb) { compositor_.SetBackgroundColor(argb); }

void DefaultWidgetView::OnDocumentChanged() { compositor_.SetNeedsRedraw(); }

// Tests the pixel size alone; CopyFromSurface checks the frame itself.
bool WidgetView::IsSurfaceAvailableForCopy() {
  Compositor* compositor = GetCompositor();
  return compositor && !compositor->pixel_size().IsEmpty();
}

void WidgetView::CopyFromSurface(const ui::Rect& source, const ui::Size& output,
                                 base::OnceCallback<void(ui::Bitmap)> done) {
  Compositor* compositor = GetCompositor();
  if (compositor) compositor->EnsureFrame();
  const BitmapView frame = compositor ? compositor->LastFrame() : BitmapView();
  if (frame.empty()) return std::move(done).Run(ui::Bitmap());
  // The source never reaches past the frame.
  const int64_t x0 = std::clamp<int64_t>(source.x(), 0, frame.width);
  const int64_t y0 = std::clamp<int64_t>(source.y(), 0, frame.height);
  // The sum is taken in 64 bits, so a large x plus width cannot overflow. Clipping cuts and does
  // not shift: x -10 with width 30 leaves columns 0 to 19.
  const int64_t x1 = std::clamp<int64_t>(int64_t{source.x()} + source.width(), 0, frame.width);
  const int64_t y1 = std::clamp<int64_t>(int64_t{source.y()} + source.height(), 0, frame.height);
  const int64_t sw = x1 - x0, sh = y1 - y0;
  if (sw <= 0 || sh <= 0) return std::move(done).Run(ui::Bitmap());
  // A given output size stands even when the source was clipped; what is left is stretched to fill
  // it.
  const int64_t ow = output.IsEmpty() ? sw : output.width();
  const int64_t oh = output.IsEmpty() ? sh : output.height();
  const std::optional<size_t> bytes = ui::BitmapByteSize(ow, oh);
  if (!bytes) return std::move(done).Run(ui::Bitmap());
  std::vector<uint8_t> pixels(*bytes);
  if (ow == sw && oh == sh) {
    // Goes row by row because the frame's stride may exceed its width, while the output rows are
    // packed.
    for (int64_t y = 0; y < sh; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y * ow * 4)],
                  frame.pixels + (y0 + y) * frame.stride + x0 * 4, static_cast<size_t>(sw * 4));
  } else {
    // Nearest neighbour: the frames are flat fills, nothing finer is seen.
    for (int64_t y = 0; y < oh; ++y) {
      // Division rounds down, so the row stays below y0 + sh: with sh 100 and oh 50, the last y,
      // 49, reads row y0 + 98.
      const int64_t sy = y0 + y * sh / oh;
      const uint8_t* row = frame.pixels + sy * frame.stride;
      uint8_t* out = &pixels[static_cast<size_t>(y * ow * 4)];
      for (int64_t x = 0; x < ow; ++x)
        std::memcpy(out + x * 4, row + (x0 + x * sw / ow) * 4, 4);
    }
  }
  std::optional<ui::Bitmap> bitmap =
      ui::Bitmap::Create(static_cast<uint32_t>(ow), static_cast<uint32_t>(oh), std::move(pixels));
  std::move(done).Run(bitmap ? std::move(*bitmap) : ui::Bitmap());
}

}  // namespace platform::content
