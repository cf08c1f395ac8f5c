/*
 * Undoes a response body's gzip, deflate or brotli coding piece by piece. Create picks the decoder
 * from the header value, and the caller then feeds Decode repeatedly, advancing by the consumed
 * and produced counts it reports. Each decoder keeps its library state between calls, so the
 * pieces must arrive in order. Once the coded stream has ended, further input is swallowed without
 * output.
 */
#include "platform/net/service/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"

namespace platform::net::service {
namespace {

class ZlibDecoder : public ContentDecoder {
 public:
  // zlib reads the allocator fields during initialisation; zeroed, they select its default
  // allocator.
  explicit ZlibDecoder(bool gzip) : gzip_(gzip) { std::memset(&stream_, 0, sizeof(stream_)); }
  ~ZlibDecoder() override {
    if (initialised_) inflateEnd(&stream_);
  }

  int Decode(const uint8_t* in, size_t in_size, size_t* consumed, uint8_t* out, size_t room,
             size_t* produced) override {
    *consumed = 0;
    *produced = 0;
    if (finished_) {
      *consumed = in_size;
      return OK;
    }
    if (!initialised_) {
      // Setup waits for the first byte, since the choice of wrapper below reads in[0].
      if (in_size == 0) return OK;
      // "deflate" is zlib-wrapped by the standard but raw in the wild: a
      // first byte that is no zlib header means raw.
      int window = 15 + 16;
      // 15 + 16 makes zlib expect a gzip wrapper, 15 a zlib one and -15 none. A first byte of 0x78
      // has low bits 8, so it selects 15.
      if (!gzip_) window = (in[0] & 0x0f) == 8 ? 15 : -15;
      if (inflateInit2(&stream_, window) != Z_OK) return ERR_CONTENT_DECODING_FAILED;
      initialised_ = true;
    }
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(in_size);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(room);
    const int result = inflate(&stream_, Z_NO_FLUSH);
    *consumed = in_size - stream_.avail_in;
    *produced = room - stream_.avail_out;
    if (result == Z_STREAM_END) {
      finished_ = true;
      *consumed = in_size;
      return OK;
    }
    // Z_BUF_ERROR only means that no progress was possible without more input or room, so the
    // stream stays usable. A body cut short also ends up here: OK is returned but finished() stays
    // false.
    if (result == Z_OK || result == Z_BUF_ERROR) return OK;
    return ERR_CONTENT_DECODING_FAILED;
  }
  bool finished() const override { return finished_; }

 private:
  const bool gzip_;
  z_stream stream_;
  bool initialised_ = false;
  bool finished_ = false;
};

class BrotliDecoder : public ContentDecoder {
 public:
  BrotliDecoder() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~BrotliDecoder() override {
    if (state_) BrotliDecoderDestroyInstance(state_);
  }
  int Decode(const uint8_t* in, size_t in_size, size_t* consumed, uint8_t* out, size_t room,
             size_t* produced) override {
    *consumed = 0;
    *produced = 0;
    if (!state_) return ERR_CONTENT_DECODING_FAILED;
    if (finished_) {
      *consumed = in_size;
      return OK;
    }
    size_t available_in = in_size;
    const uint8_t* next_in = in;
    size_t available_out = room;
    uint8_t* next_out = out;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state_, &available_in, &next_in, &available_out, &next_out,
                                      nullptr);
    *consumed = in_size - available_in;
    *produced = room - available_out;
    if (result == BROTLI_DECODER_RESULT_ERROR) return ERR_CONTENT_DECODING_FAILED;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      finished_ = true;
      *consumed = in_size;
    }
    // Needing more input and needing more room both count as OK. Brotli may have taken all the
    // input while still holding output, so a call with no input can still produce bytes.
    return OK;
  }
  bool finished() const override { return finished_; }

 private:
  BrotliDecoderState* state_;
  bool finished_ = false;
};

}  // namespace

// The whole value is matched after trimming and lowercasing: " GZip " gives a gzip decoder, while
// a list such as "gzip, br" gives null.
std::unique_ptr<ContentDecoder> ContentDecoder::Create(std::string_view content_encoding) {
  const std::string coding =
      base::ToLowerASCII(base::TrimWhitespaceASCII(content_encoding, base::TRIM_ALL));
  if (coding == "gzip" || coding == "x-gzip") return std::make_unique<ZlibDecoder>(true);
  if (coding == "deflate") return std::make_unique<ZlibDecoder>(false);
  if (coding == "br") return std::make_unique<BrotliDecoder>();
  return nullptr;
}

}  // namespace platform::net::service
