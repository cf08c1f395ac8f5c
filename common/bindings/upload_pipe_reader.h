// The script object through which the application reads a streamed upload
// element (a chunked data pipe) of a request body, one read at a time:
//
//   const n = await reader.read(buffer);   // bytes written at its start;
//                                          // 0 when the upload is at its end
//
// Nothing is asked of the element's getter until the first read; then the
// reader takes the getter out of the body (the bytes can be read once), asks
// it for the size and hands it the producer end of a new data pipe. A read
// that finds no data waits for the pipe; the size report settles what the
// pipe alone can't tell: whether a closed pipe ended the upload well.
//
// One read at a time: a read while one waits is rejected (the waiting one
// stays in place), and so is a read into an empty view. A waiting view is
// checked again before any byte is written into it: one whose buffer was
// detached meanwhile rejects its read and nothing is read from the pipe.
//
// Lives as long as its script wrapper, on the isolate's thread; the
// getter's size report and a getter that lets the report go unsent arrive
// there as tasks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/pending_promise.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/data_pipe_getter.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

class UploadDataPipeReader : public PlatformWrappable<UploadDataPipeReader> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The wrapper of a new reader of the chunked element at `index` of
  // `body`; empty when none could be made.
  static v8::Local<v8::Object> Create(
      v8::Isolate* isolate, std::shared_ptr<platform::net::ResourceRequestBody> body,
      size_t index);

  ~UploadDataPipeReader() override;

  const char* GetTypeName() override;

  // The script method.
  v8::Local<v8::Promise> Read(v8::Isolate* isolate, v8::Local<v8::ArrayBufferView> view);

  // 0, or the network error every read rejects with from now on.
  int32_t status() const { return status_; }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  struct SizeReply;
  // The view of the waiting read: a handle that lets go before the isolate
  // is disposed, since the reader itself may outlive the isolate.
  class PendingView : private platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit PendingView(v8::Isolate* isolate);
    ~PendingView() override;
    bool IsEmpty() const { return view_.IsEmpty(); }
    void Set(v8::Isolate* isolate, v8::Local<v8::ArrayBufferView> view) {
      view_.Reset(isolate, view);
    }
    // The view, leaving none.
    v8::Local<v8::ArrayBufferView> Take(v8::Isolate* isolate);
    void Reset() { view_.Reset(); }

   private:
    void OnBeforeDispose(v8::Isolate*) override { view_.Reset(); }
    void OnDisposed() override;

    platform::binding::PerIsolateData* isolate_data_;
    v8::Global<v8::ArrayBufferView> view_;
  };

  // A read that waits: -1 from TryRead.
  static constexpr int kWaiting = -1;

  UploadDataPipeReader(v8::Isolate* isolate,
                       std::shared_ptr<platform::net::ResourceRequestBody> body, size_t index);

  // The bytes read into `view` (> 0), 0 at the end, a network error, or
  // kWaiting with `view` kept as the pending view.
  int TryRead(v8::Local<v8::ArrayBufferView> view);
  int StartRead();
  void OnHandleReady(platform::ipc::DataPipeResult result,
                     platform::ipc::HandleSignalsState state);
  void OnSizeReport(int32_t status, uint64_t size);
  void OnGetterDisconnected();
  // Ends the pipe and the getter and settles the waiting read with `result`.
  void FinishPendingRead(int result);
  void SettlePending(int result);
  bool has_pending_read() const { return pending_promise_.has_value(); }

  v8::Isolate* isolate_;
  int32_t status_ = 0;
  std::shared_ptr<platform::net::ResourceRequestBody> body_;
  size_t element_index_;
  std::shared_ptr<platform::net::ChunkedDataPipeGetter> getter_;
  platform::ipc::DataPipeConsumerHandle consumer_;
  // Declared after the consumer: it stops watching before the handle goes.
  platform::ipc::HandleWatcher watcher_;
  uint64_t total_size_ = 0;
  bool size_known_ = false;
  uint64_t bytes_read_ = 0;
  bool finished_ = false;
  bool started_ = false;
  PendingView pending_view_;
  // Set while a read waits.
  std::optional<PendingPromise> pending_promise_;
  std::shared_ptr<platform::base::SequencedTaskRunner> task_runner_;
  platform::base::WeakPtrFactory<UploadDataPipeReader> weak_factory_{this};
};

}  // namespace brivanel
