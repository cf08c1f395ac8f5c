/*
 * Carries cloned script values, and ports themselves, between the two ends of a message pipe. A
 * port is entangled while it holds connector_; incoming messages wait there until Resume sets a
 * handler. PostMessage serialises the value, detaches the listed ports into channels and sends
 * both together, and on arrival DeliverPortMessageTo decodes them, builds new ports around the
 * channels and emits the message event. While pinned, a port holds its own wrapper alive so that
 * it can go on receiving. Script and a lost connection both end a port through Close.
 */
#include "common/api/message_port.h"

#include <errno.h>
#include <sys/socket.h>

#include <deque>
#include <set>
#include <string>

#include <v8.h>

#include "common/api/message_port_names.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/message_pump.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace ipc = platform::ipc;

namespace {

// For index 2 the text is the prefix, then "2", then the rest.
std::string IndexText(size_t index, std::string_view rest) {
  std::string text(kTransferIndexPrefix);
  text += std::to_string(index);
  text += rest;
  return text;
}

// Defines an own data property, so no setter on the prototype chain runs. An empty value or a
// failed definition gives false, which callers treat as the end of their work.
bool SetKey(v8::Local<v8::Context> context, v8::Local<v8::Object> object, std::string_view key,
            v8::Local<v8::Value> value) {
  if (value.IsEmpty()) return false;
  return object
      ->CreateDataProperty(context, binding::StringToSymbol(context->GetIsolate(), key), value)
      .FromMaybe(false);
}

// The void pointer is cast to WrappedBase first and to the port second; going straight to the port
// would skip any pointer adjustment between base and derived class. Null for an object that is not
// a port.
AppMessagePort* UnwrapPort(v8::Local<v8::Value> value) {
  void* native = binding::UnwrapObject(value, &AppMessagePort::kWrapperInfo);
  if (!native) return nullptr;
  return static_cast<AppMessagePort*>(static_cast<AppMessagePort::WrappedBase*>(native));
}

// Drops a connector, its pipe closed once what it still had to send is out.
void ReleaseConnector(std::unique_ptr<ipc::Endpoint> connector) {
  if (!connector) return;
  // The pipe is taken out before the connector is destroyed, so that it outlives the connector and
  // can finish sending.
  std::optional<ipc::PipeHandle> pipe = connector->PassPipe();
  connector.reset();
  if (pipe) ipc::ClosePipeAfterSending(std::move(*pipe));
}

}  // namespace

// Makes two connected pipe ends with no endpoint attached. On failure both handles are invalid, so
// callers check them or pass them to Entangle, which accepts an invalid one.
std::pair<ipc::PipeHandle, ipc::PipeHandle> CreateMessagePortPipe() {
  auto [first, second] = ipc::CreateMessagePipe();
  if (!first || !second) return {};
  std::optional<ipc::PipeHandle> a = first->PassPipe();
  std::optional<ipc::PipeHandle> b = second->PassPipe();
  if (!a || !b) return {};
  return {std::move(*a), std::move(*b)};
}

// Its address identifies the type: UnwrapPort passes it to tell ports from other wrapped objects.
binding::WrapperInfo AppMessagePort::kWrapperInfo{kMessagePortTypeName.data()};

AppMessagePort::AppMessagePort() = default;

AppMessagePort::~AppMessagePort() {
  // No callback of the connector may reach a half-destroyed port; dropping
  // the connector closes the pipe, which its other end hears.
  weak_factory_.InvalidateWeakPtrs();
  pin_.Reset();
  ReleaseConnector(std::move(connector_));
}

const char* AppMessagePort::GetTypeName() { return kMessagePortTypeName.data(); }

AppMessagePort::Builder AppMessagePort::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  // Ports are emitters wherever they come into being, the utility process
  // included, without any wrapping in script.
  return Builder(isolate, GetTypeName(),
                 GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kMessagePortTypeName))
      .SetMethod(kPostMessageMethod, &AppMessagePort::PostMessage)
      .SetMethod(kStartMethod, &AppMessagePort::Start)
      .SetMethod(kCloseMethod, &AppMessagePort::Close);
}

// Gives the port a new pipe, releasing the one it had. With an invalid pipe, or one no endpoint
// can be made from, the port ends up unpinned and not entangled.
void AppMessagePort::Entangle(ipc::PipeHandle pipe) {
  ReleaseConnector(std::move(connector_));
  if (!pipe.is_valid()) {
    Unpin();
    return;
  }
  connector_ = ipc::Endpoint::FromPipe(std::move(pipe));
  if (!connector_) {
    Unpin();
    return;
  }
  // A new endpoint has no handler: what arrives is kept, in order, until
  // the port is started.
  connector_->set_disconnect_handler(
      base::BindOnce(&AppMessagePort::OnConnectionError, weak_factory_.GetWeakPtr()));
  // A port that should already be receiving gets its handler at once, as the new connector does
  // not inherit the old one's.
  if (ShouldBePinned()) {
    Pin();
    Resume();
  }
}

// Takes the pipe out of the port for a transfer. The port is then neither entangled nor pinned,
// and an invalid handle means there was nothing to take.
ipc::PipeHandle AppMessagePort::Disentangle() {
  if (!connector_) return {};
  std::optional<ipc::PipeHandle> pipe = connector_->PassPipe();
  connector_.reset();
  Unpin();
  if (pipe) return std::move(*pipe);
  // The channel already ended: hand over a pipe whose other end is gone.
  auto [live, dead] = CreateMessagePortPipe();
  // The dead end is destroyed on return, so whoever entangles the live end finds its peer gone.
  return std::move(live);
}

void AppMessagePort::Resume() {
  // The connector is the port's own, so it never outlives the port.
  if (connector_)
    connector_->set_handler(base::BindRepeating(&AppMessagePort::OnMessage, base::Unretained(this)));
}

// Holds a strong handle to the port's own wrapper, so a port with no script reference left is not
// collected while it may still receive. Repeated calls change nothing.
void AppMessagePort::Pin() {
  if (!pin_.IsEmpty()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (GetWrapper(isolate).ToLocal(&wrapper)) pin_.Reset(isolate, wrapper);
}

// Has an effect once, and only on an open, entangled port. The port is pinned before the handler
// is set, so it is already held when waiting messages begin to arrive.
void AppMessagePort::Start() {
  if (closed_ || !IsEntangled() || started_) return;
  started_ = true;
  Pin();
  Resume();
}

void AppMessagePort::Close() {
  if (closed_) return;
  // Set before the pipes are touched: the replacement pipe below has a dead peer, and its
  // disconnect handler leads back here, where the check above ends the call. The close event is
  // thus emitted at most once.
  closed_ = true;
  if (IsEntangled()) {
    // The old pipe is dropped, so its other end hears of the close. The
    // port keeps a pipe of its own whose other end is already gone: it
    // stays entangled (and transferable) and never receives again.
    ReleaseConnector(std::move(connector_));
    auto [live, dead] = CreateMessagePortPipe();
    // If no pipe could be made, the handle is invalid and the port is left without a connector.
    Entangle(std::move(live));
  }
  Unpin();

  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // Also reached from the connector, outside any script call.
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  // The port is already closed and unpinned when listeners run, so Close or PostMessage called
  // from one returns at once.
  EmitNamedEvent(isolate, wrapper, kPortCloseEvent.data());
}

void AppMessagePort::OnConnectionError(int32_t, std::string) { Close(); }

void AppMessagePort::PostMessage(ScriptArguments* args) {
  // A closed or detached port drops the call silently, even one without arguments.
  if (closed_ || !IsEntangled()) return;
  v8::Isolate* isolate = args->isolate();
  ExceptionRaiser raiser(isolate);
  const v8::FunctionCallbackInfo<v8::Value>& info = args->info();
  if (info.Length() < 1) {
    raiser.ThrowTypeError(kNoMessageValueError);
    return;
  }

  // The value is serialised and its size checked before any port is detached, so a failure here
  // leaves the listed ports usable.
  ipc::CloneableMessage message;
  if (!SerializeValue(isolate, info[0], &message) || !CheckFitsOneMessage(isolate, message))
    return;

  PortList ports;
  if (info.Length() >= 2) {
    // Each element is read once (a getter runs once), and reading stops at
    // the first that is no object.
    std::vector<v8::Local<v8::Object>> elements;
    if (!binding::ConvertFromV8(isolate, info[1], &elements)) {
      raiser.ThrowTypeError(kTransferListError);
      return;
    }
    // All elements are checked for being native objects before any is checked for being a port.
    // With a non-port native object at 0 and a plain object at 1, the error names index 1.
    for (size_t i = 0; i < elements.size(); ++i) {
      if (!binding::WrapperInfo::From(elements[i])) {
        raiser.ThrowTypeError(IndexText(i, kTransferNotNativeError));
        return;
      }
    }
    for (v8::Local<v8::Object> element : elements) {
      AppMessagePort* port = UnwrapPort(element);
      if (!port) {
        raiser.ThrowTypeError(kTransferNotPortError);
        return;
      }
      ports.emplace_back(element, port);
    }
  }

  // Cloning the value and reading the list may have run script (getters,
  // microtasks) that closed or transferred this port.
  if (closed_ || !IsEntangled()) return;

  // Sending itself would detach this port and leave connector_ null for the Send below.
  for (size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].second == this) {
      raiser.ThrowError(IndexText(i, kTransferSelfError));
      return;
    }
  }
  bool threw = false;
  std::vector<ipc::MessagePortChannel> channels = DisentanglePorts(isolate, ports, &threw);
  if (threw) return;
  message.ports = std::move(channels);
  connector_->Send(ipc::EncodeCloneableMessage(std::move(message)));
}

// Works in two passes so that a transfer happens whole or not at all: every port is checked first,
// and only then is any detached. For the list a, b, a the third insert into the set fails, the
// error names index 2, and both ports stay entangled.
std::vector<ipc::MessagePortChannel> AppMessagePort::DisentanglePorts(v8::Isolate* isolate,
                                                                      const PortList& ports,
                                                                      bool* threw) {
  *threw = false;
  if (ports.empty()) return {};
  std::set<AppMessagePort*> seen;
  for (size_t i = 0; i < ports.size(); ++i) {
    AppMessagePort* port = ports[i].second;
    std::string_view reason;
    // The null test must come first, as the next one calls into the port. Duplicates need the set
    // because a port seen earlier in this pass is still entangled.
    if (!port)
      reason = kTransferNullReason;
    else if (!port->IsEntangled())
      reason = kTransferDetachedReason;
    else if (!seen.insert(port).second)
      reason = kTransferDuplicateReason;
    if (reason.empty()) continue;
    std::string text = IndexText(i, kTransferReasonInfix);
    text += reason;
    text += kTransferReasonEnd;
    ExceptionRaiser(isolate).ThrowError(text);
    *threw = true;
    return {};
  }
  std::vector<ipc::MessagePortChannel> channels;
  channels.reserve(ports.size());
  for (const auto& [object, port] : ports) channels.emplace_back(port->Disentangle());
  return channels;
}

// Wraps each channel in a new port, in order. A port that gets no wrapper is left out, so the list
// can be shorter than the channels given.
AppMessagePort::PortList AppMessagePort::CreateFromTransferred(
    v8::Isolate* isolate, std::vector<ipc::MessagePortChannel> channels) {
  PortList ports;
  ports.reserve(channels.size());
  for (ipc::MessagePortChannel& channel : channels) {
    auto* port = new AppMessagePort();
    v8::Local<v8::Object> wrapper;
    if (!port->GetWrapper(isolate).ToLocal(&wrapper)) {
      // Script is being terminated; nothing owns the port but us, and its
      // pipe closes with the channel.
      delete port;
      continue;
    }
    port->Entangle(channel.TakePipe());
    ports.emplace_back(wrapper, port);
  }
  return ports;
}

// Passes kNull, the choice under which DeliverPortMessageTo hands script null for a value it
// cannot deserialise, where kReject refuses the message.
bool AppMessagePort::OnMessage(ipc::Message message, ipc::Responder) {
  return DeliverPortMessage(this, std::move(message), UnreadableValue::kNull);
}

// Succeeds only if every element is a port. The list is built aside, so a failure leaves the
// caller's list untouched.
bool ConvertMessagePortArray(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             AppMessagePort::PortList* out) {
  std::vector<v8::Local<v8::Object>> elements;
  if (!binding::ConvertFromV8(isolate, value, &elements)) return false;
  AppMessagePort::PortList ports;
  ports.reserve(elements.size());
  for (v8::Local<v8::Object> element : elements) {
    AppMessagePort* port = UnwrapPort(element);
    if (!port) return false;
    ports.emplace_back(element, port);
  }
  *out = std::move(ports);
  return true;
}

namespace {

// The message event object: {data: value, ports: [new ports]}. Empty when
// script is being terminated.
v8::Local<v8::Object> MakeMessageEventObject(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                             const AppMessagePort::PortList& ports) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<v8::Local<v8::Value>> wrappers;
  wrappers.reserve(ports.size());
  for (const auto& [wrapper, port] : ports) wrappers.push_back(wrapper);
  v8::Local<v8::Array> array = v8::Array::New(isolate, wrappers.data(), wrappers.size());
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  if (!SetKey(context, event, kMessageDataKey, value) ||
      !SetKey(context, event, kMessagePortsKey, array))
    return {};
  return scope.Escape(event);
}

}  // namespace

// False means the message was refused: it could not be decoded, the wrapper has no creation
// context, or the value was unreadable under kReject. No event is emitted then.
bool DeliverPortMessageTo(v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                          ipc::Message ipc_message, UnreadableValue unreadable) {
  std::optional<ipc::CloneableMessage> message = ipc::DecodeCloneableMessage(std::move(ipc_message));
  if (!message) return false;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context)) return false;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, *message).ToLocal(&value)) {
    if (unreadable == UnreadableValue::kReject) return false;
    value = v8::Null(isolate);
  }
  // The ports are built only after the value is settled, so a rejected message creates none and
  // its channels go with it.
  AppMessagePort::PortList ports =
      AppMessagePort::CreateFromTransferred(isolate, std::move(message->ports));
  v8::Local<v8::Object> event = MakeMessageEventObject(isolate, value, ports);
  // The message itself was good, so it counts as accepted even though no event can be made.
  if (event.IsEmpty()) return true;
  EmitNamedEventWithValue(isolate, wrapper, kPortMessageEvent.data(), event);
  return true;
}


v8::Local<v8::Value> CreateMessagePortPair(v8::Isolate* isolate) {
  v8::EscapableHandleScope scope(isolate);
  auto [first_pipe, second_pipe] = CreateMessagePortPipe();
  if (!first_pipe.is_valid() || !second_pipe.is_valid()) {
    ExceptionRaiser(isolate).ThrowError(kChannelCreateError);
    return {};
  }
  auto* first = new AppMessagePort();
  auto* second = new AppMessagePort();
  v8::Local<v8::Object> first_wrapper, second_wrapper;
  const bool wrapped = first->GetWrapper(isolate).ToLocal(&first_wrapper);
  // If the first wrapper failed, the second was never attempted and both ports are deleted. If
  // only the second failed, the first port is left to its wrapper, as deleting it here would free
  // it twice.
  if (!wrapped || !second->GetWrapper(isolate).ToLocal(&second_wrapper)) {
    // Script is being terminated. A port with a wrapper belongs to it.
    if (!wrapped) delete first;
    delete second;
    return {};
  }
  // The pipes are attached only once both wrappers exist, so on the path above they close with the
  // local handles.
  first->Entangle(std::move(first_pipe));
  second->Entangle(std::move(second_pipe));
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> pair = v8::Object::New(isolate);
  if (!SetKey(context, pair, kFirstPortKey, first_wrapper) ||
      !SetKey(context, pair, kSecondPortKey, second_wrapper))
    return {};
  return scope.Escape(pair);
}

void InitializeMessagePortModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                 v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kCreatePairFunction, &CreateMessagePortPair);
}

BRIVANEL_LINKED_MODULE(RegisterMessagePortModule, kMessagePortModule, InitializeMessagePortModule)

}  // namespace brivanel
