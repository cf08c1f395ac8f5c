#include "utility/host_port.h"

#include <optional>
#include <utility>

#include <v8.h>

#include "common/api/message_port.h"
#include "common/api/message_port_names.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_event.h"
#include "common/node/linked_module.h"
#include "platform/ipc/cloneable_message.h"
#include "utility/names.h"

namespace brivanel {
namespace {

HostPort* g_instance = nullptr;

void HostPortFunction(ScriptArguments* args) {
  v8::Local<v8::Object> wrapper;
  if (GetHostPortObject(args->isolate()).ToLocal(&wrapper)) args->ReturnValue(wrapper);
}

void InitHostPortModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                        v8::Local<v8::Context>, void*) {
  // A failed set leaves the exports without the function (script is being
  // terminated).
  SetModuleFunction(exports, kHostPortFunction, &HostPortFunction);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterHostPortModule, kHostPortModule, InitHostPortModule)

platform::binding::WrapperInfo HostPort::kWrapperInfo{kHostPortTypeName.data()};

HostPort* HostPort::GetInstance() {
  if (!g_instance) g_instance = new HostPort();
  return g_instance;
}

HostPort::HostPort() = default;

HostPort::~HostPort() {
  if (g_instance == this) g_instance = nullptr;
}

const char* HostPort::GetTypeName() { return kHostPortTypeName.data(); }

HostPort::Builder HostPort::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  // An emitter of its own, like every port: its members stay reachable on
  // its prototype, above which the emitter's methods are.
  return Builder(isolate, GetTypeName(),
                 GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kHostPortTypeName))
      .SetMethod(kPostMessageMethod, &HostPort::PostMessage)
      .SetMethod(kStartMethod, &HostPort::Start)
      .SetMethod(kPauseMethod, &HostPort::Pause);
}

void HostPort::Connect(platform::ipc::PipeHandle pipe) {
  SetStarted(false);
  connector_ = platform::ipc::Endpoint::FromPipe(std::move(pipe));
  closed_ = !connector_;
  if (!connector_) return;
  // No handler yet: the endpoint keeps what arrives until Start.
  connector_->set_disconnect_handler(platform::base::BindOnce(
      [](HostPort* self, int32_t, std::string) { self->Close(); }, this));
}

void HostPort::Close() {
  if (closed_) return;
  closed_ = true;
  // The endpoint may be the one telling us; it copes with going away while
  // it does.
  connector_.reset();
  SetStarted(false);
}

void HostPort::Start() {
  if (closed_ || !connector_ || !connector_->is_connected() || started_) return;
  connector_->set_handler(
      platform::base::BindRepeating(&HostPort::OnMessage, platform::base::Unretained(this)));
  SetStarted(true);
}

void HostPort::Pause() {
  if (closed_ || !connector_ || !connector_->is_connected() || !started_) return;
  connector_->set_handler({});
  SetStarted(false);
}

void HostPort::SetStarted(bool started) {
  if (started_ == started) return;
  started_ = started;
  if (state_observer_) state_observer_.Run();
}

void HostPort::PostMessage(ScriptArguments* args) {
  if (closed_ || !connector_ || !connector_->is_connected()) return;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value =
      args->Length() > 0 ? args->PeekNext() : v8::Local<v8::Value>(v8::Undefined(isolate));
  platform::ipc::CloneableMessage message;
  // On failure the serializer's error is pending for the caller.
  if (!SerializeValue(isolate, value, &message) || !CheckFitsOneMessage(isolate, message)) return;
  connector_->Send(platform::ipc::EncodeCloneableMessage(std::move(message)));
}

bool HostPort::OnMessage(platform::ipc::Message message, platform::ipc::Responder) {
  // Bytes that do not read as a value make the message one that does not
  // decode.
  return DeliverPortMessage(this, std::move(message), UnreadableValue::kReject);
}

v8::MaybeLocal<v8::Object> GetHostPortObject(v8::Isolate* isolate) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!HostPort::GetInstance()->GetWrapper(isolate).ToLocal(&wrapper)) return {};
  // Held by the context's global object: the object script gets is the one
  // that events are emitted on, however script holds it.
  ScriptDictionary global(isolate, isolate->GetCurrentContext()->Global());
  if (!global.SetHidden(kHostPortWrapperKey, wrapper)) return {};
  return scope.Escape(wrapper);
}

}  // namespace brivanel
