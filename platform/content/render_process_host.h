// The browser's end of one renderer process: its id, its pid once it runs,
// the two frame pipes to it and the observers that hear it become ready
// and end. What runs the renderer is a RendererBackend: a child process,
// or an in-process stand-in for tests (ScriptedRenderer). The frames'
// messages come in here and go to the frame that their routing id names;
// a message for a frame the host does not know kills the renderer. UI
// thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/command_line.h"
#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"
#include "platform/base/termination_status.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/frame_interfaces.h"

namespace platform::content {

class BrowserContext;
class RenderFrameHost;
class RenderProcessHost;

// What runs one renderer.
class RendererBackend {
 public:
  class Client {
   public:
    virtual void OnRendererReady(int pid) = 0;
    // Once, however the renderer ended; `exit_code` is 128 + the signal
    // for a death by signal.
    virtual void OnRendererExited(base::TerminationStatus status, int exit_code) = 0;
    // A renderer frame asks its browser-side host for an interface.
    virtual void OnFrameInterfaceRequest(int32_t routing_id, const std::string& name,
                                         ipc::PipeHandle pipe) {}

   protected:
    virtual ~Client() = default;
  };

  virtual ~RendererBackend() = default;
  // Starts the renderer on its ends of the two pipes; `client` outlives the
  // backend and hears of it from the current thread's loop.
  virtual void Launch(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
                      Client* client) = 0;
  // Ends the renderer with `signal` (SIGKILL, SIGSEGV, ...).
  virtual void Kill(int signal) = 0;
  // Asks the renderer's frame for an interface; a backend that serves none
  // drops the pipe, which closes it.
  virtual void BindFrameInterface(int32_t routing_id, std::string name, ipc::PipeHandle pipe) {}
  // A round trip to the renderer's main thread: true once it answered.
  virtual void Ping(base::OnceCallback<void(bool)> done) { std::move(done).Run(false); }
};

using RendererBackendFactory = base::RepeatingCallback<std::unique_ptr<RendererBackend>()>;

// Why a renderer was killed for what it sent (names: kBadMessageReasonNames).
enum class BadMessageReason : int32_t {
  kUnknownFrame = 0,       // a frame message naming a frame not live in it
  kUnexpectedCommit,       // a commit of a navigation not sent to that frame
  kDetachMainFrame,        // a main frame reported detached
  kFrameMessageRefused,    // the frame interface refused a message
  kRuntimeMessageRefused,  // one of the runtime's interfaces refused a message
  kChannelBroken,          // the channel to the renderer broke or closed early
  kNegativeSize,           // bounds or a region with a negative size
  kSecondDialog,           // a dialog while one of the page's still waits
  kCookieOrigin,           // document.cookie of an origin not the frame's
  kBadWebSocketRequest,    // a WebSocket of another scheme or a bad subprotocol
  kNotificationReused,     // a notification number the frame already uses
  kStorageKey,             // web storage of a key not the frame's document's
  kBroadcastOrigin,        // a broadcast channel of an origin not the frame's
  kBlobUrlOrigin,          // a blob: URL of an origin not the frame's
  kDevToolsSession,        // a debugging message of a session never attached
  kIndexedDBConnection,    // an IndexedDB connection or turn the frame does not hold
  kFindReply,              // a find reply for a request the frame was not sent
};
inline constexpr int kBadMessageReasonCount = 17;

class BlobUrlRegistry;
class BroadcastChannelHub;
class DOMStorageContext;
class IndexedDBConnections;
class IndexedDBContext;

class RenderProcessHostObserver {
 public:
  virtual void RenderProcessReady(RenderProcessHost* host) {}
  virtual void RenderProcessExited(RenderProcessHost* host, base::TerminationStatus status,
                                   int exit_code) {}
  virtual void RenderProcessHostDestroyed(RenderProcessHost* host) {}

 protected:
  virtual ~RenderProcessHostObserver() = default;
};

class RenderProcessHost : public RendererBackend::Client, private RendererHost {
 public:
  // Where renderers come from, process-wide; the previous factory comes
  // back. Without one a launch fails (kLaunchFailed).
  static RendererBackendFactory SetRendererBackendFactory(RendererBackendFactory factory);
  static RenderProcessHost* FromID(int id);
  // The id of the host whose renderer process is being launched (the
  // embedder's command-line hook runs then), else 0.
  static int LaunchingID();

  // `site` is what the process's main frames share (scheme and host);
  // empty for a spare renderer's host until a page takes it. A null
  // `context` is only a spare's: the default session, made later.
  RenderProcessHost(BrowserContext* context, std::string site);
  ~RenderProcessHost() override;
  RenderProcessHost(const RenderProcessHost&) = delete;
  RenderProcessHost& operator=(const RenderProcessHost&) = delete;

  int GetID() const { return id_; }
  // 0 until the renderer is ready, and again once it has ended.
  int GetProcessId() const { return pid_; }
  const std::string& site() const { return site_; }
  BrowserContext* GetBrowserContext() const { return context_; }

  // A spare's host: launched with `switches` in place of a page's, until
  // a page takes it (TakeForPage).
  void set_spare_switches(base::CommandLine switches) {
    spare_switches_ = std::make_unique<base::CommandLine>(std::move(switches));
  }
  const base::CommandLine* spare_switches() const { return spare_switches_.get(); }
  // A page's main frame takes the spare: from here on the host serves
  // `site` in `context` only, and a later launch is the page's own.
  void TakeForPage(BrowserContext* context, std::string site);

  // Starts a renderer unless one runs (after an exit, a new one with a new
  // pid). False when it cannot be launched.
  bool Init();
  // Launched and not yet ended.
  bool IsInitializedAndNotDead() const { return backend_ != nullptr && !exited_; }
  bool IsReady() const { return pid_ != 0; }
  // Ends the renderer with `signal`; its exit is reported as usual.
  void Kill(int signal);
  // A message from the renderer that it had no business sending, or a
  // channel it broke: the reason is logged and counted and the renderer
  // killed (SIGKILL).
  void ShutdownForBadMessage(BadMessageReason reason);
  int bad_message_count() const { return bad_messages_; }
  std::optional<BadMessageReason> last_bad_message_reason() const { return last_bad_reason_; }
  // Renderers killed for `reason` in this process so far.
  static int BadMessageCount(BadMessageReason reason);

  // Asks the renderer's frame `routing_id` for the interface `name`; the
  // pipe closes when the frame has no binder for it.
  void BindFrameInterface(int32_t routing_id, std::string name, ipc::PipeHandle pipe);
  // A round trip to the renderer's main thread (false: none runs).
  void Ping(base::OnceCallback<void(bool)> done);

  // The renderer's frame interface; null unless initialised.
  Renderer* GetRenderer() const { return renderer_.get(); }
  // Another page changed (or the session cleared) a storage area the
  // frame's document opened.
  void NotifyStorageChanged(int32_t routing_id, int32_t kind, std::u16string key,
                            std::u16string old_value, std::u16string new_value, std::string url,
                            bool has_key, bool has_old_value, bool has_new_value, bool reset);

  // A message another context posted to a broadcast channel the frame's
  // document holds.
  void NotifyBroadcastMessage(int32_t routing_id, const std::u16string& name,
                              const std::vector<uint8_t>& message);
  // IndexedDB of the session: the frame's connection is told its version
  // changes; another document's connection to a database the frame is at
  // closed (or stays open after being told); the frame's turn has come.
  void NotifyIndexedDBVersionChange(int32_t routing_id, int64_t connection, int64_t old_version,
                                    int64_t new_version);
  void NotifyIndexedDBConnectionChanged(int32_t routing_id, bool closed, int64_t connection);
  void NotifyIndexedDBTurnGranted(int32_t routing_id, int64_t ticket);

  void AddObserver(RenderProcessHostObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(RenderProcessHostObserver* observer) { observers_.RemoveObserver(observer); }

  int AllocateRoutingId() { return next_routing_id_++; }
  void AddRoute(int routing_id, RenderFrameHost* frame);
  void RemoveRoute(int routing_id);
  RenderFrameHost* FindFrame(int routing_id) const;
  // A frame the browser took away while the renderer still has it (a
  // node detached from its page): what the renderer still says of it is
  // dropped, not taken for a forgery.
  void RetireRoute(int routing_id) { retired_routes_.insert(routing_id); }

  base::WeakPtr<RenderProcessHost> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // Files the user chose for one of this renderer's pages: only these may
  // it read (ReadChosenFile), for as long as the host lives.
  void GrantReadFile(const base::FilePath& path) { readable_files_.insert(path); }
  bool CanReadFile(const base::FilePath& path) const { return readable_files_.count(path) > 0; }

 private:
  // RendererBackend::Client
  void OnRendererReady(int pid) override;
  void OnRendererExited(base::TerminationStatus status, int exit_code) override;
  void OnFrameInterfaceRequest(int32_t routing_id, const std::string& name,
                               ipc::PipeHandle pipe) override;

  // RendererHost: each call goes to the frame it names.
  void DidCommit(int32_t routing_id, int64_t navigation_id, base::Url url,
                 std::string origin) override;
  void BeginNavigation(int32_t routing_id, BeginNavigationParams params) override;
  void DidCommitSameDocument(int32_t routing_id, base::Url url, bool replace) override;
  void CreateChildFrame(int32_t parent_routing_id, base::UnguessableToken token, std::string name,
                        CreateChildFrameCallback callback) override;
  void Detached(int32_t routing_id) override;
  void TitleChanged(int32_t routing_id, std::string title) override;
  void DOMContentLoaded(int32_t routing_id) override;
  void DidFinishLoad(int32_t routing_id, base::Url url) override;
  void DidFailLoad(int32_t routing_id, base::Url url, int32_t error) override;
  void FaviconURLs(int32_t routing_id, std::vector<FaviconURL> urls) override;
  void ThemeColor(int32_t routing_id, std::optional<uint32_t> color) override;
  void AudibleChanged(int32_t routing_id, bool state) override;
  void TakeFocus(int32_t routing_id, bool reverse) override;
  void Console(int32_t routing_id, int32_t level, std::string text, int32_t line,
               std::string source) override;
  void CreateNewWindow(int32_t routing_id, base::Url target_url, std::string frame_name,
                       std::string raw_features, int32_t x, int32_t y, int32_t width,
                       int32_t height, bool has_x, bool has_y, WindowOpenDisposition disposition,
                       bool user_gesture, std::string referrer, bool has_body,
                       std::vector<uint8_t> body, CreateNewWindowCallback callback) override;
  void RunDialog(int32_t routing_id, JavaScriptDialogType type, std::u16string message,
                 std::u16string default_text, RunDialogCallback callback) override;
  void ConfirmBeforeUnload(int32_t routing_id, bool is_reload,
                           ConfirmBeforeUnloadCallback callback) override;
  void ClosePageRequest(int32_t routing_id) override;
  void SetBounds(int32_t routing_id, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void TargetURL(int32_t routing_id, std::string url) override;
  void CursorChanged(int32_t routing_id, int32_t type, int32_t hotspot_x, int32_t hotspot_y,
                     double scale, std::vector<uint8_t> png) override;
  void DraggableRegions(int32_t routing_id, std::vector<DraggableRegionItem> regions) override;
  void Fullscreen(int32_t routing_id, bool enter) override;
  void RequestPointerLock(int32_t routing_id, bool user_gesture, bool last_unlocked_by_target,
                          RequestPointerLockCallback callback) override;
  void RequestKeyboardLock(int32_t routing_id, bool esc_key_locked,
                           RequestKeyboardLockCallback callback) override;
  void BeforeUnloadHandlers(int32_t routing_id, bool present) override;
  // document.cookie: only for the frame's committed origin.
  void GetCookies(int32_t routing_id, base::Url url, GetCookiesCallback callback) override;
  void SetCookie(int32_t routing_id, base::Url url, std::string line,
                 SetCookieCallback callback) override;
  // The frame `routing_id` names when `url` is of its committed origin;
  // null after killing the renderer.
  RenderFrameHost* FrameForCookieUrl(int32_t routing_id, const base::Url& url);
  void ConnectWebSocket(int32_t routing_id, base::Url url, std::vector<std::string> protocols,
                        PendingRemote<net::WebSocketHandshakeClient> client) override;
  void RunFileChooser(int32_t routing_id, int32_t mode, std::u16string title,
                      std::string default_file_name, std::vector<std::u16string> accept_types,
                      RunFileChooserCallback callback) override;
  void ReadChosenFile(int32_t routing_id, std::string path,
                      ReadChosenFileCallback callback) override;
  void DownloadUrl(int32_t routing_id, base::Url url, std::string suggested_name) override;
  // Find replies and the spell checker (web_contents_find.cc).
  void FindReply(int32_t routing_id, int32_t request_id, int32_t number_of_matches,
                 int32_t active_match_ordinal, bool final_update) override;
  void CheckSpelling(int32_t routing_id, std::u16string word,
                     CheckSpellingCallback callback) override;
  void RequestTextCheck(int32_t routing_id, std::u16string text,
                        RequestTextCheckCallback callback) override;
  void RequestMediaStream(int32_t routing_id, int32_t audio_type, int32_t video_type,
                          RequestMediaStreamCallback callback) override;
  // navigator.hid (hid_service.cc): what the embedder's HID delegate
  // decides, for the page's top-level origin.
  void RequestHidDevice(int32_t routing_id, std::vector<HidFilterItem> filters,
                        std::vector<HidFilterItem> exclusion_filters,
                        RequestHidDeviceCallback callback) override;
  void GetHidDevices(int32_t routing_id, GetHidDevicesCallback callback) override;
  void ForgetHidDevice(int32_t routing_id, std::string guid,
                       ForgetHidDeviceCallback callback) override;
  // navigator.usb (usb_service.cc), the same way.
  void RequestUsbDevice(int32_t routing_id, std::vector<UsbFilterItem> filters,
                        std::vector<UsbFilterItem> exclusion_filters,
                        RequestUsbDeviceCallback callback) override;
  void GetUsbDevices(int32_t routing_id, GetUsbDevicesCallback callback) override;
  void ForgetUsbDevice(int32_t routing_id, std::string guid,
                       ForgetUsbDeviceCallback callback) override;
  // navigator.bluetooth (bluetooth_service.cc): a scan of the device
  // service's adapter, chosen by the embedder's Bluetooth delegate.
  void RequestBluetoothDevice(int32_t routing_id, bool accept_all, std::vector<std::string> names,
                              std::vector<std::string> name_prefixes,
                              RequestBluetoothDeviceCallback callback) override;
  // navigator.serial (serial_service.cc), the same way.
  void RequestSerialPort(int32_t routing_id, std::vector<SerialFilterItem> filters,
                         std::vector<std::string> allowed_class_ids,
                         RequestSerialPortCallback callback) override;
  void GetSerialPorts(int32_t routing_id, GetSerialPortsCallback callback) override;
  void ForgetSerialPort(int32_t routing_id, base::UnguessableToken token,
                        ForgetSerialPortCallback callback) override;
  void RequestPermission(int32_t routing_id, int32_t kind,
                         RequestPermissionCallback callback) override;
  void CheckPermission(int32_t routing_id, int32_t kind, CheckPermissionCallback callback) override;
  // navigator.setAppBadge / clearAppBadge: to the embedder's badging
  // service, with the frame as the sender.
  void SetBadge(int32_t routing_id, std::optional<int64_t> number) override;
  void ClearBadge(int32_t routing_id) override;
  // A page's notifications: to the engine's page notifications, with the
  // frame as their owner.
  void ShowNotification(int32_t routing_id, int32_t token, std::u16string title,
                        std::u16string body, std::string tag, std::string icon_url,
                        std::vector<uint8_t> icon, bool silent, bool require_interaction) override;
  void CloseNotification(int32_t routing_id, int32_t token) override;
  // Web storage: only the area of the frame's own storage key.
  void OpenStorageArea(int32_t routing_id, int32_t kind, std::string storage_key,
                       OpenStorageAreaCallback callback) override;
  void SetStorageItem(int32_t routing_id, int32_t kind, std::string storage_key,
                      std::u16string key, std::u16string value) override;
  void RemoveStorageItem(int32_t routing_id, int32_t kind, std::string storage_key,
                         std::u16string key) override;
  void ClearStorageArea(int32_t routing_id, int32_t kind, std::string storage_key) override;
  // Broadcast channels of the frame's own origin only.
  void JoinBroadcastChannel(int32_t routing_id, std::string storage_key,
                            std::u16string name) override;
  void LeaveBroadcastChannel(int32_t routing_id, std::string storage_key,
                             std::u16string name) override;
  void PostBroadcastMessage(int32_t routing_id, std::string storage_key, std::u16string name,
                            std::vector<uint8_t> message) override;
  // The session's broadcast channels when `storage_key` is the origin of
  // the frame's document; null after killing the renderer for naming
  // another (or when there is no session).
  BroadcastChannelHub* ChannelsForFrame(int32_t routing_id, const std::string& storage_key);
  // blob: URLs of the frame's own origin only.
  void RegisterBlobUrl(int32_t routing_id, std::string origin, std::string url, std::string type,
                       std::vector<uint8_t> bytes) override;
  void RevokeBlobUrl(int32_t routing_id, std::string origin, std::string url) override;
  void ReadBlobUrl(int32_t routing_id, std::string origin, std::string url,
                   ReadBlobUrlCallback callback) override;
  // The session's blob: URLs when `origin` is the origin of the frame's
  // document; null after killing the renderer for naming another (or when
  // there is no session).
  BlobUrlRegistry* BlobUrlsForFrame(int32_t routing_id, const std::string& origin);
  // IndexedDB: only the databases of the frame's own storage key.
  void OpenIndexedDB(int32_t routing_id, std::string storage_key, std::u16string name,
                     OpenIndexedDBCallback callback) override;
  void CommitIndexedDB(int32_t routing_id, std::string storage_key, std::u16string name,
                       int64_t version, bool whole, std::u16string schema,
                       std::vector<std::u16string> cleared, std::vector<std::u16string> stores,
                       std::vector<std::u16string> keys, std::vector<std::u16string> values,
                       std::vector<std::u16string> removed_stores,
                       std::vector<std::u16string> removed_keys,
                       CommitIndexedDBCallback callback) override;
  void DeleteIndexedDB(int32_t routing_id, std::string storage_key, std::u16string name,
                       DeleteIndexedDBCallback callback) override;
  void ScriptedPrint(int32_t routing_id, int32_t document_cookie, ScriptedPrintCallback callback) override;
  void AcquireIndexedDBTurn(int32_t routing_id, std::string storage_key, std::u16string name,
                            AcquireIndexedDBTurnCallback callback) override;
  void ReleaseIndexedDBTurn(int32_t routing_id, int64_t ticket) override;
  void ConnectIndexedDB(int32_t routing_id, bool connect, std::string storage_key,
                        std::u16string name, ConnectIndexedDBCallback callback) override;
  void IndexedDBConnectionChanged(int32_t routing_id, bool closed, int64_t connection) override;
  void SendIndexedDBVersionChange(int32_t routing_id, std::string storage_key, std::u16string name,
                                  int64_t connection, int64_t old_version,
                                  int64_t new_version) override;
  void RefreshIndexedDB(int32_t routing_id, std::string storage_key, std::u16string name,
                        int64_t generation, RefreshIndexedDBCallback callback) override;
  void ListIndexedDB(int32_t routing_id, std::string storage_key,
                     ListIndexedDBCallback callback) override;
  // The session's connections (null when there is no session).
  IndexedDBConnections* IndexedDBConnectionsOf() const;
  void DevToolsFrontEndMessage(int32_t routing_id, std::string message) override;
  void WebUISend(int32_t routing_id, std::string message, std::string args) override;
  void ExtensionRequest(int32_t routing_id, int32_t world_id, std::string name,
                        std::string arguments, ExtensionRequestCallback callback) override;
  void ExtensionHostMessage(int32_t routing_id, int32_t world_id, std::string message) override;
  void DocumentChanged(int32_t routing_id) override;
  void ShowAutofillPopup(int32_t routing_id, int32_t field, double x, double y, double width,
                         double height, std::vector<std::u16string> values,
                         std::vector<std::u16string> labels) override;
  void HideAutofillPopup(int32_t routing_id) override;
  // The session's databases when `storage_key` is the frame's document's;
  // null after killing the renderer (or when the session has none).
  IndexedDBContext* IndexedDBFor(int32_t routing_id, const std::string& storage_key);
  // The frame `routing_id` names when `storage_key` is its document's,
  // with the session's storage and the page's namespace; null after
  // killing the renderer (or when the session has no storage).
  RenderFrameHost* FrameForStorage(int32_t routing_id, const std::string& storage_key,
                                   DOMStorageContext** storage, uint64_t* namespace_id);
  // The frame `routing_id` names, or null after killing the renderer.
  RenderFrameHost* FrameOrKill(int32_t routing_id);

  const int id_;
  BrowserContext* context_;
  std::string site_;
  std::unique_ptr<base::CommandLine> spare_switches_;
  int pid_ = 0;
  bool exited_ = false;
  int bad_messages_ = 0;
  std::optional<BadMessageReason> last_bad_reason_;
  bool killed_for_bad_message_ = false;
  int next_routing_id_ = 1;
  std::unique_ptr<RendererBackend> backend_;
  ipc::Remote<Renderer> renderer_;
  ipc::Receiver<RendererHost> host_receiver_{this};
  std::map<int, RenderFrameHost*> routes_;
  std::set<int> retired_routes_;
  base::ObserverList<RenderProcessHostObserver> observers_;
  std::set<base::FilePath> readable_files_;
  base::WeakPtrFactory<RenderProcessHost> weak_factory_{this};
};

}  // namespace platform::content
