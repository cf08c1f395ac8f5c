// One frame of this renderer: the browser names it by routing id and token.
// It owns its WebLocalFrame and loads its documents (the frame loader): a
// commit's body is read whole from its data pipe, a fresh main-world
// context is made for the document (its security token the document's
// origin) around the frame's one window object (the global proxy, handed
// from document to document), and the document runs on a DocumentEngine,
// for which the frame is the DocumentHost. What the document does goes to
// the browser as RendererHost messages.
//
// Observers hear, for each committed document, in this order:
//   WillReleaseScriptContext(old context, 0)   the previous document's
//   DidClearWindowObject()
//   DidCreateScriptContext(context, 0)
//   DidCreateDocumentElement()
//   RunScriptsAtDocumentStart()
//   RunScriptsAtDocumentEnd()                  after DOMContentLoaded
//   RunScriptsAtDocumentIdle()                 after load
//   DidMeaningfulLayout(0)                     once in the frame's life
// An isolated world's context, made on first use (WebLocalFrame), is
// announced with DidCreateScriptContext(context, world) and released, with
// WillReleaseScriptContext(context, world), just before the main world's.
// A document committed while the frame's loader is frozen is held after
// the context notices: nothing of it is parsed or run until the freeze
// ends. Script executions that wait for the load hold the frame's
// DidFinishLoad and document-idle notices until they complete.
// An error document (the URL, the error's name and its code, no script)
// gets a context and the notices up to document start, never the end or
// idle ones, and the browser hears neither its parse nor its load. When the frame goes, observers hear the last release,
// then OnDestruct (each deletes itself there or stops using the frame).
//
// Interfaces: the browser asks the frame for interfaces by name (plain ones
// through GetInterfaceRegistry(), associated ones -- ordered with the
// frame's messages -- through GetAssociatedInterfaceRegistry(); observers
// hear requests no registry takes), and the frame asks the browser's frame
// host for its interfaces with GetInterface / GetAssociatedInterface.
//
// Renderer main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/base/callback.h"
#include "platform/base/observer_list.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"

namespace platform::content {

class BodyReader;
class RenderFrame;
class RenderThread;

// The world of a frame's page scripts.
inline constexpr int32_t kMainWorldId = 0;
// What a stopped load fails with (net's aborted code).
inline constexpr int32_t kStoppedError = -3;
// DidMeaningfulLayout's kinds: the first one the frame lays out.
inline constexpr int32_t kVisuallyNonEmptyLayout = 0;

class RenderFrameObserver {
 public:
  RenderFrameObserver(const RenderFrameObserver&) = delete;
  RenderFrameObserver& operator=(const RenderFrameObserver&) = delete;

  virtual void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) {}
  virtual void DidClearWindowObject() {}
  virtual void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) {}
  virtual void DidCreateDocumentElement() {}
  virtual void RunScriptsAtDocumentStart() {}
  virtual void RunScriptsAtDocumentEnd() {}
  virtual void RunScriptsAtDocumentIdle() {}
  virtual void DidMeaningfulLayout(int32_t layout_type) {}
  // A message of the browser's extension layer for the frame's world
  // `world_id` (JSON text), and the browser's list of its session's
  // extensions (JSON text).
  virtual void OnExtensionMessage(int32_t world_id, const std::string& message) {}
  virtual void OnExtensionList(const std::string& extensions) {}
  // An interface the browser asked this frame for that no registry binds:
  // true when taken (then `*pipe` is the observer's).
  virtual bool OnInterfaceRequestForFrame(const std::string& name, ipc::PipeHandle* pipe) {
    return false;
  }
  // The frame is going: the observer is removed after this returns and
  // may delete itself here.
  virtual void OnDestruct() = 0;

  // Null once the frame is gone.
  RenderFrame* render_frame() const { return frame_; }

 protected:
  explicit RenderFrameObserver(RenderFrame* frame);
  virtual ~RenderFrameObserver();

 private:
  friend class RenderFrame;
  RenderFrame* frame_;
};

// Binders by interface name.
class FrameInterfaceRegistry {
 public:
  using Binder = base::RepeatingCallback<void(ipc::PipeHandle)>;
  // Replaces an earlier binder of the name.
  void AddInterface(std::string name, Binder binder) { binders_[std::move(name)] = binder; }
  void RemoveInterface(const std::string& name) { binders_.erase(name); }
  // Runs the name's binder with the pipe: false (pipe untouched) for none.
  bool TryBind(const std::string& name, ipc::PipeHandle* pipe);

 private:
  std::map<std::string, Binder, std::less<>> binders_;
};

// What a frame's documents run on; the default is DocumentEngine::Create.
using DocumentEngineFactory = base::RepeatingCallback<std::unique_ptr<DocumentEngine>(
    v8::Isolate*, v8::Local<v8::Context>, DocumentHost*)>;

class RenderFrame : public DocumentHost {
 public:
  static RenderFrame* FromRoutingID(int32_t routing_id);
  static RenderFrame* FromWebFrame(const WebLocalFrame* frame);

  RenderFrame(const RenderFrame&) = delete;
  RenderFrame& operator=(const RenderFrame&) = delete;

  int32_t GetRoutingID() const { return routing_id_; }
  int32_t GetFrameTreeNodeId() const { return node_id_; }
  const base::UnguessableToken& GetFrameToken() const { return token_; }
  WebLocalFrame* GetWebFrame() { return web_frame_.get(); }
  const WebLocalFrame* GetWebFrame() const { return web_frame_.get(); }
  bool IsMainFrame() const { return web_frame_->IsMainFrame(); }
  // kRendererFlag* bits of the page's preferences.
  uint32_t renderer_flags() const { return renderer_flags_; }
  const std::string& accept_languages() const { return accept_languages_; }
  const std::string& user_agent() const { return user_agent_; }
  RenderThread* render_thread() const { return thread_; }

  void AddObserver(RenderFrameObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(RenderFrameObserver* observer) { observers_.RemoveObserver(observer); }

  // What the browser may ask this frame for.
  FrameInterfaceRegistry* GetInterfaceRegistry() { return &interfaces_; }
  FrameInterfaceRegistry* GetAssociatedInterfaceRegistry() { return &associated_interfaces_; }
  // Asks the browser's frame host to bind `pipe` to the interface `name`;
  // a name it has no binder for closes the pipe.
  void GetInterface(const std::string& name, ipc::PipeHandle pipe);
  void GetAssociatedInterface(const std::string& name, ipc::PipeHandle pipe);
  template <typename I>
  void GetInterface(const std::string& name, ipc::PendingReceiver<I> receiver) {
    GetInterface(name, receiver.PassPipe());
  }
  template <typename I>
  void GetAssociatedInterface(const std::string& name, ipc::PendingReceiver<I> receiver) {
    GetAssociatedInterface(name, receiver.PassPipe());
  }

  // The committed document's, while it runs.
  DocumentEngine* document_engine() const { return engine_.get(); }
  bool is_loading() const { return loading_; }
  // The committed document is the one shown for a failed load.
  bool IsErrorDocument() const { return error_document_; }

  base::WeakPtr<RenderFrame> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // DocumentHost
  net::URLLoaderFactory* GetSubresourceLoaderFactory() override;
  void PreconnectHint(const base::Url& url, bool allow_credentials) override;
  void DidCreateDocumentElement() override;
  void TitleChanged(const std::string& title) override;
  void DocumentChanged() override;
  void FaviconURLsChanged(std::vector<FaviconURL> urls) override;
  void ThemeColorChanged(std::optional<uint32_t> argb) override;
  void DOMContentLoaded() override;
  void DocumentLoaded() override;
  int32_t CreateChildFrame(const std::string& name, const base::Url& url) override;
  int32_t CreateSrcdocChildFrame(const std::string& name, const std::string& srcdoc) override;
  void RemoveChildFrame(int32_t child) override;
  v8::MaybeLocal<v8::Object> ChildFrameWindow(int32_t child) override;
  v8::MaybeLocal<v8::Object> ParentFrameWindow() override;
  v8::MaybeLocal<v8::Object> TopFrameWindow() override;
  v8::MaybeLocal<v8::Object> OpenerFrameWindow() override;
  void DisownOpener() override;
  void BeginNavigation(const base::Url& url, const std::string& method, std::string body,
                       bool replace, bool user_gesture) override;
  void DidNavigateSameDocument(const base::Url& url, bool replace) override;
  void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                      const std::string& source) override;
  std::string GetCookies(const base::Url& url) override;
  void SetCookie(const base::Url& url, const std::string& line) override;
  bool OpenStorageArea(int32_t kind, const std::string& storage_key,
                       std::vector<std::u16string>* keys,
                       std::vector<std::u16string>* values) override;
  void SetStorageItem(int32_t kind, const std::string& storage_key, const std::u16string& key,
                      const std::u16string& value) override;
  void RemoveStorageItem(int32_t kind, const std::string& storage_key,
                         const std::u16string& key) override;
  void ClearStorageArea(int32_t kind, const std::string& storage_key) override;
  void JoinBroadcastChannel(const std::string& storage_key, const std::u16string& name) override;
  void LeaveBroadcastChannel(const std::string& storage_key, const std::u16string& name) override;
  void PostBroadcastMessage(const std::string& storage_key, const std::u16string& name,
                            std::vector<uint8_t> message) override;
  void RegisterBlobUrl(const std::string& origin, const std::string& url, const std::string& type,
                       const std::string& bytes) override;
  void RevokeBlobUrl(const std::string& origin, const std::string& url) override;
  bool ReadBlobUrl(const std::string& origin, const std::string& url, std::string* type,
                   std::string* bytes) override;
  bool OpenIndexedDB(const std::string& storage_key, const std::u16string& name,
                     StoredIndexedDB* out) override;
  bool CommitIndexedDB(const std::string& storage_key, const std::u16string& name,
                       IndexedDBChanges changes, std::pair<int64_t, int64_t>* generations) override;
  bool AcquireIndexedDBTurn(const std::string& storage_key, const std::u16string& name,
                            int64_t* ticket, bool* granted) override;
  void ReleaseIndexedDBTurn(int64_t ticket) override;
  bool ConnectIndexedDB(bool connect, const std::string& storage_key, const std::u16string& name,
                        int64_t* connection, std::vector<int64_t>* peers) override;
  void IndexedDBConnectionChanged(bool closed, int64_t connection) override;
  void SendIndexedDBVersionChange(const std::string& storage_key, const std::u16string& name,
                                  int64_t connection, int64_t old_version,
                                  int64_t new_version) override;
  bool RefreshIndexedDB(const std::string& storage_key, const std::u16string& name,
                        int64_t generation, IndexedDBRefresh* out) override;
  bool ListIndexedDB(const std::string& storage_key,
                     std::vector<std::pair<std::u16string, int64_t>>* out) override;
  bool DeleteIndexedDB(const std::string& storage_key, const std::u16string& name) override;
  bool ScriptedPrint() override;
  bool RunDialog(JavaScriptDialogType type, const std::u16string& message,
                 const std::u16string& default_text, std::u16string* input) override;
  v8::MaybeLocal<v8::Object> OpenWindow(const std::string& url, const std::string& name,
                                        const std::string& features) override;
  void CloseWindow() override;
  void BeforeUnloadHandlersChanged(bool present) override;
  void FullscreenRequested(bool enter) override;
  void CursorChanged(int32_t type, std::vector<uint8_t> png, int32_t hotspot_x, int32_t hotspot_y,
                     double scale) override;
  void RequestPermission(int32_t kind, std::function<void(bool granted)> done) override;
  bool CheckPermission(int32_t kind) override;
  void RequestPointerLock(bool user_gesture, std::function<void(int32_t result)> done) override;
  void RequestKeyboardLock(bool esc_key_locked, std::function<void(bool allowed)> done) override;
  void ConnectWebSocket(const base::Url& url, std::vector<std::string> protocols,
                        ipc::PendingRemote<net::WebSocketHandshakeClient> client) override;
  void RunFileChooser(int32_t mode, const std::u16string& title, const std::string& default_name,
                      std::vector<std::u16string> accept_types, FilesChosenCallback done) override;
  std::optional<std::vector<uint8_t>> ReadChosenFile(const std::string& path) override;
  void DownloadUrl(const base::Url& url, const std::string& suggested_name) override;
  void SetAppBadge(std::optional<uint64_t> number) override;
  void AudibleChanged(bool audible) override;
  void FrameFocused() override;
  void TextSelectionChanged(bool has_selection) override;
  bool AllowStorageAccess(int32_t kind) override;
  int32_t ShowNotification(NotificationRequest request) override;
  void CloseNotification(int32_t token) override;
  // A notification sent as it is, whatever its number and sizes, as a
  // renderer of its own making could.
  void SendNotification(int32_t token, NotificationRequest request);
  // The same naming any routing id, on `frame`'s channel; and a close of
  // any number.
  static void SendForFrame(RenderFrame* frame, int32_t routing_id, int32_t token,
                           NotificationRequest request);
  void SendCloseNotification(int32_t token);
  void ClearAppBadge() override;
  bool IsFrontEndDocument(const base::Url& url) override;
  void SendFrontEndMessage(std::string message) override;
  bool IsWebUIDocument(const base::Url& url) override;
  void SendWebUIMessage(std::string message, std::string args) override;
  // A call of an extension function from world `world_id`; `done` hears
  // the outcome (ExtensionCallOutcome's values), the results (a JSON list)
  // and the error text; 0 when the browser dropped it.
  using ExtensionRequestDone =
      base::OnceCallback<void(uint32_t outcome, std::string results, std::string error)>;
  void SendExtensionRequest(int32_t world_id, std::string name, std::string arguments,
                            ExtensionRequestDone done);
  void SendExtensionMessage(int32_t world_id, std::string message);
  void DispatchExtensionMessage(int32_t world_id, const std::string& message);
  void DispatchExtensionList(const std::string& extensions);
  // The badge as the page's calls send it, but with any number (0 too),
  // as a renderer of its own making could.
  void SendBadgeNumber(std::optional<int64_t> number);
  void RequestHidDevice(std::vector<HidFilter> filters, std::vector<HidFilter> exclusion_filters,
                        HidDevicesCallback done) override;
  void GetHidDevices(HidDevicesCallback done) override;
  void ForgetHidDevice(const std::string& guid, std::function<void(bool)> done) override;
  void DispatchHidNotice(bool connected, HidDeviceItem device);
  void RequestSerialPort(std::vector<SerialFilter> filters, std::vector<std::string> allowed_class_ids,
                         SerialPortsCallback done) override;
  void GetSerialPorts(SerialPortsCallback done) override;
  void ForgetSerialPort(const std::string& token, std::function<void(bool)> done) override;
  void DispatchSerialNotice(bool connected, SerialPortItem port);
  void RequestUsbDevice(std::vector<UsbFilter> filters, std::vector<UsbFilter> exclusion_filters,
                        UsbDevicesCallback done) override;
  void GetUsbDevices(UsbDevicesCallback done) override;
  void ForgetUsbDevice(const std::string& guid, std::function<void(bool)> done) override;
  void DispatchUsbNotice(bool connected, UsbDeviceItem device);
  void RequestBluetoothDevice(bool accept_all, std::vector<std::string> names,
                              std::vector<std::string> name_prefixes,
                              BluetoothDeviceCallback done) override;
  void RequestMediaStream(int32_t audio_type, int32_t video_type,
                          MediaStreamCallback done) override;

  // DocumentHost: an edited field's text to the frame's text-check client
  // (render_frame_find.cc).
  void RequestTextCheck(int32_t field, const std::u16string& text) override;
  void ShowAutofillPopup(int32_t field, double x, double y, double width, double height,
                         std::vector<std::u16string> values, std::vector<std::u16string> labels,
                         bool rtl) override;
  void HideAutofillPopup() override;
  // The browser's spell checker on `text`; `done` hears the marks (none
  // when no answer comes).
  void SendTextCheck(const std::u16string& text,
                     base::OnceCallback<void(std::vector<std::pair<int32_t, int32_t>>)> done);
  // The browser's spell checker on one word, waiting for its answer:
  // false when none came (nothing was checked).
  bool CheckSpelling(const std::u16string& word, bool* misspelled,
                     std::vector<std::u16string>* suggestions);

  // This frame and its descendants in this renderer, pre-order.
  void CollectLocalFrames(std::vector<RenderFrame*>* out);

  // An awaited execution's promise settled (its then-handlers call this).
  void SettleAwaited(uint64_t id, bool rejected, v8::Local<v8::Value> value);

 private:
  friend class RenderThread;
  friend class WebLocalFrame;

  RenderFrame(RenderThread* thread, const CreateFrameParams& params, RenderFrame* parent);
  ~RenderFrame() override;

  // The browser's messages for this frame (RenderThread routes them).
  void CommitNavigation(CommitNavigationParams params,
                        std::optional<ipc::DataPipeConsumerHandle> body,
                        PendingRemote<net::URLLoaderFactory> factory,
                        PendingRemote<net::URLLoaderFactory> network_factory = {});
  void CommitFailedNavigation(int64_t navigation_id, base::Url url, int32_t error);
  void CommitSameDocument(int64_t navigation_id, base::Url url);
  void Stop();
  void FocusFromEdge(bool reverse);
  // The page operations (render_frame_page.cc).
  void ExecuteScript(int32_t world_id, std::u16string script, bool user_gesture,
                     bool await_promise, Renderer::ExecuteScriptCallback callback);
  void DispatchBeforeUnload(bool auto_cancel, Renderer::DispatchBeforeUnloadCallback callback);
  void ClosePage(Renderer::ClosePageCallback callback);
  void SetPageFocus(bool focused);
  void SetPageVisibility(bool visible);
  void SetPageFullscreen(bool fullscreen);
  void DispatchNotificationEvent(int32_t token, DocumentEngine::NotificationEvent event);
  void DispatchStorageChange(const DocumentEngine::StorageChange& change);
  void DispatchBroadcastMessage(const std::u16string& name, const std::vector<uint8_t>& message);
  void DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id, int64_t a,
                              int64_t b);
  // The window's title-bar area (navigator.windowControlsOverlay), kept
  // for the frame's later documents too.
  void SetTitlebarArea(const TitlebarArea& area);
  void SetViewGeometry(const ViewGeometry& geometry);
  // The display's refresh rate (0: unknown), which paces animation frames.
  void SetRefreshRate(double rate);
  void NotifyUserActivation();
  // Find in the page: this frame's documents and those of the subframes
  // below it in this renderer, in tree order (render_frame_find.cc).
  void Find(int32_t request_id, const std::u16string& text, bool forward, bool match_case,
            bool new_session);
  void StopFinding(int32_t action);
  void ReplaceMisspelling(const std::u16string& text);
  void AcceptAutofillSuggestion(int32_t field, const std::u16string& value);
  void Key(int32_t type, int32_t modifiers, int32_t key_code, std::u16string text,
           Renderer::KeyCallback callback);
  // Editing and pointer input, handed to the document.
  void EditCommand(int32_t command, int32_t start, int32_t end, const std::u16string& text,
                   Renderer::EditCommandCallback callback);
  void CopyImageAt(int32_t x, int32_t y, Renderer::CopyImageAtCallback callback);
  void Mouse(const DocumentEngine::MouseInput& input, Renderer::MouseEventCallback callback);
  void Wheel(const DocumentEngine::WheelInput& input);
  // Saving the page: its resources, and the document in a save format.
  void ListPageResources(Renderer::ListPageResourcesCallback callback);
  void SerializePage(int32_t format, std::vector<std::string> urls,
                     std::vector<std::string> relative_paths,
                     Renderer::SerializePageCallback callback);
  // Printing: the document as a print record (its visible text).
  void GetPrintRecord(int32_t document_cookie, Renderer::GetPrintRecordCallback callback);
  // The page state, given to each new document's engine.
  void ApplyPageState();
  // The title-bar area, given to a new document once its window is up.
  void ApplyTitlebarArea();
  // A main frame made for window.open: its initial empty document (of the
  // opener's origin) so that the opener gets its window at once.
  void StartInitialDocument(const std::string& origin);
  // An interface request from the browser: false when nothing took it.
  bool BindInterfaceRequest(const std::string& name, bool associated, ipc::PipeHandle pipe);

  // The previous document released, the frame's new URL and origin; the
  // new document's count.
  uint64_t BeginCommit(const base::Url& url, const std::string& origin);
  // A fresh context, the notices up to the context's, then the engine on
  // `body`.
  void StartDocument(const CommitNavigationParams& params, std::string body, bool error_page);
  // The document's child frames, its context (with the release notice)
  // and its engine.
  void ReleaseDocument();
  // The frame is going: its window, as others keep it, reads as closed.
  void MarkWindowClosed();
  // The frame's window (its global proxy), also between two documents;
  // empty before the first.
  v8::MaybeLocal<v8::Object> WindowObject();
  void EnsureDocumentElement();
  void NotifyScriptContextCreated(v8::Local<v8::Context> context, int32_t world_id);
  void NotifyScriptContextReleasing(v8::Local<v8::Context> context, int32_t world_id);
  // The document held by a freeze loads, from a task (if it is still the
  // frame's and the frame is not frozen again).
  void ResumeHeldDocumentSoon();
  void ResumeHeldDocument(uint64_t document);
  // The frame's load, once its document and every child have loaded.
  void MaybeFinishLoad();
  void ChildFinished(RenderFrame* child);
  // The browser made no frame for the child.
  void ChildRefused(int32_t child_id);
  RendererHost* host() const;
  // Through the thread's ordered queue to the browser.
  void Send(base::OnceCallback<void(RendererHost*)> send);

  RenderThread* const thread_;
  const int32_t routing_id_;
  // The document cookie of the latest print job of this frame's document.
  int32_t print_cookie_ = 0;
  const int32_t node_id_;
  // The browser's token; a frame made for window.open takes it when the
  // browser's own CreateFrame for it arrives.
  base::UnguessableToken token_;
  const uint32_t renderer_flags_;
  const std::string accept_languages_;
  const std::string user_agent_;
  RenderFrame* parent_;
  std::unique_ptr<WebLocalFrame> web_frame_;
  base::ObserverList<RenderFrameObserver> observers_;
  FrameInterfaceRegistry interfaces_;
  FrameInterfaceRegistry associated_interfaces_;

  // The document now committed. `document_` counts documents, so late work
  // of an old one (its body read, a child's reply) is dropped.
  uint64_t document_ = 0;
  std::unique_ptr<BodyReader> body_reader_;
  std::unique_ptr<DocumentEngine> engine_;
  ipc::Remote<net::URLLoaderFactory> subresource_factory_;
  // The session's network factory for the document's http(s) loads, when
  // the browser gave one: those loads then go straight to the network
  // service instead of through the browser's UI thread. Gone with the
  // service (a restart): they go through `subresource_factory_` again.
  ipc::Remote<net::URLLoaderFactory> network_factory_;
  // What the document's loads are started on: sends each to one of the two.
  class LoaderRouter;
  std::unique_ptr<LoaderRouter> loader_router_;
  // Bound on the first hint.
  ipc::Remote<net::NetworkHintsHandler> hints_;
  bool loading_ = false;
  bool document_element_ = false;
  bool parsed_ = false;
  bool engine_loaded_ = false;
  bool meaningful_layout_sent_ = false;
  bool being_deleted_ = false;
  // The committed document's load, while a freeze holds it.
  std::optional<DocumentParams> held_load_;
  // Script executions the frame's load waits for.
  int32_t load_delay_ = 0;
  // Children by the id the engine knows them by.
  struct Child {
    int32_t routing_id = 0;  // 0 until the browser answers
    base::Url url;
    bool finished = false;
  };
  std::map<int32_t, Child> children_;
  int32_t next_child_id_ = 1;
  // Page state the browser set (applied to every document of the frame).
  bool page_focused_ = false;
  bool page_visible_ = true;
  bool page_fullscreen_ = false;
  ViewGeometry view_geometry_;
  double refresh_rate_ = 0;
  // The last number given to a notification of this frame's documents.
  int32_t last_notification_token_ = 0;
  TitlebarArea titlebar_area_;
  // What the browser was last told about before-unload handlers.
  bool reported_before_unload_ = false;
  // The session history length the last commit gave.
  int32_t history_length_ = 1;
  // Made for window.open, until the browser's CreateFrame for it came.
  bool awaiting_browser_create_ = false;
  // Opened by window.open (with or without its opener): script may close
  // it, also after the opener went.
  bool script_opened_ = false;
  // The next document is the initial empty one (not parsed, not reported).
  bool initial_document_ = false;
  // The document now committed is the error document of a failed load.
  bool error_document_ = false;
  // Script executions whose promise is awaited, by id.
  uint64_t next_execution_ = 0;
  std::map<uint64_t, Renderer::ExecuteScriptCallback> awaited_;
  // The find session this frame leads: its text, case rule and the active
  // match's index among all its frames' matches (-1: none).
  struct FindSession {
    std::u16string text;
    bool match_case = false;
    int32_t active = -1;
  };
  std::optional<FindSession> find_;
  // The engine id this frame has in its parent (0 for a main frame).
  int32_t id_in_parent_ = 0;

  base::WeakPtrFactory<RenderFrame> weak_factory_{this};
};

}  // namespace platform::content
