// The browser-side script object of one frame of a page. It follows the
// frame (its frame-tree node), not one frame host: a navigation that swaps
// the frame's host keeps the object. While the frame has no live render
// frame the object is disposed and nearly every member throws the
// frame-gone error; its id still reads.
//
// One object per frame: every frame reaching script goes through
// FromFrameHost, and the object pins its own wrapper until its frame is
// removed. It hears of its frame's host changes by observing the frame's
// platform page. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include "common/bindings/pending_promise.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/arguments.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/content/web_contents.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/ipc/interface_pipe.h"

namespace brivanel {

class PageFrame : public ScriptObjectBase,
                  public EventSourceMixin<PageFrame>,
                  public platform::content::WebContentsObserver {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  static PageFrame* FindById(int frame_id);
  // Null for a null host, or one that belongs to no frame tree.
  static PageFrame* FromFrameHostOrNull(platform::content::RenderFrameHost* host);
  struct Wrapped {
    v8::Local<v8::Object> wrapper;
    PageFrame* frame = nullptr;
  };
  // The frame's object, made when there is none. Empty for a null host and
  // for a host that belongs to no frame tree (it would have no frame to
  // follow, and each call would make another object).
  static Wrapped FromFrameHost(v8::Isolate* isolate, platform::content::RenderFrameHost* host);

  static v8::Local<v8::FunctionTemplate> GetConstructorTemplate(v8::Isolate* isolate);

  int frame_id() const { return frame_id_; }
  platform::content::RenderFrameHost* frame_host() const { return host_; }
  bool disposed() const { return disposed_; }

  // Throws the frame-gone error and answers false when disposed.
  bool RequireLiveFrame(v8::Isolate* isolate);

  // Members (in binding order).
  v8::Local<v8::Promise> RunScript(ScriptArguments* args, std::u16string code);
  bool ReloadFrame(v8::Isolate* isolate);
  void SendToFrame(v8::Isolate* isolate, bool internal, std::string channel,
                   v8::Local<v8::Value> arguments);
  void PostToFrame(ScriptArguments* args, std::string channel, v8::Local<v8::Value> message);
  int32_t GetFrameId() const { return frame_id_; }
  v8::Local<v8::Value> GetFrameName(v8::Isolate* isolate);
  v8::Local<v8::Value> GetOsProcessId(v8::Isolate* isolate);
  v8::Local<v8::Value> GetProcessId(v8::Isolate* isolate);
  v8::Local<v8::Value> GetRoutingId(v8::Isolate* isolate);
  v8::Local<v8::Value> GetUrl(v8::Isolate* isolate);
  v8::Local<v8::Value> GetOrigin(v8::Isolate* isolate);
  v8::Local<v8::Value> GetVisibilityState(v8::Isolate* isolate);
  v8::Local<v8::Value> GetTopFrame(v8::Isolate* isolate);
  v8::Local<v8::Value> GetParentFrame(v8::Isolate* isolate);
  v8::Local<v8::Value> GetChildFrames(v8::Isolate* isolate);
  v8::Local<v8::Value> GetSubtreeFrames(v8::Isolate* isolate);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

 protected:
  ~PageFrame() override;

 private:
  friend class ScriptObjectBase;
  explicit PageFrame(platform::content::RenderFrameHost* host);

  void EnsureRendererConnection();
  void ResetRendererConnection();
  void DetachFrameHost();
  void AttachFrameHost(platform::content::RenderFrameHost* host);
  void OnFrameRemoved();
  void Pin(v8::Isolate* isolate, v8::Local<v8::Object> wrapper);

  // WebContentsObserver.
  void RenderFrameCreated(platform::content::RenderFrameHost* host) override;
  void RenderFrameDeleted(platform::content::RenderFrameHost* host) override;
  void RenderFrameHostChanged(platform::content::RenderFrameHost* old_host,
                              platform::content::RenderFrameHost* new_host) override;
  void FrameDeleted(int frame_tree_node_id) override;
  void DOMContentLoaded(platform::content::RenderFrameHost* host) override;
  void WebContentsDestroyed() override;

  void ObserveContentsOf(platform::content::RenderFrameHost* host);

  // Drops the pin as the isolate is disposed: the object outlives its
  // isolate then (it is deleted after the disposal), its handle must not.
  class PinRelease : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit PinRelease(v8::Global<v8::Object>* pin) : pin_(pin) {}
    ~PinRelease() override { Stop(); }
    void Start(v8::Isolate* isolate);
    void Stop();

   private:
    void OnBeforeDispose(v8::Isolate*) override;
    void OnDisposed() override {}
    v8::Global<v8::Object>* const pin_;
    platform::binding::PerIsolateData* data_ = nullptr;
  };

  v8::Global<v8::Object> pinned_wrapper_;
  PinRelease pin_release_{&pinned_wrapper_};
  platform::ipc::Remote<wire::RendererApi> renderer_;
  platform::ipc::PendingReceiver<wire::RendererApi> pending_receiver_;
  const int frame_id_;
  platform::content::RenderFrameHost* host_;
  bool disposed_ = false;
  bool in_map_ = false;
  platform::base::WeakPtr<platform::content::WebContents> observed_;
  platform::base::WeakPtrFactory<PageFrame> weak_factory_{this};
};

// Settles the promise of script run in a frame with its outcome: resolved
// with the completion value; rejected with an Error of the thrown Error's
// name and message, with any other thrown value as itself, or with the
// frame-gone error when the renderer never answered.
void SettleScriptResult(PendingPromise promise, platform::content::ExecuteScriptResult result);

// FrameToV8: the frame's object, or null.
v8::Local<v8::Value> FrameHostToV8(v8::Isolate* isolate, platform::content::RenderFrameHost* host);

void RegisterPageFrameModule();
// Lets frame getters of details objects (ScriptDictionary::SetGetter's
// frame form) resolve to frame objects (browser process, at start).
void InstallFrameObjectResolver();

}  // namespace brivanel
