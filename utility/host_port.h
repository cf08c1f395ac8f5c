// The host port: the utility process's end of the message channel whose
// other end belongs to the browser's object of this process. Scripts see it
// as process.parentPort.
//
// Messages from the browser wait in the pipe until script starts the port
// and then arrive in order, each as one message event ({data, ports}) that
// is emitted by calling the object's emit method, which script gives it
// (the event emitter's prototype) before it starts the port. What script
// posts carries a value and no ports. A broken pipe closes the port for
// good, silently: posting on it then does nothing.
//
// One object per process, made on first use; everything runs on the thread
// of the process's isolate.
#pragma once

#include <memory>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "platform/base/callback.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ipc/channel.h"

namespace brivanel {

class HostPort : public PlatformWrappable<HostPort> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  static HostPort* GetInstance();

  // Takes the channel's pipe (replacing an earlier one) and keeps what
  // arrives until Start.
  void Connect(platform::ipc::PipeHandle pipe);
  // Ends the connection; no event. What arrived and was not delivered is
  // dropped.
  void Close();

  // Delivering: connected, started and not paused.
  bool is_started() const { return started_; }
  bool is_closed() const { return closed_; }
  // Runs whenever the port stops delivering or starts again, so that the
  // owner can tell whether the port still keeps the process busy.
  void set_state_observer(platform::base::RepeatingClosure observer) {
    state_observer_ = std::move(observer);
  }

  // Script methods.
  void PostMessage(ScriptArguments* args);
  void Start();
  void Pause();

  const char* GetTypeName() override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  HostPort();
  // Only when the isolate goes, with the object's wrapper still alive.
  ~HostPort() override;

  bool OnMessage(platform::ipc::Message message, platform::ipc::Responder responder);
  void SetStarted(bool started);

  bool closed_ = false;
  bool started_ = false;
  std::unique_ptr<platform::ipc::Endpoint> connector_;
  platform::base::RepeatingClosure state_observer_;
};

// The wrapper of the process's host port for the current context (the
// same object on every call), or empty when none can be made.
v8::MaybeLocal<v8::Object> GetHostPortObject(v8::Isolate* isolate);

// Adds the host-port module to Node.js's linked modules; utility processes
// only, before Node.js initialises.
void RegisterHostPortModule();

}  // namespace brivanel
