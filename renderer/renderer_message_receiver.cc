/*
 * Carries messages from the browser to the script of one frame. The incoming pipe is held until
 * the document element exists and bound then; from there each message is read into a value inside
 * the target context and handed to a function on the object that the context's global keeps under
 * a private key. A message can go to two contexts, the frame's runtime world and the test object's
 * world, but its ports go to just one. The receiver also answers requests for a heap snapshot, and
 * it owns itself, going when its frame does.
 */
#include "renderer/renderer_message_receiver.h"

#include <utility>

#include "common/bindings/clone_serializer.h"
#include "common/heap_snapshot.h"
#include "platform/content/names.h"
#include "platform/content/trace_event.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/names.h"
#include "renderer/renderer_client_common.h"
#include "renderer/test_ipc.h"
#include "renderer/world_bridge.h"

namespace brivanel {

using platform::ipc::CloneableMessage;

// Whoever installs the script IPC object must store it under this key. The key belongs to the
// isolate, not to a context, so it works for the runtime world and the test world alike.
v8::Local<v8::Private> ScriptIpcKey(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, platform::binding::StringToSymbol(isolate, kScriptIpcHiddenKey));
}

RendererMessageReceiver::RendererMessageReceiver(platform::content::RenderFrame* frame,
                                                 RendererClientCommon* client)
    : platform::content::RenderFrameObserver(frame), client_(client) {}

RendererMessageReceiver::~RendererMessageReceiver() = default;

bool RendererMessageReceiver::OnInterfaceRequestForFrame(const std::string& name,
                                                         platform::ipc::PipeHandle* pipe) {
  // On another name the pipe is left untouched, still the caller's to offer elsewhere; on a match
  // it is moved out.
  if (name != wire::RendererApi::kName) return false;
  BindReceiver(platform::ipc::PendingReceiver<wire::RendererApi>(std::move(*pipe)));
  return true;
}

void RendererMessageReceiver::BindReceiver(
    platform::ipc::PendingReceiver<wire::RendererApi> pending) {
  // Before the document element exists nothing is bound, so no message can arrive ahead of it. A
  // second request in that time replaces the first.
  if (!document_created_) {
    pending_receiver_ = std::move(pending);
    return;
  }
  // A new request takes the place of the current connection. When `pending` is not valid, the
  // receiver is left unbound.
  receiver_.reset();
  if (!pending.is_valid() || !receiver_.Bind(std::move(pending))) return;
  // The weak pointer turns a disconnect that arrives after this object has been deleted into a
  // no-op.
  receiver_.set_disconnect_handler(platform::base::BindOnce(
      &RendererMessageReceiver::OnDisconnected, weak_factory_.GetWeakPtr()));
}

void RendererMessageReceiver::DidCreateDocumentElement() {
  // Must be set before the call below, or BindReceiver would put the pipe back into
  // pending_receiver_ and never bind it.
  document_created_ = true;
  if (pending_receiver_.is_valid()) BindReceiver(std::move(pending_receiver_));
}

void RendererMessageReceiver::OnDisconnected() { receiver_.reset(); }

// The object was made with new and has no other owner. Nothing may use its members after this.
void RendererMessageReceiver::OnDestruct() { delete this; }

// Empty when the frame or its document's frame is gone. The handle is local, so the caller needs
// an open HandleScope, as Deliver has.
v8::Local<v8::Context> RendererMessageReceiver::FrameContext() {
  platform::content::RenderFrame* frame = render_frame();
  if (!frame || !frame->GetWebFrame()) return {};
  return client_->GetFrameContext(frame->GetWebFrame(), frame->GetWebFrame()->GetIsolate());
}

namespace {

// Whether `context` holds a script IPC object to deliver to.
bool HasScriptIpc(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> object;
  return context->Global()->GetPrivate(context, ScriptIpcKey(isolate)).ToLocal(&object) &&
         object->IsObject();
}

// Reads `message`'s value in `context` (null when it cannot be read), its
// ports made there when `with_ports`, and hands it to the context's script
// IPC object.
void DeliverInContext(v8::Local<v8::Context> context, bool internal, const std::string& channel,
                      CloneableMessage& message, bool with_ports, bool wrap) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, message).ToLocal(&value)) value = v8::Null(isolate);
  std::vector<v8::Local<v8::Value>> ports;
  if (with_ports) {
    // Ports are the page engine's: an isolated world gets them as the page
    // has them, through the world bridge, which only that world holds.
    v8::Local<v8::Context> page = context;
    // When no frame belongs to the context, `page` stays the context itself and the ports are made
    // there directly.
    if (platform::content::WebLocalFrame* frame = platform::content::WebLocalFrame::FromContext(context))
      page = frame->MainWorldScriptContext();
    for (platform::ipc::MessagePortChannel& port : message.ports) {
      v8::Local<v8::Object> object;
      // A port that cannot be made is left out, so script may get fewer ports than were sent; the
      // others keep their order.
      if (page.IsEmpty() ||
          !platform::content::CreateMessagePort(page, std::move(port)).ToLocal(&object))
        continue;
      ports.push_back(page == context ? v8::Local<v8::Value>(object)
                                      : GetMembraneProxy(page, context, object));
    }
    // The loop has moved the channels out, so what remains in the list are emptied entries that
    // must not be read as ports again.
    message.ports.clear();
  }
  // Script gets a list of arguments in both cases. A posted message is a single value, so 5
  // becomes [5], and an unreadable one becomes [null]; a message from SendMessage is passed as it
  // was read.
  if (wrap) {
    v8::Local<v8::Value> wrapped[] = {value};
    value = v8::Array::New(isolate, wrapped, 1);
  }
  DeliverIpcMessageToScript(context, internal, channel, std::move(ports), value);
}

}  // namespace

// `post` stands for two things at once: that the message may bring ports and that its value has to
// be wrapped in a list.
void RendererMessageReceiver::Deliver(bool internal, const std::string& channel,
                                      CloneableMessage message, bool post) {
  BRIVANEL_TRACE_SPAN1(platform::content::kMessageReceiverSpan.data(),
                       platform::content::kChannelSpanArgument.data(), channel);
  platform::content::RenderFrame* frame = render_frame();
  if (!frame || !frame->GetWebFrame()) return;
  v8::Isolate* isolate = frame->GetWebFrame()->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = FrameContext();
  // Without a runtime context the message is dropped, and the sender is not told.
  if (context.IsEmpty()) return;
  // A page flagged for the test object hears the main process in its main
  // world as well; the ports go there, to what the test drives. The
  // runtime world, when it is another, hears the message only where it has
  // a script IPC object to hear it with.
  v8::Local<v8::Context> test = TestIpcContext(frame, context);
  // Without a test context the runtime world gets the message with its ports, and a missing script
  // IPC object is logged. With one, this world is served first and without ports, as a port can be
  // made only once. The message is read anew for each world, because the objects in it belong to
  // the context they are made in.
  if (test.IsEmpty() || HasScriptIpc(context))
    DeliverInContext(context, internal, channel, message, post && test.IsEmpty(), post);
  if (!test.IsEmpty()) DeliverInContext(test, internal, channel, message, post, post);
}

void RendererMessageReceiver::SendMessage(bool internal, std::string channel,
                                          CloneableMessage arguments) {
  Deliver(internal, channel, std::move(arguments), false);
}

void RendererMessageReceiver::SendPostMessage(std::string channel, CloneableMessage message) {
  Deliver(false, channel, std::move(message), true);
}

// Every path must run the callback exactly once. `file` is owned here and closes on return; the
// snapshot writer only borrows the descriptor.
void RendererMessageReceiver::SendHandleWithReply(platform::ipc::ScopedFd file,
                                                  SendHandleWithReplyCallback callback) {
  platform::content::RenderFrame* frame = render_frame();
  // Without a frame to write for the browser still hears an answer.
  if (!frame || !frame->GetWebFrame()) return std::move(callback).Run(false);
  if (!file.is_valid()) {
    LOG(ERROR) << kSnapshotFileLog;
    return std::move(callback).Run(false);
  }
  const bool written = WriteHeapSnapshot(frame->GetWebFrame()->GetIsolate(), file.get());
  std::move(callback).Run(written);
}

// Calls the handler with four arguments in a fixed order: internal flag, channel, array of ports,
// argument list. The script side relies on that order.
void DeliverIpcMessageToScript(v8::Local<v8::Context> context, bool internal,
                               const std::string& channel, std::vector<v8::Local<v8::Value>> ports,
                               v8::Local<v8::Value> arguments) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  platform::content::ScriptEntryScope entry(isolate);
  v8::Local<v8::Value> argv[] = {
      v8::Boolean::New(isolate, internal),
      platform::binding::StringToV8(isolate, channel),
      v8::Array::New(isolate, ports.data(), ports.size()),
      arguments,
  };
  v8::Local<v8::Value> object;
  if (!context->Global()->GetPrivate(context, ScriptIpcKey(isolate)).ToLocal(&object) ||
      !object->IsObject()) {
    LOG(ERROR) << kNoScriptIpcLog;
    return;
  }
  v8::Local<v8::Object> ipc = object.As<v8::Object>();
  // Set up before the handler is looked up, so that an exception from a getter, the TypeError
  // below and one from the handler itself are all reported the same way and none reaches the
  // caller.
  v8::TryCatch try_catch(isolate);
  // An exception goes to the context's uncaught-error reporting.
  try_catch.SetVerbose(true);
  v8::Local<v8::Value> on_message;
  if (!ipc->Get(context, platform::binding::StringToSymbol(isolate, kScriptIpcOnMessage))
           .ToLocal(&on_message))
    return;
  if (!on_message->IsFunction()) {
    // Thrown only so that the verbose TryCatch reports it; the message text is the name of the
    // property that should hold the function.
    isolate->ThrowException(v8::Exception::TypeError(
        platform::binding::StringToV8(isolate, kScriptIpcOnMessage)));
    return;
  }
  // The object is passed as `this`. The result is dropped, so a promise from the handler is not
  // waited for.
  v8::MaybeLocal<v8::Value> result =
      on_message.As<v8::Function>()->Call(context, ipc, std::size(argv), argv);
  (void)result;
}

}  // namespace brivanel
