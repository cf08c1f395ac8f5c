// The renderer process's main thread: the channel to the browser, the two
// frame pipes (Renderer served here, RendererHost called), the frames by
// routing id, the process's isolate and the renderer client's hooks. The
// frames' messages come in here and go to the frame their routing id
// names; a message for a frame this renderer does not have is dropped (the
// browser deletes and commits only frames it made, so such a message can
// only be one that crossed a deletion).
//
// Interface requests between a frame and its browser-side host travel on
// the channel's primary endpoint (the pipe the frame pipes came on); a
// request for a frame not made yet waits for it.
//
// Renderer main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <v8.h>

#include "platform/base/callback.h"
#include "platform/content/content_client.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::content {

class RenderFrame;

class RenderThread : public Renderer, public CrossOriginWindowDelegate {
 public:
  // The process's one thread object; null outside a renderer.
  static RenderThread* Get();

  // Sends, now, the frames' requests for associated browser interfaces that
  // wait behind a child frame's owed reply. A blocking call on such an
  // interface made before its request went out would wait for ever: the
  // owed reply cannot be handled while the call blocks. The thread's channels
  // run it before each blocking call.
  void SendInterfaceRequestsBeforeBlocking();

  // `engines`: null for DocumentEngine::Create.
  RenderThread(v8::Isolate* isolate, DocumentEngineFactory engines = {});
  ~RenderThread() override;
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // Serves `renderer` and calls the browser on `host`. `closed` runs once
  // when the browser's end of either pipe goes.
  bool Bind(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
            base::OnceClosure closed = {});
  // The pipe that interface requests travel on (both ways).
  // The channel's primary endpoint, which carries frame interface requests.
  // Blocking calls on this thread first send the requests still queued.
  void SetInterfaceEndpoint(ipc::Endpoint* endpoint);
  // An interface request from the browser for a frame (see the top).
  void OnFrameInterfaceRequest(int32_t routing_id, std::string name, bool associated,
                               ipc::PipeHandle pipe);

  void SetClient(ContentRendererClient* client) { client_ = client; }
  ContentRendererClient* client() const { return client_; }

  v8::Isolate* isolate() const { return isolate_; }
  // The process's debugging agent (devtools_agent.h), made with the first
  // frame and ended with the thread, after its frames.
  std::shared_ptr<void>& devtools_agent() { return devtools_agent_; }
  RendererHost* host() { return host_.is_bound() ? host_.get() : nullptr; }
  RenderFrame* FindFrame(int32_t routing_id) const;
  // The frame whose main world is `context`; null for any other context.
  RenderFrame* FrameForContext(v8::Local<v8::Context> context) const;
  size_t frame_count() const { return frames_.size(); }

  // The frame whose window (global proxy) is `window`, between documents
  // too; null for none.
  RenderFrame* FrameForWindow(v8::Local<v8::Object> window) const;

  // CrossOriginWindowDelegate
  bool IsWindowClosed(v8::Local<v8::Object> window) override;
  void CloseWindow(v8::Local<v8::Object> window) override;
  v8::MaybeLocal<v8::Object> OpenerWindow(v8::Local<v8::Object> window) override;
  v8::MaybeLocal<v8::Object> ParentWindow(v8::Local<v8::Object> window) override;
  v8::MaybeLocal<v8::Object> TopWindow(v8::Local<v8::Object> window) override;
  uint32_t ChildWindowCount(v8::Local<v8::Object> window) override;
  v8::MaybeLocal<v8::Object> ChildWindow(v8::Local<v8::Object> window, uint32_t index) override;
  void NavigateWindow(v8::Local<v8::Object> window, v8::Local<v8::Context> from,
                      const std::string& url, bool replace) override;
  void PostMessageToWindow(v8::Local<v8::Object> window, v8::Local<v8::Context> from,
                           ipc::CloneableMessage message, std::string target_origin) override;

  // Renderer
  void CreateFrame(CreateFrameParams params) override;
  void DeleteFrame(int32_t routing_id) override;
  void CommitNavigation(int32_t routing_id, CommitNavigationParams params,
                        std::optional<ipc::DataPipeConsumerHandle> body,
                        PendingRemote<net::URLLoaderFactory> subresource_loader_factory,
                        PendingRemote<net::URLLoaderFactory> network_loader_factory) override;
  void CommitFailedNavigation(int32_t routing_id, int64_t navigation_id, base::Url url,
                              int32_t error) override;
  void CommitSameDocument(int32_t routing_id, int64_t navigation_id, base::Url url) override;
  void Stop(int32_t routing_id) override;
  void FocusFromEdge(int32_t routing_id, bool reverse) override;
  void ExecuteScript(int32_t routing_id, int32_t world_id, std::u16string script,
                     bool user_gesture, bool await_promise, ExecuteScriptCallback callback) override;
  void DispatchBeforeUnload(int32_t routing_id, bool auto_cancel,
                            DispatchBeforeUnloadCallback callback) override;
  void ClosePage(int32_t routing_id, ClosePageCallback callback) override;
  void SetFocus(int32_t routing_id, bool state) override;
  void UserActivation(int32_t routing_id) override;
  void SetVisibility(int32_t routing_id, bool state) override;
  void Key(int32_t routing_id, int32_t type, int32_t modifiers, int32_t windows_key_code,
           std::u16string text, KeyCallback callback) override;
  void FullscreenChanged(int32_t routing_id, bool state) override;
  void SetViewGeometry(int32_t routing_id, int32_t width, int32_t height, int32_t screen_width,
                       int32_t screen_height, int32_t avail_width, int32_t avail_height,
                       double scale) override;
  void SetTitlebarArea(int32_t routing_id, int32_t x, int32_t y, int32_t width,
                       int32_t height) override;
  void SetSchedulerThrottling(int32_t routing_id, bool state) override;
  void SetRendererPreferences(int32_t routing_id, uint32_t udp_min_port, uint32_t udp_max_port,
                              std::string ip_handling_policy) override;
  void SetRefreshRate(int32_t routing_id, double rate) override;
  void EditCommand(int32_t routing_id, EditCommandKind command, int32_t start, int32_t end,
                   std::u16string text, EditCommandCallback callback) override;
  void CopyImageAt(int32_t routing_id, int32_t x, int32_t y, CopyImageAtCallback callback) override;
  void MouseEvent(int32_t routing_id, int32_t type, int32_t modifiers, int32_t button,
                  int32_t click_count, int32_t movement_x, int32_t movement_y, double x, double y,
                  double screen_x, double screen_y, MouseEventCallback callback) override;
  void MouseWheel(int32_t routing_id, int32_t modifiers, int32_t phase, int32_t delta_units,
                  bool synthetic_phase, double x, double y, double delta_x,
                  double delta_y) override;
  void Find(int32_t routing_id, int32_t request_id, std::u16string text, bool forward,
            bool match_case, bool new_session) override;
  void StopFinding(int32_t routing_id, int32_t action) override;
  void ReplaceMisspelling(int32_t routing_id, std::u16string text) override;
  void AcceptAutofillSuggestion(int32_t routing_id, int32_t field, std::u16string value) override;
  // The session's content scripts: to the embedder's client.
  void SetContentScripts(std::vector<ExtensionWorldItem> worlds,
                         std::vector<ContentScriptItem> scripts) override;
  void ExtensionMessage(int32_t routing_id, int32_t world_id, std::string message) override;
  void ExtensionList(int32_t routing_id, std::string extensions) override;
  void HidDeviceNotice(int32_t routing_id, bool connected, HidDeviceItem device) override;
  void SerialPortNotice(int32_t routing_id, bool connected, SerialPortItem port) override;
  void UsbDeviceNotice(int32_t routing_id, bool connected, UsbDeviceItem device) override;
  void AddConsoleMessage(int32_t routing_id, int32_t level, std::string text) override;
  void NotificationShown(int32_t routing_id, int32_t token) override;
  void NotificationClicked(int32_t routing_id, int32_t token) override;
  void NotificationClosed(int32_t routing_id, int32_t token) override;
  void NotificationFailed(int32_t routing_id, int32_t token) override;
  void BroadcastMessage(int32_t routing_id, std::u16string name,
                        std::vector<uint8_t> message) override;
  void IndexedDBVersionChange(int32_t routing_id, int64_t connection, int64_t old_version,
                              int64_t new_version) override;
  void IndexedDBPeerChanged(int32_t routing_id, bool closed, int64_t connection) override;
  void IndexedDBTurnGranted(int32_t routing_id, int64_t ticket) override;
  void StorageChanged(int32_t routing_id, int32_t kind, std::u16string key,
                      std::u16string old_value, std::u16string new_value, std::string url,
                      bool has_key, bool has_old_value, bool has_new_value, bool reset) override;
  void ListPageResources(int32_t routing_id, ListPageResourcesCallback callback) override;
  void SerializePage(int32_t routing_id, int32_t format, std::vector<std::string> urls,
                     std::vector<std::string> relative_paths,
                     SerializePageCallback callback) override;
  void GetPrintRecord(int32_t routing_id, int32_t document_cookie, GetPrintRecordCallback callback) override;

 private:
  friend class RenderFrame;

  // A child frame the browser answered for (routing and node ids).
  RenderFrame* AddChildFrame(RenderFrame* parent, int32_t routing_id, int32_t node_id,
                             const base::UnguessableToken& token, const std::string& name);
  // The main frame of a window `opener` opened, with the browser's routing
  // and node ids, on its initial empty document; null when the ids are
  // taken by a frame the browser made otherwise. With `noopener` the frame
  // is not linked to its opener and waits for its first commit instead.
  RenderFrame* AddOpenedFrame(RenderFrame* opener, int32_t routing_id, int32_t node_id,
                              const std::string& name, bool noopener);
  // Deletes the frame and its subtree, children first.
  void RemoveFrame(int32_t routing_id);
  std::unique_ptr<DocumentEngine> CreateEngine(v8::Local<v8::Context> context, DocumentHost* host);
  // A frame asks its browser-side host for an interface.
  void RequestBrowserInterface(int32_t routing_id, const std::string& name, bool associated,
                               ipc::PipeHandle pipe);

  v8::Isolate* const isolate_;
  DocumentEngineFactory engines_;
  ContentRendererClient* client_ = nullptr;
  ipc::Receiver<Renderer> receiver_{this};
  ipc::Remote<RendererHost> host_;
  ipc::Endpoint* interface_endpoint_ = nullptr;
  std::map<int32_t, RenderFrame*> frames_;
  std::shared_ptr<void> devtools_agent_;
  // Messages to the browser wait while a child frame's reply is owed, so
  // that the browser hears the child's navigation start where the parse
  // made the child, ahead of what the document did after.
  void SendToHost(base::OnceClosure send, bool interface_request = false);
  void FlushToHost();
  // `srcdoc`: the document of an about:srcdoc child.
  void RequestChildFrame(RenderFrame* parent, uint64_t document, int32_t child_id,
                         std::string name, base::Url url, std::string srcdoc);
  struct Outgoing {
    base::OnceClosure send;
    // A frame's request for an associated browser interface.
    bool interface_request = false;
  };
  std::deque<Outgoing> outgoing_;
  int awaiting_reply_ = 0;
  struct PendingRequest {
    std::string name;
    bool associated = false;
    ipc::PipeHandle pipe;
  };
  std::map<int32_t, std::deque<PendingRequest>> pending_requests_;
};

}  // namespace platform::content
