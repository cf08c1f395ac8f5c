#include "common/bindings/upload_pipe_reader.h"

#include <v8.h>

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "common/bindings/names.h"
#include "common/bindings/script_scopes.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace ipc = platform::ipc;
namespace net = platform::net;
using platform::base::BindOnce;
using platform::base::BindRepeating;

namespace {

void Settle(PendingPromise& promise, int result) {
  if (result < 0)
    promise.RejectWithErrorMessage(net::ErrorToString(result));
  else
    promise.ResolveWithConverted(int32_t{result});
}

// Whether bytes may be written into the view now: its buffer is attached
// and still holds the whole view.
bool IsViewWritable(v8::Local<v8::ArrayBufferView> view) {
  v8::Local<v8::ArrayBuffer> buffer = view->Buffer();
  if (buffer->WasDetached() || view->ByteLength() == 0) return false;
  return view->ByteOffset() + view->ByteLength() <= buffer->ByteLength();
}

}  // namespace

// Carried by the size callback handed to the getter: its report, or the
// getter dropping the callback unsent (the getter is gone), reaches the
// reader as a task of the reader's sequence, never a destroyed reader.
struct UploadDataPipeReader::SizeReply {
  ~SizeReply() {
    if (!ran) task_runner->PostTask(BindOnce(&UploadDataPipeReader::OnGetterDisconnected, reader));
  }

  platform::base::WeakPtr<UploadDataPipeReader> reader;
  std::shared_ptr<platform::base::SequencedTaskRunner> task_runner;
  bool ran = false;
};

UploadDataPipeReader::PendingView::PendingView(v8::Isolate* isolate)
    : isolate_data_(platform::binding::PerIsolateData::From(isolate)) {
  if (isolate_data_) isolate_data_->AddDisposeObserver(this);
}

UploadDataPipeReader::PendingView::~PendingView() {
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(this);
  view_.Reset();
}

v8::Local<v8::ArrayBufferView> UploadDataPipeReader::PendingView::Take(v8::Isolate* isolate) {
  v8::Local<v8::ArrayBufferView> view = view_.Get(isolate);
  view_.Reset();
  return view;
}

void UploadDataPipeReader::PendingView::OnDisposed() {
  isolate_data_->RemoveDisposeObserver(this);
  isolate_data_ = nullptr;
}

platform::binding::WrapperInfo UploadDataPipeReader::kWrapperInfo{
    kUploadDataPipeReaderTypeName.data()};

v8::Local<v8::Object> UploadDataPipeReader::Create(
    v8::Isolate* isolate, std::shared_ptr<net::ResourceRequestBody> body, size_t index) {
  auto* reader = new UploadDataPipeReader(isolate, std::move(body), index);
  v8::Local<v8::Object> wrapper;
  if (!reader->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Without a wrapper nothing would ever own the reader.
    delete reader;
    return {};
  }
  return wrapper;
}

UploadDataPipeReader::UploadDataPipeReader(v8::Isolate* isolate,
                                           std::shared_ptr<net::ResourceRequestBody> body,
                                           size_t index)
    : isolate_(isolate),
      body_(std::move(body)),
      element_index_(index),
      pending_view_(isolate) {}

UploadDataPipeReader::~UploadDataPipeReader() {
  // No report of the getter may reach a half-destroyed reader.
  weak_factory_.InvalidateWeakPtrs();
  pending_promise_.reset();
  pending_view_.Reset();
  watcher_.Cancel();
  consumer_.reset();
  getter_.reset();
  body_.reset();
}

const char* UploadDataPipeReader::GetTypeName() { return kUploadDataPipeReaderTypeName.data(); }

UploadDataPipeReader::Builder UploadDataPipeReader::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return ClassBuilder(isolate).SetMethod(kUploadReadMethod, &UploadDataPipeReader::Read);
}

v8::Local<v8::Promise> UploadDataPipeReader::Read(v8::Isolate* isolate,
                                                  v8::Local<v8::ArrayBufferView> view) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // The waiting read keeps its view and its promise: a second one would
  // leave the first never settled.
  if (has_pending_read()) {
    promise.RejectWithErrorMessage(kUploadReadPendingError);
    return handle;
  }
  // 0 means the end of the upload; an empty view must not pretend it.
  if (view->ByteLength() == 0) {
    promise.RejectWithErrorMessage(kUploadEmptyViewError);
    return handle;
  }
  int result = TryRead(view);
  if (result == kWaiting)
    pending_promise_.emplace(std::move(promise));
  else
    Settle(promise, result);
  return handle;
}

int UploadDataPipeReader::TryRead(v8::Local<v8::ArrayBufferView> view) {
  if (!started_) {
    started_ = true;
    status_ = StartRead();
  }
  if (status_ != 0) return status_;
  if (size_known_ && bytes_read_ == total_size_) {
    finished_ = true;
    return 0;
  }
  if (!IsViewWritable(view)) return net::ERR_FAILED;
  if (!watcher_.IsWatching() && consumer_.is_valid()) {
    watcher_.Watch(consumer_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                   BindRepeating(&UploadDataPipeReader::OnHandleReady, weak_factory_.GetWeakPtr()));
  }
  uint64_t limit = view->ByteLength();
  if (size_known_) limit = std::min(limit, total_size_ - bytes_read_);
  limit = std::min<uint64_t>(limit, std::numeric_limits<uint32_t>::max());
  auto* data = static_cast<uint8_t*>(view->Buffer()->Data()) + view->ByteOffset();
  size_t read = 0;
  switch (consumer_.ReadData(std::span<uint8_t>(data, static_cast<size_t>(limit)), &read)) {
    case ipc::DataPipeResult::kOk:
      bytes_read_ += read;
      if (size_known_ && bytes_read_ == total_size_) finished_ = true;
      return static_cast<int>(read);
    case ipc::DataPipeResult::kShouldWait:
      watcher_.Arm();
      pending_view_.Set(isolate_, view);
      return kWaiting;
    case ipc::DataPipeResult::kPeerClosed:
    case ipc::DataPipeResult::kFailed:
      if (size_known_) return net::ERR_FAILED;
      // The pipe alone can't tell a finished upload from a broken one: the
      // size report decides (OnSizeReport).
      pending_view_.Set(isolate_, view);
      watcher_.Cancel();
      consumer_.reset();
      return kWaiting;
  }
  return net::ERR_FAILED;
}

int UploadDataPipeReader::StartRead() {
  // The bytes stream once: the body keeps the element, without its getter.
  getter_ = body_->TakeChunkedDataPipeGetter(element_index_);
  if (!getter_) return net::ERR_FAILED;
  auto reply = std::make_unique<SizeReply>();
  reply->reader = weak_factory_.GetWeakPtr();
  reply->task_runner = platform::base::SequencedTaskRunner::GetCurrentDefault();
  getter_->GetSize(BindOnce(
      [](std::unique_ptr<SizeReply> reply, int32_t status, uint64_t size) {
        reply->ran = true;
        reply->task_runner->PostTask(
            BindOnce(&UploadDataPipeReader::OnSizeReport, reply->reader, status, size));
      },
      std::move(reply)));
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  if (!pipe) return net::ERR_INSUFFICIENT_RESOURCES;
  getter_->StartReading(std::move(pipe->producer));
  consumer_ = std::move(pipe->consumer);
  return 0;
}

void UploadDataPipeReader::OnHandleReady(ipc::DataPipeResult, ipc::HandleSignalsState) {
  if (!has_pending_read() || pending_view_.IsEmpty()) return;
  IsolateLockScope lock(isolate_);
  v8::HandleScope scope(isolate_);
  v8::Local<v8::ArrayBufferView> view = pending_view_.Take(isolate_);
  // Script may have detached the view's buffer while the read waited (by
  // transferring it, say): then its memory is no longer the view's to
  // write. The read fails; the bytes stay in the pipe for the next one.
  if (!IsViewWritable(view)) {
    std::optional<PendingPromise> promise = std::move(pending_promise_);
    pending_promise_.reset();
    promise->RejectWithErrorMessage(kUploadViewDetachedError);
    return;
  }
  int result = TryRead(view);
  if (result != kWaiting) SettlePending(result);
}

void UploadDataPipeReader::OnSizeReport(int32_t status, uint64_t size) {
  // An earlier failure (no pipe could be made) stays the answer.
  if (status_ == 0) status_ = status;
  if (status_ == 0) {
    total_size_ = size;
    size_known_ = true;
    if (bytes_read_ == size) {
      if (has_pending_read()) finished_ = true;
    } else if (bytes_read_ > size) {
      status_ = net::ERR_FAILED;
    } else if (has_pending_read() && !consumer_.is_valid()) {
      status_ = net::ERR_FAILED;
    }
  }
  if (!has_pending_read()) return;
  if (status_ != 0 || finished_) FinishPendingRead(status_);
}

void UploadDataPipeReader::OnGetterDisconnected() {
  if (status_ != 0 || size_known_) return;
  status_ = net::ERR_FAILED;
  if (has_pending_read()) FinishPendingRead(status_);
}

void UploadDataPipeReader::FinishPendingRead(int result) {
  watcher_.Cancel();
  consumer_.reset();
  pending_view_.Reset();
  getter_.reset();
  SettlePending(result);
}

void UploadDataPipeReader::SettlePending(int result) {
  IsolateLockScope lock(isolate_);
  v8::HandleScope scope(isolate_);
  std::optional<PendingPromise> promise = std::move(pending_promise_);
  pending_promise_.reset();
  if (promise) Settle(*promise, result);
}

}  // namespace brivanel
