/*
 * Carries a frame script's messages to the browser through one remote and brings answers back as
 * return values or promises. Every sending method confirms the remote is bound, clones its value
 * and checks the clone's size before anything goes out, so a failure leaves an exception pending
 * and nothing sent. Requests wait in a map keyed by id; the reply callback and the guard bound
 * into it both look there, and whichever erases the entry settles the promise. When the frame ends
 * or the context is released, the remote and the map are emptied together, so a late answer finds
 * nothing to settle.
 */
#include "renderer/api/renderer_ipc.h"

#include <utility>
#include <vector>

#include "common/bindings/clone_serializer.h"
#include "common/bindings/exception_raiser.h"
#include "common/node/linked_module.h"
#include "platform/content/names.h"
#include "platform/content/trace_event.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/names.h"
#include "renderer/world_bridge.h"

namespace brivanel {
namespace {

using platform::ipc::CloneableMessage;

// `value` cloned into `message`, small enough to go as one IPC message
// with the name of `channel` beside it; false, with the error raised,
// otherwise.
bool WriteChannelMessage(v8::Isolate* isolate, const std::string& channel,
                         v8::Local<v8::Value> value, CloneableMessage* message) {
  // The order matters: the size check measures the finished clone together with the channel name,
  // and && skips it when cloning has already raised, so a single error is left pending.
  return SerializeValue(isolate, value, message) &&
         CheckFitsOneMessage(isolate, *message, channel.size());
}

// A main-world context is found by the render thread's own lookup, any other through its web
// frame. Null means there is no render thread or the context belongs to no frame, which
// InitRendererIpcModule turns into an error.
platform::content::RenderFrame* FrameOfContext(v8::Local<v8::Context> context) {
  platform::content::RenderThread* thread = platform::content::RenderThread::Get();
  if (!thread) return nullptr;
  if (platform::content::RenderFrame* frame = thread->FrameForContext(context)) return frame;
  // An isolated world's context (the preload's) belongs to its frame too.
  platform::content::WebLocalFrame* web_frame = platform::content::WebLocalFrame::FromContext(context);
  return web_frame ? web_frame->render_frame() : nullptr;
}

// Runs in the reply callback's place when it is destroyed unrun (the
// connection closed, or the browser dropped the reply): the request is
// rejected from a task, never from inside the endpoint that dropped it.
class LostRequestGuard {
 public:
  LostRequestGuard(platform::base::WeakPtr<RendererIpc> owner, uint64_t id,
                   platform::base::OnceCallback<void(uint64_t)> reject)
      : owner_(std::move(owner)), id_(id), reject_(std::move(reject)) {}
  // The guard is moved into the bound callback and again into the lambda's parameter. This relies
  // on a move leaving the source's reject_ null; a moved-from guard that was still armed would
  // report a loss that never happened.
  LostRequestGuard(LostRequestGuard&&) = default;
  ~LostRequestGuard() {
    // A null reject_ means the request was answered or this guard was moved from. A dead owner has
    // already dropped its requests, so there is nothing to reject.
    if (reject_.is_null() || !owner_) return;
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        platform::base::BindOnce(std::move(reject_), id_));
  }
  // Disarms the guard. The reply callback calls it before doing anything else, because the guard
  // is destroyed when that callback returns.
  void Answered() { reject_.Reset(); }

 private:
  platform::base::WeakPtr<RendererIpc> owner_;
  uint64_t id_;
  platform::base::OnceCallback<void(uint64_t)> reject_;
};

}  // namespace

platform::binding::WrapperInfo RendererIpc::kWrapperInfo{kRendererIpcTypeName.data()};

// `owner` is still being constructed when this runs: context_ is declared before remote_ and
// requests_. The pointer may therefore only be stored here, not used.
RendererIpc::ContextHandle::ContextHandle(v8::Local<v8::Context> context, RendererIpc* owner)
    : isolate_(context->GetIsolate()),
      owner_(owner),
      data_(platform::binding::PerIsolateData::From(isolate_)),
      context_(isolate_, context) {
  // Weak without a callback: the object does not keep its context alive, and the handle simply
  // reads as empty once the context is collected.
  context_.SetWeak();
  if (data_) data_->AddDisposeObserver(this);
}

RendererIpc::ContextHandle::~ContextHandle() {
  if (data_) data_->RemoveDisposeObserver(this);
}

// Forgets the per-isolate data as it goes away. The destructor may run after the isolate's
// disposal, and the null data_ keeps it from unregistering through a dead pointer.
void RendererIpc::ContextHandle::OnDisposed() {
  data_->RemoveDisposeObserver(this);
  data_ = nullptr;
}

// The handle returned lives in the caller's HandleScope, so one must be open.
v8::Local<v8::Context> RendererIpc::ContextHandle::Get() const {
  return context_.IsEmpty() ? v8::Local<v8::Context>() : context_.Get(isolate_);
}

RendererIpc::RendererIpc(platform::content::RenderFrame* frame, v8::Local<v8::Context> context)
    : platform::content::RenderFrameObserver(frame), context_(context, this) {
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<wire::ApiIpc>();
  // Without a pipe the object is still made, but remote_ stays unbound, so each sending method
  // raises the object-gone error instead of failing here.
  if (!remote.is_valid()) return;
  frame->GetAssociatedInterface<wire::ApiIpc>(std::string(wire::ApiIpc::kName),
                                              std::move(receiver));
  remote_.Bind(std::move(remote));
}

RendererIpc::~RendererIpc() {
  // Pending requests die with the object: nothing is left to settle them
  // for.
  weak_factory_.InvalidateWeakPtrs();
  requests_.clear();
  // Reset after the weak pointers are invalidated: dropping the remote destroys reply callbacks
  // that never ran, and their guards then see no owner and post nothing.
  remote_.reset();
}

const char* RendererIpc::GetTypeName() { return kRendererIpcTypeName.data(); }

RendererIpc::Builder RendererIpc::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  // Script passes the parameters that follow the isolate, in order, so most calls begin with
  // `internal` and the channel. PostWithPorts takes the raw arguments instead because its transfer
  // list may be left out.
  return ClassBuilder(isolate)
      .SetMethod(kIpcSendMethod, &RendererIpc::PostAsync)
      .SetMethod(kIpcSendSyncMethod, &RendererIpc::PostAndWait)
      .SetMethod(kIpcSendToHostMethod, &RendererIpc::PostToEmbedder)
      .SetMethod(kIpcInvokeMethod, &RendererIpc::Request)
      .SetMethod(kIpcPostMessageMethod, &RendererIpc::PostWithPorts);
}

bool RendererIpc::CheckConnected(v8::Isolate* isolate) {
  if (remote_.is_bound()) return true;
  ExceptionRaiser(isolate).ThrowError(kIpcObjectGoneError);
  return false;
}

void RendererIpc::ResetRemote() {
  // The owner is still alive here, so guards destroyed with the remote may post RejectLost tasks.
  // Clearing the map afterwards makes those tasks find no entry and return. A second call, as when
  // the frame ends after its context was released, changes nothing.
  remote_.reset();
  // Their context is gone with the remote: nothing to reject them in.
  requests_.clear();
}

void RendererIpc::WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t) {
  // Releases of the frame's other contexts, such as another world's, are ignored. Once context_ is
  // empty there is nothing left to compare with, so any release unbinds.
  if (context_.IsEmpty() || context_.Get() == context) ResetRemote();
}

void RendererIpc::OnDestruct() { ResetRemote(); }

void RendererIpc::PostAsync(v8::Isolate* isolate, bool internal, std::string channel,
                            v8::Local<v8::Value> arguments) {
  if (!CheckConnected(isolate)) return;
  CloneableMessage message;
  if (!WriteChannelMessage(isolate, channel, arguments, &message)) return;
  remote_->SendMessage(internal, std::move(channel), std::move(message));
}

void RendererIpc::PostToEmbedder(v8::Isolate* isolate, std::string channel,
                                 v8::Local<v8::Value> arguments) {
  if (!CheckConnected(isolate)) return;
  CloneableMessage message;
  if (!WriteChannelMessage(isolate, channel, arguments, &message)) return;
  remote_->SendToHost(std::move(channel), std::move(message));
}

v8::Local<v8::Value> RendererIpc::PostAndWait(v8::Isolate* isolate, bool internal,
                                              std::string channel,
                                              v8::Local<v8::Value> arguments) {
  // The undefined returned here and after a failed clone is not seen by script, which gets the
  // pending exception instead.
  if (!CheckConnected(isolate)) return v8::Undefined(isolate);
  CloneableMessage message;
  if (!WriteChannelMessage(isolate, channel, arguments, &message)) return v8::Undefined(isolate);
  CloneableMessage result;
  // Opened after the arguments are cloned, so the span covers the blocking wait and the decoding
  // of the answer but not the cost of cloning.
  BRIVANEL_TRACE_SPAN1(platform::content::kBlockingIpcSpan.data(),
                       platform::content::kChannelSpanArgument.data(), channel);
  // Blocks the renderer's main thread until the answer is in `result`; no other script of this
  // thread runs meanwhile.
  remote_->SendMessageSync(internal, std::move(channel), std::move(message), &result);
  v8::Local<v8::Value> value;
  // An answer that cannot be decoded reaches script as null.
  if (!DeserializeValue(isolate, result).ToLocal(&value)) return v8::Null(isolate);
  return value;
}

v8::Local<v8::Value> RendererIpc::Request(v8::Isolate* isolate, bool internal,
                                          std::string channel, v8::Local<v8::Value> arguments,
                                          platform::binding::ScriptArguments* rest) {
  if (!CheckConnected(isolate)) return v8::Undefined(isolate);
  CloneableMessage message;
  if (!WriteChannelMessage(isolate, channel, arguments, &message)) return v8::Undefined(isolate);
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(isolate->GetCurrentContext()).ToLocal(&resolver))
    return v8::Undefined(isolate);
  v8::Local<v8::Value> result = resolver->GetPromise();
  // Ids start at 1 and are not reused within this object, so a late reply cannot settle a newer
  // request.
  const uint64_t id = next_request_++;
  PendingRequest pending{v8::Global<v8::Promise::Resolver>(isolate, resolver), {}};
  // Only peeked at, since the check is optional: an argument that is missing or not a function
  // means no check rather than an error.
  v8::Local<v8::Value> check = rest->PeekNext();
  if (!check.IsEmpty() && check->IsFunction()) pending.check.Reset(isolate, check.As<v8::Function>());
  // Stored before sending, so that the reply or the loss of the request has an entry to find.
  requests_.emplace(id, std::move(pending));
  auto weak = weak_factory_.GetWeakPtr();
  // From here the request has an ending even if the send itself drops the callback: the guard is
  // destroyed with it and posts RejectLost.
  LostRequestGuard guard(weak, id,
                         platform::base::BindOnce(&RendererIpc::RejectLost, weak));
  remote_->SendRequest(
      internal, std::move(channel), std::move(message),
      platform::base::BindOnce(
          [](platform::base::WeakPtr<RendererIpc> self, uint64_t id, LostRequestGuard guard,
             CloneableMessage reply) {
            guard.Answered();
            if (self) self->OnRequestReply(id, std::move(reply));
          },
          weak, id, std::move(guard)));
  return result;
}

void RendererIpc::OnRequestReply(uint64_t id, CloneableMessage reply) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return;
  v8::Isolate* isolate = context_.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Promise::Resolver> resolver = it->second.resolver.Get(isolate);
  v8::Local<v8::Function> check;
  if (!it->second.check.IsEmpty()) check = it->second.check.Get(isolate);
  // The entry goes before any script runs. The check function may call back into this object and
  // change the map, which must neither disturb this reply nor let it settle twice.
  requests_.erase(it);
  v8::Local<v8::Context> context;
  // The promise is settled in the context that made it, taken from the resolver. If that context
  // is gone, nobody is told.
  if (!resolver->GetCreationContext().ToLocal(&context)) return;
  platform::content::ScriptEntryScope entry(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, reply).ToLocal(&value)) value = v8::Null(isolate);
  if (!check.IsEmpty()) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> argv[] = {value};
    v8::Local<v8::Value> failure;
    if (!check->Call(context, v8::Undefined(isolate), 1, argv).ToLocal(&failure)) {
      // A terminating script settles nothing.
      if (try_catch.HasCaught() && !try_catch.HasTerminated())
        (void)resolver->Reject(context, try_catch.Exception());
      return;
    }
    // Only undefined counts as success. For an answer of 5, a check returning undefined resolves
    // the promise with 5, while one returning null, false or a promise of its own rejects with
    // that very value.
    if (!failure->IsUndefined()) {
      (void)resolver->Reject(context, failure);
      return;
    }
  }
  (void)resolver->Resolve(context, value);
}

// Runs as a task posted by the guard. In the meantime ResetRemote may have cleared the map, in
// which case there is nothing to do.
void RendererIpc::RejectLost(uint64_t id) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return;
  v8::Isolate* isolate = context_.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Promise::Resolver> resolver = it->second.resolver.Get(isolate);
  requests_.erase(it);
  v8::Local<v8::Context> context;
  if (!resolver->GetCreationContext().ToLocal(&context)) return;
  platform::content::ScriptEntryScope entry(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::String> text = platform::binding::StringToV8(isolate, kIpcRequestLostError);
  if (text.IsEmpty()) return;
  (void)resolver->Reject(context, v8::Exception::Error(text));
}

// Works in three stages: clone the value, check the whole transfer list, then take the ports. An
// error in the first two returns before any port is taken, so the page can still use them.
void RendererIpc::PostWithPorts(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string channel;
  v8::Local<v8::Value> value;
  if (!args->GetNext(&channel) || !args->TakeNext(&value)) {
    args->ThrowError();
    return;
  }
  v8::Local<v8::Value> transfer;
  if (!args->TakeNext(&transfer)) transfer = v8::Undefined(isolate);
  if (!CheckConnected(isolate)) return;
  CloneableMessage message;
  if (!WriteChannelMessage(isolate, channel, value, &message)) return;

  // Every entry is checked before any port is touched: a bad list leaves
  // all its ports as they were.
  std::vector<v8::Local<v8::Value>> ports;
  if (!transfer->IsNullOrUndefined()) {
    if (!transfer->IsArray()) {
      ExceptionRaiser(isolate).ThrowTypeError(kIpcTransferListError);
      return;
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> list = transfer.As<v8::Array>();
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> entry;
      // An element's getter threw; its exception stays pending and no port has been taken.
      if (!list->Get(context, i).ToLocal(&entry)) return;
      // An isolated world holds the page engine's ports through the world
      // bridge's proxies: the port behind one is the one to move.
      v8::Local<v8::Object> behind;
      // Only a proxy with a transferable port behind it is swapped for its target. Any other entry
      // goes on unchanged to the test below.
      if (entry->IsProxy() && GetMembraneTarget(context, entry).ToLocal(&behind) &&
          platform::content::IsTransferableMessagePort(behind))
        entry = behind;
      if (!entry->IsObject() || !platform::content::IsTransferableMessagePort(entry)) {
        ExceptionRaiser(isolate).ThrowTypeError(kIpcTransferListError);
        return;
      }
      // A port can be taken only once, so a repeat is refused here rather than failing the CHECK
      // below. Comparing after the swap also catches a proxy listed beside its own port: [proxy of
      // p, p] becomes [p, p] and raises.
      for (v8::Local<v8::Value> earlier : ports) {
        if (earlier->StrictEquals(entry)) {
          ExceptionRaiser(isolate).ThrowTypeError(kIpcTransferListError);
          return;
        }
      }
      ports.push_back(entry);
    }
  }
  for (v8::Local<v8::Value> port : ports) {
    std::optional<platform::ipc::MessagePortChannel> taken =
        platform::content::TakeMessagePortChannel(port);
    CHECK(taken) << "a checked port gave no channel";
    message.ports.push_back(std::move(*taken));
  }
  remote_->SendPostMessage(std::move(channel), std::move(message));
}

void InitRendererIpcModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // The frame and the object's context come from the isolate's current context; `context` is used
  // for the write to exports.
  platform::content::RenderFrame* frame = FrameOfContext(isolate->GetCurrentContext());
  if (!frame) {
    ExceptionRaiser(isolate).ThrowError(kIpcNoFrameError);
    return;
  }
  auto* ipc = new RendererIpc(frame, isolate->GetCurrentContext());
  v8::Local<v8::Object> wrapper;
  if (!ipc->GetWrapper(isolate).ToLocal(&wrapper)) {
    // No wrapper exists to own the object yet, so it must be deleted by hand. After GetWrapper
    // succeeds, its lifetime belongs to the wrapper.
    delete ipc;
    return;
  }
  exports
      ->Set(context, platform::binding::StringToSymbol(isolate, kRendererIpcExport), wrapper)
      .Check();
}

BRIVANEL_LINKED_MODULE(RegisterRendererIpcModule, kRendererIpcModule, InitRendererIpcModule)

}  // namespace brivanel
