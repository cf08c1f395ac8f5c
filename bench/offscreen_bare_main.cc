// The baseline of the offscreen benchmark (bench/offscreen): a memcpy of one
// 1920 x 1080 frame (8,294,400 bytes) and libpng encoding such a frame (the
// synthetic picture: flat white, one marker pixel) directly, with the calls
// the image module makes. Prints one JSON line of medians.
//
//   offscreen_bare RUNS
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "median_duration.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<uint8_t> frame(kBytes, 0xFF);
  frame[0] = 1, frame[1] = 0, frame[2] = 0;
  std::vector<uint8_t> copy(kBytes);
  const double memcpy_us = bench::MedianDuration<std::micro>(runs * 10, [&] {
    std::memcpy(copy.data(), frame.data(), kBytes);
    asm volatile("" : : "r"(copy.data()) : "memory");
  });
  const double png_us = bench::MedianDuration<std::micro>(runs, [&] {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = kWidth;
    png.height = kHeight;
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(png, size, 0, frame.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&png, bytes.data(), &size, 0, frame.data(), 0, nullptr);
  });
  std::printf("{\"memcpy_us\": %.1f, \"png_ms\": %.3f}\n", memcpy_us, png_us / 1000.0);
  return 0;
}
