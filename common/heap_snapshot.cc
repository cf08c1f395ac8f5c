/*
 * Serialises a V8 heap snapshot through an output stream that writes straight to a file
 * descriptor. V8 calls EndOfStream only if no chunk was aborted, so that call is what
 * WriteHeapSnapshot reports as success.
 */
#include "common/heap_snapshot.h"

#include <unistd.h>

#include <cerrno>

#include <v8-profiler.h>
#include <v8.h>

namespace brivanel {
namespace {

class HeapSnapshotFileStream : public v8::OutputStream {
 public:
  explicit HeapSnapshotFileStream(int fd) : fd_(fd) {}

  void EndOfStream() override { completed_ = true; }
  int GetChunkSize() override { return static_cast<int>(kHeapSnapshotChunkSize); }
  WriteResult WriteAsciiChunk(char* data, int size) override {
    size_t left = size < 0 ? 0 : static_cast<size_t>(size);
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (left > 0) {
      ssize_t written = write(fd_, data, left);
      if (written < 0 && errno == EINTR) continue;
      // A full disk, a closed pipe: what is written stays, the rest is lost.
      if (written <= 0) return kAbort;
      data += written;
      left -= static_cast<size_t>(written);
    }
    return kContinue;
  }

  bool completed() const { return completed_; }

 private:
  const int fd_;
  bool completed_ = false;
};

}  // namespace

bool WriteHeapSnapshot(v8::Isolate* isolate, int fd) {
  if (fd < 0) return false;
  v8::HeapProfiler* profiler = isolate->GetHeapProfiler();
  const v8::HeapSnapshot* snapshot = profiler->TakeHeapSnapshot();
  if (!snapshot) return false;
  HeapSnapshotFileStream stream(fd);
  snapshot->Serialize(&stream, v8::HeapSnapshot::kJSON);
  // The profiler keeps a snapshot until it is deleted, so it is released here whether or not the
  // writing succeeded.
  const_cast<v8::HeapSnapshot*>(snapshot)->Delete();
  return stream.completed();
}

}  // namespace brivanel
