/*
 * Keeps bitmaps and icons as plain records in two maps keyed by handle number. CreateBitmap fills
 * the first map; CreateIconIndirect looks up its mask and colour bitmap there and copies their
 * size and pixels into a new icon record, so the bitmaps can be deleted once the icon exists.
 * CopyIcon duplicates such a record under a fresh handle. A handle is a counter value cast to a
 * pointer type, so it can be looked up but not dereferenced.
 */
#include "platform/win/gdi.h"

#include <cstring>
#include <map>

#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {

namespace {

struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  UINT bits_per_pixel = 0;
  std::vector<uint8_t> bytes;
};

struct GdiState {
  std::map<uint64_t, Bitmap> bitmaps;
  std::map<uint64_t, IconBits> icons;
};

// Allocated once and not deleted, so handles can still be looked up while other statics are
// destroyed at exit.
GdiState& G() {
  static GdiState* state = new GdiState();
  return *state;
}

uint64_t Id(const void* h) { return reinterpret_cast<uintptr_t>(h); }
template <typename H>
H Handle(uint64_t id) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(id));
}

// Bytes in one row. A 32-bit row needs no padding; a 1-bit row rounds up to whole 16-bit words, so
// a width of 17 gives (17 + 15) / 16 = 2 words, 4 bytes.
size_t RowBytes(int32_t width, UINT bits_per_pixel) {
  if (bits_per_pixel == 32) return static_cast<size_t>(width) * 4;
  return static_cast<size_t>((width + 15) / 16) * 2;  // 1 bit, WORD-aligned rows
}

HICON NewIcon(IconBits bits) {
  uint64_t id = internal::NewHandleId();
  G().icons[id] = std::move(bits);
  return Handle<HICON>(id);
}

}  // namespace

HBITMAP CreateBitmap(int32_t width, int32_t height, UINT planes, UINT bits_per_pixel,
                     const void* bits) {
  internal::LogCall("CreateBitmap",
                    base::StringPrintf("%d, %d, %u, %u", width, height, planes, bits_per_pixel));
  if (width < 1 || height < 1 || width > kMaxGdiBitmapSide || height > kMaxGdiBitmapSide ||
      planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap b{width, height, bits_per_pixel, {}};
  b.bytes.assign(RowBytes(width, bits_per_pixel) * static_cast<size_t>(height), 0);
  // The length comes from the size and depth arguments, so a non-null `bits` must hold `height`
  // full rows of RowBytes, padding included.
  if (bits) std::memcpy(b.bytes.data(), bits, b.bytes.size());
  uint64_t id = internal::NewHandleId();
  G().bitmaps[id] = std::move(b);
  return Handle<HBITMAP>(id);
}

HICON CreateIconIndirect(const ICONINFO* info) {
  internal::LogCall("CreateIconIndirect", info ? HandleText(info->hbmColor) : "null");
  auto fail = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<HICON>(nullptr);
  };
  if (!info) return fail();
  auto mask = G().bitmaps.find(Id(info->hbmMask));
  if (mask == G().bitmaps.end()) return fail();
  IconBits bits;
  bits.is_icon = info->fIcon != FALSE;
  bits.width = mask->second.width;
  bits.height = mask->second.height;
  if (info->hbmColor) {
    auto colour = G().bitmaps.find(Id(info->hbmColor));
    // The equal size and the 32-bit depth make the colour buffer exactly width * height * 4 bytes,
    // which is what the copy below takes.
    if (colour == G().bitmaps.end() || colour->second.bits_per_pixel != 32 ||
        colour->second.width != bits.width || colour->second.height != bits.height)
      return fail();
    bits.pixels.resize(static_cast<size_t>(bits.width) * static_cast<size_t>(bits.height));
    std::memcpy(bits.pixels.data(), colour->second.bytes.data(), bits.pixels.size() * 4);
  } else {
    // A monochrome icon's mask holds the AND and the XOR halves.
    bits.height /= 2;
  }
  return NewIcon(std::move(bits));
}

HICON CopyIcon(HICON icon) {
  internal::LogCall("CopyIcon", HandleText(icon));
  auto it = G().icons.find(Id(icon));
  if (it == G().icons.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  IconBits copy = it->second;
  return NewIcon(std::move(copy));
}

BOOL DestroyIcon(HICON icon) {
  internal::LogCall("DestroyIcon", HandleText(icon));
  if (G().icons.erase(Id(icon))) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HICON CreateIconForTesting() {
  IconBits bits;
  bits.width = bits.height = 1;
  bits.pixels = {0xFF000000u};
  return NewIcon(std::move(bits));
}

bool GetIconBitsForTesting(HICON icon, IconBits* bits) {
  auto it = G().icons.find(Id(icon));
  if (it == G().icons.end()) return false;
  if (bits) *bits = it->second;
  return true;
}

size_t LiveIconCount() { return G().icons.size(); }
size_t LiveBitmapCount() { return G().bitmaps.size(); }

namespace internal {
bool DeleteBitmap(void* object) { return G().bitmaps.erase(Id(object)) > 0; }
// Drops the records but leaves the handle counter alone, so a handle from before the reset fails
// its lookup and does not name a newer object.
void ResetGdiForTesting() { G() = GdiState(); }
}  // namespace internal

}  // namespace platform::win
