// Bitmaps and icons as the runtime makes them from its images: a 32-bit
// colour bitmap and a mask become an icon, which is copied and destroyed
// like a Windows icon. State only: the pixels are kept, nothing is drawn.
// The shim's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/types.h"

namespace platform::win {

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

struct ICONINFO {
  BOOL fIcon;  // TRUE: an icon; FALSE: a cursor with the hot spot below
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
static_assert(sizeof(ICONINFO) == 32);

// A device-dependent bitmap: one plane of 1 or 32 bits per pixel, rows top
// first. 32-bit pixels are little-endian 0xAARRGGBB (bytes B, G, R, A);
// 1-bit rows are padded to 16 bits, as Windows lays them. `bits` may be
// null (all zero). Sides from 1 to kMaxGdiBitmapSide; other values fail
// with ERROR_INVALID_PARAMETER. DeleteObject frees it.
inline constexpr int32_t kMaxGdiBitmapSide = 16384;
HBITMAP CreateBitmap(int32_t width, int32_t height, UINT planes, UINT bits_per_pixel,
                     const void* bits);
// An icon (or cursor) with copies of the bitmaps: the mask is required;
// a colour bitmap, when given, must be 32-bit and of the mask's size.
HICON CreateIconIndirect(const ICONINFO* info);
// A new icon with the same pixels; the caller destroys it.
HICON CopyIcon(HICON icon);
// DestroyIcon is declared in shim.h.

// --- The shim's own controls -------------------------------------------------
struct IconBits {
  int32_t width = 0;
  int32_t height = 0;
  bool is_icon = true;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top first; empty without colour
};
bool GetIconBitsForTesting(HICON icon, IconBits* bits);
// Icons and bitmaps made and not yet destroyed or deleted.
size_t LiveIconCount();
size_t LiveBitmapCount();

}  // namespace platform::win
