// MessagePort and MessageChannel of a page context, on message-port pipes.
//
// A port holds one end of a pipe (an endpoint) while it is entangled.
// Transferring it in a message takes the pipe out and leaves the port
// neutered; the pipe goes on, with whatever was on its way, wherever it is
// bound next -- another context of this renderer or another process.
// Messages that arrive before the port is started are kept, in order.
// A started, entangled port is pinned, so its listeners hear its messages
// while script holds no reference to it; any other port lives only as long
// as its wrapper. The context's natives close every port of the context
// when they shut down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <v8.h>

#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/script_listener_list.h"
#include "platform/ipc/channel.h"

namespace platform::content {

class PageMessagePort;

// What a port needs of its context's natives.
class PortHost {
 public:
  virtual v8::Isolate* isolate() const = 0;
  virtual v8::Local<v8::Context> GetContext() const = 0;
  virtual bool is_shut_down() const = 0;
  virtual void AddPort(PageMessagePort* port) = 0;
  virtual void RemovePort(PageMessagePort* port) = 0;
  // Calls a listener as an entry into script: a microtask checkpoint after
  // it, an uncaught exception to the document.
  virtual void RunListener(v8::Local<v8::Function> function, v8::Local<v8::Value> receiver,
                           v8::Local<v8::Value> event) = 0;

 protected:
  virtual ~PortHost() = default;
};

// A native callback by name, for the start-up snapshot's table.
struct NativeReference {
  std::string_view name;
  intptr_t address;
};

// The natives of `context`, or null (defined with the natives).
PortHost* PortHostFor(v8::Local<v8::Context> context);

// The templates of the page natives, made once per isolate and kept for
// its life; dropped when the isolate is disposed if the binding library
// knows it.
struct PageTemplateCache {
  static PageTemplateCache& For(v8::Isolate* isolate);

  v8::Eternal<v8::FunctionTemplate> port;
  v8::Eternal<v8::FunctionTemplate> channel;
  std::unordered_map<std::string, v8::Eternal<v8::FunctionTemplate>> functions;
  // The installed natives of the isolate's contexts.
  std::vector<PortHost*> hosts;
};

// Throws a DOMException named `name` if the current context has the
// constructor, else an Error with that name.
void ThrowDOMException(v8::Isolate* isolate, std::string_view name, std::string_view message);

class PageMessagePort {
 public:
  // Defines MessageChannel and MessagePort on `global`.
  static void InstallConstructors(v8::Local<v8::Context> context, v8::Local<v8::Object> global);
  // The port behind a MessagePort wrapper; null for anything else or for a
  // port whose context shut down.
  // The callbacks its templates hold, for the start-up snapshot's table.
  static void AppendReferences(std::vector<NativeReference>* out);

  static PageMessagePort* FromValue(v8::Local<v8::Value> value);
  // A new port of `host`'s context bound to `pipe` (an invalid one leaves
  // it neutered), not started. Empty while script is being terminated.
  static v8::MaybeLocal<v8::Object> Create(PortHost* host, ipc::PipeHandle pipe);

  PageMessagePort(const PageMessagePort&) = delete;
  PageMessagePort& operator=(const PageMessagePort&) = delete;

  // Still holding its pipe and not closed.
  bool is_transferable() const { return endpoint_ && !closed_; }
  // Takes the pipe out (always a usable one while transferable: a pipe
  // whose other end is gone comes back as a pipe whose other end is
  // closed) and leaves the port neutered.
  ipc::PipeHandle TakePipe();
  // The context shuts down: closes the pipe, cuts the wrapper loose and
  // deletes the port. No listener runs afterwards.
  void Destroy();

 private:
  explicit PageMessagePort(PortHost* host);
  ~PageMessagePort();

  static void IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ConstructChannel(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ChannelPort(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void PostMessageCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void StartCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void CloseCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void AddListenerCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void RemoveListenerCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void GetOnMessage(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void SetOnMessage(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void OnWrapperCollected(const v8::WeakCallbackInfo<PageMessagePort>& info);

  void Start();
  void Close();
  bool OnMessage(ipc::Message message, ipc::Responder responder);
  void Dispatch(v8::Local<v8::Object> event, bool error_event);
  void Entangle(ipc::PipeHandle pipe);
  void ReleaseEndpoint();
  // Pinned while started, entangled and open; weak otherwise.
  void UpdatePin();

  PortHost* host_;
  v8::Global<v8::Object> wrapper_;
  std::unique_ptr<ipc::Endpoint> endpoint_;
  bool started_ = false;
  bool closed_ = false;
  ScriptListenerList listeners_;
  base::WeakPtrFactory<PageMessagePort> weak_factory_{this};
};

}  // namespace platform::content
