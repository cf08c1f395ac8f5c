// A browser end of the frame interfaces that answers nothing: every
// message of a renderer is taken and dropped, and a call that must be
// answered gets an empty answer (or none, which the renderer sees as
// dropped). Test doubles derive from it and override what they watch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/content/frame_interfaces.h"

namespace brivanel::test {

// Has no state of its own and ignores its arguments, so one object can serve several frames and
// gives the same reply each time. A callback is either run before the method returns or destroyed
// unrun with its parameter. An override replaces the reply as a whole and has to run the callback
// itself if the caller needs an answer.
class QuietRendererHost : public platform::content::RendererHost {
 public:
  // The callback is dropped, so the opener gets neither a window nor a refusal; a test that needs
  // the call to complete must override this.
  void CreateNewWindow(int32_t, platform::base::Url, std::string, std::string, int32_t, int32_t,
                       int32_t, int32_t, bool, bool, platform::content::WindowOpenDisposition,
                       bool, std::string, bool, std::vector<uint8_t>,
                       CreateNewWindowCallback) override {}
  // Neither accepts nor cancels: the callback is destroyed unrun, as it is for the unload question
  // below.
  void RunDialog(int32_t, platform::content::JavaScriptDialogType, std::u16string, std::u16string,
                 RunDialogCallback) override {}
  void ConfirmBeforeUnload(int32_t, bool, ConfirmBeforeUnloadCallback) override {}
  void ClosePageRequest(int32_t) override {}
  void SetBounds(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void TargetURL(int32_t, std::string) override {}
  void CursorChanged(int32_t, int32_t, int32_t, int32_t, double, std::vector<uint8_t>) override {}
  void DraggableRegions(int32_t, std::vector<platform::content::DraggableRegionItem>) override {}
  void Fullscreen(int32_t, bool) override {}
  // Dropped without a grant or a refusal, and the same goes for the keyboard lock.
  void RequestPointerLock(int32_t, bool, bool, RequestPointerLockCallback) override {}
  void RequestKeyboardLock(int32_t, bool, RequestKeyboardLockCallback) override {}
  void BeforeUnloadHandlers(int32_t, bool) override {}
  // Answers at once with an empty string, so a caller that needs cookies only to go on is not held
  // up.
  void GetCookies(int32_t, platform::base::Url, GetCookiesCallback callback) override {
    std::move(callback).Run(std::string());
  }
  // Nothing is kept: after this reply of false, GetCookies still returns the empty string.
  void SetCookie(int32_t, platform::base::Url, std::string, SetCookieCallback callback) override {
    std::move(callback).Run(false);
  }
  // The client end is destroyed on return without being bound, so no handshake message is sent
  // through it.
  void ConnectWebSocket(int32_t, platform::base::Url, std::vector<std::string>,
                        platform::ipc::PendingRemote<platform::net::WebSocketHandshakeClient>) override {}
  void RunFileChooser(int32_t, int32_t, std::u16string, std::string, std::vector<std::u16string>,
                      RunFileChooserCallback) override {}
  void ReadChosenFile(int32_t, std::string, ReadChosenFileCallback) override {}
  void DownloadUrl(int32_t, platform::base::Url, std::string) override {}
  void FindReply(int32_t, int32_t, int32_t, int32_t, bool) override {}
  // The text is not looked at; each request gets false and an empty value.
  void CheckSpelling(int32_t, std::u16string, CheckSpellingCallback callback) override {
    std::move(callback).Run(false, {});
  }
  void RequestTextCheck(int32_t, std::u16string, RequestTextCheckCallback callback) override {
    std::move(callback).Run({});
  }
  void SetBadge(int32_t, std::optional<int64_t>) override {}
  void ClearBadge(int32_t) override {}
  void ShowNotification(int32_t, int32_t, std::u16string, std::u16string, std::string, std::string,
                        std::vector<uint8_t>, bool, bool) override {}
  void CloseNotification(int32_t, int32_t) override {}
  // Replies with two empty values, whatever was written before. SetStorageItem drops its data, so
  // setting a key and opening the area again still shows nothing; a test of stored values has to
  // override both.
  void OpenStorageArea(int32_t, int32_t, std::string, OpenStorageAreaCallback callback) override {
    std::move(callback).Run({}, {});
  }
  void SetStorageItem(int32_t, int32_t, std::string, std::u16string, std::u16string) override {}
  void RemoveStorageItem(int32_t, int32_t, std::string, std::u16string) override {}
  void ClearStorageArea(int32_t, int32_t, std::string) override {}
  // Joining records nothing, so a message posted to a channel reaches no other member through this
  // host.
  void JoinBroadcastChannel(int32_t, std::string, std::u16string) override {}
  void LeaveBroadcastChannel(int32_t, std::string, std::u16string) override {}
  void PostBroadcastMessage(int32_t, std::string, std::u16string, std::vector<uint8_t>) override {}
  // The bytes are discarded, so a later ReadBlobUrl for the same URL still answers false.
  void RegisterBlobUrl(int32_t, std::string, std::string, std::string, std::vector<uint8_t>) override {}
  void RevokeBlobUrl(int32_t, std::string, std::string) override {}
  using RendererHost::ReadBlobUrl;
  // Declaring this overload would hide the others of that name in the base class; the using
  // declaration above keeps them callable on this type.
  void ReadBlobUrl(int32_t, std::string, std::string, ReadBlobUrlCallback callback) override {
    std::move(callback).Run(false, {}, {});
  }
  // Answers false with a zero and empty values, and creates no database.
  void OpenIndexedDB(int32_t, std::string, std::u16string, OpenIndexedDBCallback callback) override {
    std::move(callback).Run(false, 0, {}, {}, {}, {});
  }
  // The changes are dropped and the reply is false with two zeros, so later opens and refreshes
  // are unaffected.
  void CommitIndexedDB(int32_t, std::string, std::u16string, int64_t, bool, std::u16string,
                       std::vector<std::u16string>, std::vector<std::u16string>,
                       std::vector<std::u16string>, std::vector<std::u16string>,
                       std::vector<std::u16string>, std::vector<std::u16string>,
                       CommitIndexedDBCallback callback) override {
    std::move(callback).Run(false, 0, 0);
  }
  void DeleteIndexedDB(int32_t, std::string, std::u16string, DeleteIndexedDBCallback callback) override {
    std::move(callback).Run(false);
  }
  // The only reply in this class that contains a true. Swapping the two literals would still
  // compile, so keep their order.
  void ScriptedPrint(int32_t, int32_t, ScriptedPrintCallback callback) override {
    std::move(callback).Run(true, false);
  }
  // Answers at once with 0 and false and queues nobody, which is why releasing a turn has nothing
  // to do.
  void AcquireIndexedDBTurn(int32_t, std::string, std::u16string,
                            AcquireIndexedDBTurnCallback callback) override {
    std::move(callback).Run(0, false);
  }
  void ReleaseIndexedDBTurn(int32_t, int64_t) override {}
  void ConnectIndexedDB(int32_t, bool, std::string, std::u16string,
                        ConnectIndexedDBCallback callback) override {
    std::move(callback).Run(0, {});
  }
  void IndexedDBConnectionChanged(int32_t, bool, int64_t) override {}
  void SendIndexedDBVersionChange(int32_t, std::string, std::u16string, int64_t, int64_t,
                                  int64_t) override {}
  // Nine values in the order of the callback's parameters; a change to that signature has to be
  // carried over here.
  void RefreshIndexedDB(int32_t, std::string, std::u16string, int64_t,
                        RefreshIndexedDBCallback callback) override {
    std::move(callback).Run(0, 0, false, false, {}, {}, {}, {}, {});
  }
  // The empty list agrees with OpenIndexedDB, which never creates anything to list.
  void ListIndexedDB(int32_t, std::string, ListIndexedDBCallback callback) override {
    std::move(callback).Run({});
  }
  // Dropped, unlike the device requests below, which get an empty answer: here the caller sees
  // neither a stream nor an error.
  void RequestMediaStream(int32_t, int32_t, int32_t, RequestMediaStreamCallback) override {}
  // The filters are not read; an empty reply stands for no device, and GetHidDevices agrees with
  // it.
  void RequestHidDevice(int32_t, std::vector<platform::content::HidFilterItem>,
                        std::vector<platform::content::HidFilterItem>,
                        RequestHidDeviceCallback callback) override {
    std::move(callback).Run({});
  }
  void GetHidDevices(int32_t, GetHidDevicesCallback callback) override { std::move(callback).Run({}); }
  void RequestUsbDevice(int32_t, std::vector<platform::content::UsbFilterItem>,
                        std::vector<platform::content::UsbFilterItem>,
                        RequestUsbDeviceCallback callback) override {
    std::move(callback).Run({});
  }
  void GetUsbDevices(int32_t, GetUsbDevicesCallback callback) override { std::move(callback).Run({}); }
  void RequestBluetoothDevice(int32_t, bool, std::vector<std::string>, std::vector<std::string>,
                              RequestBluetoothDeviceCallback callback) override {
    std::move(callback).Run(false, {}, {});
  }
  // No device is handed out by the methods above, so there is none to forget and the reply is
  // false.
  void ForgetUsbDevice(int32_t, std::string, ForgetUsbDeviceCallback callback) override {
    std::move(callback).Run(false);
  }
  void RequestSerialPort(int32_t, std::vector<platform::content::SerialFilterItem>,
                         std::vector<std::string>, RequestSerialPortCallback callback) override {
    std::move(callback).Run({});
  }
  void GetSerialPorts(int32_t, GetSerialPortsCallback callback) override { std::move(callback).Run({}); }
  void ForgetSerialPort(int32_t, platform::base::UnguessableToken,
                        ForgetSerialPortCallback callback) override {
    std::move(callback).Run(false);
  }
  void ForgetHidDevice(int32_t, std::string, ForgetHidDeviceCallback callback) override {
    std::move(callback).Run(false);
  }
  void DevToolsFrontEndMessage(int32_t, std::string) override {}
  void WebUISend(int32_t, std::string, std::string) override {}
  // Replies with 0 and two empty values for any request, so a test that looks at an extension
  // call's result needs an override.
  void ExtensionRequest(int32_t, int32_t, std::string, std::string,
                        ExtensionRequestCallback callback) override {
    std::move(callback).Run(0, {}, {});
  }
  void ExtensionHostMessage(int32_t, int32_t, std::string) override {}
  void AudibleChanged(int32_t, bool) override {}
  void DocumentChanged(int32_t) override {}
  void ShowAutofillPopup(int32_t, int32_t, double, double, double, double,
                         std::vector<std::u16string>, std::vector<std::u16string>) override {}
  void HideAutofillPopup(int32_t) override {}
  // Neither granted nor denied, and CheckPermission drops its callback too; code that waits for a
  // decision needs an override that runs it.
  void RequestPermission(int32_t, int32_t, RequestPermissionCallback) override {}
  void CheckPermission(int32_t, int32_t, CheckPermissionCallback) override {}
  void DidCommit(int32_t, int64_t, platform::base::Url, std::string) override {}
  // The request ends here and no navigation is started; a test that wants a page to load has to
  // act on the params itself.
  void BeginNavigation(int32_t, platform::content::BeginNavigationParams) override {}
  void DidCommitSameDocument(int32_t, platform::base::Url, bool) override {}
  // Replies with -1 twice, not the zeros used by other replies here, and makes no frame.
  void CreateChildFrame(int32_t, platform::base::UnguessableToken, std::string,
                        CreateChildFrameCallback callback) override {
    std::move(callback).Run(-1, -1);
  }
  void Detached(int32_t) override {}
  void TitleChanged(int32_t, std::string) override {}
  void DOMContentLoaded(int32_t) override {}
  // Load results are dropped, so a test that waits for the end of a load overrides this and
  // DidFailLoad to hear of both outcomes.
  void DidFinishLoad(int32_t, platform::base::Url) override {}
  void DidFailLoad(int32_t, platform::base::Url, int32_t) override {}
  void FaviconURLs(int32_t, std::vector<platform::content::FaviconURL>) override {}
  void ThemeColor(int32_t, std::optional<uint32_t>) override {}
  void TakeFocus(int32_t, bool) override {}
  // Script messages vanish here; override this to see a page's errors when a test fails.
  void Console(int32_t, int32_t, std::string, int32_t, std::string) override {}
};

}  // namespace brivanel::test
