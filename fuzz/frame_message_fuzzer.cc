// Feeds arbitrary messages to the stubs of the frame interfaces and to the
// decoder of a renderer channel's own messages: the first byte picks the
// decoder (renderer, renderer host, frame interface request). For a stub
// the next byte picks the method, whose id the message gets; for the
// channel's decoder the next four are the message's name. The rest is the
// payload (no descriptors). No decoder may crash, hang or read past its
// bytes, and what reaches an implementation holds the checked values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/content/child_renderer.h"
#include "platform/content/frame_interfaces.h"

namespace {

using namespace platform::content;
using platform::base::Url;

// Traps in builds with NDEBUG too, where assert would vanish, so a broken promise stops the
// process and the fuzzer keeps the input as a crash.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Stands at the receiving end of both interfaces, so one object serves the renderer's stub and the
// host's. A Check in a handler states what the stub must have refused before calling it; when a
// stub's validation changes, the matching condition here has to change with it. Parameters left
// unnamed carry no condition. The class has no fields, so nothing passes from one call to the
// next.
class Sink : public Renderer, public RendererHost {
 public:
  void CreateFrame(CreateFrameParams p) override { Check(p.routing_id > 0 && !p.token.is_empty()); }
  void DeleteFrame(int32_t id) override { Check(id > 0); }
  void CommitNavigation(int32_t id, CommitNavigationParams p,
                        std::optional<platform::ipc::DataPipeConsumerHandle>,
                        PendingRemote<platform::net::URLLoaderFactory>,
                        PendingRemote<platform::net::URLLoaderFactory>) override {
    // An offset equal to the length passes, so 0 of 0 is fine, while offset 3 with length 2 traps.
    Check(id > 0 && p.url.is_valid() && p.history_offset <= p.history_length);
  }
  // The code has to be below 0; an error of 0 traps just as a positive one does.
  void CommitFailedNavigation(int32_t, int64_t, Url url, int32_t error) override {
    Check(url.is_valid() && error < 0);
  }
  void CommitSameDocument(int32_t, int64_t, Url url) override { Check(url.is_valid()); }
  void Stop(int32_t) override {}
  void FocusFromEdge(int32_t, bool) override {}
  void DidCommit(int32_t, int64_t, Url url, std::string) override { Check(url.is_valid()); }
  void BeginNavigation(int32_t, BeginNavigationParams p) override { Check(p.url.is_valid()); }
  void DidCommitSameDocument(int32_t, Url url, bool) override { Check(url.is_valid()); }
  void CreateChildFrame(int32_t, platform::base::UnguessableToken token, std::string,
                        CreateChildFrameCallback) override {
    Check(!token.is_empty());
  }
  void Detached(int32_t) override {}
  void TitleChanged(int32_t, std::string) override {}
  void DOMContentLoaded(int32_t) override {}
  void DidFinishLoad(int32_t, Url url) override { Check(url.is_valid()); }
  void DidFailLoad(int32_t, Url, int32_t error) override { Check(error < 0); }
  void FaviconURLs(int32_t, std::vector<FaviconURL>) override {}
  void ThemeColor(int32_t, std::optional<uint32_t>) override {}
  void TakeFocus(int32_t, bool) override {}
  void Console(int32_t, int32_t level, std::string, int32_t line, std::string) override {
    Check(level >= 0 && level <= kMaxConsoleLevel && line >= 0);
  }
  // Page operations, browser to renderer.
  void ExecuteScript(int32_t, int32_t, std::u16string, bool, bool, ExecuteScriptCallback) override {}
  void DispatchBeforeUnload(int32_t, bool, DispatchBeforeUnloadCallback) override {}
  void ClosePage(int32_t, ClosePageCallback) override {}
  void SetFocus(int32_t, bool) override {}
  void UserActivation(int32_t) override {}
  void SetVisibility(int32_t, bool) override {}
  void Key(int32_t, int32_t, int32_t, int32_t, std::u16string, KeyCallback) override {}
  void FullscreenChanged(int32_t, bool) override {}
  void EditCommand(int32_t, EditCommandKind command, int32_t, int32_t, std::u16string,
                   EditCommandCallback) override {
    // An enum with a fixed underlying type can hold numbers that no enumerator names, so the range
    // is tested on the integer. A new last command needs kMaxEditCommandKind raised with it, or
    // the command falls outside this range.
    Check(static_cast<int32_t>(command) >= 0 && static_cast<int32_t>(command) <= kMaxEditCommandKind);
  }
  void CopyImageAt(int32_t, int32_t, int32_t, CopyImageAtCallback) override {}
  void MouseEvent(int32_t, int32_t type, int32_t, int32_t button, int32_t, int32_t, int32_t,
                  double x, double y, double, double, MouseEventCallback) override {
    // The button may be -1 as well as 0 to 2. Coordinates may be negative or fall outside any
    // view; what isfinite keeps out is NaN and the infinities, which would spoil later arithmetic
    // and comparisons.
    Check(type >= 0 && type <= 5 && button >= -1 && button <= 2 && std::isfinite(x) &&
          std::isfinite(y));
  }
  void MouseWheel(int32_t, int32_t, int32_t, int32_t units, bool, double, double, double dx,
                  double dy) override {
    // The accepted units have a gap: 2 is refused although 1 and 3 pass, so a plain lower and
    // upper bound would not do here.
    Check((units == 0 || units == 1 || units == 3) && std::isfinite(dx) && std::isfinite(dy));
  }
  void SetTitlebarArea(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void SetViewGeometry(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double) override {}
  void SetSchedulerThrottling(int32_t, bool) override {}
  void SetRendererPreferences(int32_t, uint32_t min, uint32_t max, std::string) override {
    // The values are unsigned, so the upper bound is enough to keep each within 16 bits. They are
    // tested separately, and their order is not part of the condition.
    Check(min <= 65535 && max <= 65535);
  }
  // A NaN rate traps as well, since both comparisons are false for it. The limits themselves, 0
  // and 1000, pass.
  void SetRefreshRate(int32_t, double rate) override { Check(rate >= 0 && rate <= 1000); }
  void Find(int32_t, int32_t request_id, std::u16string text, bool, bool, bool) override {
    Check(request_id > 0 && !text.empty());
  }
  void StopFinding(int32_t, int32_t action) override { Check(action >= 0 && action <= 2); }
  void ReplaceMisspelling(int32_t, std::u16string) override {}
  void SetContentScripts(std::vector<ExtensionWorldItem> worlds,
                         std::vector<ContentScriptItem> scripts) override {
    // The id must lie at or above the first one set aside for content scripts, and the extension
    // id must have exactly 32 characters. An empty list of worlds passes, as the loop then has
    // nothing to test.
    for (const ExtensionWorldItem& world : worlds)
      Check(world.world_id >= kFirstContentScriptWorldId && world.extension_id.size() == 32);
    // js_urls and js_texts must have the same length, so that an index into one is valid in the
    // other: two URLs with one text trap, none of either passes.
    for (const ContentScriptItem& script : scripts)
      Check(script.run_at >= 0 && script.run_at <= 2 && script.js_urls.size() == script.js_texts.size());
  }
  void AcceptAutofillSuggestion(int32_t, int32_t field, std::u16string value) override {
    // The limit counts UTF-16 units, not bytes or characters, so a value of 1024 units may take
    // 2048 bytes. An empty value passes.
    Check(field > 0 && value.size() <= 1024);
  }
  void ExtensionMessage(int32_t, int32_t, std::string message) override {
    Check(message.size() <= kMaxExtensionMessageBytes);
  }
  void ExtensionList(int32_t, std::string extensions) override {
    Check(extensions.size() <= kMaxExtensionMessageBytes);
  }
  void AddConsoleMessage(int32_t, int32_t level, std::string text) override {
    Check(level >= 0 && level <= kMaxConsoleLevel && text.size() <= 4096);
  }
  void SerialPortNotice(int32_t, bool, SerialPortItem port) override { Check(!port.token.is_empty()); }
  void UsbDeviceNotice(int32_t, bool, UsbDeviceItem device) override {
    // The descriptor has to be exactly 9 bytes long; a shorter or longer one must have been
    // refused, so code behind this point may index 0 to 8 without testing the size.
    Check(!device.guid.empty() && device.descriptor.size() == 9);
  }
  void HidDeviceNotice(int32_t, bool, HidDeviceItem device) override {
    // The collections arrive as one flat list in groups of four: 0 or 8 entries pass, 6 trap,
    // because the last group would be cut short.
    Check(!device.guid.empty() && device.collections.size() % 4 == 0);
  }
  void NotificationShown(int32_t, int32_t token) override { Check(token > 0); }
  void NotificationClicked(int32_t, int32_t token) override { Check(token > 0); }
  void NotificationClosed(int32_t, int32_t token) override { Check(token > 0); }
  void NotificationFailed(int32_t, int32_t token) override { Check(token > 0); }
  void StorageChanged(int32_t, int32_t, std::u16string, std::u16string, std::u16string,
                      std::string, bool, bool, bool, bool) override {}
  void BroadcastMessage(int32_t, std::u16string, std::vector<uint8_t>) override {}
  void IndexedDBVersionChange(int32_t, int64_t, int64_t, int64_t) override {}
  void IndexedDBPeerChanged(int32_t, bool, int64_t) override {}
  void IndexedDBTurnGranted(int32_t, int64_t) override {}
  void ListPageResources(int32_t, ListPageResourcesCallback) override {}
  void SerializePage(int32_t, int32_t, std::vector<std::string>, std::vector<std::string>,
                     SerializePageCallback) override {}
  void GetPrintRecord(int32_t, int32_t, GetPrintRecordCallback) override {}
  // Page requests, renderer to browser.
  using RendererHost::ConfirmBeforeUnload;
  using RendererHost::CreateNewWindow;
  using RendererHost::RunDialog;
  // An override hides base overloads of the same name, which the using declarations above bring
  // back into view; the later ones in this class do the same for their names.
  void CreateNewWindow(int32_t, Url target, std::string, std::string, int32_t, int32_t, int32_t,
                       int32_t, bool, bool, WindowOpenDisposition, bool, std::string, bool,
                       std::vector<uint8_t>, CreateNewWindowCallback) override {
    // An empty target is allowed; anything else has to have parsed as a valid URL. Testing
    // validity alone would trap on the empty one.
    Check(target.is_empty() || target.is_valid());
  }
  void RunDialog(int32_t, JavaScriptDialogType, std::u16string, std::u16string,
                 RunDialogCallback) override {}
  void ConfirmBeforeUnload(int32_t, bool, ConfirmBeforeUnloadCallback) override {}
  void ClosePageRequest(int32_t) override {}
  void SetBounds(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void TargetURL(int32_t, std::string) override {}
  void CursorChanged(int32_t, int32_t type, int32_t, int32_t, double scale,
                     std::vector<uint8_t> png) override {
    // Image bytes may come with type 45 alone: type 3 with a single byte traps, while type 45
    // without bytes passes. A NaN scale fails the comparisons and traps too, and a scale of 0,
    // which could not be divided by, is kept out by the strict lower bound.
    Check(type >= -1 && type <= 53 && (type == 45 || png.empty()) && scale > 0 && scale <= 16 &&
          png.size() <= kMaxCursorImageBytes);
  }
  void DraggableRegions(int32_t, std::vector<DraggableRegionItem>) override {}
  void Fullscreen(int32_t, bool) override {}
  void RequestPointerLock(int32_t, bool, bool, RequestPointerLockCallback) override {}
  void RequestKeyboardLock(int32_t, bool, RequestKeyboardLockCallback) override {}
  void BeforeUnloadHandlers(int32_t, bool) override {}
  using RendererHost::GetCookies;
  using RendererHost::SetCookie;
  void GetCookies(int32_t, platform::base::Url, GetCookiesCallback callback) override {
    // Answers before returning, with the least the signature takes. The sink is gone once the
    // input has been handled, so a callback cannot be put aside for a later answer.
    std::move(callback).Run(std::string());
  }
  void SetCookie(int32_t, platform::base::Url, std::string, SetCookieCallback callback) override {
    std::move(callback).Run(false);
  }
  void ConnectWebSocket(int32_t, platform::base::Url, std::vector<std::string>,
                        platform::ipc::PendingRemote<platform::net::WebSocketHandshakeClient>) override {}
  void RunFileChooser(int32_t, int32_t, std::u16string, std::string, std::vector<std::u16string>,
                      RunFileChooserCallback) override {}
  void ReadChosenFile(int32_t, std::string, ReadChosenFileCallback) override {}
  void RequestPermission(int32_t, int32_t, RequestPermissionCallback) override {}
  void CheckPermission(int32_t, int32_t, CheckPermissionCallback) override {}
  void DownloadUrl(int32_t, platform::base::Url url, std::string) override {
    Check(url.is_valid());
  }
  void FindReply(int32_t, int32_t request_id, int32_t matches, int32_t ordinal, bool) override {
    // The ordinal may equal the number of matches, and 0 of 0 passes; ordinal 3 with 2 matches
    // traps.
    Check(request_id > 0 && matches >= 0 && ordinal >= 0 && ordinal <= matches);
  }
  using RendererHost::CheckSpelling;
  void CheckSpelling(int32_t, std::u16string word, CheckSpellingCallback callback) override {
    Check(word.size() <= kMaxSpellingWordLength);
    std::move(callback).Run(false, {});
  }
  void RequestTextCheck(int32_t, std::u16string text, RequestTextCheckCallback callback) override {
    Check(text.size() <= kMaxSpellCheckTextLength);
    std::move(callback).Run({});
  }
  // No number at all is a valid badge, and so is 0. The test for presence has to come first, since
  // the optional may not be dereferenced while it is empty.
  void SetBadge(int32_t, std::optional<int64_t> number) override { Check(!number || *number >= 0); }
  void ClearBadge(int32_t) override {}
  void ShowNotification(int32_t, int32_t token, std::u16string title, std::u16string body,
                        std::string tag, std::string icon_url, std::vector<uint8_t> icon, bool,
                        bool) override {
    // Title and body are counted in UTF-16 units, the tag and the icon's URL in bytes. The limits
    // are inclusive, and empty texts or an empty icon pass; the token alone has a lower bound.
    Check(token > 0 && title.size() <= kMaxNotificationTextLength &&
          body.size() <= kMaxNotificationTextLength &&
          tag.size() <= kMaxNotificationTagLength &&
          icon_url.size() <= kMaxNotificationIconUrlLength &&
          icon.size() <= kMaxNotificationIconBytes);
  }
  void CloseNotification(int32_t, int32_t token) override { Check(token > 0); }
  using RendererHost::OpenStorageArea;
  void OpenStorageArea(int32_t, int32_t kind, std::string key, OpenStorageAreaCallback callback) override {
    // The same two conditions, a kind of 0 or 1 and a key that is not empty, hold for opening,
    // setting, removing and clearing, so a change to the kinds has to be made in the four handlers
    // alike.
    Check((kind == 0 || kind == 1) && !key.empty());
    std::move(callback).Run({}, {});
  }
  void SetStorageItem(int32_t, int32_t kind, std::string key, std::u16string, std::u16string) override {
    Check((kind == 0 || kind == 1) && !key.empty());
  }
  void RemoveStorageItem(int32_t, int32_t kind, std::string key, std::u16string) override {
    Check((kind == 0 || kind == 1) && !key.empty());
  }
  void ClearStorageArea(int32_t, int32_t kind, std::string key) override {
    Check((kind == 0 || kind == 1) && !key.empty());
  }
  void JoinBroadcastChannel(int32_t, std::string key, std::u16string) override { Check(!key.empty()); }
  void LeaveBroadcastChannel(int32_t, std::string key, std::u16string) override { Check(!key.empty()); }
  void PostBroadcastMessage(int32_t, std::string key, std::u16string,
                            std::vector<uint8_t> message) override {
    // The product is 134217728, which fits a 32-bit int, so it is computed without overflow before
    // it is compared with the size. A message of exactly that length passes.
    Check(!key.empty() && message.size() <= 128 * 1024 * 1024);
  }
  void RegisterBlobUrl(int32_t, std::string origin, std::string url, std::string,
                       std::vector<uint8_t> bytes) override {
    // The URL is limited to 4096 bytes here as well as in revoking and reading, so a URL that
    // could be registered is not too long to be revoked or read. Empty contents are allowed.
    Check(!origin.empty() && !url.empty() && url.size() <= 4096 && bytes.size() <= 128 * 1024 * 1024);
  }
  void RevokeBlobUrl(int32_t, std::string origin, std::string url) override {
    Check(!origin.empty() && !url.empty() && url.size() <= 4096);
  }
  using RendererHost::ReadBlobUrl;
  void ReadBlobUrl(int32_t, std::string origin, std::string url, ReadBlobUrlCallback callback) override {
    Check(!origin.empty() && !url.empty() && url.size() <= 4096);
    std::move(callback).Run(false, {}, {});
  }
  using RendererHost::OpenIndexedDB;
  using RendererHost::CommitIndexedDB;
  using RendererHost::DeleteIndexedDB;
  using RendererHost::ScriptedPrint;
  using RendererHost::AcquireIndexedDBTurn;
  using RendererHost::ConnectIndexedDB;
  using RendererHost::RefreshIndexedDB;
  using RendererHost::ListIndexedDB;
  void OpenIndexedDB(int32_t, std::string key, std::u16string, OpenIndexedDBCallback callback) override {
    Check(!key.empty());
    std::move(callback).Run(false, 0, {}, {}, {}, {});
  }
  void CommitIndexedDB(int32_t, std::string key, std::u16string, int64_t version, bool,
                       std::u16string, std::vector<std::u16string>, std::vector<std::u16string> stores,
                       std::vector<std::u16string> keys, std::vector<std::u16string> values,
                       std::vector<std::u16string> removed_stores,
                       std::vector<std::u16string> removed_keys,
                       CommitIndexedDBCallback callback) override {
    // stores, keys and values are parallel lists, so one index has to be valid in the three of
    // them: 2 stores, 2 keys and 1 value trap. The removed stores and keys form a pair of their
    // own, whose length may differ from the first three. Versions start at 1, so 0 traps.
    Check(!key.empty() && version >= 1 && stores.size() == keys.size() &&
          keys.size() == values.size() && removed_stores.size() == removed_keys.size());
    std::move(callback).Run(false, 0, 0);
  }
  void DeleteIndexedDB(int32_t, std::string key, std::u16string, DeleteIndexedDBCallback callback) override {
    Check(!key.empty());
    std::move(callback).Run(false);
  }
  void ScriptedPrint(int32_t, int32_t, ScriptedPrintCallback callback) override {
    std::move(callback).Run(true, false);
  }
  void RequestHidDevice(int32_t, std::vector<HidFilterItem> filters,
                        std::vector<HidFilterItem> exclusions,
                        RequestHidDeviceCallback callback) override {
    Check(filters.size() <= 256 && exclusions.size() <= 256);
    // Walks both lists through pointers, without copying them, under one rule. A filter must name
    // a vendor or a usage page, a product needs its vendor, and a usage needs its usage page: a
    // product with just a usage page passes the first clause and traps on the second. The vendor
    // id's range is tested even when has_vendor_id is false, so an unused field must hold a value
    // in range too.
    for (const auto* list : {&filters, &exclusions})
      for (const HidFilterItem& f : *list)
        Check((f.has_vendor_id || f.has_usage_page) && (f.has_vendor_id || !f.has_product_id) &&
              (f.has_usage_page || !f.has_usage) && f.vendor_id >= 0 && f.vendor_id <= 65535);
    std::move(callback).Run({});
  }
  void GetHidDevices(int32_t, GetHidDevicesCallback callback) override { std::move(callback).Run({}); }
  void RequestUsbDevice(int32_t, std::vector<UsbFilterItem> filters, std::vector<UsbFilterItem> exclusions,
                        RequestUsbDeviceCallback callback) override {
    Check(filters.size() <= 256 && exclusions.size() <= 256);
    // A serial number text without its flag traps, while the flag with an empty text passes, so an
    // empty serial number can be told from none. The class code is held to one byte's range
    // whether or not the filter uses it.
    for (const auto* list : {&filters, &exclusions})
      for (const UsbFilterItem& f : *list)
        Check(f.class_code >= 0 && f.class_code <= 255 && (f.has_serial_number || f.serial_number.empty()));
    std::move(callback).Run({});
  }
  void GetUsbDevices(int32_t, GetUsbDevicesCallback callback) override { std::move(callback).Run({}); }
  void RequestBluetoothDevice(int32_t, bool accept_all, std::vector<std::string> names,
                              std::vector<std::string> prefixes,
                              RequestBluetoothDeviceCallback callback) override {
    // Accepting every device excludes naming some: accept_all with one name or prefix traps.
    // Without accept_all both lists may still be empty.
    Check(names.size() <= 256 && prefixes.size() <= 256 && (!accept_all || (names.empty() && prefixes.empty())));
    std::move(callback).Run(false, {}, {});
  }
  void ForgetUsbDevice(int32_t, std::string guid, ForgetUsbDeviceCallback callback) override {
    // Bounded at both ends: an empty guid traps, and so does one of 1025 bytes. ForgetHidDevice
    // keeps the same bounds.
    Check(!guid.empty() && guid.size() <= 1024);
    std::move(callback).Run(false);
  }
  void RequestSerialPort(int32_t, std::vector<SerialFilterItem> filters, std::vector<std::string> allowed,
                         RequestSerialPortCallback callback) override {
    Check(filters.size() <= 256 && allowed.size() <= 256);
    // A filter needs a vendor or a Bluetooth service class, and a product needs its vendor. A
    // product together with a service class but no vendor meets the first condition and traps on
    // the second.
    for (const SerialFilterItem& f : filters)
      Check((f.has_vendor_id || !f.bluetooth_service_class_id.empty()) && (f.has_vendor_id || !f.has_product_id));
    std::move(callback).Run({});
  }
  void GetSerialPorts(int32_t, GetSerialPortsCallback callback) override { std::move(callback).Run({}); }
  void ForgetSerialPort(int32_t, platform::base::UnguessableToken token,
                        ForgetSerialPortCallback callback) override {
    Check(!token.is_empty());
    std::move(callback).Run(false);
  }
  void ForgetHidDevice(int32_t, std::string guid, ForgetHidDeviceCallback callback) override {
    Check(!guid.empty() && guid.size() <= 1024);
    std::move(callback).Run(false);
  }
  void AcquireIndexedDBTurn(int32_t, std::string key, std::u16string,
                            AcquireIndexedDBTurnCallback callback) override {
    Check(!key.empty());
    std::move(callback).Run(0, false);
  }
  void ReleaseIndexedDBTurn(int32_t, int64_t ticket) override { Check(ticket > 0); }
  void ConnectIndexedDB(int32_t, bool, std::string key, std::u16string,
                        ConnectIndexedDBCallback callback) override {
    Check(!key.empty());
    std::move(callback).Run(0, {});
  }
  void IndexedDBConnectionChanged(int32_t, bool, int64_t connection) override {
    Check(connection > 0);
  }
  void SendIndexedDBVersionChange(int32_t, std::string key, std::u16string, int64_t connection,
                                  int64_t old_version, int64_t new_version) override {
    // Either version may be 0 here, unlike in CommitIndexedDB, where the version starts at 1: a
    // database has version 0 before it is first created. The connection has to be a positive id.
    Check(!key.empty() && connection > 0 && old_version >= 0 && new_version >= 0);
  }
  void RefreshIndexedDB(int32_t, std::string key, std::u16string, int64_t generation,
                        RefreshIndexedDBCallback callback) override {
    Check(!key.empty() && generation >= 0);
    std::move(callback).Run(0, 0, false, false, {}, {}, {}, {}, {});
  }
  void ListIndexedDB(int32_t, std::string key, ListIndexedDBCallback callback) override {
    Check(!key.empty());
    std::move(callback).Run({});
  }
  void DevToolsFrontEndMessage(int32_t, std::string) override {}
  void WebUISend(int32_t, std::string, std::string) override {}
  void ExtensionRequest(int32_t, int32_t, std::string name, std::string arguments,
                        ExtensionRequestCallback callback) override {
    // Just the lengths are promised: an empty name passes, and the arguments may be any text
    // within the limit, so whoever handles the request has to parse them as unchecked input.
    Check(name.size() <= kMaxExtensionFunctionNameLength && arguments.size() <= kMaxExtensionMessageBytes);
    std::move(callback).Run(0, {}, {});
  }
  void ExtensionHostMessage(int32_t, int32_t, std::string message) override {
    Check(message.size() <= kMaxExtensionMessageBytes);
  }
  void AudibleChanged(int32_t, bool) override {}
  void FrameFocused(int32_t) override {}
  void TextSelectionChanged(int32_t, bool) override {}
  void DocumentChanged(int32_t) override {}
  void ShowAutofillPopup(int32_t, int32_t field, double x, double y, double width, double height,
                         std::vector<std::u16string> values,
                         std::vector<std::u16string> labels, bool) override {
    // Values and labels are paired by index and capped at 512 pairs. The rectangle is merely
    // finite: a width or height of 0 or below passes, so its sign has to be handled where it is
    // used.
    Check(field > 0 && values.size() == labels.size() && values.size() <= 512 &&
          std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height));
  }
  void HideAutofillPopup(int32_t) override {}
  void RequestMediaStream(int32_t, int32_t audio_type, int32_t video_type,
                          RequestMediaStreamCallback callback) override {
    // Each kind of media has its own accepted numbers, with 0 for none, and at least one must be
    // asked for: audio 1 with video 0 passes, both 0 trap, and audio 2 with video 1 traps because
    // the numbers are not interchangeable.
    Check((audio_type == 0 || audio_type == 1 || audio_type == 8) &&
          (video_type == 0 || video_type == 2 || video_type == 7) &&
          (audio_type != 0 || video_type != 0));
    std::move(callback).Run(8, {});
  }
};

}  // namespace

namespace {

// A message with the id of the method that `pick` names, and the rest.
platform::ipc::Message ForMethod(const platform::ipc::records::InterfaceSpec& spec, uint8_t pick,
                                 const uint8_t* data, size_t size) {
  platform::ipc::Message message;
  // The modulo turns any byte into a valid index: with 90 methods, pick 200 gives 200 - 90 * 2 =
  // 20. The table must not be empty, and one byte reaches at most its first 256 entries. Adding a
  // method changes the mapping, so a saved input may then reach a different one.
  message.name = spec.methods[pick % spec.methods.size()].id;
  message.payload.assign(data, data + size);
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Five bytes are the selector and the four-byte name that the last case copies; a shorter input
  // would make that copy read past the end. For the stubs it means a payload of at least three
  // bytes, while the last case may have an empty one.
  if (size < 5) return 0;
  Sink sink;
  // The remainder gives the three decoders equal weight over the byte's values but one: 0 and 3
  // lead to the renderer, 4 to the host, 5 to the channel's decoder.
  switch (data[0] % 3) {
    case 0:
      // Whether the stub accepted the message is ignored, since refusing a malformed one is a
      // correct outcome; a failure shows itself as a trap or a crash. The empty last argument is
      // the responder: nobody waits for an answer here.
      Renderer::Stub::Accept(&sink, ForMethod(Renderer::Spec(), data[1], data + 2, size - 2), {});
      break;
    case 1:
      RendererHost::Stub::Accept(&sink, ForMethod(RendererHost::Spec(), data[1], data + 2, size - 2),
                                 {});
      break;
    default: {
      platform::ipc::Message message;
      // Copied byte by byte because data + 1 need not be aligned for a 32-bit read. The name comes
      // out in the machine's own byte order, so 01 00 00 00 is 1 on a little-endian one.
      std::memcpy(&message.name, data + 1, sizeof(uint32_t));
      message.payload.assign(data + 5, data + size);
      // An empty result means the bytes were refused and is fine. The message has no descriptors,
      // so a request that lacks its pipe must be turned down by the decoder, not returned with an
      // invalid one.
      if (auto request = DecodeFrameInterfaceRequest(std::move(message)))
        Check(request->routing_id > 0 && !request->name.empty() && request->pipe.is_valid());
      break;
    }
  }
  // Refused and accepted inputs both return 0, which lets libFuzzer keep either in its corpus when
  // it reaches new code.
  return 0;
}
