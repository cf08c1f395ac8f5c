// The page's side of page traffic: what a frame's IPC handler hands over
// becomes an event on the page's wrapper.
//
// A request (invoke or synchronous message) goes to its event's listeners
// through the dispatcher of lib/browser/page_requests rather than emit, so
// that what a listener throws, or a promise it returns rejects with,
// answers the requester with an Error of the same kind and message instead
// of leaving it to wait for the reply channel's collection; a request no
// listener can hear is answered at once.
#include <node.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/ipc/ipc_reply_channel.h"
#include "browser/api/ipc/page_ipc_names.h"
#include "browser/api/page/guest_page_module.h"
#include "browser/api/page/web_page.h"
#include "common/api/guest_page_request_names.h"
#include "common/api/message_port.h"
#include "common/bindings/call_script.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/names.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "browser/page/page_services.h"
#include "common/bindings/script_event.h"
#include "common/node/builtin_scripts.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::binding::StringToV8;
using platform::content::RenderFrameHost;
using platform::ipc::CloneableMessage;

// The strings every IPC event needs, made once per isolate: its keys and
// the event names. Made anew for each message, each would cost a lookup
// in the string table, and an event name is looked up again by the
// emitter when it finds its listeners. Also the request dispatcher of the
// context that last asked for one, held weakly (its context's global holds
// it), so that a request needs no look-up by hidden key.
class IpcEventStrings : public platform::binding::PerIsolateData::DisposeObserver {
 public:
  static IpcEventStrings* Get(v8::Isolate* isolate) {
    IpcEventStrings*& strings = All()[isolate];
    if (!strings) {
      auto* data = platform::binding::PerIsolateData::From(isolate);
      if (!data) {
        All().erase(isolate);
        return nullptr;
      }
      strings = new IpcEventStrings(isolate);
      data->AddDisposeObserver(strings);
    }
    return strings;
  }

  // `text` as an internalized string: one of ours from the cache, any
  // other made now.
  v8::Local<v8::String> String(std::string_view text) {
    for (size_t i = 0; i < std::size(kTexts); ++i) {
      if (kTexts[i] != text) continue;
      if (strings_[i].IsEmpty())
        strings_[i].Reset(isolate_, platform::binding::StringToSymbol(isolate_, text));
      return strings_[i].Get(isolate_);
    }
    return platform::binding::StringToSymbol(isolate_, text);
  }

  // The identifier object of `frame` (FrameHostToIdObject's), the last
  // one made kept for the next event of the same frame: nothing changes
  // one, and a page's traffic mostly comes from one frame.
  v8::Local<v8::Value> FrameIds(RenderFrameHost* frame) {
    const int process_id = frame->GetProcess()->GetID();
    const int routing_id = frame->GetRoutingID();
    if (!frame_ids_.IsEmpty() && process_id == ids_process_ && routing_id == ids_routing_)
      return frame_ids_.Get(isolate_);
    v8::Local<v8::Value> ids = FrameHostToIdObject(isolate_, frame);
    if (ids.IsEmpty()) return ids;
    frame_ids_.Reset(isolate_, ids);
    ids_process_ = process_id;
    ids_routing_ = routing_id;
    return ids;
  }

  v8::Local<v8::Function> Dispatcher(v8::Local<v8::Context> context) {
    if (dispatcher_.IsEmpty() || dispatcher_context_.IsEmpty() ||
        dispatcher_context_.Get(isolate_) != context)
      return {};
    return dispatcher_.Get(isolate_);
  }
  void SetDispatcher(v8::Local<v8::Context> context, v8::Local<v8::Function> dispatcher) {
    dispatcher_context_.Reset(isolate_, context);
    dispatcher_context_.SetWeak();
    dispatcher_.Reset(isolate_, dispatcher);
    dispatcher_.SetWeak();
  }

 private:
  static constexpr std::string_view kTexts[] = {
      kIpcReplyChannelKey, kIpcSenderKey,         kIpcFrameIdKey,        kIpcProcessIdKey,
      kIpcPortsKey,        kPageMessageEvent,     kPageInvokeEvent,      kPageSyncMessageEvent,
      kPagePostMessageEvent, kPageHostMessageEvent,
  };

  explicit IpcEventStrings(v8::Isolate* isolate) : isolate_(isolate) {}

  // IPC events are emitted on the isolates' own threads.
  static std::unordered_map<v8::Isolate*, IpcEventStrings*>& All() {
    thread_local auto* all = new std::unordered_map<v8::Isolate*, IpcEventStrings*>();
    return *all;
  }

  void OnBeforeDispose(v8::Isolate*) override {
    for (auto& string : strings_) string.Reset();
    frame_ids_.Reset();
    dispatcher_.Reset();
    dispatcher_context_.Reset();
  }
  void OnDisposed() override {
    All().erase(isolate_);
    delete this;
  }

  v8::Isolate* const isolate_;
  v8::Global<v8::String> strings_[std::size(kTexts)];
  v8::Global<v8::Context> dispatcher_context_;
  v8::Global<v8::Function> dispatcher_;
  v8::Global<v8::Value> frame_ids_;
  int ids_process_ = 0;
  int ids_routing_ = 0;
};

v8::Local<v8::String> IpcString(v8::Isolate* isolate, std::string_view text) {
  IpcEventStrings* strings = IpcEventStrings::Get(isolate);
  return strings ? strings->String(text) : platform::binding::StringToSymbol(isolate, text);
}

void SetIpcEventProperty(v8::Isolate* isolate, v8::Local<v8::Object> event, std::string_view key,
                         v8::Local<v8::Value> value) {
  // Own data properties of a fresh object: no setter to look for.
  event->CreateDataProperty(isolate->GetCurrentContext(), IpcString(isolate, key), value).Check();
}

// The arguments' value; null for bytes that do not read as one.
v8::Local<v8::Value> ReadArguments(v8::Isolate* isolate, const CloneableMessage& message) {
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, message).ToLocal(&value)) return v8::Null(isolate);
  return value;
}

// The dispatcher of `context`'s page requests (lib/browser/page_requests),
// made once per context with the texts it needs and kept on the context's
// global under a hidden key; empty if it cannot be made.
v8::Local<v8::Function> RequestDispatcher(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  IpcEventStrings* strings = IpcEventStrings::Get(isolate);
  if (strings) {
    v8::Local<v8::Function> last = strings->Dispatcher(context);
    if (!last.IsEmpty()) return last;
  }
  v8::Local<v8::Private> key = HiddenValueKey(isolate, kRequestDispatcherKey);
  v8::Local<v8::Value> cached;
  if (key.IsEmpty()) return {};
  if (context->Global()->GetPrivate(context, key).ToLocal(&cached) && cached->IsFunction()) {
    if (strings) strings->SetDispatcher(context, cached.As<v8::Function>());
    return cached.As<v8::Function>();
  }
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> factory, made;
  v8::Local<v8::Object> texts =
      ScriptObjectBuilder(isolate)
          .SetValue("replyMethod", StringToV8(isolate, kIpcReplyMethod))
          .SetValue("noListenerFormat", StringToV8(isolate, kIpcNoListenerFormat))
          .SetValue("failedLog", StringToV8(isolate, kIpcListenerFailedLog))
          .SetValue("threwValueError", StringToV8(isolate, kIpcListenerThrewValueError))
          .SetValue("replyChannelKey", StringToV8(isolate, kIpcReplyChannelKey))
          .SetValue("senderKey", StringToV8(isolate, kIpcSenderKey))
          .SetValue("frameIdKey", StringToV8(isolate, kIpcFrameIdKey))
          .SetValue("processIdKey", StringToV8(isolate, kIpcProcessIdKey))
          .Build();
  v8::Local<v8::Value> argv[] = {texts};
  if (texts.IsEmpty() || !RequireBuiltinModule(context, kPageRequestsBuiltin).ToLocal(&factory) ||
      !factory->IsFunction() ||
      !factory.As<v8::Function>()->Call(context, v8::Undefined(isolate), 1, argv).ToLocal(&made) ||
      !made->IsFunction()) {
    LOG(ERROR) << kNoRequestDispatcherLog;
    return {};
  }
  context->Global()->SetPrivate(context, key, made).Check();
  if (strings) strings->SetDispatcher(context, made.As<v8::Function>());
  return made.As<v8::Function>();
}

// Runs the request's listeners through the dispatcher, as a Node.js
// callback; `argv` is the emit's: the event name, the event object (whose
// request values the dispatcher writes), then the listeners' further
// arguments, the request's channel name second.
void DispatchRequest(v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                     const WebPage::IpcRequestValues& request,
                     std::span<v8::Local<v8::Value>> argv) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  node::Environment* environment = node::GetCurrentEnvironment(context);
  v8::Local<v8::Function> dispatch;
  if (!environment || (dispatch = RequestDispatcher(context)).IsEmpty() || argv.size() < 4) return;
  // dispatch(page, event name, channel name, reply channel, frame id,
  // process id, event, ...): the ids undefined for an event of no frame.
  constexpr size_t kMaxArgs = 12;
  v8::Local<v8::Value> args[kMaxArgs];
  const size_t count = argv.size() + 5;
  CHECK(count <= kMaxArgs) << "a page request with more arguments than its dispatcher takes";
  args[0] = wrapper;
  args[1] = argv[0];
  args[2] = argv[3];
  args[3] = request.channel;
  args[4] = request.frame_id.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : request.frame_id;
  args[5] =
      request.process_id.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : request.process_id;
  std::copy(argv.begin() + 1, argv.end(), args + 6);
  node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);
  // What the dispatcher itself throws goes the way of any callback's
  // exception.
  v8::MaybeLocal<v8::Value> result =
      dispatch->Call(context, v8::Undefined(isolate), static_cast<int>(count), args);
  (void)result;
}

}  // namespace

namespace {

// IPC events come from one of four templates, by whether they carry a reply
// channel and a frame: the keys, in the order script sees them, are laid
// out once per isolate, and each event is one instantiation whose values
// are then written in place (no property is added to it).
const platform::binding::WrapperInfo kIpcEventShapes[2][2] = {
    {{"IpcEvent"}, {"IpcEventOfFrame"}},
    {{"IpcRequestEvent"}, {"IpcRequestEventOfFrame"}},
};

template <bool kReply, bool kFrame>
void ShapeIpcEvent(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> templ) {
  using platform::binding::StringToSymbol;
  if (kReply) templ->Set(StringToSymbol(isolate, kIpcReplyChannelKey), v8::Null(isolate));
  templ->Set(StringToSymbol(isolate, kIpcSenderKey), v8::Null(isolate));
  CHECK(AddFrameGetter(isolate, templ, kIpcFrameKey)) << "no frame getter for IPC events";
  if (kFrame) {
    templ->Set(StringToSymbol(isolate, kIpcFrameIdKey), v8::Integer::New(isolate, 0));
    templ->Set(StringToSymbol(isolate, kIpcProcessIdKey), v8::Integer::New(isolate, 0));
  }
}

using IpcEventShape = void (*)(v8::Isolate*, v8::Local<v8::ObjectTemplate>);
constexpr IpcEventShape kIpcEventShapers[2][2] = {
    {&ShapeIpcEvent<false, false>, &ShapeIpcEvent<false, true>},
    {&ShapeIpcEvent<true, false>, &ShapeIpcEvent<true, true>},
};

}  // namespace

v8::Local<v8::Object> WebPage::MakeIpcEvent(v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                                            RenderFrameHost* frame, IpcReplyCallback reply,
                                            IpcRequestValues* request) {
  const bool has_reply = !reply.is_null();
  const bool has_frame = frame != nullptr;
  ScriptEvent::Handle event =
      ScriptEvent::CreateShaped(isolate, &kIpcEventShapes[has_reply][has_frame],
                                kIpcEventShapers[has_reply][has_frame]);
  if (!event.event) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return {};
  }
  v8::Local<v8::Object> channel_wrapper;
  if (has_reply) {
    // Without a wrapper the channel is already gone, and has answered (the
    // key then stays null, as a listener's own reply would find it).
    IpcReplyChannel::Handle channel = IpcReplyChannel::Create(isolate, std::move(reply));
    if (channel.channel) channel_wrapper = channel.wrapper;
  }
  if (has_frame) {
    IpcEventStrings* strings = IpcEventStrings::Get(isolate);
    ScriptDictionary dictionary(isolate, event.wrapper);
    (void)(strings ? dictionary.SetFrameOfTemplateGetter(kIpcFrameKey, strings->FrameIds(frame))
                   : dictionary.SetFrameOfTemplateGetter(kIpcFrameKey, frame));
  }
  v8::Local<v8::Value> frame_id, process_id;
  if (has_frame) {
    frame_id = v8::Integer::New(isolate, frame->GetRoutingID());
    process_id = v8::Integer::New(isolate, frame->GetProcess()->GetID());
  }
  if (request && !channel_wrapper.IsEmpty()) {
    // The dispatcher writes them, before any listener runs: a store from
    // script into the shape's own data properties costs far less than
    // one through the API.
    *request = {channel_wrapper, frame_id, process_id};
    return event.wrapper;
  }
  if (!channel_wrapper.IsEmpty())
    SetIpcEventProperty(isolate, event.wrapper, kIpcReplyChannelKey, channel_wrapper);
  SetIpcEventProperty(isolate, event.wrapper, kIpcSenderKey, wrapper);
  if (has_frame) {
    SetIpcEventProperty(isolate, event.wrapper, kIpcFrameIdKey, frame_id);
    SetIpcEventProperty(isolate, event.wrapper, kIpcProcessIdKey, process_id);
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
  IpcRequestValues request;
  v8::Local<v8::Object> event = MakeIpcEvent(isolate, wrapper, frame, std::move(reply),
                                             request_channel ? &request : nullptr);
  if (event.IsEmpty()) return;
  std::vector<v8::Local<v8::Value>> argv;
  argv.reserve(6);
  argv.push_back(IpcString(isolate, name));
  argv.push_back(event);
  add_arguments(isolate, event, &argv);
  // A listener may destroy the page: it goes once this emit is over, and
  // never under the handler that called in.
  DeferDestroyScope defer(this);
  NoticeScope notice(this);
  if (!request.channel.IsEmpty()) {
    DispatchRequest(isolate, wrapper, request, argv);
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
  // The guest element's requests go to the built-in script alone, and only
  // from a page allowed to embed guests.
  if (internal && channel == kGuestRequestChannel) {
    const PagePreferences* preferences = PagePreferences::FromWebPage(web_contents());
    if (!preferences || !preferences->webview_tag() || !frame) {
      IpcReplyChannel::AnswerWithError(std::move(reply), kGuestRequestRefusedError);
      return;
    }
    GuestRequestReceived(std::move(arguments), std::move(reply), frame);
    return;
  }
  EmitIpcEvent(kPageInvokeEvent, frame, std::move(reply),
               MessageArguments(internal, channel, arguments), &channel);
}

void WebPage::GuestRequestReceived(CloneableMessage arguments, IpcReplyCallback reply,
                                   RenderFrameHost* frame) {
  v8::Isolate* isolate = isolate_;
  if (!CanEmitIpc()) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return;
  }
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> handler = GuestPageRequestHandler(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (handler.IsEmpty() || !GetWrapper(isolate).ToLocal(&wrapper) ||
      !handler->GetCreationContext().ToLocal(&context)) {
    IpcReplyChannel::AnswerWithError(std::move(reply), kIpcPageGoneError);
    return;
  }
  v8::Context::Scope context_scope(context);
  IpcReplyChannel::Handle channel = IpcReplyChannel::Create(isolate, std::move(reply));
  if (!channel.channel) return;
  node::Environment* environment = node::GetCurrentEnvironment(context);
  if (!environment) return;
  v8::Local<v8::Value> argv[] = {wrapper, channel.wrapper,
                                 v8::Integer::New(isolate, frame->GetRoutingID()),
                                 ReadArguments(isolate, arguments)};
  DeferDestroyScope defer(this);
  NoticeScope notice(this);
  node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);
  (void)handler->Call(context, v8::Undefined(isolate), static_cast<int>(std::size(argv)), argv);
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
