/*
 * Turns the bytes of a Windows icon file into bitmaps, and the best fitting of those into an
 * HICON. LoadImageW checks its arguments, takes the bytes from a file or from the program's own
 * icon section, and hands them on to be decoded, chosen from, scaled and made into an icon. An
 * entry that does not decode is left out while the others still count, so bytes are refused as bad
 * data only when no entry remains. Nothing is kept between calls. Refused arguments, a missing
 * source and undecodable bytes each give null with the last error set.
 */
#include "platform/ui/icon_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/ui/image_file.h"
#include "platform/ui/image_ops.h"
#include "platform/win/gdi.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::ui {
namespace {

constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Icon files store numbers little-endian; building them byte by byte works on any host and at any
// alignment.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Bytes of one bitmap row of `width` pixels at `bits` per pixel, padded to
// 32 bits; computed in 64 bits.
uint64_t RowBytes(uint64_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// A device-independent bitmap entry: header, palette, colour rows bottom
// up, then the AND mask.
std::optional<Bitmap> ReadDib(std::span<const uint8_t> data) {
  // The header fields read below lie within these 40 bytes, so one check covers them.
  if (data.size() < kInfoHeaderBytes) return std::nullopt;
  const uint32_t header_size = Read32(data.data());
  const int32_t width = static_cast<int32_t>(Read32(data.data() + 4));
  const int32_t double_height = static_cast<int32_t>(Read32(data.data() + 8));
  const uint16_t bits = Read16(data.data() + 14);
  const uint32_t compression = Read32(data.data() + 16);
  uint32_t colours_used = Read32(data.data() + 32);
  // A longer header is accepted: the palette is taken to start at header_size, which skips the
  // extra fields.
  if (header_size < kInfoHeaderBytes || header_size > data.size() || compression != 0)
    return std::nullopt;
  // The height counts the colour rows and the mask's.
  if (width <= 0 || double_height <= 0 || double_height % 2 != 0) return std::nullopt;
  // An icon 32 pixels high states 64 here.
  const int32_t height = double_height / 2;
  std::optional<size_t> size = BitmapByteSize(width, height);
  if (!size) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  uint64_t offset = header_size;
  std::span<const uint8_t> palette;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // Zero means a full palette, and a larger count is cut to what the bits can index: at 4 bits
    // that is 16 colours, or 64 bytes.
    if (colours_used == 0 || colours_used > most) colours_used = most;
    const uint64_t palette_bytes = uint64_t{colours_used} * 4;
    if (offset + palette_bytes > data.size()) return std::nullopt;
    palette = data.subspan(offset, palette_bytes);
    offset += palette_bytes;
  }
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits make 120 bits and take 16 bytes,
  // and a mask row of 33 pixels takes 8.
  const uint64_t colour_row = RowBytes(width, bits);
  const uint64_t mask_row = RowBytes(width, 1);
  const uint64_t colour_bytes = colour_row * height;
  // Some writers leave the mask out of 32-bit entries.
  const bool has_mask = offset + colour_bytes + mask_row * height <= data.size();
  // Only a 32-bit entry may lack the mask, because its alpha channel can carry the shape instead.
  if (offset + colour_bytes > data.size() || (bits != 32 && !has_mask)) return std::nullopt;
  const uint8_t* colours = data.data() + offset;
  const uint8_t* mask = has_mask ? colours + colour_bytes : nullptr;

  std::vector<uint8_t> rgba(*size);
  bool any_alpha = false;
  for (int32_t y = 0; y < height; ++y) {
    // The file stores the bottom row first and the output starts at the top, so y = 0 reads row
    // height - 1.
    const uint8_t* row = colours + colour_row * static_cast<uint64_t>(height - 1 - y);
    uint8_t* out = rgba.data() + static_cast<size_t>(y) * width * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      uint8_t b, g, r, a = 255;
      if (bits == 32) {
        b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
        // Notes whether the alpha channel is used at all; when it is zero throughout, the mask
        // decides the shape below.
        any_alpha |= a != 0;
      } else if (bits == 24) {
        b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      } else {
        const uint32_t per_byte = 8 / bits;
        // The leftmost pixel of a byte sits in its highest bits. At 4 bits, x = 2 reads row[1]
        // with a shift of 4, and x = 3 reads the same byte with a shift of 0.
        const uint32_t shift = 8 - bits * (1 + x % per_byte);
        uint32_t index = (row[x / per_byte] >> shift) & ((1u << bits) - 1);
        // An index past a short palette shows its first colour.
        if (index >= colours_used) index = 0;
        b = palette[index * 4], g = palette[index * 4 + 1], r = palette[index * 4 + 2];
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }
  // Without alpha of its own the mask gives the shape.
  if (mask && (bits != 32 || !any_alpha)) {
    for (int32_t y = 0; y < height; ++y) {
      // A set mask bit makes its pixel transparent and a clear one opaque. Only alpha is
      // overwritten; the colours stay.
      const uint8_t* row = mask + mask_row * static_cast<uint64_t>(height - 1 - y);
      uint8_t* out = rgba.data() + static_cast<size_t>(y) * width * 4;
      for (int32_t x = 0; x < width; ++x)
        out[x * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  }
  return Bitmap::FromRgba(width, height, rgba);
}

}  // namespace

std::vector<IconFileEntry> ReadIconFile(std::span<const uint8_t> bytes) {
  std::vector<IconFileEntry> entries;
  // The first word must be 0 and the second 1, the type of icons; cursor files carry 2 there.
  if (bytes.size() < kDirectoryBytes || Read16(bytes.data()) != 0 ||
      Read16(bytes.data() + 2) != 1)
    return entries;
  const uint16_t count = Read16(bytes.data() + 4);
  // With the whole directory known to fit, the entry reads in the loop need no checks of their
  // own.
  if (kDirectoryBytes + size_t{count} * kEntryBytes > bytes.size()) return entries;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + kDirectoryBytes + size_t{i} * kEntryBytes;
    const uint32_t length = Read32(entry + 8);
    const uint32_t offset = Read32(entry + 12);
    // The length is compared with the room left after the offset, since adding the two 32-bit
    // values could wrap. Offset 100 in a file of 150 bytes leaves room for 50.
    if (offset > bytes.size() || length > bytes.size() - offset || length == 0) continue;
    std::span<const uint8_t> data = bytes.subspan(offset, length);
    std::optional<Bitmap> bitmap =
        data.size() >= sizeof(kPngSignature) &&
                std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin())
            ? DecodePng(data)
            : ReadDib(data);
    if (!bitmap) continue;
    // The directory's sizes are only recorded, not compared with the decoded bitmap, whose own
    // width PickIconEntry goes by.
    entries.push_back({entry[0] ? entry[0] : 256u, entry[1] ? entry[1] : 256u, std::move(*bitmap)});
  }
  return entries;
}

// Only widths are compared. With entries 16, 32 and 48 wide, size 24 gives 32 and size 64 gives
// 48; of equal widths the earlier entry stays. Every entry satisfies size 0, so the smallest wins.
// The result points into `entries` and is valid no longer than that vector.
const IconFileEntry* PickIconEntry(const std::vector<IconFileEntry>& entries, int32_t size) {
  const IconFileEntry* best = nullptr;
  for (const IconFileEntry& entry : entries) {
    const int64_t side = entry.bitmap.width();
    if (!best) {
      best = &entry;
      continue;
    }
    const int64_t best_side = best->bitmap.width();
    const bool fits = side >= size, best_fits = best_side >= size;
    if (fits ? (!best_fits || side < best_side) : (!best_fits && side > best_side)) best = &entry;
  }
  return best;
}

}  // namespace platform::ui

// The section name passes through further macros because ## pastes its operands unexpanded. The
// result here is __start_brivanel_icon_resources.
#define BRIVANEL_SECTION_START(name) BRIVANEL_SECTION_PASTE(__start_, name)
#define BRIVANEL_SECTION_STOP(name) BRIVANEL_SECTION_PASTE(__stop_, name)
#define BRIVANEL_SECTION_PASTE(a, b) BRIVANEL_SECTION_PASTE2(a, b)
#define BRIVANEL_SECTION_PASTE2(a, b) a##b
// Weak: a program without icon resources links, and finds none.
extern "C" [[gnu::weak]] const uint8_t BRIVANEL_SECTION_START(BRIVANEL_ICON_RESOURCE_SECTION)[];
extern "C" [[gnu::weak]] const uint8_t BRIVANEL_SECTION_STOP(BRIVANEL_ICON_RESOURCE_SECTION)[];

namespace platform::win {
namespace {
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorInvalidData = 13;
// An icon file holds nothing near this size; a bigger one is refused
// before it is read.
constexpr size_t kMaxIconFileBytes = size_t{16} << 20;
constexpr DWORD kErrorResourceTypeNotFound = 1813;
constexpr int32_t kDefaultIconSize = 32;

// The bytes of icon resource `id`, empty when the program has none such.
std::span<const uint8_t> FindIconResource(uint16_t id) {
  const uint8_t* at = BRIVANEL_SECTION_START(BRIVANEL_ICON_RESOURCE_SECTION);
  const uint8_t* end = BRIVANEL_SECTION_STOP(BRIVANEL_ICON_RESOURCE_SECTION);
  // The weak symbols have null addresses when the program has no such section.
  if (!at || !end) return {};
  while (static_cast<size_t>(end - at) >= kIconResourceHeaderSize) {
    uint32_t number, size;
    // Records follow one another without padding: after one with 5 bytes of data the next header
    // starts 13 bytes on, so it may be unaligned and is copied out.
    memcpy(&number, at, 4);
    memcpy(&size, at + 4, 4);
    at += kIconResourceHeaderSize;
    // A size running past the section ends the search, as the next record could not be located.
    if (size > static_cast<size_t>(end - at)) return {};
    if (number == id) return {at, size};
    at += size;
  }
  return {};
}

// An icon of `cx` x `cy` from the best entry of an icon file's bytes.
HICON IconFromIconFile(std::span<const uint8_t> bytes, int cx, int cy) {
  const std::vector<ui::IconFileEntry> entries = ui::ReadIconFile(bytes);
  // The longer side decides, so that a big enough square entry is not enlarged in either
  // direction.
  const ui::IconFileEntry* entry = ui::PickIconEntry(entries, std::max(cx, cy));
  if (!entry) {
    SetLastError(kErrorInvalidData);
    return nullptr;
  }
  // Each zero side is filled in separately: 0 x 32 from a 48 x 48 entry gives 48 x 32.
  const int32_t width = cx ? cx : static_cast<int32_t>(entry->bitmap.width());
  const int32_t height = cy ? cy : static_cast<int32_t>(entry->bitmap.height());
  std::optional<ui::Bitmap> sized =
      ui::ResizeBitmap(entry->bitmap, width, height, ui::ResizeQuality::kBest);
  if (!sized) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint32_t> pixels(size_t{sized->width()} * sized->height());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = sized->ArgbAt(i);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = CreateBitmap(width, height, 1, 32, pixels.data());
  info.hbmMask = CreateBitmap(width, height, 1, 1, nullptr);
  HICON icon = nullptr;
  if (info.hbmColor && info.hbmMask) icon = CreateIconIndirect(&info);
  // Released whether or not the icon was made, and also when only one of the two bitmaps could be
  // created.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return icon;
}

}  // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  const bool from_file = flags & LR_LOADFROMFILE;
  const bool numbered = name && IS_INTRESOURCE(name);
  // A numbered name is an integer in pointer form and must not be read as text. For a file this
  // same string later serves as the path.
  const std::string shown = !name       ? std::string()
                            : numbered ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                       : base::UTF16ToUTF8(name);
  internal::LogCall("LoadImageW", shown + ", " + std::to_string(type) + ", " +
                                      std::to_string(cx) + "x" + std::to_string(cy));
  const bool valid_source = from_file ? !instance && !numbered
                                      : numbered && instance && instance == GetModuleHandleW(nullptr);
  if (!name || !valid_source || type != IMAGE_ICON || cx < 0 || cy < 0 ||
      cx > kMaxGdiBitmapSide || cy > kMaxGdiBitmapSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only sides left at 0 change: 48 x 0 becomes 48 x 32.
  if (flags & LR_DEFAULTSIZE) {
    if (!cx) cx = kDefaultIconSize;
    if (!cy) cy = kDefaultIconSize;
  }
  if (!from_file) {
    const std::span<const uint8_t> bytes =
        FindIconResource(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)));
    // A matching record with no data counts as missing too.
    if (bytes.empty()) {
      SetLastError(kErrorResourceTypeNotFound);
      return nullptr;
    }
    return IconFromIconFile(bytes, cx, cy);
  }
  std::string contents;
  if (!base::ReadFileToStringWithMaxSize(base::FilePath(shown), &contents, kMaxIconFileBytes)) {
    // Every failed read is reported this way, including that of a file over the size limit.
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  return IconFromIconFile(
      std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()), cx, cy);
}

}  // namespace platform::win
