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
#include "platform/net/net_errors.h"

namespace brivanel {

namespace ipc = platform::ipc;
namespace net = platform::net;

platform::binding::WrapperInfo ChunkedUploadWriter::kWrapperInfo = {};

namespace {

// One chunk's bytes, written from memory.
class UploadChunkSource : public ipc::DataSource {
 public:
  explicit UploadChunkSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t GetLength() const override { return bytes_.size(); }
  ReadResult Read(uint64_t offset, std::span<uint8_t> buffer) override {
    ReadResult result;
    if (offset >= bytes_.size()) return result;
    result.bytes_read = std::min<uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, result.bytes_read);
    return result;
  }
  const uint8_t* MemoryBytes() const override { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

// What the request body holds: the service may keep it after script has
// let the writer go, so it reaches the writer only through a weak pointer.
class ChunkedUploadWriter::Getter : public net::ChunkedDataPipeGetter {
 public:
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
  getter_ = std::make_shared<Getter>(weak_factory_.GetWeakPtr());
}

ChunkedUploadWriter::~ChunkedUploadWriter() {
  weak_factory_.InvalidateWeakPtrs();
  body_function_.Reset();
  isolate_ = nullptr;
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

void ChunkedUploadWriter::GetSize(net::ChunkedDataPipeGetter::GetSizeCallback callback) {
  if (ended_) return;  // Dropped: the service sees its pipe end.
  size_callback_ = std::move(callback);
}

void ChunkedUploadWriter::StartReading(ipc::DataPipeProducerHandle pipe) {
  if (ended_ || body_function_.IsEmpty()) {
    LOG(ERROR) << kUploadReadAfterEndLog;
    return;
  }
  // Every read starts from nothing: the size is that of this read's body.
  producer_ = std::make_unique<ipc::DataPipeProducer>(std::move(pipe));
  bytes_total_ = 0;
  write_pending_ = false;
  done_requested_ = false;
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  v8::Local<v8::Function> function = body_function_.Get(isolate);
  CallFunction(isolate, function, {wrapper});
}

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
  if (!size_callback_ || !producer_ || done_requested_) {
    promise.RejectWithErrorMessage(kUploadNotOpenError);
    return result;
  }
  v8::Local<v8::ArrayBufferView> view = chunk.As<v8::ArrayBufferView>();
  std::vector<uint8_t> bytes(view->ByteLength());
  if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
  const uint64_t length = bytes.size();
  write_pending_ = true;
  producer_->Write(std::make_unique<UploadChunkSource>(std::move(bytes)),
                   platform::base::BindOnce(&ChunkedUploadWriter::OnWriteComplete,
                                            weak_factory_.GetWeakPtr(), std::move(promise), length));
  return result;
}

void ChunkedUploadWriter::OnWriteComplete(PendingPromise promise, uint64_t length,
                                          ipc::DataPipeResult result) {
  write_pending_ = false;
  v8::HandleScope scope(promise.isolate());
  if (result == ipc::DataPipeResult::kOk) {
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

void ChunkedUploadWriter::Done() {
  if (!size_callback_ || done_requested_) return;
  // A chunk still on its way goes in first.
  if (write_pending_) {
    done_requested_ = true;
    return;
  }
  Finish(net::OK);
}

void ChunkedUploadWriter::Finish(int32_t status) {
  ended_ = true;
  done_requested_ = false;
  body_function_.Reset();
  auto callback = std::move(size_callback_);
  size_callback_ = {};
  const uint64_t total = bytes_total_;
  // Closing the pipe ends the body for the service.
  producer_.reset();
  if (callback) std::move(callback).Run(status, total);
}

}  // namespace brivanel
