// A frame context's script object for talking to the main process: one
// way, synchronously, to the embedding page, as a request (a promise of
// the answer) and with transferred message ports. It holds the frame's
// page-traffic remote, bound when the object is made; the frame's end or
// the release of the object's context unbinds it, after which every method
// raises the object-gone error. Values travel as structured clones.
//
// A request whose connection closes, or whose reply is dropped, before its
// answer is rejected with the request-lost error rather than left pending.
// A request made with a check function (a fourth argument) hands each
// answer to it first: what the check returns other than undefined, or
// throws, rejects the promise instead (so that a caller needs no promise
// chained after this one to turn failure answers into rejections).
//
// Renderer main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <v8.h>

#include "common/bindings/bound_method.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/ipc/interface_pipe.h"

namespace brivanel {

class RendererIpc : public PlatformWrappable<RendererIpc>,
                    public platform::content::RenderFrameObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // Bound to `frame` in the current context.
  RendererIpc(platform::content::RenderFrame* frame, v8::Local<v8::Context> context);
  ~RendererIpc() override;

  // The script methods.
  void PostAsync(v8::Isolate* isolate, bool internal, std::string channel,
                 v8::Local<v8::Value> arguments);
  v8::Local<v8::Value> PostAndWait(v8::Isolate* isolate, bool internal, std::string channel,
                                   v8::Local<v8::Value> arguments);
  void PostToEmbedder(v8::Isolate* isolate, std::string channel, v8::Local<v8::Value> arguments);
  v8::Local<v8::Value> Request(v8::Isolate* isolate, bool internal, std::string channel,
                               v8::Local<v8::Value> arguments,
                               platform::binding::ScriptArguments* rest);
  void PostWithPorts(platform::binding::ScriptArguments* args);

  bool is_connected() const { return remote_.is_bound(); }
  // The remote's endpoint, for the test object's raw sends; null when
  // unbound.
  platform::ipc::Endpoint* endpoint() const { return remote_.endpoint(); }

  const char* GetTypeName() override;

  // RenderFrameObserver.
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override;
  void OnDestruct() override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  // False, with the object-gone error raised, once the remote is unbound.
  bool CheckConnected(v8::Isolate* isolate);
  void ResetRemote();
  void OnRequestReply(uint64_t id, platform::ipc::CloneableMessage reply);
  void RejectLost(uint64_t id);

  // The object's context, weakly; let go before its isolate is disposed (a
  // wrapper alive then deletes its object only after the disposal).
  // The pending requests' promises go with it: nothing settles them after.
  class ContextHandle : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    ContextHandle(v8::Local<v8::Context> context, RendererIpc* owner);
    ~ContextHandle() override;
    // Empty when the context was collected or the isolate is going.
    v8::Local<v8::Context> Get() const;
    bool IsEmpty() const { return context_.IsEmpty(); }
    v8::Isolate* isolate() const { return isolate_; }

   private:
    void OnBeforeDispose(v8::Isolate* isolate) override {
      context_.Reset();
      owner_->requests_.clear();
    }
    void OnDisposed() override;

    v8::Isolate* const isolate_;
    RendererIpc* const owner_;
    platform::binding::PerIsolateData* data_;
    v8::Global<v8::Context> context_;
  };
  ContextHandle context_;
  platform::ipc::Remote<wire::ApiIpc> remote_;
  uint64_t next_request_ = 1;
  // Each request's promise, settled here on the renderer's main thread in
  // the context that made it, and its check function, if it has one.
  struct PendingRequest {
    v8::Global<v8::Promise::Resolver> resolver;
    v8::Global<v8::Function> check;
  };
  std::map<uint64_t, PendingRequest> requests_;
  platform::base::WeakPtrFactory<RendererIpc> weak_factory_{this};
};

// The renderer IPC module's initializer: a new IPC object for the frame of
// `context`, as exports' "ipc". Raises an Error in a context of no frame.
void InitRendererIpcModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                           v8::Local<v8::Context> context, void* priv);
// Adds the module to Node.js's linked modules (renderer processes, before
// Node.js initialises).
void RegisterRendererIpcModule();

}  // namespace brivanel
