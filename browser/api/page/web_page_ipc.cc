// The page's side of page traffic: what a frame's IPC handler hands over
// becomes an event on the page's wrapper.
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/ipc/ipc_reply_channel.h"
#include "browser/api/ipc/page_ipc_names.h"
#include "browser/api/page/web_page.h"
#include "common/api/message_port.h"
#include "common/bindings/call_script.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/names.h"
#include "common/bindings/script_scopes.h"
#include "browser/page/page_services.h"
#include "common/bindings/script_event.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::content::RenderFrameHost;
using platform::ipc::CloneableMessage;

void SetIpcEventProperty(v8::Isolate* isolate, v8::Local<v8::Object> event, std::string_view key,
                         v8::Local<v8::Value> value) {
  event->Set(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key), value)
      .Check();
}

// The arguments' value; null for bytes that do not read as one.
v8::Local<v8::Value> ReadArguments(v8::Isolate* isolate, const CloneableMessage& message) {
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, message).ToLocal(&value)) return v8::Null(isolate);
  return value;
}

}  // namespace

v8::Local<v8::Object> WebPage::MakeIpcEvent(v8::Isolate* isolate, RenderFrameHost* frame,
                                            IpcReplyCallback reply) {
  if (!CanEmitIpc()) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return {};
  }
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return {};
  }
  if (!reply.is_null()) {
    // Without a wrapper the channel is already gone, and has answered.
    IpcReplyChannel::Handle channel = IpcReplyChannel::Create(isolate, std::move(reply));
    if (channel.channel) SetIpcEventProperty(isolate, event.wrapper, kIpcReplyChannelKey,
                                             channel.wrapper);
  }
  if (frame) {
    SetIpcEventProperty(isolate, event.wrapper, kIpcFrameIdKey,
                        v8::Integer::New(isolate, frame->GetRoutingID()));
    SetIpcEventProperty(isolate, event.wrapper, kIpcProcessIdKey,
                        v8::Integer::New(isolate, frame->GetProcess()->GetID()));
  }
  return event.wrapper;
}

template <typename AddArguments>
void WebPage::EmitIpcEvent(std::string_view name, RenderFrameHost* frame, IpcReplyCallback reply,
                           AddArguments&& add_arguments) {
  v8::Isolate* isolate = isolate_;
  if (!CanEmitIpc()) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return;
  }
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return;
  }
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> event = MakeIpcEvent(isolate, frame, std::move(reply));
  if (event.IsEmpty()) return;
  std::vector<v8::Local<v8::Value>> argv = {platform::binding::StringToV8(isolate, name), event};
  add_arguments(isolate, &argv);
  // A listener may destroy the page: it goes once this emit is over, and
  // never under the handler that called in.
  DeferDestroyScope defer(this);
  NoticeScope notice(this);
  CallObjectMethod(isolate, wrapper, kEmitMethodName.data(), std::move(argv));
}

void WebPage::MessageReceived(bool internal, const std::string& channel, CloneableMessage arguments,
                              RenderFrameHost* frame) {
  EmitIpcEvent(kPageMessageEvent, frame, {},
               [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* argv) {
                 argv->push_back(v8::Boolean::New(isolate, internal));
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, arguments));
               });
}

void WebPage::InvokeReceived(bool internal, const std::string& channel, CloneableMessage arguments,
                             IpcReplyCallback reply, RenderFrameHost* frame) {
  EmitIpcEvent(kPageInvokeEvent, frame, std::move(reply),
               [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* argv) {
                 argv->push_back(v8::Boolean::New(isolate, internal));
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, arguments));
               });
}

void WebPage::SyncMessageReceived(bool internal, const std::string& channel,
                                  CloneableMessage arguments, IpcReplyCallback reply,
                                  RenderFrameHost* frame) {
  EmitIpcEvent(kPageSyncMessageEvent, frame, std::move(reply),
               [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* argv) {
                 argv->push_back(v8::Boolean::New(isolate, internal));
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, arguments));
               });
}

void WebPage::PostMessageReceived(const std::string& channel, CloneableMessage message,
                                  RenderFrameHost* frame) {
  // A page that cannot emit drops the message here, and with it the
  // transferred ports' pipes: their senders hear them close.
  EmitIpcEvent(kPagePostMessageEvent, frame, {},
               [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* argv) {
                 AppMessagePort::PortList ports =
                     AppMessagePort::CreateFromTransferred(isolate, std::move(message.ports));
                 v8::Local<v8::Array> port_array = v8::Array::New(isolate, ports.size());
                 v8::Local<v8::Context> context = isolate->GetCurrentContext();
                 for (size_t i = 0; i < ports.size(); ++i)
                   port_array->Set(context, static_cast<uint32_t>(i), ports[i].first).Check();
                 argv->push_back(v8::False(isolate));
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, message));
                 argv->push_back(port_array);
               });
}

void WebPage::HostMessageReceived(const std::string& channel, CloneableMessage arguments,
                                  RenderFrameHost* frame) {
  EmitIpcEvent(kPageHostMessageEvent, frame, {},
               [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* argv) {
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, arguments));
               });
}

}  // namespace brivanel
