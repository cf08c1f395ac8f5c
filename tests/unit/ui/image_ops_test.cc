/*
 * Covers bitmap storage, resizing, cropping, JPEG coding and icon reading on inputs built in
 * memory. Small builders lay out icon files and bitmap headers byte by byte, so a bad case can be
 * made by changing a single field. Bitmaps keep four bytes per pixel, blue first, with colours
 * premultiplied by alpha, and the pixel offsets in the expectations rest on that layout. The last
 * test goes through the platform::win calls to load an icon embedded in this same binary.
 */
#include "platform/ui/image_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ui/icon_file.h"
#include "platform/ui/image_file.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

// This binary's own icon resource 3: an icon file of one 2x2 32-bit
// bitmap, all of it 0x80112233, in the section the icon loader reads.
#define BRIVANEL_TEST_STRINGIFY(x) BRIVANEL_TEST_STRINGIFY2(x)
// The # operator does not expand its operand, so the outer macro expands the section name first
// and this one turns the result into a string.
#define BRIVANEL_TEST_STRINGIFY2(x) #x
// The terms of the array size follow the layout: 8 bytes of number and length, a 6-byte file
// header, a 16-byte entry, a 40-byte bitmap header, 16 bytes of pixels and 8 of mask. Change the
// sum together with the writes below.
constexpr std::array<uint8_t, 8 + 6 + 16 + 40 + 16 + 8> MakeTestIconResource() {
  std::array<uint8_t, 8 + 6 + 16 + 40 + 16 + 8> r{};
  size_t at = 0;
  auto u8 = [&](uint32_t v) { r[at++] = static_cast<uint8_t>(v); };
  // Low byte first, the byte order of icon files.
  auto u16 = [&](uint32_t v) { u8(v & 0xff); u8(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  u32(3);
  // Length of the icon file that follows, 86 bytes, without the two leading words.
  u32(6 + 16 + 40 + 16 + 8);
  u16(0), u16(1), u16(1);                              // icon file, one entry
  // The entry gives a 2x2 image at 32 bits, whose 64 bytes (40 + 16 + 8) begin at offset 22, right
  // after the 6-byte header and this 16-byte entry.
  u8(2), u8(2), u8(0), u8(0), u16(1), u16(32), u32(64), u32(22);
  // The height is 4 for an icon two pixels high, because the header counts colour rows and mask
  // rows together.
  u32(40), u32(2), u32(4), u16(1), u16(32);            // the bitmap's header
  for (int i = 0; i < 6; ++i) u32(0);
  // Only the 16 pixel bytes are written; the 8 mask bytes keep the zeros from r{}, which mask
  // nothing out.
  for (int i = 0; i < 4; ++i) u32(0x80112233);         // pixels, then the mask
  return r;
}
// No code refers to the array by name, so without the used attribute the compiler could drop it.
[[gnu::used, gnu::section(BRIVANEL_TEST_STRINGIFY(BRIVANEL_ICON_RESOURCE_SECTION))]]
const std::array<uint8_t, 8 + 6 + 16 + 40 + 16 + 8> kTestIconResource = MakeTestIconResource();

namespace platform::ui {
namespace {

// Takes one pixel in stored form, blue first and already premultiplied. The result of Create is
// dereferenced unchecked, so the sides must be within the bitmap limits.
Bitmap Solid(uint32_t width, uint32_t height, std::vector<uint8_t> bgra) {
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), bgra.begin(), bgra.end());
  return *Bitmap::Create(width, height, std::move(pixels));
}

TEST(BitmapTest, ByteSizeIsCheckedInSixtyFourBits) {
  struct Case {
    int64_t width, height;
    // Both the sides and the total are limited: 32768 is allowed as a side, yet 32768 x 32768
    // would need 2^32 bytes and is refused.
    bool fits;
  } cases[] = {
      {1, 1, true},        {0, 5, false},       {-1, 5, false},   {5, -1, false},
      {32768, 1, true},    {32769, 1, false},   {8192, 8192, true},
      // 2^16 squared times 4 wraps a 32-bit size to 0; refused.
      {65536, 65536, false}, {32768, 32768, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitmapByteSize(c.width, c.height).has_value(), c.fits) << c.width << "x" << c.height;
  EXPECT_EQ(*BitmapByteSize(3, 2), 24u);
}

TEST(BitmapTest, StraightAlphaRoundTripsWithinOneStep) {
  std::vector<uint8_t> rgba;
  for (int a : {0, 1, 7, 128, 200, 254, 255})
    for (int c : {0, 1, 100, 254, 255}) rgba.insert(rgba.end(), {uint8_t(c), uint8_t(255 - c), 40, uint8_t(a)});
  const uint32_t count = static_cast<uint32_t>(rgba.size() / 4);
  Bitmap bitmap = *Bitmap::FromRgba(count, 1, rgba);
  const std::vector<uint8_t> back = bitmap.ToRgba();
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    // Premultiplied storage: blue first, no colour above alpha.
    EXPECT_LE(bitmap.pixels()[i], bitmap.pixels()[i + 3]);
    EXPECT_EQ(back[i + 3], a);
    if (a == 0) continue;  // colour is gone with the alpha
    // Low alphas keep few colour steps; the error is bounded by 255 / a.
    const int slack = a == 255 ? 0 : 255 / a + 1;
    // At alpha 7 the slack is 255 / 7 + 1 = 37, while at alpha 255 the colour must come back
    // exactly.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[i + c], rgba[i + c], slack) << i / 4 << " alpha " << a;
  }
  // Red at half alpha: stored 0, 0, 128, 128.
  Bitmap red = *Bitmap::FromRgba(1, 1, std::vector<uint8_t>{255, 0, 0, 128});
  EXPECT_EQ(red.pixels(), (std::vector<uint8_t>{0, 0, 128, 128}));
  // Reading a pixel undoes the premultiplication: a stored red of 128 at alpha 128 is 255 again.
  EXPECT_EQ(red.ArgbAt(0), 0x80FF0000u);
}

TEST(ResizeTest, SizesQualitiesAndLimits) {
  const Bitmap source = Solid(200, 100, {10, 20, 30, 255});
  for (ResizeQuality quality : {ResizeQuality::kGood, ResizeQuality::kBetter, ResizeQuality::kBest}) {
    for (auto [w, h] : {std::pair{100, 50}, {400, 200}, {1, 1}, {200, 1}, {3, 700}}) {
      std::optional<Bitmap> out = ResizeBitmap(source, w, h, quality);
      ASSERT_TRUE(out) << w << "x" << h;
      EXPECT_EQ(out->width(), static_cast<uint32_t>(w));
      EXPECT_EQ(out->height(), static_cast<uint32_t>(h));
      // A flat colour stays flat under every filter (weights sum to one).
      EXPECT_EQ(out->pixels()[0], 10);
      // Two bytes before the end is the red of the last pixel, so both ends of the image are
      // checked.
      EXPECT_EQ(out->pixels()[out->byte_size() - 2], 30);
    }
  }
  // Past the limits, or a side not above zero: nothing, nothing allocated.
  for (auto [w, h] : {std::pair{0, 5}, {-3, 5}, {32769, 1}, {30000, 30000}})
    EXPECT_FALSE(ResizeBitmap(source, w, h, ResizeQuality::kBest)) << w << "x" << h;
  // A tall thin source widened: the intermediate is held to the limits too.
  const Bitmap tall = Solid(1, 32768, {1, 1, 1, 255});
  // Widening first would pass through 4096 x 32768 pixels, which is 512 MiB, for a result of only
  // 16 KiB. The resize must still succeed.
  EXPECT_TRUE(ResizeBitmap(tall, 4096, 1, ResizeQuality::kGood));
}

// Negative filter weights overshoot at sharp edges, and in premultiplied storage a colour above
// its alpha stands for no valid straight colour.
TEST(ResizeTest, NegativeLobesNeverLeaveAColourAboveItsAlpha) {
  // A hard transparent/opaque edge rings under bicubic and Lanczos.
  std::vector<uint8_t> pixels;
  for (int x = 0; x < 8; ++x) {
    const uint8_t v = x < 4 ? 0 : 255;
    // All four bytes are equal, giving transparent black on the left and opaque white on the
    // right.
    pixels.insert(pixels.end(), {v, v, v, v});
  }
  const Bitmap edge = *Bitmap::Create(8, 1, pixels);
  for (ResizeQuality quality : {ResizeQuality::kBetter, ResizeQuality::kBest}) {
    const Bitmap up = *ResizeBitmap(edge, 29, 3, quality);
    for (size_t i = 0; i < up.byte_size(); i += 4)
      for (int c = 0; c < 3; ++c) EXPECT_LE(up.pixels()[i + c], up.pixels()[i + 3]);
  }
}

TEST(CropTest, ClipsToEachRepresentation) {
  MultiScaleImage multi;
  multi.AddRepresentation(Solid(200, 100, {1, 2, 3, 255}), 1.0f);
  multi.AddRepresentation(Solid(400, 200, {1, 2, 3, 255}), 2.0f);
  const Image image(std::move(multi));
  // The rectangle is in scale 1 units. The first bitmap keeps columns 150 to 200, 50 pixels; for
  // the second the start doubles to 300, and 400 - 300 = 100 remain.
  const Image cropped = CropImage(image, Rect(150, 50, 100, 100));
  const auto& reps = cropped.AsMultiScaleImage().representations();
  ASSERT_EQ(reps.size(), 2u);
  EXPECT_EQ(reps[0].bitmap.width(), 50u);
  EXPECT_EQ(reps[1].bitmap.width(), 100u);
  // This rectangle starts beyond the right edge at 200; the next one ends at -30, before the left
  // edge. With no overlap the image is empty.
  EXPECT_TRUE(CropImage(image, Rect(300, 0, 10, 10)).IsEmpty());
  EXPECT_TRUE(CropImage(image, Rect(-50, -50, 20, 20)).IsEmpty());
}

TEST(JpegTest, RoundTripIsOpaqueAndRefusesDamage) {
  const Bitmap source = Solid(16, 8, {200, 100, 50, 255});
  const std::vector<uint8_t> jpeg = EncodeJpeg(source, 90);
  ASSERT_FALSE(jpeg.empty());
  std::optional<Bitmap> back = DecodeJpeg(jpeg);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->opaque());
  EXPECT_EQ(back->width(), 16u);
  // JPEG is lossy, so the colour may drift by a few steps.
  EXPECT_NEAR(back->pixels()[0], 200, 4);
  EXPECT_EQ(back->pixels()[3], 255);
  // Qualities outside 0-100 are bounded by the encoder itself.
  EXPECT_EQ(EncodeJpeg(source, 150), EncodeJpeg(source, 100));
  EXPECT_FALSE(EncodeJpeg(source, -5).empty());
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 3);
  for (const auto& bytes : {truncated, std::vector<uint8_t>{0xff, 0xd8, 0xff}, std::vector<uint8_t>{}})
    EXPECT_FALSE(DecodeJpeg(bytes));
}

// An icon file of one entry whose bytes are `data`.
std::vector<uint8_t> OneEntryIcon(uint8_t side, const std::vector<uint8_t>& data, uint32_t length_delta = 0) {
  // The fixed bytes are the file header and the start of its one entry; the data begins at 22,
  // after 6 + 16 bytes. length_delta changes only the length the entry states, so 1 claims a byte
  // more than the file holds.
  std::vector<uint8_t> out = {0, 0, 1, 0, 1, 0, side, side, 0, 0, 1, 0, 32, 0};
  const uint32_t length = static_cast<uint32_t>(data.size()) + length_delta;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(22 >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Builds a 40-byte bitmap header followed by body zero bytes. The height is written as given, so
// callers pass twice the icon's height to count the mask rows. A negative width is stored as its
// two's complement, and only the low byte of bits is kept.
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bits, size_t body) {
  std::vector<uint8_t> out(40 + body);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i)); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  out[12] = 1;
  out[14] = static_cast<uint8_t>(bits);
  return out;
}

TEST(IconFileTest, ReadsEntriesAndRefusesBadOnes) {
  // 2x2 at 32 bits: 16 colour bytes, 8 mask bytes (rows of 4).
  std::vector<uint8_t> good = Dib(2, 4, 32, 24);
  for (int i = 0; i < 4; ++i) good[40 + i * 4 + 3] = 255;  // opaque
  // The bottom row comes first in the file but last in the bitmap, so this byte is expected at
  // offset 2 * 4 = 8 after reading.
  good[40] = 9;  // blue of the bottom-left pixel
  std::vector<IconFileEntry> entries = ReadIconFile(OneEntryIcon(2, good));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bitmap.width(), 2u);
  // Rows are stored bottom up.
  EXPECT_EQ(entries[0].bitmap.pixels()[8], 9);

  // A 1-bit entry takes its shape from the mask.
  std::vector<uint8_t> mono = Dib(2, 4, 1, 8 + 8 + 8);
  // The 24 bytes after the header are two palette entries of 4 bytes, two colour rows and two mask
  // rows, each row padded to 4 bytes. They start at 40, 48 and 56.
  mono[40 + 4] = 255, mono[40 + 5] = 255, mono[40 + 6] = 255;  // palette entry 1 white
  mono[40 + 8] = 0xc0;   // bottom colour row: both pixels index 1
  mono[40 + 16] = 0x80;  // bottom mask row: the first pixel transparent
  entries = ReadIconFile(OneEntryIcon(2, mono));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bitmap.ToRgba(), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0,
                                                               255, 255, 255, 255}));

  struct Bad {
    const char* what;
    // A file with one bad entry must give an empty list. In the last row, 2 pixels of 3 bytes pad
    // to 8 per row, so two rows use up all 16 bytes and no mask is left.
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"empty", {}},
      {"not an icon", {0, 0, 2, 0, 1, 0}},
      {"count past the file", {0, 0, 1, 0, 9, 0}},
      {"length past the file", OneEntryIcon(2, good, 1)},
      {"odd height", OneEntryIcon(2, Dib(2, 3, 32, 24))},
      {"negative width", OneEntryIcon(2, Dib(-2, 4, 32, 24))},
      {"huge", OneEntryIcon(0, Dib(65536, 131072, 32, 24))},
      {"colours past the entry", OneEntryIcon(2, Dib(2, 4, 32, 8))},
      {"unknown depth", OneEntryIcon(2, Dib(2, 4, 16, 24))},
      {"24-bit without mask", OneEntryIcon(2, Dib(2, 4, 24, 16))},
  };
  for (const Bad& b : bad) EXPECT_TRUE(ReadIconFile(b.bytes).empty()) << b.what;
}

TEST(IconFileTest, PicksTheSmallestAtLeastTheSize) {
  std::vector<IconFileEntry> entries;
  // The sides are deliberately out of order, so the choice cannot depend on the entries being
  // sorted.
  for (uint32_t side : {32u, 16u, 256u}) entries.push_back({side, side, Solid(side, side, {0, 0, 0, 255})});
  // Pairs a wanted size with the side picked: 17 skips 16 and takes 32, while 300 exceeds them all
  // and falls back to the largest, 256.
  const std::pair<int32_t, uint32_t> cases[] = {{1, 16}, {16, 16}, {17, 32}, {48, 256}, {256, 256}, {300, 256}};
  for (auto [size, side] : cases) EXPECT_EQ(PickIconEntry(entries, size)->bitmap.width(), side) << size;
  EXPECT_EQ(PickIconEntry({}, 16), nullptr);
}

TEST(IconFileTest, IconResourcesOfTheProgramsOwnModule) {
  namespace win = platform::win;
  // A null name asks for the module of the running program, which holds the embedded icon.
  const win::HINSTANCE self = win::GetModuleHandleW(nullptr);
  struct Case {
    const char* what;
    win::HINSTANCE instance;
    uint16_t id;
    // A side of 0 takes the icon's own 2 pixels, or 32 when LR_DEFAULTSIZE is set; a side of 16
    // wins over that flag.
    int side;
    win::UINT flags;
    int width;  // 0: refused
    win::DWORD error;
  } cases[] = {
      {"its own size", self, 3, 0, 0, 2, 0},
      {"the default size", self, 3, 0, win::LR_DEFAULTSIZE, 32, 0},
      {"a size asked", self, 3, 16, win::LR_DEFAULTSIZE, 16, 0},
      {"a number it lacks", self, 4, 0, 0, 0, 1813},
      {"no module", nullptr, 3, 0, 0, 0, 87},
      {"a resource as a file", nullptr, 3, 0, win::LR_LOADFROMFILE, 0, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto icon = static_cast<win::HICON>(win::LoadImageW(c.instance, win::MAKEINTRESOURCEW(c.id),
                                                        win::IMAGE_ICON, c.side, c.side, c.flags));
    if (!c.width) {
      EXPECT_EQ(icon, nullptr);
      // Read before any further platform call, which could replace the stored error.
      EXPECT_EQ(win::GetLastError(), c.error);
      continue;
    }
    win::IconBits bits;
    ASSERT_TRUE(icon && win::GetIconBitsForTesting(icon, &bits));
    EXPECT_EQ(bits.width, c.width);
    EXPECT_EQ(bits.height, c.width);
    // Half-transparent colours may move by a rounding step; the alpha stays.
    EXPECT_EQ(bits.pixels[0] >> 24, 0x80u);
    // Shifting by 8 and masking takes the green byte, 0x22 in 0x80112233.
    EXPECT_NEAR(static_cast<int>(bits.pixels[0] >> 8 & 0xff), 0x22, 1);
    // Loaded icons are released here; the refused cases return null and leave nothing to release.
    win::DestroyIcon(icon);
  }
}

}  // namespace
}  // namespace platform::ui
