// Message ports: one end of a two-ended channel over which script values
// (structured clone) and further ports travel between script contexts --
// inside this process, to pages and to utility processes.
//
// A port's channel is a pipe of the IPC layer. While a port is entangled an
// endpoint (its connector) holds the pipe; a port transferred in a message
// gives its pipe away and is left neutered. A started port's wrapper is
// pinned, so that its messages are delivered while script holds no
// reference to it. Everything runs on the thread of the process's isolate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_object_base.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/cloneable_message.h"

namespace brivanel {

// One end of a new pipe for a port, not yet held by any endpoint. A pair of
// them is a new channel; empty handles if the pipe could not be made.
std::pair<platform::ipc::PipeHandle, platform::ipc::PipeHandle> CreateMessagePortPipe();

class AppMessagePort : public PlatformWrappable<AppMessagePort>, public ExitCleanupMember {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  using PortList = std::vector<std::pair<v8::Local<v8::Object>, AppMessagePort*>>;

  AppMessagePort();
  ~AppMessagePort() override;

  const char* GetTypeName() override;

  // The script methods. PostMessage does nothing on a closed or neutered
  // port; otherwise it checks its arguments, throws on the first failed
  // check (then nothing is sent and no port is touched) and sends.
  void PostMessage(ScriptArguments* args);
  // Delivers the messages that arrived since entangling, then every later
  // one. Nothing on a closed, neutered or started port.
  void Start();
  // Closes the channel (its other end hears of it) and emits close, once.
  void Close();

  // Checks the ports of a transfer list and takes their pipes out. On a
  // failed check throws into the isolate, sets *threw and returns an empty
  // list; then no port was touched.
  static std::vector<platform::ipc::MessagePortChannel> DisentanglePorts(
      v8::Isolate* isolate, const PortList& ports, bool* threw);
  // New ports, not started, one per received channel, in order.
  static PortList CreateFromTransferred(v8::Isolate* isolate,
                                        std::vector<platform::ipc::MessagePortChannel> channels);

  // Binds the port to `pipe` (replacing any earlier one), paused until the
  // port is started. An invalid pipe leaves the port neutered.
  void Entangle(platform::ipc::PipeHandle pipe);
  // Takes the pipe out and leaves the port neutered. Always a usable pipe
  // while entangled: one whose channel already ended comes back as a pipe
  // whose other end is closed, so that its new owner hears of the end.
  platform::ipc::PipeHandle Disentangle();
  bool IsEntangled() const { return connector_ != nullptr; }
  bool is_started() const { return started_; }
  bool is_closed() const { return closed_; }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  // The connector's handler: false rejects the message, which closes the
  // pipe and, through the connection-error handler, the port.
  bool OnMessage(platform::ipc::Message message, platform::ipc::Responder responder);
  void OnConnectionError(int32_t reason, std::string description);
  // The connector hands over what it kept and everything later.
  void Resume();
  void Pin();
  void Unpin() { pin_.Reset(); }
  bool ShouldBePinned() const { return started_ && !closed_ && IsEntangled(); }

  std::unique_ptr<platform::ipc::Endpoint> connector_;
  bool started_ = false;
  bool closed_ = false;
  v8::Global<v8::Object> pin_;
  platform::base::WeakPtrFactory<AppMessagePort> weak_factory_{this};
};

// True when `value` is an array whose every element is a port's wrapper;
// then fills `out` in array order. `out` is left as it was otherwise.
bool ConvertMessagePortArray(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             AppMessagePort::PortList* out);

// What a message whose bytes do not read as a value becomes.
enum class UnreadableValue { kNull, kReject };

// Delivers one message that arrived for `target` (a port, or another
// object that receives as ports do): emits the message event on the
// target's wrapper with {data: value, ports: [new, not started ports]}.
// False when the message is to be rejected (it does not decode, or its
// value is unreadable under kReject) or there is no wrapper to emit on.
template <typename Target>
bool DeliverPortMessage(Target* target, platform::ipc::Message message,
                        UnreadableValue unreadable);
bool DeliverPortMessageTo(v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                          platform::ipc::Message message, UnreadableValue unreadable);

template <typename Target>
bool DeliverPortMessage(Target* target, platform::ipc::Message message,
                        UnreadableValue unreadable) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!target->GetWrapper(isolate).ToLocal(&wrapper)) return false;
  return DeliverPortMessageTo(isolate, wrapper, std::move(message), unreadable);
}

// A new channel's two ends as script sees them ({port1, port2}), entangled
// and not started. Throws and returns empty when no pipe could be made.
v8::Local<v8::Value> CreateMessagePortPair(v8::Isolate* isolate);

// Adds the module (one function: the pair above) to the linked modules;
// browser process only, before Node.js initialises.
void RegisterMessagePortModule();
void InitializeMessagePortModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context, void* priv);

}  // namespace brivanel
