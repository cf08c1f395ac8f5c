// The writer a request's body function receives: towards the network
// service the body's chunked getter (asked for the size, then given a pipe
// to fill, again for every read of the body), towards script one method
// that writes a chunk (a promise that settles once it is in the pipe) and
// one that ends the body, whose size the service learns only then.
//
// The size it reports counts, for the current read only, the chunks whose
// write finished; a failed write answers the size request with -2, so the
// request fails instead of waiting. Main thread of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <v8-forward.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/pending_promise.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/data_pipe_getter.h"

namespace brivanel {

class ChunkedUploadWriter : public PlatformWrappable<ChunkedUploadWriter> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  ChunkedUploadWriter(v8::Isolate* isolate, v8::Local<v8::Function> body_function);
  ~ChunkedUploadWriter() override;
  const char* GetTypeName() override;

  // The getter to put into the request body; it outlives the writer
  // harmlessly (with the writer gone it answers nothing and drops pipes).
  std::shared_ptr<platform::net::ChunkedDataPipeGetter> getter() const;

  // Script methods.
  v8::Local<v8::Promise> Write(v8::Isolate* isolate, v8::Local<v8::Value> chunk);
  void Done();

  // The getter's calls.
  void GetSize(platform::net::ChunkedDataPipeGetter::GetSizeCallback callback);
  void StartReading(platform::ipc::DataPipeProducerHandle pipe);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  class Getter;
  // Writes what the pipe takes of the chunk at hand; waits for room.
  void WriteMore();
  void OnWriteComplete(platform::ipc::DataPipeResult result);
  void Finish(int32_t status);

  std::shared_ptr<Getter> getter_;
  platform::net::ChunkedDataPipeGetter::GetSizeCallback size_callback_;
  platform::ipc::DataPipeProducerHandle producer_;
  // Declared after the handle it watches.
  std::unique_ptr<platform::ipc::HandleWatcher> watcher_;
  // The chunk being written, how much of it is in, and its promise.
  std::vector<uint8_t> chunk_;
  size_t chunk_written_ = 0;
  std::optional<PendingPromise> chunk_promise_;
  bool write_pending_ = false;
  // Done() called while a chunk was still being written: the body ends
  // once that chunk is in.
  bool done_requested_ = false;
  bool ended_ = false;
  uint64_t bytes_total_ = 0;
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Function> body_function_;
  platform::base::WeakPtrFactory<ChunkedUploadWriter> weak_factory_{this};
};

}  // namespace brivanel
