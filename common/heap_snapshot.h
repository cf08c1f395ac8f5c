// Writes a heap snapshot of an isolate into an open file, as the JSON that
// DevTools reads, streamed in fixed-size chunks.
#pragma once

#include <cstddef>

namespace v8 {
class Isolate;
}

namespace brivanel {

// The most V8 hands over in one piece.
inline constexpr size_t kHeapSnapshotChunkSize = 65536;

// Takes a snapshot of `isolate` and writes it at `fd`'s current position
// (the descriptor stays open and the caller's). True when the whole
// snapshot was written; false for a negative descriptor (no snapshot is
// taken then) and when a write failed, which leaves a partial file.
bool WriteHeapSnapshot(v8::Isolate* isolate, int fd);

}  // namespace brivanel
