// Windows icon files (.ico): the directory and its entries, each a PNG or
// a device-independent bitmap (1, 4, 8, 24 or 32 bits, with its AND mask),
// and the shim's LoadImageW over them. Every length and offset is checked
// against the bytes before it is used, every size against the bitmap
// limits before anything is allocated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/image.h"
#include "platform/win/types.h"

namespace platform::ui {

struct IconFileEntry {
  uint32_t width;  // as the directory gives it (0 there means 256)
  uint32_t height;
  Bitmap bitmap;
};

// The entries that decode, in directory order; empty when the bytes are
// no icon file.
std::vector<IconFileEntry> ReadIconFile(std::span<const uint8_t> bytes);

// The entry an icon of `size` pixels is made from: the smallest at least
// that size, else the largest. Null for no entries.
const IconFileEntry* PickIconEntry(const std::vector<IconFileEntry>& entries, int32_t size);

}  // namespace platform::ui

namespace platform::win {

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTSIZE = 0x40;
inline constexpr UINT LR_LOADFROMFILE = 0x10;

// A resource named by number rather than by text.
inline LPCWSTR MAKEINTRESOURCEW(uint16_t id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) >> 16 == 0; }

// The executable's icon resources, in a section of its own that the linker
// keeps whole: records of a 32-bit number, a 32-bit size and that many
// bytes of an icon file, one after the other (native byte order). The
// section's name is an identifier so that the linker's start and stop
// symbols bound it.
#define BRIVANEL_ICON_RESOURCE_SECTION brivanel_icon_resources
inline constexpr size_t kIconResourceHeaderSize = 8;

// Icons (IMAGE_ICON): from the icon file `name` (LR_LOADFROMFILE, `instance`
// null), or the icon resource numbered `name` (MAKEINTRESOURCEW) of the
// process's own module (`instance` its handle); the best entry scaled to
// `cx` x `cy` (0: the entry's own size; LR_DEFAULTSIZE: 32). Null with
// ERROR_FILE_NOT_FOUND for a file that cannot be read,
// ERROR_RESOURCE_TYPE_NOT_FOUND for a resource the module lacks,
// ERROR_INVALID_DATA for bytes that are no icon file,
// ERROR_INVALID_PARAMETER for anything else asked. DestroyIcon frees it.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

}  // namespace platform::win
