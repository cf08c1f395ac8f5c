// The baseline of the image benchmark (bench/image_codecs): the same libpng
// calls the image module makes, and a plain separable resize loop of each
// filter, in a bare program. Writes the test picture as PNG to the path
// given, then prints one JSON line of median milliseconds.
//
//   image_bare PICTURE.png RUNS     (the picture is made when the file is missing)
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "median_duration.h"

namespace {

constexpr int kSide = 4096;
constexpr int kTarget = 1024;

// The picture: smooth gradients with a little deterministic noise, opaque
// with a translucent band, as photos and screenshots mix.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, so the fixed seed yields the same noise, and thus
      // the same picture, on each run.
      seed = seed * 1103515245 + 12345;
      const int noise = (seed >> 16) % 9;
      uint8_t* p = &pixels[(size_t{static_cast<size_t>(y)} * kSide + x) * 4];
      // x / 16 reaches 255 and the noise 8, so the mask wraps at the right edge: 263 becomes 7.
      p[0] = static_cast<uint8_t>((x / 16 + noise) & 0xff);
      p[1] = static_cast<uint8_t>((y / 16 + noise) & 0xff);
      p[2] = static_cast<uint8_t>(((x + y) / 32) & 0xff);
      // Rows 1001 to 1199 are half transparent; both bounds are exclusive.
      p[3] = y > 1000 && y < 1200 ? 128 : 255;
    }
  }
  return pixels;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = kSide;
  png.height = kSide;
  png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // A macro that takes the struct itself, not its address. It runs a write without a buffer to
  // learn the size, so one Encode compresses the picture twice.
  png_image_write_get_memory_size(png, size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&png, bytes.data(), bytes.size());
  // Must stand between the two read calls: the first fills in the file's own format, this replaces
  // it with the wanted layout, and PNG_IMAGE_SIZE below depends on it.
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
  return pixels;
}

// --- A plain separable resize ---------------------------------------------
double Box(double) { return 1.0; }
// The Catmull-Rom kernel. Its pieces meet at 0 for x = 1 and end at 0 for x = 2, hence the radius
// of 2 passed with it.
double Cubic(double x) {
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}
double Lanczos(double x) {
  x = std::fabs(x);
  // The formula below would give 0 / 0 here; the limit is 1.
  if (x == 0) return 1;
  if (x >= 3) return 0;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The source pixels behind one output pixel: weights[k] belongs to source index first + k.
struct Tap {
  int first;
  std::vector<float> weights;
};

std::vector<Tap> Taps(int from, int to, double radius, double (*filter)(double), bool box) {
  std::vector<Tap> taps(to);
  const double scale = double(to) / from;
  // When shrinking, the filter widens to cover all source pixels. From 4096 to 1024 the scale is
  // 0.25, so radius 0.5 becomes 2, 2 becomes 8 and 3 becomes 12.
  const double support = radius / std::min(1.0, scale);
  for (int i = 0; i < to; ++i) {
    const double center = (i + 0.5) / scale;
    const int lo = std::max(0, int(std::floor(center - support)));
    const int hi = std::min(from - 1, int(std::ceil(center + support)));
    double sum = 0;
    std::vector<double> w;
    for (int j = lo; j <= hi; ++j) {
      // The box weight is how much of source pixel j lies in the window; `filter` is not called
      // then. For i = 0 the centre is 2 and the window 0 to 4, so pixels 0 to 3 weigh 1 each and
      // pixel 4 weighs 0.
      double v = box ? std::max(0.0, std::min(j + 1.0, center + support) - std::max(double(j), center - support))
                     : filter((j + 0.5 - center) * std::min(1.0, scale));
      w.push_back(v);
      sum += v;
    }
    taps[i].first = lo;
    // Dividing by the sum makes the weights add up to 1, so brightness holds even where the window
    // is cut off at an edge.
    for (double v : w) taps[i].weights.push_back(float(v / sum));
  }
  return taps;
}

// Adding 0.5 rounds to nearest. The clamp is needed because Cubic and Lanczos have negative
// weights and can overshoot the byte range.
uint8_t Clamp(float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

std::vector<uint8_t> Resize(const std::vector<uint8_t>& in, double radius, double (*filter)(double), bool box) {
  // The picture is square, so both directions get equal tables. The first pass narrows each row
  // into `middle` (1024 wide, 4096 high), the second reduces its height.
  auto across = Taps(kSide, kTarget, radius, filter, box);
  auto down = Taps(kSide, kTarget, radius, filter, box);
  std::vector<uint8_t> middle(size_t{kTarget} * kSide * 4), out(size_t{kTarget} * kTarget * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kTarget; ++x) {
      float s[4] = {0, 0, 0, 0};
      const Tap& t = across[x];
      for (size_t k = 0; k < t.weights.size(); ++k)
        for (int c = 0; c < 4; ++c) s[c] += t.weights[k] * in[(size_t(y) * kSide + t.first + k) * 4 + c];
      for (int c = 0; c < 4; ++c) middle[(size_t(y) * kTarget + x) * 4 + c] = Clamp(s[c]);
    }
  std::vector<float> row(size_t{kTarget} * 4);
  for (int y = 0; y < kTarget; ++y) {
    std::fill(row.begin(), row.end(), 0.0f);
    const Tap& t = down[y];
    // Adds whole weighted rows instead of finishing one pixel at a time, so `middle` is read along
    // its rows.
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const uint8_t* line = &middle[size_t(t.first + k) * kTarget * 4];
      for (size_t i = 0; i < row.size(); ++i) row[i] += t.weights[k] * line[i];
    }
    for (size_t i = 0; i < row.size(); ++i) out[size_t(y) * kTarget * 4 + i] = Clamp(row[i]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: image_bare OUT.png RUNS\n");
    return 2;
  }
  // atoi gives 0 for text that is no number, which becomes one run.
  const int runs = std::max(1, std::atoi(argv[2]));
  // The picture's PNG: read back when an earlier round wrote it.
  std::vector<uint8_t> png;
  if (FILE* f = std::fopen(argv[1], "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) png.insert(png.end(), chunk, chunk + n);
    std::fclose(f);
  }
  // True for a missing file and for an empty one; an existing picture is used as it is.
  if (png.empty()) {
    png = Encode(Picture());
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  // Being volatile, it forces each result's size to be stored.
  volatile size_t sink = 0;
  const double decode = bench::MedianDuration<std::milli>(runs, [&] { sink += Decode(png).size(); });
  // Decoded once outside the timing, so encoding and all three resizes start from the same pixels.
  const std::vector<uint8_t> decoded = Decode(png);
  const double encode = bench::MedianDuration<std::milli>(runs, [&] { sink += Encode(decoded).size(); });
  const double good = bench::MedianDuration<std::milli>(runs, [&] { sink += Resize(decoded, 0.5, Box, true).size(); });
  const double better = bench::MedianDuration<std::milli>(runs, [&] { sink += Resize(decoded, 2, Cubic, false).size(); });
  // Away from the edges an output pixel takes 25 taps per direction here, against 17 for Cubic and
  // 5 for the box.
  const double best = bench::MedianDuration<std::milli>(runs, [&] { sink += Resize(decoded, 3, Lanczos, false).size(); });
  std::printf("{\"decode\":%.1f,\"encode\":%.1f,\"good\":%.1f,\"better\":%.1f,\"best\":%.1f}\n", decode,
              encode, good, better, best);
  return 0;
}
