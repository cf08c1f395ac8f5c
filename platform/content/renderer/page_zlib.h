// zlib natives behind the page's CompressionStream and DecompressionStream
// (pages and workers). The script side keeps them out of page script's
// reach; every argument is checked all the same, so that nothing they are
// handed can crash the renderer.
//
//   zlibOpen(format, decompress)  a coder for "deflate", "deflate-raw" or
//                                 "gzip"; TypeError for another format.
//   zlibWrite(coder, bytes)       hands a BufferSource to the coder (copied).
//   zlibRead(coder, finish)       the next piece of output (a Uint8Array of
//                                 at most kZlibPieceBytes) or undefined when
//                                 the coder needs more input (with `finish`:
//                                 when all is out). Invalid, truncated or
//                                 trailing compressed data throws TypeError.
//   uncloneable(prototype)        a new object of `prototype` that
//                                 structured clone refuses (DataCloneError).
//
// Output comes a bounded piece at a time, so a caller that reads only as its
// consumer asks keeps a decompression bomb to one piece in memory.
#pragma once

#include <cstddef>

#include <v8.h>

namespace platform::content {

inline constexpr size_t kZlibPieceBytes = 64 * 1024;

// Sets the four functions on `target`.
void AddZlibNatives(v8::Local<v8::Context> context, v8::Local<v8::Object> target);

}  // namespace platform::content
