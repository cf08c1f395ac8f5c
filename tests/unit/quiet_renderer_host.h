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

class QuietRendererHost : public platform::content::RendererHost {
 public:
  void CreateNewWindow(int32_t, platform::base::Url, std::string, std::string, int32_t, int32_t,
                       int32_t, int32_t, bool, bool, platform::content::WindowOpenDisposition,
                       bool, std::string, bool, std::vector<uint8_t>,
                       CreateNewWindowCallback) override {}
  void RunDialog(int32_t, platform::content::JavaScriptDialogType, std::u16string, std::u16string,
                 RunDialogCallback) override {}
  void ConfirmBeforeUnload(int32_t, bool, ConfirmBeforeUnloadCallback) override {}
  void ClosePageRequest(int32_t) override {}
  void SetBounds(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void TargetURL(int32_t, std::string) override {}
  void DraggableRegions(int32_t, std::vector<platform::content::DraggableRegionItem>) override {}
  void Fullscreen(int32_t, bool) override {}
  void RequestPointerLock(int32_t, bool, bool, RequestPointerLockCallback) override {}
  void RequestKeyboardLock(int32_t, bool, RequestKeyboardLockCallback) override {}
  void BeforeUnloadHandlers(int32_t, bool) override {}
  void GetCookies(int32_t, platform::base::Url, GetCookiesCallback callback) override {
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
  void DownloadUrl(int32_t, platform::base::Url, std::string) override {}
  void SetBadge(int32_t, std::optional<int64_t>) override {}
  void ClearBadge(int32_t) override {}
  void ShowNotification(int32_t, int32_t, std::u16string, std::u16string, std::string, std::string,
                        std::vector<uint8_t>, bool, bool) override {}
  void CloseNotification(int32_t, int32_t) override {}
  void OpenStorageArea(int32_t, int32_t, std::string, OpenStorageAreaCallback callback) override {
    std::move(callback).Run({}, {});
  }
  void SetStorageItem(int32_t, int32_t, std::string, std::u16string, std::u16string) override {}
  void RemoveStorageItem(int32_t, int32_t, std::string, std::u16string) override {}
  void ClearStorageArea(int32_t, int32_t, std::string) override {}
  void JoinBroadcastChannel(int32_t, std::string, std::u16string) override {}
  void LeaveBroadcastChannel(int32_t, std::string, std::u16string) override {}
  void PostBroadcastMessage(int32_t, std::string, std::u16string, std::vector<uint8_t>) override {}
  void RegisterBlobUrl(int32_t, std::string, std::string, std::string, std::vector<uint8_t>) override {}
  void RevokeBlobUrl(int32_t, std::string, std::string) override {}
  using RendererHost::ReadBlobUrl;
  void ReadBlobUrl(int32_t, std::string, std::string, ReadBlobUrlCallback callback) override {
    std::move(callback).Run(false, {}, {});
  }
  void OpenIndexedDB(int32_t, std::string, std::u16string, OpenIndexedDBCallback callback) override {
    std::move(callback).Run(false, 0, {}, {}, {}, {});
  }
  void CommitIndexedDB(int32_t, std::string, std::u16string, int64_t, bool, std::u16string,
                       std::vector<std::u16string>, std::vector<std::u16string>,
                       std::vector<std::u16string>, std::vector<std::u16string>,
                       std::vector<std::u16string>, std::vector<std::u16string>,
                       CommitIndexedDBCallback callback) override {
    std::move(callback).Run(false);
  }
  void DeleteIndexedDB(int32_t, std::string, std::u16string, DeleteIndexedDBCallback callback) override {
    std::move(callback).Run(false);
  }
  void RequestMediaStream(int32_t, int32_t, int32_t, RequestMediaStreamCallback) override {}
  void DevToolsFrontEndMessage(int32_t, std::string) override {}
  void RequestPermission(int32_t, int32_t, RequestPermissionCallback) override {}
  void CheckPermission(int32_t, int32_t, CheckPermissionCallback) override {}
  void DidCommit(int32_t, int64_t, platform::base::Url, std::string) override {}
  void BeginNavigation(int32_t, platform::content::BeginNavigationParams) override {}
  void DidCommitSameDocument(int32_t, platform::base::Url, bool) override {}
  void CreateChildFrame(int32_t, platform::base::UnguessableToken, std::string,
                        CreateChildFrameCallback callback) override {
    std::move(callback).Run(-1, -1);
  }
  void Detached(int32_t) override {}
  void TitleChanged(int32_t, std::string) override {}
  void DOMContentLoaded(int32_t) override {}
  void DidFinishLoad(int32_t, platform::base::Url) override {}
  void DidFailLoad(int32_t, platform::base::Url, int32_t) override {}
  void FaviconURLs(int32_t, std::vector<platform::content::FaviconURL>) override {}
  void ThemeColor(int32_t, std::optional<uint32_t>) override {}
  void TakeFocus(int32_t, bool) override {}
  void Console(int32_t, int32_t, std::string, int32_t, std::string) override {}
};

}  // namespace brivanel::test
