// The engine of one document in a renderer frame: it gives the frame's
// main-world context a DOM and the page globals, parses the committed body,
// runs the document's scripts and reports what the frame tells the browser.
//
// The frame (its loader) owns the engine and implements DocumentHost; the
// engine calls the host synchronously, on the renderer's main thread, from
// inside its own tasks. Everything here runs on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/base/url.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/view_geometry.h"
#include "platform/print/print_record.h"
#include "platform/ipc/cloneable_message.h"

namespace platform::net {
class URLLoaderFactory;
}

namespace platform::content {

// A console line's level, as the browser's log and the page's console event
// number them.
enum class ConsoleLevel : int32_t { kVerbose = 0, kInfo = 1, kWarning = 2, kError = 3 };

struct DocumentParams {
  base::Url url;
  // Serialised origin ("null" for an opaque one); also the context's
  // security token, which the frame sets before the engine runs.
  std::string origin;
  // The URL standing for that origin (the creator's for about:blank and
  // about:srcdoc): what secure context and storage keys come from.
  base::Url origin_url;
  std::string mime_type;
  // The whole body, read from the commit's data pipe.
  std::string body;
  bool is_main_frame = true;
  // The frame's session history as the commit gave it.
  int32_t history_offset = 0;
  int32_t history_length = 1;
};

// IndexedDB of a document's storage key, the browser's side of it: a
// database as stored (false when no answer came), a finished transaction's
// changes (true once written), a database's deletion, and the session's
// coordination (see IndexedDBConnections). A document's host, and the road
// of its dedicated workers to it.
class IndexedDBHost {
 public:
  virtual ~IndexedDBHost() = default;
  struct StoredIndexedDB {
    bool found = false;
    int64_t version = 0;
    std::u16string schema;
    std::vector<std::u16string> stores, keys, values;
  };
  struct IndexedDBChanges {
    int64_t version = 1;
    bool whole = false;
    std::u16string schema;
    std::vector<std::u16string> cleared, stores, keys, values, removed_stores, removed_keys;
  };
  virtual bool OpenIndexedDB(const std::string& storage_key, const std::u16string& name,
                             StoredIndexedDB* out) {
    return false;
  }
  // `generations`: the database's generation just before and after.
  virtual bool CommitIndexedDB(const std::string& storage_key, const std::u16string& name,
                               IndexedDBChanges changes, std::pair<int64_t, int64_t>* generations) {
    return false;
  }
  virtual bool DeleteIndexedDB(const std::string& storage_key, const std::u16string& name) {
    return false;
  }
  // The session's side of the document's IndexedDB connections: turns at
  // opening or deleting a database, the document's connections and the
  // other documents' ones, version changes told to those, a copy brought
  // up to date (the changes since its generation, or the database whole),
  // and the databases of the storage key. False: no answer came.
  struct IndexedDBRefresh {
    int64_t generation = 0;
    int64_t version = 0;
    bool whole = false;
    bool found = false;
    std::u16string schema, kinds;
    std::vector<std::u16string> stores, keys, values;
  };
  virtual bool AcquireIndexedDBTurn(const std::string& storage_key, const std::u16string& name,
                                    int64_t* ticket, bool* granted) {
    return false;
  }
  virtual void ReleaseIndexedDBTurn(int64_t ticket) {}
  virtual bool ConnectIndexedDB(bool connect, const std::string& storage_key,
                                const std::u16string& name, int64_t* connection,
                                std::vector<int64_t>* peers) {
    return false;
  }
  virtual void IndexedDBConnectionChanged(bool closed, int64_t connection) {}
  virtual void SendIndexedDBVersionChange(const std::string& storage_key,
                                          const std::u16string& name, int64_t connection,
                                          int64_t old_version, int64_t new_version) {}
  virtual bool RefreshIndexedDB(const std::string& storage_key, const std::u16string& name,
                                int64_t generation, IndexedDBRefresh* out) {
    return false;
  }
  virtual bool ListIndexedDB(const std::string& storage_key,
                             std::vector<std::pair<std::u16string, int64_t>>* out) {
    return false;
  }
};

class DocumentHost : public IndexedDBHost {
 public:
  virtual ~DocumentHost() = default;

  // The loader for the document's sub-resources (scripts, style sheets,
  // images, fetch, XMLHttpRequest); null: they fail as network errors.
  virtual net::URLLoaderFactory* GetSubresourceLoaderFactory() = 0;
  // The document hints that it will soon load from `url`'s origin.
  virtual void PreconnectHint(const base::Url& url, bool allow_credentials) {}
  // An edited field's text (the document's own number for the field), for
  // the frame's spell checker: the marks come back through
  // DocumentEngine::SetSpellingMarks, unless the frame checks nothing.
  virtual void RequestTextCheck(int32_t field, const std::u16string& text) {}
  // A text field's suggestions (its data list) for the browser's popup:
  // `field` is the document's number for the field, the bounds its box in
  // the frame's view. The renderer's lists are already cut to the limits.
  // `rtl`: the field's text reads right to left.
  virtual void ShowAutofillPopup(int32_t field, double x, double y, double width, double height,
                                 std::vector<std::u16string> values,
                                 std::vector<std::u16string> labels, bool rtl) {}
  virtual void HideAutofillPopup() {}

  // Notices, each at the moment the document reaches it.
  virtual void DidCreateDocumentElement() = 0;
  virtual void TitleChanged(const std::string& title) = 0;  // UTF-8
  // The document's tree changed or animation-frame callbacks ran.
  virtual void DocumentChanged() {}
  virtual void FaviconURLsChanged(std::vector<FaviconURL> urls) = 0;
  // ARGB; none when the document declares no (valid) colour.
  virtual void ThemeColorChanged(std::optional<uint32_t> argb) = 0;
  // Once, in the task that ends the parse, after the event's listeners ran.
  virtual void DOMContentLoaded() = 0;
  // Once, after the window's load event ran.
  virtual void DocumentLoaded() = 0;

  // An <iframe> entered the document: answers a child id (0: refused, the
  // element stays empty). The child's document commits later in a frame
  // of its own, with its own context.
  virtual int32_t CreateChildFrame(const std::string& name, const base::Url& url) = 0;
  // The same for an <iframe srcdoc>: its document is `srcdoc`, at
  // about:srcdoc, of this document's origin.
  virtual int32_t CreateSrcdocChildFrame(const std::string& name, const std::string& srcdoc) {
    return 0;
  }
  // The element left the document.
  virtual void RemoveChildFrame(int32_t child) = 0;
  // The child frame's window (its context's global) once its document
  // committed; empty before, or when the child is gone.
  virtual v8::MaybeLocal<v8::Object> ChildFrameWindow(int32_t child) = 0;
  // The window of this frame's parent, and of the top frame of its tree;
  // empty for a main frame (its own window is both) or while that frame has
  // no document. Of another origin, any property read on it throws.
  virtual v8::MaybeLocal<v8::Object> ParentFrameWindow() { return {}; }
  virtual v8::MaybeLocal<v8::Object> TopFrameWindow() { return {}; }
  // window.opener: the window of the frame whose script opened this one,
  // while that frame lives; empty for a frame no script opened, one opened
  // with noopener, or once the opener went or was disowned.
  virtual v8::MaybeLocal<v8::Object> OpenerFrameWindow() { return {}; }
  // The document set its opener to null: the link is cut for good.
  virtual void DisownOpener() {}

  // Location changes, link clicks and form submissions: the browser decides
  // and may commit a new document in this frame.
  virtual void BeginNavigation(const base::Url& url, const std::string& method,
                               std::string body, bool replace, bool user_gesture) = 0;
  // history.pushState / replaceState, fragment changes.
  virtual void DidNavigateSameDocument(const base::Url& url, bool replace) = 0;

  // console.* and uncaught errors ("Uncaught ..."), with the line and
  // source of the script that produced them.
  virtual void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                              const std::string& source) = 0;

  // alert / confirm / prompt: blocks until the browser answers; false (and
  // no input) when no answer comes.
  virtual bool RunDialog(JavaScriptDialogType type, const std::u16string& message,
                         const std::u16string& default_text, std::u16string* input) {
    return false;
  }
  // window.print: blocks until the browser answers; true when it answered
  // as a cancelled print dialog (or not at all).
  virtual bool ScriptedPrint() { return true; }
  // document.cookie of the document at `url`: what the browser lets page
  // script see (empty when none, or no answer came); and a line script
  // wrote, returning once the browser took it.
  virtual std::string GetCookies(const base::Url& url) { return {}; }
  virtual void SetCookie(const base::Url& url, const std::string& line) {}
  // Web storage of the document (kind 0 local, 1 session), under the
  // storage key it believes it has: the whole area, read once (false when
  // no answer came); then each change, told to the browser without a wait.
  virtual bool OpenStorageArea(int32_t kind, const std::string& storage_key,
                               std::vector<std::u16string>* keys,
                               std::vector<std::u16string>* values) {
    return false;
  }
  virtual void SetStorageItem(int32_t kind, const std::string& storage_key,
                              const std::u16string& key, const std::u16string& value) {}
  virtual void RemoveStorageItem(int32_t kind, const std::string& storage_key,
                                 const std::u16string& key) {}
  virtual void ClearStorageArea(int32_t kind, const std::string& storage_key) {}
  // Broadcast channels of the document's origin (`storage_key`, as it
  // believes it): the names it holds, and a message posted to one, already
  // serialised.
  virtual void JoinBroadcastChannel(const std::string& storage_key, const std::u16string& name) {}
  virtual void LeaveBroadcastChannel(const std::string& storage_key, const std::u16string& name) {}
  virtual void PostBroadcastMessage(const std::string& storage_key, const std::u16string& name,
                                    std::vector<uint8_t> message) {}
  // blob: URLs of the document's origin (as it believes it) shared with
  // the session's other renderers: one its script made, one it revoked,
  // and another renderer's it reads (false when none of that origin).
  virtual void RegisterBlobUrl(const std::string& origin, const std::string& url,
                               const std::string& type, const std::string& bytes) {}
  virtual void RevokeBlobUrl(const std::string& origin, const std::string& url) {}
  virtual bool ReadBlobUrl(const std::string& origin, const std::string& url, std::string* type,
                           std::string* bytes) {
    return false;
  }
  // window.open: the new window's global, in this renderer; empty when the
  // browser refused it.
  virtual v8::MaybeLocal<v8::Object> OpenWindow(const std::string& url, const std::string& name,
                                                const std::string& features) {
    return {};
  }
  // window.close() from the document (the host decides whether it may).
  virtual void CloseWindow() {}
  // Whether the document now has before-unload handlers.
  virtual void BeforeUnloadHandlersChanged(bool present) {}
  // An element asked for (true) or gave up (false) full screen.
  virtual void FullscreenRequested(bool enter) {}
  // The cursor over the document changed: the platform's cursor type; a
  // custom one (45) comes with its PNG, hotspot and scale.
  virtual void CursorChanged(int32_t type, std::vector<uint8_t> png, int32_t hotspot_x,
                             int32_t hotspot_y, double scale) {}
  // A page WebSocket's handshake, through the browser; the default drops
  // the client, which fails it.
  virtual void ConnectWebSocket(const base::Url& url, std::vector<std::string> protocols,
                                ipc::PendingRemote<net::WebSocketHandshakeClient> client) {}
  // A file input asks the browser for files (mode 0 one, 1 several, 2 a
  // folder's files); `done` runs later with the chosen files' paths and
  // display names, canceled and none when the user chose nothing. It may
  // run after the document went.
  using FilesChosenCallback = std::function<void(bool canceled, std::vector<std::string> paths,
                                                 std::vector<std::u16string> names)>;
  virtual void RunFileChooser(int32_t mode, const std::u16string& title,
                              const std::string& default_name,
                              std::vector<std::u16string> accept_types, FilesChosenCallback done) {
    done(true, {}, {});
  }
  // A link with a download attribute was followed: the browser decides
  // whether `url` becomes a download (named `suggested_name` if it can).
  virtual void DownloadUrl(const base::Url& url, const std::string& suggested_name) {}
  // navigator.setAppBadge with a number above 0 (none: a badge without a
  // number), and clearAppBadge: told to the browser, which answers nothing.
  virtual void SetAppBadge(std::optional<uint64_t> number) {}
  virtual void ClearAppBadge() {}
  // The document started or stopped playing media that is not muted (no
  // sound is made): the browser counts the page audible while it does.
  virtual void AudibleChanged(bool audible) {}
  // Focus moved into this document (an element of it took the focus), and
  // the document's text selection became non-empty or empty: the browser
  // prints a focused frame that holds a selection.
  virtual void FrameFocused() {}
  virtual void TextSelectionChanged(bool has_selection) {}
  // Whether the document may use script storage of `kind` (0 local, 1
  // session, 2 IndexedDB): the frame's content settings decide.
  virtual bool AllowStorageAccess(int32_t kind) { return true; }
  // Whether the document at `url` in this frame is the DevTools front end:
  // only then does its world get the front-end host object.
  virtual bool IsFrontEndDocument(const base::Url& url) { return false; }
  // The front end's message to its embedder (JSON text).
  virtual void SendFrontEndMessage(std::string message) {}
  // Whether the document at `url` in this frame is a built-in page that
  // may message its browser end, and such a message (a name and its
  // arguments as a JSON list).
  virtual bool IsWebUIDocument(const base::Url& url) { return false; }
  virtual void SendWebUIMessage(std::string message, std::string args) {}
  // A page's `new Notification`, with the bytes its icon URL gave (empty
  // for none). The answer is the frame's number for it, 0 when nothing
  // was sent (a field beyond what the browser takes); what became of it
  // comes back through DocumentEngine::DispatchNotificationEvent.
  struct NotificationRequest {
    std::u16string title;
    std::u16string body;
    std::string tag;
    std::string icon_url;
    std::vector<uint8_t> icon;
    bool silent = false;
    bool require_interaction = false;
  };
  virtual int32_t ShowNotification(NotificationRequest request) { return 0; }
  virtual void CloseNotification(int32_t token) {}
  // getUserMedia / getDisplayMedia: the browser's result code and, for a
  // granted request, each track's kind (the engine's media-stream type)
  // and label. `done` may run after the document went.
  using MediaStreamCallback =
      std::function<void(int32_t result, std::vector<std::pair<int32_t, std::string>> tracks)>;
  virtual void RequestMediaStream(int32_t audio_type, int32_t video_type, MediaStreamCallback done) {
    done(12, {});
  }
  // navigator.hid. A filter's parts are -1 when absent (the page's script
  // has checked their shape; the browser checks again). A device is its
  // GUID, ids, product name and (usage page, usage) collections; the
  // answers may come after the document went.
  struct HidFilter {
    int32_t vendor_id = -1;
    int32_t product_id = -1;
    int32_t usage_page = -1;
    int32_t usage = -1;
  };
  struct HidDevice {
    std::string guid;
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    std::string product_name;
    std::vector<std::pair<int32_t, int32_t>> collections;
  };
  using HidDevicesCallback = std::function<void(std::vector<HidDevice> devices)>;
  virtual void RequestHidDevice(std::vector<HidFilter> filters,
                                std::vector<HidFilter> exclusion_filters, HidDevicesCallback done) {
    done({});
  }
  virtual void GetHidDevices(HidDevicesCallback done) { done({}); }
  virtual void ForgetHidDevice(const std::string& guid, std::function<void(bool)> done) {
    done(false);
  }
  // navigator.serial, the same way: a filter's ids are -1 when absent, its
  // class id empty; a port is its token's text, its ids (-1 when absent)
  // and its class id (empty for none).
  struct SerialFilter {
    int32_t vendor_id = -1;
    int32_t product_id = -1;
    std::string bluetooth_service_class_id;
  };
  struct SerialPort {
    std::string token;
    int32_t vendor_id = -1;
    int32_t product_id = -1;
    std::string bluetooth_service_class_id;
  };
  using SerialPortsCallback = std::function<void(std::vector<SerialPort> ports)>;
  virtual void RequestSerialPort(std::vector<SerialFilter> filters,
                                 std::vector<std::string> allowed_class_ids,
                                 SerialPortsCallback done) {
    done({});
  }
  virtual void GetSerialPorts(SerialPortsCallback done) { done({}); }
  virtual void ForgetSerialPort(const std::string& token, std::function<void(bool)> done) {
    done(false);
  }
  // navigator.usb, the same way: a filter's parts are -1 when absent (the
  // serial number is given only with `has_serial_number`); a device is
  // its GUID, nine descriptor codes, ids and names (absent ones unset).
  struct UsbFilter {
    int32_t vendor_id = -1;
    int32_t product_id = -1;
    int32_t class_code = -1;
    int32_t subclass_code = -1;
    int32_t protocol_code = -1;
    bool has_serial_number = false;
    std::string serial_number;
  };
  struct UsbDevice {
    std::string guid;
    std::vector<int32_t> descriptor;
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    std::optional<std::string> manufacturer_name;
    std::optional<std::string> product_name;
    std::optional<std::string> serial_number;
  };
  using UsbDevicesCallback = std::function<void(std::vector<UsbDevice> devices)>;
  virtual void RequestUsbDevice(std::vector<UsbFilter> filters,
                                std::vector<UsbFilter> exclusion_filters, UsbDevicesCallback done) {
    done({});
  }
  virtual void GetUsbDevices(UsbDevicesCallback done) { done({}); }
  virtual void ForgetUsbDevice(const std::string& guid, std::function<void(bool)> done) {
    done(false);
  }
  // navigator.bluetooth.requestDevice: every device, or those of these
  // names or name prefixes; `done` gets the chosen device's id and name,
  // or found false.
  using BluetoothDeviceCallback =
      std::function<void(bool found, std::string id, std::string name)>;
  virtual void RequestBluetoothDevice(bool accept_all, std::vector<std::string> names,
                                      std::vector<std::string> name_prefixes,
                                      BluetoothDeviceCallback done) {
    done(false, {}, {});
  }
  // A permission of the kinds numbered as the permission layer does: the
  // browser's answer comes later (it may ask the application). The
  // defaults refuse.
  virtual void RequestPermission(int32_t kind, std::function<void(bool granted)> done) {
    done(false);
  }
  virtual bool CheckPermission(int32_t kind) { return false; }
  // Pointer lock: `done` gets 0 when locked, else the refusal's code;
  // keyboard lock: whether it was granted.
  virtual void RequestPointerLock(bool user_gesture, std::function<void(int32_t result)> done) {
    done(4);
  }
  virtual void RequestKeyboardLock(bool esc_key_locked, std::function<void(bool allowed)> done) {
    done(false);
  }
  // The bytes of a file the browser handed this frame; none for any other.
  virtual std::optional<std::vector<uint8_t>> ReadChosenFile(const std::string& path) {
    return std::nullopt;
  }
};

// What the browser tells a document with its commit, before it begins.
struct DocumentSettings {
  // Its page's preferences as they bear on it: the theme (the
  // prefers-color-scheme and forced-colors media features), the default
  // fonts and font sizes, and what the script of a file: document may read.
  DocumentPreferences preferences;
  // navigator.userAgentData.
  UserAgentMetadata user_agent_metadata;
  // document.referrer: the referrer its request carried (empty: none).
  std::string referrer;
  // navigator.userAgent: the frame's user agent (empty: the engine's own).
  std::string user_agent;
};

// What a window of another origin still offers script (its closed flag,
// close(), focus(), blur(), postMessage(), location to set (or replace),
// frames, length, opener, parent, top, self, window and its child windows by
// index; everything else of it throws a SecurityError): the frame behind
// the window answers, through the renderer that holds it. `window` is a
// window (a global proxy) of the renderer's; one made for no frame of it
// answers as closed.
class CrossOriginWindowDelegate {
 public:
  virtual ~CrossOriginWindowDelegate() = default;
  // Whether its frame is gone (the member functions then do nothing).
  virtual bool IsWindowClosed(v8::Local<v8::Object> window) = 0;
  // window.close() from another origin's script.
  virtual void CloseWindow(v8::Local<v8::Object> window) = 0;
  // Empty for none; a main frame's parent and top are its own window.
  virtual v8::MaybeLocal<v8::Object> OpenerWindow(v8::Local<v8::Object> window) = 0;
  virtual v8::MaybeLocal<v8::Object> ParentWindow(v8::Local<v8::Object> window) = 0;
  virtual v8::MaybeLocal<v8::Object> TopWindow(v8::Local<v8::Object> window) = 0;
  virtual uint32_t ChildWindowCount(v8::Local<v8::Object> window) = 0;
  virtual v8::MaybeLocal<v8::Object> ChildWindow(v8::Local<v8::Object> window, uint32_t index) = 0;
  // Sends the window's frame to `url` read against the document of `from`
  // (the calling script's context); replacing its entry when `replace`.
  virtual void NavigateWindow(v8::Local<v8::Object> window, v8::Local<v8::Context> from,
                              const std::string& url, bool replace) = 0;
  // Delivers `message`, written in `from`, as a message event of the
  // window's document from a task, when that document's origin is
  // `target_origin` ("*": any; "/": the sender's).
  virtual void PostMessageToWindow(v8::Local<v8::Object> window, v8::Local<v8::Context> from,
                                   ipc::CloneableMessage message, std::string target_origin) = 0;
};

// The keyboard event kinds Key takes (the browser's input event types).
enum class PageKeyType : int32_t { kRawKeyDown = 7, kKeyDown = 8, kKeyUp = 9, kChar = 10 };

class DocumentEngine {
 public:
  // A fresh context for a document. Its window can be reached from another
  // context only when both carry the same security token (the frame sets
  // the document's origin as its token); otherwise reading or writing any
  // of its properties throws a SecurityError.
  // `window`, when given, is the global proxy of the frame's previous
  // document, detached from its context: the new context takes it, so what
  // others keep of the frame's window reaches the new document.
  static v8::Local<v8::Context> NewDocumentContext(v8::Isolate* isolate,
                                                   v8::Local<v8::Object> window = {});

  // For an idle renderer: deserialises the next document context ahead of
  // need, so that the next NewDocumentContext without a window (a frame's
  // first document, a new window) takes it instead of making one. Only on
  // the start-up snapshot's road; one waits at most. True when one waits.
  static bool PrepareDocumentContext(v8::Isolate* isolate);

  // Who answers for windows of other origins (the renderer's thread);
  // without one, everything of such a window throws.
  static void SetCrossOriginWindowDelegate(CrossOriginWindowDelegate* delegate);

  // V8's module questions about a document's main world, answered from
  // the document's module map (one for its module scripts and for import()
  // from any of its scripts). import(): the promise of the module's
  // namespace, settled once its graph has loaded and it ran; empty for a
  // context that is no document's. import.meta: its url; false for a module
  // that is none of a document's.
  static v8::MaybeLocal<v8::Promise> ImportModuleDynamically(v8::Local<v8::Context> context,
                                                             v8::Local<v8::Value> resource_name,
                                                             v8::Local<v8::String> specifier);
  static bool InitializeImportMeta(v8::Local<v8::Context> context, v8::Local<v8::Module> module,
                                   v8::Local<v8::Object> meta);

  // Installs the page globals and the DOM into `context`, a fresh context
  // of `isolate` made for this document.
  static std::unique_ptr<DocumentEngine> Create(v8::Isolate* isolate,
                                                v8::Local<v8::Context> context,
                                                DocumentHost* host);
  virtual ~DocumentEngine() = default;

  // The settings of the document Begin (or Load) makes; the defaults
  // until it is called.
  virtual void Configure(DocumentSettings settings) {}
  // Makes the document's window and empty document at `url`, without
  // parsing or running anything of the page, so that code run in the
  // context before the page's own (a preload) finds them. Load does this
  // itself when it has not been done.
  // `origin_url` stands for the document's origin (DocumentParams).
  virtual void Begin(const base::Url& url, const base::Url& origin_url) {}
  // Parses the body and runs the document: its scripts in order, then
  // DOMContentLoaded, then (once every sub-resource and child frame the
  // document waits for is done) load.
  virtual void Load(DocumentParams params) = 0;
  // A child frame made through CreateChildFrame finished loading (or
  // failed); the document's load waits for its children.
  virtual void ChildFrameFinished(int32_t child) = 0;
  // Stops loads and timers and drops what the document holds; no host
  // call follows. The frame then releases the context.
  virtual void Shutdown() = 0;

  // The page's state as the browser sets it: focus (document.hasFocus),
  // visibility (visibilityState; a change fires visibilitychange) and full
  // screen (fullscreenElement; a change fires fullscreenchange).
  virtual void SetFocused(bool focused) {}
  virtual void SetVisible(bool visible) {}
  virtual void SetFullscreen(bool fullscreen) {}
  // The page view's size and its display (window.innerWidth, screen,
  // devicePixelRatio; a change of the view's size fires resize).
  virtual void SetViewGeometry(const ViewGeometry& geometry) {}
  // The display's refresh rate in frames a second (0: unknown), the pace
  // of requestAnimationFrame.
  virtual void SetRefreshRate(double rate) {}
  // What became of the document's notification `token`.
  enum class NotificationEvent { kShown = 0, kClicked = 1, kClosed = 2, kFailed = 3 };
  virtual void DispatchNotificationEvent(int32_t token, NotificationEvent event) {}
  // A HID device the page holds was connected or disconnected.
  virtual void DispatchHidNotice(bool connected, const DocumentHost::HidDevice& device) {}
  // A serial port the page holds was connected or disconnected.
  virtual void DispatchSerialNotice(bool connected, const DocumentHost::SerialPort& port) {}
  // A USB device the page holds was connected or disconnected.
  virtual void DispatchUsbNotice(bool connected, const DocumentHost::UsbDevice& device) {}
  // Another page changed a storage area the document opened (its storage
  // event; no key: cleared), or the session cleared it (`reset`: the
  // document's copy empties, no event).
  struct StorageChange {
    int32_t kind = 0;
    std::optional<std::u16string> key, old_value, new_value;
    std::string url;
    bool reset = false;
  };
  virtual void DispatchStorageChange(const StorageChange& change) {}
  // Another context of the document's origin posted `message` (serialised)
  // to the broadcast channel `name`.
  virtual void DispatchBroadcastMessage(const std::u16string& name,
                                        const std::vector<uint8_t>& message) {}
  // The session's IndexedDB: the document's `connection` is told its
  // version changes (kIndexedDBVersionChange, `a` old, `b` new, 0: none);
  // another document's `connection` closed (kIndexedDBConnectionClosed)
  // or stays open after being told (kIndexedDBConnectionKept); the
  // document's turn `ticket` has come (kIndexedDBTurnGranted).
  enum IndexedDBEvent : int32_t {
    kIndexedDBVersionChange = 0,
    kIndexedDBConnectionClosed = 1,
    kIndexedDBConnectionKept = 2,
    kIndexedDBTurnGranted = 3,
  };
  virtual void DispatchIndexedDBEvent(IndexedDBEvent event, int64_t id, int64_t a, int64_t b) {}
  // Runs the before-unload handlers: true when none cancelled.
  virtual bool DispatchBeforeUnload() { return true; }
  // The page is closing: its unload event.
  virtual void DispatchUnload() {}

  // Find in the page. FindMatches: the document's visible text (not
  // script, style, template or hidden elements) searched for `text`,
  // case folded unless `match_case`; the matches are kept until the next
  // call, their number returned. SelectFindMatch: match `index` of them
  // becomes the selection (-1: a selection the find made is cleared).
  // StopFinding: 0 clears that selection, 1 keeps it, 2 keeps it and
  // activates the match (a click on the link it lies in).
  virtual int32_t FindMatches(const std::u16string& text, bool match_case) { return 0; }
  virtual void SelectFindMatch(int32_t index) {}
  virtual void StopFinding(int32_t action) {}
  // Spelling. The misspelled words (start, length in UTF-16 units) the
  // spell checker found in `text`, the text `field` had when it was sent;
  // a field whose text changed since keeps no marks of it.
  virtual void SetSpellingMarks(int32_t field, const std::u16string& text,
                                const std::vector<std::pair<int32_t, int32_t>>& marks) {}
  // The misspelled word at the focused field's caret becomes `text` (an
  // input event follows); nothing without one.
  virtual void ReplaceMisspelling(const std::u16string& text) {}
  // The popup's accepted row for field `field`: it becomes the field's
  // value when that field still has the focus.
  virtual void AcceptAutofillSuggestion(int32_t field, const std::u16string& value) {}
  // A message another window posted: the message event on this
  // document's window, with the message read in its context, the sender's
  // origin and window, and the ports that came with it.
  virtual void DispatchMessage(ipc::CloneableMessage message, const std::string& origin,
                               v8::Local<v8::Object> source) {}
  // A key for the focused element: true when a listener prevented it.
  virtual bool DispatchKey(PageKeyType type, int32_t modifiers, int32_t key_code,
                           const std::u16string& text) {
    return false;
  }
  // An editing command (the frame interface's EditCommandKind) on the
  // focused field or editable element: a cut or copy answers the text it
  // took, every other command nothing.
  virtual std::optional<std::u16string> DispatchEditCommand(int32_t command, int32_t start,
                                                            int32_t end,
                                                            const std::u16string& text) {
    return std::nullopt;
  }
  // The encoded bytes of the image at the point, to `done` (empty: none).
  virtual void CopyImageAt(int32_t x, int32_t y,
                           base::OnceCallback<void(std::vector<uint8_t>)> done) {
    std::move(done).Run({});
  }
  // A mouse event at the document (the browser's input-event type, 0 to
  // 5). A right click or a context-menu event nobody prevented answers the
  // context menu's description.
  struct MouseInput {
    int32_t type = 0;
    int32_t modifiers = 0;
    int32_t button = -1;
    int32_t click_count = 0;
    int32_t movement_x = 0;
    int32_t movement_y = 0;
    double x = 0, y = 0, screen_x = 0, screen_y = 0;
  };
  struct ContextMenu {
    int32_t media_type = 0;
    bool is_editable = false;
    bool spellcheck_enabled = false;
    bool has_image_contents = false;
    uint32_t edit_flags = 0;
    int32_t form_control_type = -1;
    std::string link_url, src_url;
    std::u16string link_text, selection_text, title_text, alt_text, misspelled_word;
  };
  virtual std::optional<ContextMenu> DispatchMouse(const MouseInput& input) { return std::nullopt; }
  struct WheelInput {
    int32_t modifiers = 0;
    int32_t phase = 0;
    int32_t delta_units = 1;
    bool synthetic_phase = false;
    double x = 0, y = 0, delta_x = 0, delta_y = 0;
  };
  virtual void DispatchWheel(const WheelInput& input) {}
  // Saving the page. The images, style sheets and scripts the document
  // uses, as absolute URLs, each once, in document order.
  virtual std::vector<std::string> ListPageResources() { return {}; }
  // The document to save: format 0 its bytes as loaded, 1 the DOM with the
  // references to `urls[i]` replaced by `relative_paths[i]`, 2 the DOM as
  // it stands. None when there is no document.
  // The document as a print record; nullopt when it has none (no body yet,
  // or its script side failed).
  virtual std::optional<print::PrintRecord> GetPrintRecord() { return std::nullopt; }
  virtual std::optional<std::string> SerializePage(int32_t format,
                                                   const std::vector<std::string>& urls,
                                                   const std::vector<std::string>& relative_paths,
                                                   std::string* mime_type) {
    return std::nullopt;
  }
};

}  // namespace platform::content
