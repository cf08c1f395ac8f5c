// Feeds arbitrary bytes to the image decoders: icon files (their PNG and
// bitmap entries), PNG, JPEG and data URLs. Each must answer or refuse
// cleanly, never crash or read past the bytes, and whatever it answers must
// be a bitmap within the limits whose pixels are all there; the first byte
// picks how a decoded bitmap is then resized.
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/image_decoder_fuzzer CORPUS_DIR -max_len=65536
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/net/data_url.h"
#include "platform/ui/icon_file.h"
#include "platform/ui/image_file.h"
#include "platform/ui/image_ops.h"

namespace {

namespace ui = platform::ui;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckBitmap(const ui::Bitmap& bitmap) {
  Check(!bitmap.empty());
  Check(bitmap.width() <= ui::kMaxBitmapDimension && bitmap.height() <= ui::kMaxBitmapDimension);
  Check(bitmap.byte_size() == size_t{bitmap.width()} * bitmap.height() * ui::kBytesPerPixel);
  Check(bitmap.byte_size() <= ui::kMaxBitmapBytes);
}

void Exercise(const std::optional<ui::Bitmap>& bitmap, uint8_t how) {
  if (!bitmap) return;
  CheckBitmap(*bitmap);
  // Small targets only, so a run stays quick.
  const int32_t width = 1 + how % 17, height = 1 + (how / 17) % 13;
  const auto quality = static_cast<ui::ResizeQuality>(how % 3);
  std::optional<ui::Bitmap> resized = ui::ResizeBitmap(*bitmap, width, height, quality);
  Check(resized.has_value());
  CheckBitmap(*resized);
  // Premultiplied output: no colour above its alpha.
  const auto& pixels = resized->pixels();
  for (size_t i = 0; i < pixels.size(); i += 4)
    Check(pixels[i] <= pixels[i + 3] && pixels[i + 1] <= pixels[i + 3] &&
          pixels[i + 2] <= pixels[i + 3]);
  Check(!ui::EncodePng(*bitmap).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = data[0];
  std::span<const uint8_t> bytes(data + 1, size - 1);
  for (const ui::IconFileEntry& entry : ui::ReadIconFile(bytes)) {
    CheckBitmap(entry.bitmap);
    Check(entry.width >= 1 && entry.width <= 256 && entry.height >= 1 && entry.height <= 256);
  }
  Exercise(ui::DecodePng(bytes), how);
  Exercise(ui::DecodeJpeg(bytes), how);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<platform::net::DataUrl> url = platform::net::ParseDataUrl(text)) {
    Check(!url->mime_type.empty());
    Check(url->data.size() <= text.size());
  }
  return 0;
}
