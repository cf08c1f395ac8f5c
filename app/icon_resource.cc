// The executable's own icon, resource number 1: what a window shows until
// the application gives it one. An icon file of two sizes drawn here at
// compile time, in the section the system's icon loader reads.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ui/icon_file.h"

namespace brivanel {
namespace {

constexpr uint32_t kResourceNumber = 1;
constexpr int kSizes[] = {32, 16};

constexpr size_t DibSize(int side) {
  const size_t mask_row = ((side + 31) / 32) * 4;
  return 40 + size_t(side) * side * 4 + mask_row * side;
}

constexpr size_t IconFileSize() {
  size_t size = 6 + 16 * std::size(kSizes);
  for (int side : kSizes) size += DibSize(side);
  return size;
}

constexpr size_t kRecordSize = platform::win::kIconResourceHeaderSize + IconFileSize();

// A rounded blue tile holding a small white window with a darker title bar.
constexpr uint32_t PixelAt(int x, int y, int side) {
  const int radius = side / 5;
  auto outside_corner = [&](int cx, int cy) {
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy > radius * radius;
  };
  const int far = side - 1 - radius;
  if ((x < radius && y < radius && outside_corner(radius, radius)) ||
      (x > far && y < radius && outside_corner(far, radius)) ||
      (x < radius && y > far && outside_corner(radius, far)) ||
      (x > far && y > far && outside_corner(far, far)))
    return 0;  // transparent
  const int inset = side / 5, bar = side / 8 > 1 ? side / 8 : 2;
  if (x >= inset && x < side - inset && y >= inset && y < side - inset)
    return y < inset + bar ? 0xff1c3f8aU : 0xffffffffU;
  return 0xff2f6fdeU;
}

struct Writer {
  std::array<uint8_t, kRecordSize>& out;
  size_t at = 0;
  constexpr void U8(uint32_t v) { out[at++] = static_cast<uint8_t>(v); }
  constexpr void U16(uint32_t v) { U8(v & 0xff); U8(v >> 8 & 0xff); }
  constexpr void U32(uint32_t v) { U16(v & 0xffff); U16(v >> 16); }
};

constexpr std::array<uint8_t, kRecordSize> MakeRecord() {
  std::array<uint8_t, kRecordSize> record{};
  Writer w{record};
  w.U32(kResourceNumber);
  w.U32(static_cast<uint32_t>(IconFileSize()));
  // The icon file's directory.
  w.U16(0);
  w.U16(1);  // icon
  w.U16(static_cast<uint32_t>(std::size(kSizes)));
  size_t offset = 6 + 16 * std::size(kSizes);
  for (int side : kSizes) {
    w.U8(side);
    w.U8(side);
    w.U8(0);  // no palette
    w.U8(0);
    w.U16(1);   // planes
    w.U16(32);  // bits per pixel
    w.U32(static_cast<uint32_t>(DibSize(side)));
    w.U32(static_cast<uint32_t>(offset));
    offset += DibSize(side);
  }
  for (int side : kSizes) {
    // Its bitmap: the header (twice the height: colour, then mask), rows
    // bottom up, then the mask, all opaque by it (alpha decides).
    w.U32(40);
    w.U32(side);
    w.U32(2 * side);
    w.U16(1);
    w.U16(32);
    for (int i = 0; i < 6; ++i) w.U32(0);
    for (int y = side - 1; y >= 0; --y)
      for (int x = 0; x < side; ++x) w.U32(PixelAt(x, y, side));
    const size_t mask_row = ((side + 31) / 32) * 4;
    for (size_t i = 0; i < mask_row * side; ++i) w.U8(0);
  }
  return record;
}

#define BRIVANEL_STRINGIFY(x) BRIVANEL_STRINGIFY2(x)
#define BRIVANEL_STRINGIFY2(x) #x

// Kept by the linker although nothing refers to it by name.
[[gnu::used, gnu::section(BRIVANEL_STRINGIFY(BRIVANEL_ICON_RESOURCE_SECTION))]]
const std::array<uint8_t, kRecordSize> kIconRecord = MakeRecord();

}  // namespace
}  // namespace brivanel
