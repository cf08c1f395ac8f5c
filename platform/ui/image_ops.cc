/*
 * Resizes and crops bitmaps, and does the same for images across all their scale factors. A resize
 * computes filter weights for each axis once, then runs one pass over rows and one over columns,
 * with a byte buffer between them. Both passes work on premultiplied pixels, so transparent pixels
 * do not bleed colour into their neighbours. For images, sizes and rectangles are given in scale-1
 * units and multiplied by each representation's scale.
 */
#include "platform/ui/image_ops.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The filters, on distances in source pixels at scale 1.
double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}

double Sinc(double x) {
  // The limit at 0, where the formula below would divide 0 by 0.
  if (x == 0.0) return 1.0;
  x *= kPi;
  return std::sin(x) / x;
}

// A sinc faded out by a wider sinc that reaches 0 at distance 3, where the filter is cut off.
double Lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
}

// For each target pixel along one axis: the first source pixel it reads and
// the weights of the pixels from there, summing to 1.
struct AxisWeights {
  std::vector<int32_t> start;
  std::vector<int32_t> count;
  std::vector<int32_t> offset;  // into `weights`
  std::vector<float> weights;
};

// Halving 4 pixels to 2 with kGood gives scale 0.5 and radius 1. Target 0 has its centre at 1 and
// covers source 0 to 2, so pixels 0 and 1 weigh 1 each, pixel 2 weighs 0 and is trimmed, and the
// stored weights are 0.5 and 0.5. Both lengths must be positive.
AxisWeights ComputeWeights(int32_t source, int32_t target, ResizeQuality quality) {
  AxisWeights out;
  out.start.resize(target);
  out.count.resize(target);
  out.offset.resize(target);
  const double scale = static_cast<double>(target) / source;
  // Shrinking widens the filter so every source pixel contributes.
  const double stretch = std::min(1.0, scale);
  const double radius = (quality == ResizeQuality::kGood     ? 0.5
                         : quality == ResizeQuality::kBetter ? 2.0
                                                             : 3.0) /
                        stretch;
  std::vector<double> row;
  for (int32_t i = 0; i < target; ++i) {
    const double center = (i + 0.5) / scale;  // in source pixel edges
    int32_t first = static_cast<int32_t>(std::floor(center - radius));
    int32_t last = static_cast<int32_t>(std::ceil(center + radius));
    // Near the borders the window hangs over the edge; the part outside is dropped, and dividing
    // by the sum later makes up for the lost weight.
    first = std::max(first, 0);
    last = std::min(last, source - 1);
    row.clear();
    double sum = 0.0;
    for (int32_t j = first; j <= last; ++j) {
      double w;
      if (quality == ResizeQuality::kGood) {
        // The share of pixel j's span inside the target pixel's span.
        const double lo = std::max<double>(j, center - radius);
        const double hi = std::min<double>(j + 1, center + radius);
        // Enlarging 2 pixels to 4, target 1 has its centre at 0.75 and spans 0.25 to 1.25, so
        // pixels 0 and 1 weigh 0.75 and 0.25.
        w = std::max(0.0, hi - lo);
      } else {
        // Measured between pixel centres, then scaled so that the widened window still maps onto
        // the filter's own range.
        const double distance = (j + 0.5 - center) * stretch;
        w = quality == ResizeQuality::kBetter ? CatmullRom(distance) : Lanczos3(distance);
      }
      row.push_back(w);
      sum += w;
    }
    // Trim zero weights at both ends.
    size_t lo = 0, hi = row.size();
    while (lo < hi && row[lo] == 0.0) ++lo;
    while (hi > lo && row[hi - 1] == 0.0) --hi;
    if (lo == hi || sum == 0.0) {
      // Cannot happen for a positive source; read the nearest pixel.
      const int32_t nearest = std::clamp(static_cast<int32_t>(center), 0, source - 1);
      out.start[i] = nearest;
      out.count[i] = 1;
      out.offset[i] = static_cast<int32_t>(out.weights.size());
      out.weights.push_back(1.0f);
      continue;
    }
    out.start[i] = first + static_cast<int32_t>(lo);
    out.count[i] = static_cast<int32_t>(hi - lo);
    out.offset[i] = static_cast<int32_t>(out.weights.size());
    // Dividing by the sum keeps flat areas flat: without it, their brightness would drift with the
    // window's position.
    for (size_t k = lo; k < hi; ++k) out.weights.push_back(static_cast<float>(row[k] / sum));
  }
  return out;
}

// One premultiplied pixel from the sums: rounded, bounded to a byte, and
// no colour above its alpha (negative lobes can overshoot).
inline void Store(const float sum[4], uint8_t* out) {
  // Bounded before the cast, since converting a float outside the byte range is undefined. Sums of
  // 127.6 for alpha and 130.2 for a colour give 128 and 130, and the colour is then lowered to
  // 128.
  const float a = std::clamp(sum[3] + 0.5f, 0.0f, 255.0f);
  const uint8_t alpha = static_cast<uint8_t>(a);
  for (int c = 0; c < 3; ++c) {
    const float v = std::clamp(sum[c] + 0.5f, 0.0f, 255.0f);
    out[c] = std::min(static_cast<uint8_t>(v), alpha);
  }
  out[3] = alpha;
}

// `axis` must be computed from in_width to out_width. `in` and `out` must not overlap, as source
// pixels are read again for later targets.
void ResizeRows(const uint8_t* in, int32_t in_width, int32_t rows, const AxisWeights& axis,
                int32_t out_width, uint8_t* out) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* line = in + static_cast<size_t>(y) * in_width * 4;
    uint8_t* target = out + static_cast<size_t>(y) * out_width * 4;
    for (int32_t x = 0; x < out_width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      const uint8_t* p = line + static_cast<size_t>(axis.start[x]) * 4;
      const float* w = &axis.weights[axis.offset[x]];
      for (int32_t k = 0; k < axis.count[x]; ++k, p += 4) {
        sum[0] += w[k] * p[0];
        sum[1] += w[k] * p[1];
        sum[2] += w[k] * p[2];
        sum[3] += w[k] * p[3];
      }
      Store(sum, target + static_cast<size_t>(x) * 4);
    }
  }
}

// Adds up whole source rows into one row of floats instead of walking down each column, so memory
// is read in order.
void ResizeColumns(const uint8_t* in, int32_t width, const AxisWeights& axis, int32_t out_rows,
                   uint8_t* out) {
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<float> sums(stride);
  for (int32_t y = 0; y < out_rows; ++y) {
    // The sums are reused for each target row, so they have to start from zero again.
    std::fill(sums.begin(), sums.end(), 0.0f);
    const float* w = &axis.weights[axis.offset[y]];
    for (int32_t k = 0; k < axis.count[y]; ++k) {
      const uint8_t* line = in + static_cast<size_t>(axis.start[y] + k) * stride;
      const float weight = w[k];
      for (size_t i = 0; i < stride; ++i) sums[i] += weight * line[i];
    }
    uint8_t* target = out + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) Store(&sums[static_cast<size_t>(x) * 4], target + x * 4);
  }
}

}  // namespace

std::optional<Bitmap> ResizeBitmap(const Bitmap& source, int32_t width, int32_t height,
                                   ResizeQuality quality) {
  if (source.empty()) return std::nullopt;
  std::optional<size_t> size = BitmapByteSize(width, height);
  if (!size) return std::nullopt;
  const int32_t sw = static_cast<int32_t>(source.width());
  const int32_t sh = static_cast<int32_t>(source.height());
  // Returns an unfiltered copy, whatever the quality.
  if (sw == width && sh == height) return source;
  // The pass that leaves the smaller intermediate goes first; it is held
  // to the limits too.
  const bool rows_first = int64_t{width} * sh <= int64_t{sw} * height;
  std::optional<size_t> middle =
      rows_first ? BitmapByteSize(width, sh) : BitmapByteSize(sw, height);
  if (!middle) return std::nullopt;
  const AxisWeights across = ComputeWeights(sw, width, quality);
  const AxisWeights down = ComputeWeights(sh, height, quality);
  std::vector<uint8_t> temp(*middle);
  std::vector<uint8_t> pixels(*size);
  if (rows_first) {
    ResizeRows(source.pixels().data(), sw, sh, across, width, temp.data());
    ResizeColumns(temp.data(), width, down, height, pixels.data());
  } else {
    ResizeColumns(source.pixels().data(), sw, down, height, temp.data());
    ResizeRows(temp.data(), sw, height, across, width, pixels.data());
  }
  std::optional<Bitmap> out = Bitmap::Create(width, height, std::move(pixels));
  // Weights that sum to 1 keep an alpha of 255 at 255, so the mark still holds for the result.
  if (out) out->set_opaque(source.opaque());
  return out;
}

int64_t ScaledSide(int32_t side, float scale) {
  // A scale that is not positive, NaN included, counts as 1. A side of 33 at 1.5 is 49.5 and
  // rounds to 50.
  const double pixels = std::round(static_cast<double>(side) * (scale > 0 ? scale : 1.0f));
  // Capped before the cast, which is undefined for values beyond int64. The cap is far above the
  // side limit, so BitmapByteSize still refuses such a side. A side that rounds to 0 becomes 1.
  return std::max<int64_t>(1, static_cast<int64_t>(std::min(pixels, 1e12)));
}

// Nothing means a target beyond the bitmap limits; an empty source or a side that is not positive
// gives an empty image instead. Asking for 100 by 50 makes a 2x representation 200 by 100.
std::optional<Image> ResizeImage(const Image& image, int32_t width, int32_t height,
                                 ResizeQuality quality) {
  if (image.IsEmpty() || width <= 0 || height <= 0) return Image();
  const auto& reps = image.AsMultiScaleImage().representations();
  // Every target is checked before any is made.
  for (const ImageRepresentation& rep : reps)
    if (!BitmapByteSize(ScaledSide(width, rep.scale), ScaledSide(height, rep.scale)))
      return std::nullopt;
  MultiScaleImage out;
  for (const ImageRepresentation& rep : reps) {
    std::optional<Bitmap> bitmap =
        ResizeBitmap(rep.bitmap, static_cast<int32_t>(ScaledSide(width, rep.scale)),
                     static_cast<int32_t>(ScaledSide(height, rep.scale)), quality);
    if (!bitmap) return std::nullopt;
    out.AddRepresentation(std::move(*bitmap), rep.scale);
  }
  return Image(std::move(out));
}

Image CropImage(const Image& image, const Rect& rect) {
  MultiScaleImage out;
  for (const ImageRepresentation& rep : image.AsMultiScaleImage().representations()) {
    const double s = rep.scale;
    const int64_t bw = rep.bitmap.width(), bh = rep.bitmap.height();
    int64_t x0 = static_cast<int64_t>(std::floor(rect.x() * s));
    int64_t y0 = static_cast<int64_t>(std::floor(rect.y() * s));
    // Edges round outwards, so partly covered pixels are kept: x 1 and width 2 at scale 1.5 span
    // 1.5 to 4.5 and become pixels 1 to 4. Adding in double avoids integer overflow at the far
    // edge.
    int64_t x1 = static_cast<int64_t>(std::ceil((static_cast<double>(rect.x()) + rect.width()) * s));
    int64_t y1 = static_cast<int64_t>(std::ceil((static_cast<double>(rect.y()) + rect.height()) * s));
    // A rectangle wholly outside the bitmap ends up with both edges equal, which the next check
    // skips.
    x0 = std::clamp<int64_t>(x0, 0, bw), x1 = std::clamp<int64_t>(x1, 0, bw);
    y0 = std::clamp<int64_t>(y0, 0, bh), y1 = std::clamp<int64_t>(y1, 0, bh);
    // Only this scale is left out; if every scale is skipped, the result is an empty image.
    if (x1 <= x0 || y1 <= y0) continue;
    const size_t row = static_cast<size_t>(x1 - x0) * kBytesPerPixel;
    std::vector<uint8_t> pixels(row * static_cast<size_t>(y1 - y0));
    for (int64_t y = y0; y < y1; ++y)
      std::copy_n(rep.bitmap.pixels().data() + (static_cast<size_t>(y) * bw + x0) * kBytesPerPixel,
                  row, pixels.data() + static_cast<size_t>(y - y0) * row);
    std::optional<Bitmap> bitmap = Bitmap::Create(static_cast<uint32_t>(x1 - x0),
                                                  static_cast<uint32_t>(y1 - y0), std::move(pixels));
    if (!bitmap) continue;
    bitmap->set_opaque(rep.bitmap.opaque());
    out.AddRepresentation(std::move(*bitmap), rep.scale);
  }
  return Image(std::move(out));
}

}  // namespace platform::ui
