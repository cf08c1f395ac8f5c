/*
 * Turns PNG and JPEG bytes into premultiplied bitmaps and back, and wraps decoded PNGs as images
 * at scale 1. The decoders read the header, check its size with BitmapByteSize, allocate, and only
 * then decode the pixels. PNG goes through libpng's simplified API, which reports failure by
 * return value, while libjpeg reports errors through a callback that jumps back into the calling
 * function. File loading and data URLs are thin layers over DecodePng and EncodePng.
 */
#include "platform/ui/image_file.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/base64.h"
#include "platform/base/file_util.h"

namespace platform::ui {
namespace {

// A PNG cannot hold more pixels than the bitmap limits allow in much less
// than this; a bigger file is refused before it is read into memory.
constexpr size_t kMaxImageFileBytes = size_t{64} << 20;

// `manager` has to stay the first member: libjpeg only keeps a pointer to it, and JpegErrorExit
// casts that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump lands in the setjmp of the function that owns the struct, and that call must still be
// running.
void JpegErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Uses the same rounding as PremultiplyRgbaToBgra, but leaves the byte order alone. With 5 pixels
// the loop takes two pairs and the tail after it takes the fifth.
void PremultiplyInPlace(uint8_t* p, size_t count) {
  size_t i = 0;
  for (; i + 1 < count; i += 2, p += 8) {
    uint64_t two;
    // Copied rather than cast, because the bytes need not be aligned for a 64-bit read. Loaded
    // little-endian, the mask below covers bytes 3 and 7, the two alphas.
    std::memcpy(&two, p, 8);
    constexpr uint64_t kAlphas = 0xff000000ff000000ull;
    if ((two & kAlphas) == kAlphas) continue;
    for (uint8_t* q : {p, p + 4}) {
      const uint32_t a = q[3];
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) {
        uint32_t t = q[c] * a + 128;
        q[c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
      }
    }
  }
  if (i < count && p[3] != 255) {
    const uint32_t a = p[3];
    for (int c = 0; c < 3; ++c) {
      uint32_t t = p[c] * a + 128;
      p[c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
  }
}

// The default handlers print to stderr; these two keep the library quiet.
void JpegSilence(j_common_ptr, int) {}
void JpegOutput(j_common_ptr) {}

}  // namespace

std::optional<Bitmap> DecodePng(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // Both sides and the byte count are checked before any pixel memory is
  // taken: the header alone decides how much the decoder writes.
  std::optional<size_t> size = BitmapByteSize(png.width, png.height);
  if (!size) {
    png_image_free(&png);
    return std::nullopt;
  }
  // Must be read before the next line replaces the file's own format with the one wanted for
  // output.
  const bool has_alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(*size);
  // A row stride of 0 means tightly packed rows, which is the layout BitmapByteSize counted. No
  // background is needed because the output keeps its alpha.
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  // Straight to premultiplied, in place; opaque runs (most of most
  // pictures) are skipped two pixels at a time. Nothing to do at all when
  // the file has no alpha channel.
  if (has_alpha) PremultiplyInPlace(pixels.data(), *size / kBytesPerPixel);
  return Bitmap::Create(png.width, png.height, std::move(pixels));
}

std::optional<Bitmap> DecodeJpeg(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  jpeg_decompress_struct info{};
  JpegError error{};
  // Fills in every default handler, so the replacements have to be set after it.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegSilence;
  error.manager.output_message = JpegOutput;
  // Declared before the jump point so a jump back finds them intact.
  std::vector<uint8_t> pixels;
  // Returns 0 when first called and 1 after an error. It is set before the decompressor is created
  // because creation can already report errors; the zeroed `info` lets the destroy call cope with
  // that case.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  std::optional<size_t> size = BitmapByteSize(info.image_width, info.image_height);
  if (!size) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  // Reading the header chooses a default output format, so this has to come after it and before
  // decompression starts. The extended format writes alpha as 255, so the pixels need no
  // premultiplying.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  // The buffer is sized from the image dimensions but filled by the output dimensions; a
  // difference would let the rows run past its end.
  if (info.output_width != info.image_width || info.output_height != info.image_height ||
      info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  pixels.resize(*size);
  const size_t stride = size_t{info.output_width} * kBytesPerPixel;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    // Advances output_scanline, which both ends the loop and picks the next row's place.
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  const uint32_t width = info.output_width, height = info.output_height;
  std::optional<Bitmap> bitmap = Bitmap::Create(width, height, std::move(pixels));
  if (bitmap) bitmap->set_opaque(true);
  return bitmap;
}

std::vector<uint8_t> EncodePng(const Bitmap& bitmap) {
  if (bitmap.empty()) return {};
  std::vector<uint8_t> straight(bitmap.byte_size());
  // PNG keeps straight alpha; BGRA order is kept so only alpha is undone.
  const uint8_t* in = bitmap.pixels().data();
  uint8_t* out = straight.data();
  for (size_t i = 0, n = bitmap.byte_size() / kBytesPerPixel; i < n; ++i, in += 4, out += 4) {
    const uint32_t a = in[3];
    // Alpha 0 cannot be divided by and is written as four zeros; alpha 255 is copied unchanged.
    if (a == 255 || a == 0) {
      out[0] = a ? in[0] : 0, out[1] = a ? in[1] : 0, out[2] = a ? in[2] : 0, out[3] = in[3];
      continue;
    }
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (in[c] * 255u + a / 2) / a));
    out[3] = in[3];
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = bitmap.width();
  png.height = bitmap.height();
  png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // First of two calls: with no output buffer it only reports the size needed, and the second call
  // writes the bytes.
  if (!png_image_write_get_memory_size(png, size, 0, straight.data(), 0, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, straight.data(), 0, nullptr))
    return {};
  // The write call sets `size` to the number of bytes it produced.
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality) {
  if (bitmap.empty()) return {};
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegSilence;
  error.manager.output_message = JpegOutput;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  // With a null buffer and length 0, the library allocates the output with malloc and enlarges it
  // as needed. The caller owns the result, hence free and not delete.
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = bitmap.width();
  info.image_height = bitmap.height();
  info.input_components = 4;
  // Premultiplied colours are the colours over black; alpha is dropped.
  info.in_color_space = JCS_EXT_BGRX;
  // Picks defaults from the input colour space, so that has to be set before. Quality comes after,
  // or the defaults would overwrite its tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = size_t{bitmap.width()} * kBytesPerPixel;
  while (info.next_scanline < info.image_height) {
    // The library's row type is not const, but compression only reads the rows.
    JSAMPROW row = const_cast<uint8_t*>(bitmap.pixels().data()) + stride * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied out while the malloc buffer still exists; it is freed right after.
  std::vector<uint8_t> bytes(buffer, buffer + length);
  free(buffer);
  return bytes;
}

std::optional<std::string> ReadImageFileBytes(const base::FilePath& path) {
  std::string contents;
  // `contents` is handed out only when the read succeeds, so a partial read never reaches the
  // caller.
  if (!base::ReadFileToStringWithMaxSize(path, &contents, kMaxImageFileBytes)) return std::nullopt;
  return contents;
}

Image DecodePngImage(std::span<const uint8_t> bytes) {
  std::optional<Bitmap> bitmap = DecodePng(bytes);
  if (!bitmap) return Image();
  MultiScaleImage image;
  // Cannot be refused: a decoded bitmap is never empty and the scale is valid.
  image.AddRepresentation(std::move(*bitmap), 1.0f);
  return Image(std::move(image));
}

Image LoadImageFromFile(const base::FilePath& path) {
  std::optional<std::string> contents = ReadImageFileBytes(path);
  if (!contents) return Image();
  // The span points into `contents`, which lives until this function returns; the resulting image
  // owns its own pixels.
  return DecodePngImage(
      std::span(reinterpret_cast<const uint8_t*>(contents->data()), contents->size()));
}

// When EncodePng returns nothing, as for an empty bitmap, the result is the prefix with no data
// behind it.
std::string BitmapToDataUrl(const Bitmap& bitmap) {
  std::vector<uint8_t> png = EncodePng(bitmap);
  return "data:image/png;base64," + base::Base64Encode(std::span<const uint8_t>(png));
}

}  // namespace platform::ui
