/*
 * Copies a script-side readable stream into a response's data pipe and reports how the load ended.
 * Start creates the object, which owns itself, and Begin sends the head and subscribes to the
 * stream. ReadMore and DidWrite then alternate until the stream has nothing buffered, and a
 * readable event starts them again. NotifyComplete is the one way out and waits for a read or
 * write in progress. Calls into script can re-enter these methods, so Begin and ReadMore check a
 * weak pointer after them.
 */
#include "browser/net/stream_body_loader.h"

#include <node.h>
#include <v8.h>

#include "browser/net/protocol_names.h"
#include "common/bindings/call_script.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {

v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

// Script can be called while the stream's environment runs.
bool CanCallScript(v8::Isolate* isolate, v8::Local<v8::Object> stream) {
  v8::Local<v8::Context> context;
  return stream->GetCreationContext().ToLocal(&context) &&
         node::GetCurrentEnvironment(context) != nullptr && !isolate->IsExecutionTerminating();
}

}  // namespace

void StreamBodyLoader::Start(v8::Isolate* isolate, v8::Local<v8::Object> stream,
                             net::URLResponseHead head,
                             net::PendingReceiver<net::URLLoader> loader,
                             net::PendingRemote<net::URLLoaderClient> client) {
  auto* self = new StreamBodyLoader(isolate, stream);
  self->client_.Bind(std::move(client));
  if (self->loader_.Bind(std::move(loader))) {
    self->loader_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<StreamBodyLoader> self) {
          // Once a completion has been reported the weak pointer is null, so a late disconnect
          // does nothing.
          if (self) self->NotifyComplete(net::ERR_FAILED);
        },
        self->weak_factory_.GetWeakPtr()));
  }
  self->Begin(std::move(head));
}

StreamBodyLoader::StreamBodyLoader(v8::Isolate* isolate, v8::Local<v8::Object> stream)
    : isolate_(isolate), stream_(isolate, stream) {}

bool StreamBodyLoader::Begin(net::URLResponseHead head) {
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  if (!pipe) {
    NotifyComplete(net::ERR_INSUFFICIENT_RESOURCES);
    return false;
  }
  // The producer must exist before the subscriptions, as a readable event may start a write at
  // once.
  producer_ = std::make_unique<ipc::DataPipeProducer>(std::move(pipe->producer));
  base::WeakPtr<StreamBodyLoader> weak = weak_factory_.GetWeakPtr();
  if (client_.is_bound()) client_->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
  // Each subscription may already deliver an event (and so complete).
  Subscribe(kStreamEndEvent, &StreamBodyLoader::OnEnd);
  // NotifyComplete invalidates the weak pointers, so null here means the load is over; the object
  // itself lives until its posted deletion.
  if (!weak) return false;
  Subscribe(kStreamErrorEvent, &StreamBodyLoader::OnError);
  if (!weak) return false;
  // Subscribed last, so that the end and error handlers are in place before reading starts.
  Subscribe(kStreamReadableEvent, &StreamBodyLoader::OnReadable);
  return static_cast<bool>(weak);
}

void StreamBodyLoader::Subscribe(std::string_view event, void (StreamBodyLoader::*handler)()) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> stream = stream_.Get(isolate_);
  v8::Local<v8::Context> context;
  if (!stream->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Function> function = NativeCallbackToFunction(
      isolate_,
      base::BindRepeating(
          [](base::WeakPtr<StreamBodyLoader> self, void (StreamBodyLoader::*handler)(),
             platform::binding::ScriptArguments*) {
            if (StreamBodyLoader* loader = self.get()) (loader->*handler)();
          },
          weak_factory_.GetWeakPtr(), handler),
      /*one_time=*/false);
  // Stored before the call, which may raise the event at once; the destructor needs this same
  // function to unsubscribe.
  handlers_[std::string(event)].Reset(isolate_, function);
  CallObjectMethod(isolate_, stream, kStreamSubscribeMethod.data(),
                   {Text(isolate_, event), function});
}

void StreamBodyLoader::OnEnd() {
  // Tells the destructor that the stream is over and needs no destroy call.
  finished_ = true;
  NotifyComplete(net::OK);
}

void StreamBodyLoader::OnError() {
  finished_ = true;
  NotifyComplete(net::ERR_FAILED);
}

void StreamBodyLoader::OnReadable() {
  // Set before reading: the read itself may raise the next readable event.
  readable_ = true;
  // The event came from inside the read call: if that read gives nothing, ReadMore's loop sees the
  // flag and tries again.
  if (reading_) {
    readable_again_ = true;
    return;
  }
  if (!writing_) ReadMore();
}

void StreamBodyLoader::ReadMore() {
  if (reading_ || writing_) return;
  base::WeakPtr<StreamBodyLoader> weak = weak_factory_.GetWeakPtr();
  for (;;) {
    // While this is set, NotifyComplete only notes a completion and OnReadable only sets flags.
    reading_ = true;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Object> stream = stream_.Get(isolate_);
    v8::Local<v8::Value> result = CallObjectMethodNoArgs(isolate_, stream, kStreamReadMethod.data());
    if (!weak) return;
    reading_ = false;
    std::string bytes;
    // Kept apart from the length: an empty view or string still counts as a chunk, so reading goes
    // on after it.
    bool have_chunk = false;
    if (!result.IsEmpty() && result->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = result.As<v8::ArrayBufferView>();
      bytes.resize(view->ByteLength());
      if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
      have_chunk = true;
    } else if (!result.IsEmpty() && result->IsString()) {
      // A stream with an encoding set gives text: its bytes are UTF-8.
      v8::String::Utf8Value text(isolate_, result);
      bytes.assign(*text ? *text : "", *text ? text.length() : 0);
      have_chunk = true;
    } else if (!result.IsEmpty() && !result->IsNullOrUndefined() && !result->IsFalse()) {
      // A number or a plain object, for example, is not taken as bytes, so the load fails.
      return NotifyComplete(net::ERR_FAILED);
    }
    if (have_chunk) {
      total_ += static_cast<int64_t>(bytes.size());
      chunk_ = std::make_shared<const std::string>(std::move(bytes));
      // Set before Write, so that a callback run during that call would not have its reset undone.
      writing_ = true;
      producer_->Write(std::make_unique<ipc::StringDataSource>(chunk_),
                       base::BindOnce(&StreamBodyLoader::DidWrite, weak));
      return;
    }
    // Nothing buffered now: the next readable event reads again.
    if (readable_again_) {
      readable_again_ = false;
      continue;
    }
    readable_ = false;
    // An end or error that arrived during the read was held back; with no chunk to write, it is
    // reported now.
    if (completion_pending_) NotifyComplete(pending_code_);
    return;
  }
}

void StreamBodyLoader::DidWrite(ipc::DataPipeResult result) {
  // Cleared first, or NotifyComplete would take the write as unfinished and hold the completion
  // back.
  writing_ = false;
  if (result != ipc::DataPipeResult::kOk) return NotifyComplete(net::ERR_FAILED);
  if (completion_pending_) return NotifyComplete(pending_code_);
  // Read after every written chunk: what the stream buffered meanwhile
  // raises no new readable event.
  IsolateLockScope lock(isolate_);
  ReadMore();
}

void StreamBodyLoader::NotifyComplete(int code) {
  // Example: the stream ends during a read that returns 3 bytes. The OK is held, the bytes are
  // written, and DidWrite then reports OK with those 3 bytes counted in total_.
  if (reading_ || writing_) {
    // A failure is not overridden by a later end.
    if (!completion_pending_ || pending_code_ == net::OK) pending_code_ = code;
    completion_pending_ = true;
    return;
  }
  net::URLLoaderCompletionStatus status(code);
  status.completion_time = base::TimeTicks::Now();
  status.decoded_body_length = total_;
  producer_.reset();
  // Deleting calls script (the unsubscriptions); not under the call that
  // brought the completion.
  weak_factory_.InvalidateWeakPtrs();
  // The task carries a raw pointer, since a weak one made earlier would be null by now and nothing
  // would be deleted. It runs later, so the members used below still exist.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce([](StreamBodyLoader* self) { delete self; }, this));
  if (client_.is_bound()) client_->OnComplete(status);
  client_.reset();
}

StreamBodyLoader::~StreamBodyLoader() {
  // No callback reaches this object from here on, whatever script does.
  weak_factory_.InvalidateWeakPtrs();
  IsolateLockScope lock(isolate_);
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> stream = stream_.Get(isolate_);
  if (CanCallScript(isolate_, stream)) {
    for (auto& [event, function] : handlers_) {
      CallObjectMethod(isolate_, stream, kStreamUnsubscribeMethod.data(),
                       {Text(isolate_, event), function.Get(isolate_)});
    }
    // Reached when the load stopped before the stream reported its own end or error, as after a
    // disconnect or a failed write.
    if (!finished_) CallObjectMethodNoArgs(isolate_, stream, kStreamDestroyMethod.data());
  }
  // Released here and not left to the member destructors, which run after the lock scope has
  // ended.
  handlers_.clear();
  stream_.Reset();
}

}  // namespace brivanel
