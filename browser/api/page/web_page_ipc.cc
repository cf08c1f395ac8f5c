// The page's side of page traffic: what a frame's IPC handler hands over
// becomes an event on the page's wrapper.
//
// A request (invoke or synchronous message) is dispatched to its event's
// listeners one by one rather than through emit, so that what a listener
// throws, or a promise it returns rejects with, answers the requester with
// an Error of the same kind and message instead of leaving it to wait for
// the reply channel's collection; a request no listener can hear is
// answered at once.
#include <node.h>

#include <string>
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
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "browser/page/page_services.h"
#include "common/bindings/script_event.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::binding::StringToV8;
using platform::content::RenderFrameHost;
using platform::ipc::CloneableMessage;

void SetIpcEventProperty(v8::Isolate* isolate, v8::Local<v8::Object> event, std::string_view key,
                         v8::Local<v8::Value> value) {
  // Own data properties of a fresh object: no setter to look for.
  event->CreateDataProperty(isolate->GetCurrentContext(),
                            platform::binding::StringToSymbol(isolate, key), value)
      .Check();
}

// The arguments' value; null for bytes that do not read as one.
v8::Local<v8::Value> ReadArguments(v8::Isolate* isolate, const CloneableMessage& message) {
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, message).ToLocal(&value)) return v8::Null(isolate);
  return value;
}

// `format` with each "%s" replaced by the next of `parts`.
std::string Format(std::string_view format, std::initializer_list<std::string_view> parts) {
  std::string out;
  auto part = parts.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && part != parts.end()) {
      out += *part++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

IpcReplyChannel* ChannelOf(v8::Isolate* isolate, v8::Local<v8::Value> wrapper) {
  IpcReplyChannel* channel = nullptr;
  if (!platform::binding::ConvertFromV8(isolate, wrapper, &channel)) return nullptr;
  return channel;
}

// A property of `object` read without letting script that throws escape;
// empty when it is no string.
v8::Local<v8::String> StringProperty(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                                     std::string_view key) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> value;
  if (!object->Get(context, StringToV8(isolate, key)).ToLocal(&value) || !value->IsString())
    return {};
  return value.As<v8::String>();
}

// What the requester gets for a listener's failure: a new Error (made here,
// so the main process's stack stays here) of the thrown error's kind with
// its message; for any other thrown value, its text.
v8::Local<v8::Value> FailureAnswer(v8::Local<v8::Context> context, v8::Local<v8::Value> thrown) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::String> message;
  if (thrown->IsNativeError()) {
    v8::Local<v8::Object> error = thrown.As<v8::Object>();
    message = StringProperty(context, error, "message");
    if (message.IsEmpty()) message = v8::String::Empty(isolate);
    v8::Local<v8::String> name = StringProperty(context, error, "name");
    const std::string kind = name.IsEmpty() ? "" : platform::binding::V8ToString(isolate, name);
    if (kind == "TypeError") return v8::Exception::TypeError(message);
    if (kind == "RangeError") return v8::Exception::RangeError(message);
    if (kind == "SyntaxError") return v8::Exception::SyntaxError(message);
    if (kind == "ReferenceError") return v8::Exception::ReferenceError(message);
    v8::Local<v8::Value> answer = v8::Exception::Error(message);
    // The structured clone keeps the other standard kinds by their name.
    if (!name.IsEmpty() && kind != "Error")
      answer.As<v8::Object>()
          ->CreateDataProperty(context, StringToV8(isolate, "name"), name)
          .FromMaybe(false);
    return answer;
  }
  {
    v8::TryCatch try_catch(isolate);
    if (!thrown->IsObject() && !thrown->IsSymbol() && thrown->ToString(context).ToLocal(&message))
      return v8::Exception::Error(message);
  }
  return v8::Exception::Error(StringToV8(isolate, kIpcListenerThrewValueError));
}

// The main process's console hears of a listener's failure as well.
void LogListenerFailure(v8::Local<v8::Context> context, std::string_view event,
                        std::string_view channel, v8::Local<v8::Value> thrown) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> console, error;
  if (!context->Global()->Get(context, StringToV8(isolate, "console")).ToLocal(&console) ||
      !console->IsObject() ||
      !console.As<v8::Object>()->Get(context, StringToV8(isolate, "error")).ToLocal(&error) ||
      !error->IsFunction())
    return;
  v8::Local<v8::Value> argv[] = {StringToV8(isolate, Format(kIpcListenerFailedLog, {event, channel})),
                                 thrown};
  v8::MaybeLocal<v8::Value> ignored = error.As<v8::Function>()->Call(context, console, 2, argv);
  (void)ignored;
}

// Answers the request of `channel` (its reply channel's wrapper) with the
// failure `thrown`, when nothing has answered it yet, and logs the failure.
void AnswerFailure(v8::Local<v8::Context> context, v8::Local<v8::Value> channel,
                   std::string_view event, std::string_view channel_name,
                   v8::Local<v8::Value> thrown) {
  v8::Isolate* isolate = context->GetIsolate();
  LogListenerFailure(context, event, channel_name, thrown);
  IpcReplyChannel* reply = ChannelOf(isolate, channel);
  if (!reply || !reply->is_open()) return;
  v8::TryCatch try_catch(isolate);
  (void)reply->SendReply(isolate, FailureAnswer(context, thrown));
}

// The rejection handler of a promise a request's listener returned; its
// data: [reply channel, event name, channel name].
void OnListenerRejected(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!info.Data()->IsArray()) return;
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  v8::Local<v8::Value> channel, event, name;
  if (!data->Get(context, 0).ToLocal(&channel) || !data->Get(context, 1).ToLocal(&event) ||
      !data->Get(context, 2).ToLocal(&name))
    return;
  AnswerFailure(context, channel, platform::binding::V8ToString(isolate, event),
                platform::binding::V8ToString(isolate, name),
                info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>());
}

// Runs the listeners of `event` on `wrapper` with `argv` (the event object
// first), in the order they were added, as a Node.js callback. Listeners
// that throw do not stop the others.
void DispatchRequest(v8::Isolate* isolate, v8::Local<v8::Object> wrapper, std::string_view event,
                     const std::string& channel_name, v8::Local<v8::Object> channel,
                     std::vector<v8::Local<v8::Value>> argv) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  node::Environment* environment = node::GetCurrentEnvironment(context);
  if (!environment) return;
  node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);
  v8::Local<v8::String> event_name = StringToV8(isolate, event);
  v8::Local<v8::Value> method, list;
  // What the lookup throws goes the way of any callback's exception.
  if (!wrapper->Get(context, StringToV8(isolate, kRawListenersMethod)).ToLocal(&method) ||
      !method->IsFunction())
    return;
  v8::Local<v8::Value> name_argv[] = {event_name};
  if (!method.As<v8::Function>()->Call(context, wrapper, 1, name_argv).ToLocal(&list) ||
      !list->IsArray())
    return;
  v8::Local<v8::Array> listeners = list.As<v8::Array>();
  if (listeners->Length() == 0) {
    IpcReplyChannel* reply = ChannelOf(isolate, channel);
    if (reply) {
      v8::TryCatch try_catch(isolate);
      (void)reply->SendReply(isolate, v8::Exception::Error(StringToV8(
                                          isolate, Format(kIpcNoListenerFormat,
                                                          {event, channel_name}))));
    }
    return;
  }
  v8::Local<v8::Function> on_rejected;
  for (uint32_t i = 0; i < listeners->Length(); ++i) {
    v8::Local<v8::Value> listener;
    if (!listeners->Get(context, i).ToLocal(&listener) || !listener->IsFunction()) continue;
    v8::Local<v8::Value> result;
    v8::Local<v8::Value> thrown;
    {
      v8::TryCatch try_catch(isolate);
      if (!listener.As<v8::Function>()
               ->Call(context, wrapper, static_cast<int>(argv.size()), argv.data())
               .ToLocal(&result)) {
        if (try_catch.HasTerminated() || !try_catch.HasCaught()) {
          try_catch.ReThrow();
          return;
        }
        thrown = try_catch.Exception();
      }
    }
    if (!thrown.IsEmpty()) {
      AnswerFailure(context, channel, event, channel_name, thrown);
      continue;
    }
    if (!result->IsPromise()) continue;
    if (on_rejected.IsEmpty()) {
      v8::Local<v8::Value> data_items[] = {channel, event_name,
                                           StringToV8(isolate, channel_name)};
      v8::Local<v8::Array> data = v8::Array::New(isolate, data_items, 3);
      if (!v8::Function::New(context, &OnListenerRejected, data, 1,
                             v8::ConstructorBehavior::kThrow)
               .ToLocal(&on_rejected))
        return;
    }
    v8::MaybeLocal<v8::Promise> handled = result.As<v8::Promise>()->Catch(context, on_rejected);
    (void)handled;
  }
}

}  // namespace

v8::Local<v8::Object> WebPage::MakeIpcEvent(v8::Isolate* isolate, RenderFrameHost* frame,
                                            IpcReplyCallback reply) {
  if (!CanEmitIpc()) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return {};
  }
  v8::Local<v8::Object> wrapper;
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event || !GetWrapper(isolate).ToLocal(&wrapper)) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return {};
  }
  if (!reply.is_null()) {
    // Without a wrapper the channel is already gone, and has answered.
    IpcReplyChannel::Handle channel = IpcReplyChannel::Create(isolate, std::move(reply));
    if (channel.channel) SetIpcEventProperty(isolate, event.wrapper, kIpcReplyChannelKey,
                                             channel.wrapper);
  }
  SetIpcEventProperty(isolate, event.wrapper, kIpcSenderKey, wrapper);
  (void)ScriptDictionary(isolate, event.wrapper).SetGetter(kIpcFrameKey, frame);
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
                           AddArguments&& add_arguments, const std::string* request_channel) {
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
  add_arguments(isolate, event, &argv);
  // A listener may destroy the page: it goes once this emit is over, and
  // never under the handler that called in.
  DeferDestroyScope defer(this);
  NoticeScope notice(this);
  v8::Local<v8::Value> channel;
  if (request_channel &&
      event->Get(context, platform::binding::StringToSymbol(isolate, kIpcReplyChannelKey))
          .ToLocal(&channel) &&
      channel->IsObject()) {
    argv.erase(argv.begin());
    DispatchRequest(isolate, wrapper, name, *request_channel, channel.As<v8::Object>(),
                    std::move(argv));
    return;
  }
  CallObjectMethod(isolate, wrapper, kEmitMethodName.data(), std::move(argv));
}

namespace {

// The (internal, channel, arguments) of a message's event.
auto MessageArguments(bool internal, const std::string& channel, const CloneableMessage& arguments) {
  return [internal, &channel, &arguments](v8::Isolate* isolate, v8::Local<v8::Object>,
                                          std::vector<v8::Local<v8::Value>>* argv) {
    argv->push_back(v8::Boolean::New(isolate, internal));
    argv->push_back(platform::binding::StringToV8(isolate, channel));
    argv->push_back(ReadArguments(isolate, arguments));
  };
}

}  // namespace

void WebPage::MessageReceived(bool internal, const std::string& channel, CloneableMessage arguments,
                              RenderFrameHost* frame) {
  EmitIpcEvent(kPageMessageEvent, frame, {}, MessageArguments(internal, channel, arguments));
}

void WebPage::InvokeReceived(bool internal, const std::string& channel, CloneableMessage arguments,
                             IpcReplyCallback reply, RenderFrameHost* frame) {
  EmitIpcEvent(kPageInvokeEvent, frame, std::move(reply),
               MessageArguments(internal, channel, arguments), &channel);
}

void WebPage::SyncMessageReceived(bool internal, const std::string& channel,
                                  CloneableMessage arguments, IpcReplyCallback reply,
                                  RenderFrameHost* frame) {
  EmitIpcEvent(kPageSyncMessageEvent, frame, std::move(reply),
               MessageArguments(internal, channel, arguments), &channel);
}

void WebPage::PostMessageReceived(const std::string& channel, CloneableMessage message,
                                  RenderFrameHost* frame) {
  // A page that cannot emit drops the message here, and with it the
  // transferred ports' pipes: their senders hear them close.
  EmitIpcEvent(kPagePostMessageEvent, frame, {},
               [&](v8::Isolate* isolate, v8::Local<v8::Object> event,
                   std::vector<v8::Local<v8::Value>>* argv) {
                 AppMessagePort::PortList ports =
                     AppMessagePort::CreateFromTransferred(isolate, std::move(message.ports));
                 v8::Local<v8::Array> port_array = v8::Array::New(isolate, ports.size());
                 v8::Local<v8::Context> context = isolate->GetCurrentContext();
                 for (size_t i = 0; i < ports.size(); ++i)
                   port_array->Set(context, static_cast<uint32_t>(i), ports[i].first).Check();
                 SetIpcEventProperty(isolate, event, kIpcPortsKey, port_array);
                 argv->push_back(v8::False(isolate));
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, message));
                 argv->push_back(port_array);
               });
}

void WebPage::HostMessageReceived(const std::string& channel, CloneableMessage arguments,
                                  RenderFrameHost* frame) {
  EmitIpcEvent(kPageHostMessageEvent, frame, {},
               [&](v8::Isolate* isolate, v8::Local<v8::Object>,
                   std::vector<v8::Local<v8::Value>>* argv) {
                 argv->push_back(platform::binding::StringToV8(isolate, channel));
                 argv->push_back(ReadArguments(isolate, arguments));
               });
}

}  // namespace brivanel
