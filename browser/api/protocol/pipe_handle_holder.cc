/*
 * Lets script read a request-body element whose bytes come through a data pipe. Each
 * PipeHandleHolder enters itself in a process-wide map under a decimal id, and FromId finds it
 * there until its wrapper is collected. ReadAll gives the holder's getter away to a
 * PipeBodyReader, which collects the bytes and settles the promise without needing the holder
 * again. The reader waits for two things that can come in either order, the size the getter
 * reports and the end of the pipe, and resolves only when they agree. The map and the id counter
 * have no lock, so all of this belongs on one thread.
 */
#include "browser/api/protocol/pipe_handle_holder.h"

#include <node_buffer.h>
#include <v8.h>

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "browser/net/protocol_names.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/request_body_converter.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {

// Ids count up from 1 over the process's life and are never reused: 64
// bits do not wrap.
uint64_t g_last_id = 0;

// The map is never destroyed, so a holder that goes late in the process can still erase itself. It
// does not own the holders: each adds its pointer on construction and removes it on destruction.
std::map<std::string, PipeHandleHolder*>& Holders() {
  static auto* holders = new std::map<std::string, PipeHandleHolder*>();
  return *holders;
}

// One read of a whole pipe body. The buffer grows as bytes arrive rather
// than being sized up front to the getter's report, which comes from
// whoever made the body; more bytes than a Node.js buffer holds, or than
// the report said, fail the read. Deletes itself once it settled.
class PipeBodyReader {
 public:
  // Nobody keeps the reader: it lives until MaybeFinish or Fail settles the promise and Delete
  // posts its end.
  static void Start(PendingPromise promise, std::shared_ptr<net::DataPipeGetter> getter) {
    auto* reader = new PipeBodyReader(std::move(promise), std::move(getter));
    reader->Begin();
  }

 private:
  PipeBodyReader(PendingPromise promise, std::shared_ptr<net::DataPipeGetter> getter)
      : promise_(std::move(promise)), getter_(std::move(getter)) {}

  void Begin() {
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    if (!pipe) return Fail();
    consumer_ = std::move(pipe->consumer);
    auto runner = base::SequencedTaskRunner::GetCurrentDefault();
    base::WeakPtr<PipeBodyReader> weak = weak_factory_.GetWeakPtr();
    // The callback may run on another thread or inside Read itself, so it only posts; OnSizeKnown
    // then runs as a task of its own on this sequence. The weak pointer turns that task into
    // nothing if the read has settled by then.
    getter_->Read(std::move(pipe->producer),
                  base::BindOnce(
                      [](std::shared_ptr<base::SequencedTaskRunner> runner,
                         base::WeakPtr<PipeBodyReader> weak, int32_t status, uint64_t size) {
                        runner->PostTask(
                            base::BindOnce(&PipeBodyReader::OnSizeKnown, weak, status, size));
                      },
                      runner, weak));
    // Peer-closed is watched along with readable, since an empty body never makes the pipe
    // readable and its end would otherwise go unnoticed.
    watcher_.Watch(consumer_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                   base::BindRepeating(&PipeBodyReader::OnReadable, weak));
    watcher_.Arm();
  }

  void OnSizeKnown(int32_t status, uint64_t size) {
    if (settled_) return;
    // Too many bytes is final, too few is not: with 100 bytes held, a reported 80 fails at once,
    // while 120 leaves the rest to arrive.
    if (status != 0 || size > node::Buffer::kMaxLength || bytes_.size() > size) return Fail();
    size_ = size;
    MaybeFinish();
  }

  // Drains the pipe until it would have to wait, has ended or breaks a limit. The watcher is armed
  // again only in the waiting case, so leaving the loop there without Arm would stall the read.
  void OnReadable(ipc::DataPipeResult, ipc::HandleSignalsState) {
    if (settled_) return;
    for (;;) {
      uint8_t chunk[64 * 1024];
      size_t read = 0;
      switch (consumer_.ReadData(std::span<uint8_t>(chunk, sizeof(chunk)), &read)) {
        case ipc::DataPipeResult::kOk:
          // Checked before the bytes are added, so the buffer never passes either limit. With a
          // known size of 100 and 90 bytes held, a chunk of 20 would make 110 and fails. Before
          // the size is known only the Node.js limit applies.
          if (bytes_.size() + read > node::Buffer::kMaxLength ||
              (size_ && bytes_.size() + read > *size_))
            return Fail();
          bytes_.insert(bytes_.end(), chunk, chunk + read);
          continue;
        case ipc::DataPipeResult::kShouldWait:
          watcher_.Arm();
          return;
        case ipc::DataPipeResult::kPeerClosed:
        case ipc::DataPipeResult::kFailed:
          // A failed pipe is handled like a closed one; the length check in MaybeFinish then tells
          // a whole body from a cut one.
          ended_ = true;
          watcher_.Cancel();
          consumer_.reset();
          return MaybeFinish();
      }
    }
  }

  // Settles once the pipe ended and the size is known.
  void MaybeFinish() {
    // Called from both sides, by OnSizeKnown and by OnReadable; whichever comes second gets past
    // this line.
    if (!ended_ || !size_) return;
    // A pipe that closed after 60 of 100 bytes is rejected here. A size of 0 with no bytes passes
    // and gives an empty buffer.
    if (bytes_.size() != *size_) return Fail();
    settled_ = true;
    IsolateLockScope lock(promise_.isolate());
    v8::HandleScope scope(promise_.isolate());
    v8::Context::Scope context_scope(promise_.GetContext());
    v8::Local<v8::Object> buffer;
    // The buffer gets its own copy, so bytes_ can go with the reader.
    if (node::Buffer::Copy(promise_.isolate(), reinterpret_cast<const char*>(bytes_.data()),
                           bytes_.size())
            .ToLocal(&buffer))
      promise_.ResolveWithConverted(v8::Local<v8::Value>(buffer));
    else
      promise_.RejectWithErrorMessage(kPipeBodyReadError);
    Delete();
  }

  // Every failure ends in the same message, so script cannot tell a bad status from a wrong
  // length.
  void Fail() {
    settled_ = true;
    {
      IsolateLockScope lock(promise_.isolate());
      v8::HandleScope scope(promise_.isolate());
      promise_.RejectWithErrorMessage(kPipeBodyReadError);
    }
    Delete();
  }

  // Pipe and getter are let go at once, the object itself in a later task. With the weak pointers
  // cut, no size report or watcher call can come in between.
  void Delete() {
    weak_factory_.InvalidateWeakPtrs();
    watcher_.Cancel();
    consumer_.reset();
    getter_.reset();
    // Not under the watcher's own call.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce([](PipeBodyReader* self) { delete self; }, this));
  }

  PendingPromise promise_;
  std::shared_ptr<net::DataPipeGetter> getter_;
  ipc::DataPipeConsumerHandle consumer_;
  ipc::HandleWatcher watcher_;
  std::vector<uint8_t> bytes_;
  // Empty until the getter has reported, which keeps "not known yet" apart from a body of 0 bytes.
  std::optional<uint64_t> size_;
  bool ended_ = false;
  bool settled_ = false;
  // Declared last so that it is destroyed first, before the members its weak pointers lead to.
  base::WeakPtrFactory<PipeBodyReader> weak_factory_{this};
};

bool WrapDataPipeElement(v8::Isolate* isolate, const net::DataElement& element, std::string* id,
                         v8::Local<v8::Object>* object) {
  *object = PipeHandleHolder::Create(isolate, element, id);
  return !object->IsEmpty();
}

}  // namespace

platform::binding::WrapperInfo PipeHandleHolder::kWrapperInfo{kPipeHandleHolderTypeName.data()};

// An element of another type still gets a holder and an id, but without a getter, so its ReadAll
// rejects.
v8::Local<v8::Object> PipeHandleHolder::Create(v8::Isolate* isolate,
                                               const net::DataElement& element, std::string* id) {
  auto* holder = new PipeHandleHolder(element.type() == net::DataElement::Type::kDataPipe
                                          ? element.data_pipe_getter()
                                          : nullptr);
  v8::Local<v8::Object> wrapper;
  if (!holder->GetWrapper(isolate).ToLocal(&wrapper)) {
    // The destructor also takes the id out of the map, so FromId cannot find a holder that has no
    // wrapper.
    delete holder;
    return {};
  }
  *id = holder->id_;
  return wrapper;
}

// The id is compared as text, so "07" does not find holder "7". The pointer is good only while the
// wrapper lives and should not be stored.
PipeHandleHolder* PipeHandleHolder::FromId(const std::string& id) {
  auto it = Holders().find(id);
  return it == Holders().end() ? nullptr : it->second;
}

void PipeHandleHolder::InstallElementWrapper() { SetDataPipeElementWrapper(&WrapDataPipeElement); }

PipeHandleHolder::PipeHandleHolder(std::shared_ptr<net::DataPipeGetter> getter)
    : id_(std::to_string(++g_last_id)), getter_(std::move(getter)) {
  Holders()[id_] = this;
}

// The wrapper was collected: the id names nothing from now on.
PipeHandleHolder::~PipeHandleHolder() { Holders().erase(id_); }

const char* PipeHandleHolder::GetTypeName() { return kPipeHandleHolderTypeName.data(); }

PipeHandleHolder::Builder PipeHandleHolder::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate);
}

// Works once per holder: moving getter_ into the reader leaves it null, and a second call is
// rejected at the check below. The handle is taken first because the promise itself moves into the
// reader too.
v8::Local<v8::Promise> PipeHandleHolder::ReadAll(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  if (!getter_) {
    promise.RejectWithErrorMessage(kPipeBodyReadError);
    return handle;
  }
  PipeBodyReader::Start(std::move(promise), std::move(getter_));
  return handle;
}

}  // namespace brivanel
