/*
 * Streams a request body that script produces chunk by chunk into a data pipe. The service asks
 * for the size, whose callback is parked, and then supplies a pipe, upon which the body function
 * is called with this writer. Each Write copies a chunk and WriteMore feeds it to the pipe,
 * waiting for room as needed; OnWriteComplete settles its promise. Finish closes the pipe and
 * answers the parked callback, after which the writer accepts no further reads.
 */
#include "common/api/upload_writer.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <v8.h>

#include "common/api/net_names.h"
#include "common/bindings/call_script.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_event.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace ipc = platform::ipc;
namespace net = platform::net;

platform::binding::WrapperInfo ChunkedUploadWriter::kWrapperInfo = {};


// What the request body holds: the service may keep it after script has
// let the writer go, so it reaches the writer only through a weak pointer.
class ChunkedUploadWriter::Getter : public net::ChunkedDataPipeGetter {
 public:
  // With the writer gone, the callback or pipe passed in is destroyed unused when the call
  // returns.
  explicit Getter(platform::base::WeakPtr<ChunkedUploadWriter> writer) : writer_(writer) {}
  void GetSize(GetSizeCallback callback) override {
    if (writer_) writer_->GetSize(std::move(callback));
  }
  void StartReading(ipc::DataPipeProducerHandle pipe) override {
    if (writer_) writer_->StartReading(std::move(pipe));
  }

 private:
  platform::base::WeakPtr<ChunkedUploadWriter> writer_;
};

ChunkedUploadWriter::ChunkedUploadWriter(v8::Isolate* isolate,
                                         v8::Local<v8::Function> body_function)
    : isolate_(isolate), body_function_(isolate, body_function) {
  // The weak factory is a member with its own initialiser, so it is ready by the time this body
  // runs.
  getter_ = std::make_shared<Getter>(weak_factory_.GetWeakPtr());
}

ChunkedUploadWriter::~ChunkedUploadWriter() {
  // Comes first so that queued tasks, watcher callbacks and the getter find no writer during the
  // teardown. The watcher then goes before the pipe handle it watches.
  weak_factory_.InvalidateWeakPtrs();
  body_function_.Reset();
  isolate_ = nullptr;
  watcher_.reset();
  producer_.reset();
}

std::shared_ptr<net::ChunkedDataPipeGetter> ChunkedUploadWriter::getter() const { return getter_; }

const char* ChunkedUploadWriter::GetTypeName() { return kUploadWriterTypeName.data(); }

ChunkedUploadWriter::Builder ChunkedUploadWriter::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder = ClassBuilder(isolate);
  builder.SetMethod(kUploadWriteMethod, &ChunkedUploadWriter::Write)
      .SetMethod(kUploadDoneMethod, &ChunkedUploadWriter::Done);
  return builder;
}

// Must precede the body's writes: Write rejects while no callback is parked. A further call
// replaces the parked one.
void ChunkedUploadWriter::GetSize(net::ChunkedDataPipeGetter::GetSizeCallback callback) {
  if (ended_) return;  // Dropped: the service sees its pipe end.
  size_callback_ = std::move(callback);
}

void ChunkedUploadWriter::StartReading(ipc::DataPipeProducerHandle pipe) {
  // Finish empties the body function, so a read after the end has nothing to call; the pipe is
  // dropped on return.
  if (ended_ || body_function_.IsEmpty()) {
    LOG(ERROR) << kUploadReadAfterEndLog;
    return;
  }
  // Every read starts from nothing: the size is that of this read's body.
  watcher_.reset();
  producer_ = std::move(pipe);
  chunk_.clear();
  chunk_written_ = 0;
  bytes_total_ = 0;
  write_pending_ = false;
  done_requested_ = false;
  v8::Isolate* isolate = isolate_;
  // The call comes from the service side, not from script, so the handles made here need their own
  // scope.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  v8::Local<v8::Function> function = body_function_.Get(isolate);
  CallFunction(isolate, function, {wrapper});
}

// Reports every refusal through the returned promise instead of throwing. Only one chunk may be in
// flight, so script has to wait for each promise before writing again.
v8::Local<v8::Promise> ChunkedUploadWriter::Write(v8::Isolate* isolate, v8::Local<v8::Value> chunk) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  if (chunk.IsEmpty() || !chunk->IsArrayBufferView()) {
    promise.RejectWithErrorMessage(kChunkNotBufferError);
    return result;
  }
  if (write_pending_) {
    promise.RejectWithErrorMessage(kWritePendingError);
    return result;
  }
  // The callback is missing before GetSize and after Finish, so this covers both a writer not yet
  // asked for and one that has ended.
  if (!size_callback_ || !producer_.is_valid() || done_requested_) {
    promise.RejectWithErrorMessage(kUploadNotOpenError);
    return result;
  }
  v8::Local<v8::ArrayBufferView> view = chunk.As<v8::ArrayBufferView>();
  // The bytes are copied because the write may outlast this call, and script is free to change its
  // buffer meanwhile. An empty chunk is accepted and adds 0 to the size.
  chunk_.assign(view->ByteLength(), 0);
  if (!chunk_.empty()) view->CopyContents(chunk_.data(), chunk_.size());
  chunk_written_ = 0;
  // Promise and flag are set before WriteMore, which can fail at once and run OnWriteComplete
  // within this call.
  chunk_promise_.emplace(std::move(promise));
  write_pending_ = true;
  WriteMore();
  return result;
}

// Resumes from chunk_written_. For a 100-byte chunk of which the pipe takes 64, the next pass
// offers the remaining 36; if the pipe is full, the watcher calls back later and the loop goes on
// at byte 64.
void ChunkedUploadWriter::WriteMore() {
  while (chunk_written_ < chunk_.size()) {
    size_t written = 0;
    ipc::DataPipeResult result = producer_.WriteData(
        std::span<const uint8_t>(chunk_.data() + chunk_written_, chunk_.size() - chunk_written_),
        &written);
    if (result == ipc::DataPipeResult::kShouldWait) {
      // Created once per read and armed again for each wait. The callback ignores its arguments,
      // since the next WriteData reports whether the pipe has room or has failed.
      if (!watcher_) {
        watcher_ = std::make_unique<ipc::HandleWatcher>();
        watcher_->Watch(producer_, ipc::kSignalWritable | ipc::kSignalPeerClosed,
                        platform::base::BindRepeating(
                            [](platform::base::WeakPtr<ChunkedUploadWriter> self,
                               ipc::DataPipeResult, ipc::HandleSignalsState) {
                              if (self && self->write_pending_) self->WriteMore();
                            },
                            weak_factory_.GetWeakPtr()));
      }
      if (!watcher_->Arm()) return OnWriteComplete(ipc::DataPipeResult::kFailed);
      return;
    }
    if (result != ipc::DataPipeResult::kOk) return OnWriteComplete(result);
    chunk_written_ += written;
  }
  // Settled on a later turn, as a write that had to wait would be: the
  // chunk counts as in flight until then.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<ChunkedUploadWriter> self) {
        if (self && self->write_pending_) self->OnWriteComplete(ipc::DataPipeResult::kOk);
      },
      weak_factory_.GetWeakPtr()));
}

// Ends the chunk in flight, which must have a stored promise. Promise and length are taken out and
// the state cleared first, so the writer is free for another chunk when the promise settles.
void ChunkedUploadWriter::OnWriteComplete(ipc::DataPipeResult result) {
  write_pending_ = false;
  PendingPromise promise = std::move(*chunk_promise_);
  chunk_promise_.reset();
  const uint64_t length = chunk_.size();
  chunk_.clear();
  chunk_written_ = 0;
  v8::HandleScope scope(isolate_);
  if (result == ipc::DataPipeResult::kOk) {
    // Counted only now: after chunks of 10 and 20 bytes and a failed one of 30, the total is 30.
    bytes_total_ += length;
    promise.Resolve();
    if (done_requested_) Finish(net::OK);
    return;
  }
  promise.RejectWithErrorMessage(std::string(kUploadWriteFailedPrefix) +
                                 std::to_string(static_cast<int>(result)));
  // The size request is answered with a failure, so the request ends
  // instead of waiting for a body that will never be complete.
  Finish(net::ERR_FAILED);
}

// Does nothing before the size is asked for, after the end, or when called twice.
void ChunkedUploadWriter::Done() {
  if (!size_callback_ || done_requested_) return;
  // A chunk still on its way goes in first.
  if (write_pending_) {
    done_requested_ = true;
    return;
  }
  Finish(net::OK);
}

// The one place that answers the size request. Callback and total are moved to locals and the pipe
// is closed before the callback runs, so whatever it triggers meets a writer that has already
// ended, and no member is touched afterwards.
void ChunkedUploadWriter::Finish(int32_t status) {
  ended_ = true;
  done_requested_ = false;
  body_function_.Reset();
  auto callback = std::move(size_callback_);
  size_callback_ = {};
  const uint64_t total = bytes_total_;
  // Closing the pipe ends the body for the service.
  watcher_.reset();
  producer_.reset();
  if (callback) std::move(callback).Run(status, total);
}

}  // namespace brivanel
