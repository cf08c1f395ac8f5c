// Content codings undone through a small output room: gzip, zlib-wrapped
// and raw deflate, brotli, and data that is none of them.
#include "platform/net/service/content_decoder.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/net/net_errors.h"

namespace platform::net::service {
namespace {

// Compresses text with zlib and brotli, then decodes it again through ContentDecoder in very small
// steps. Tiny input pieces and a tiny output buffer make the decoder stop and resume in the middle
// of headers, blocks and trailers. The tests cover round trips, input that isn't compressed, and
// coding names for which no decoder is made.
std::string Zlib(const std::string& in, int window) {
  z_stream s{};
  // The window value also picks the wrapper: 15 gives a zlib header, 15 + 16 gives gzip, and -15
  // gives raw deflate with no wrapper.
  deflateInit2(&s, 6, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY);
  // The bound plus spare room lets the single Z_FINISH call below take all the input and end the
  // stream.
  std::string out(deflateBound(&s, in.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string Brotli(const std::string& in) {
  // The size goes in as the room available and comes back as the bytes written, hence the resize
  // afterwards.
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const uint8_t*>(in.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Decodes `coded` fed in pieces of 3 bytes through a room of 7.
int Decode(std::string_view coding, const std::string& coded, std::string* out) {
  std::unique_ptr<ContentDecoder> decoder = ContentDecoder::Create(coding);
  if (!decoder) return ERR_UNEXPECTED;
  uint8_t room[7];
  size_t at = 0;
  // Once the input is used up, the loop goes on with empty pieces until the decoder has handed out
  // the output it still holds.
  while (at < coded.size() || !decoder->finished()) {
    const size_t piece = std::min<size_t>(3, coded.size() - at);
    size_t consumed = 0, produced = 0;
    const int error = decoder->Decode(reinterpret_cast<const uint8_t*>(coded.data()) + at, piece,
                                      &consumed, room, sizeof(room), &produced);
    if (error != OK) return error;
    out->append(reinterpret_cast<char*>(room), produced);
    at += consumed;
    // A step that neither reads nor writes would repeat for ever, so the loop stops. The result is
    // OK even then, which is why the round trip also compares the text.
    if (consumed == 0 && produced == 0) break;
  }
  return OK;
}

TEST(ContentDecoderTest, CodingsThroughASmallRoom) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + " of the body\n";
  const std::pair<const char*, std::string> cases[] = {
      {"gzip", Zlib(text, 15 + 16)},
      {"x-gzip", Zlib(text, 15 + 16)},
      {"deflate", Zlib(text, 15)},
      {"deflate", Zlib(text, -15)},
      {" BR ", Brotli(text)},
  };
  // Both zlib-wrapped and raw data must decode under the name "deflate". The " BR " row shows that
  // case and surrounding spaces in a coding name don't matter.
  for (const auto& [coding, coded] : cases) {
    SCOPED_TRACE(coding);
    std::string out;
    EXPECT_EQ(Decode(coding, coded, &out), OK);
    EXPECT_EQ(out, text);
  }
}

TEST(ContentDecoderTest, DataOfAnotherKindFails) {
  const std::string garbage = "this is not compressed at all, not by any coding";
  for (const char* coding : {"gzip", "deflate", "br"}) {
    SCOPED_TRACE(coding);
    std::string out;
    EXPECT_EQ(Decode(coding, garbage, &out), ERR_CONTENT_DECODING_FAILED);
  }
}

TEST(ContentDecoderTest, UnknownCodingsPassThrough) {
  for (const char* coding : {"", "identity", "zstd", "compress"}) {
    // Null is how Create says there is nothing to decode, for an empty name as well as for codings
    // it doesn't handle.
    EXPECT_EQ(ContentDecoder::Create(coding), nullptr) << coding;
  }
}

}  // namespace
}  // namespace platform::net::service
