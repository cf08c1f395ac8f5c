// The one place where a session decides whether a page may use a guarded
// feature. One per session context, made on first use. It answers the
// engine (as the context's permission-controller delegate), the page
// permission helper and the device choosers by asking the handlers the
// application installed through its session: request, check, device
// permission, protected USB classes, Bluetooth pairing. Without a handler
// the answer is fixed: requests and checks granted, device checks from the
// stored grants, USB classes unchanged, pairing not confirmed.
//
// A request stays pending until each of its kinds is answered, until the
// request handler is removed, or until the manager goes; in the last two
// cases it completes with what it has, unanswered kinds denied, so no
// requester waits forever. Later answers are ignored. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/permission_controller_delegate.h"
#include "platform/content/permission_type.h"

namespace platform::content {
class RenderFrameHost;
class WebContents;
}  // namespace platform::content

namespace brivanel {

class SessionContext;

class PermissionManager : public platform::content::PermissionControllerDelegate {
 public:
  using Kind = platform::content::PermissionType;
  using Status = platform::content::PermissionStatus;
  using StatusCallback = platform::base::OnceCallback<void(Status)>;
  using StatusesCallback = platform::base::OnceCallback<void(const std::vector<Status>&)>;
  using PairingCallback = platform::base::OnceCallback<void(platform::base::Value::Dict)>;

  // (page or null, kind, answer, details).
  using RequestHandler = platform::base::RepeatingCallback<void(
      platform::content::WebContents*, Kind, StatusCallback, const platform::base::Value&)>;
  // (page or null, kind, requesting URL, details) -> granted.
  using CheckHandler = platform::base::RepeatingCallback<bool(
      platform::content::WebContents*, Kind, const platform::base::Url&,
      const platform::base::Value&)>;
  using DeviceHandler = platform::base::RepeatingCallback<bool(const platform::base::Value::Dict&)>;
  // None: the answer did not convert, and the classes asked about stand.
  using UsbClassesHandler = platform::base::RepeatingCallback<
      std::optional<std::vector<uint8_t>>(const platform::base::Value::Dict&)>;
  using PairingHandler = platform::base::RepeatingCallback<void(const platform::base::Value::Dict&,
                                                                PairingCallback)>;

  // `context` may be null (tests): device grants are then not kept.
  explicit PermissionManager(SessionContext* context);
  ~PermissionManager() override;
  PermissionManager(const PermissionManager&) = delete;
  PermissionManager& operator=(const PermissionManager&) = delete;

  // An empty handler removes the installed one. Removing the request
  // handler completes every pending request with what it has.
  void InstallRequestHandler(RequestHandler handler);
  void InstallCheckHandler(CheckHandler handler);
  void InstallDeviceHandler(DeviceHandler handler);
  void InstallUsbClassesHandler(UsbClassesHandler handler);
  void InstallPairingHandler(PairingHandler handler);

  void RequestPermissionWithDetails(Kind kind, platform::content::RenderFrameHost* frame,
                                    const platform::base::Url& requesting_origin, bool user_gesture,
                                    platform::base::Value::Dict details, StatusCallback callback);
  void RequestPermissions(platform::content::RenderFrameHost* frame,
                          const platform::content::PermissionRequestDescription& request,
                          platform::base::Value::Dict details, StatusesCallback callback);
  bool CheckPermissionWithDetails(Kind kind, platform::content::RenderFrameHost* frame,
                                  const platform::base::Url& requesting_url,
                                  platform::base::Value::Dict details) const;
  Status CheckPermissionForOrigin(Kind kind, const platform::base::Url& requesting_url,
                                  const platform::base::Url& embedding_url) const;

  // `origin` is serialised (scheme, host, port).
  bool CheckDevicePermission(Kind kind, const std::string& origin,
                             const platform::base::Value::Dict& device) const;
  void GrantDevicePermission(Kind kind, const std::string& origin,
                             const platform::base::Value::Dict& device) const;
  void RevokeDevicePermission(Kind kind, const std::string& origin,
                              const platform::base::Value::Dict& device) const;
  std::vector<uint8_t> CheckUsbProtectedClasses(const std::vector<uint8_t>& classes) const;
  void HandleBluetoothPairing(platform::base::Value::Dict details, PairingCallback callback) const;

  // PermissionControllerDelegate:
  void RequestPermissionsForFrame(platform::content::RenderFrameHost* frame,
                                  const platform::content::PermissionRequestDescription& request,
                                  StatusesCallback callback) override;
  Status CheckPermissionForFrame(Kind kind, platform::content::RenderFrameHost* frame) override;
  platform::content::PermissionResult GetPermissionResultForOrigin(
      Kind kind, const std::string& requesting_origin,
      const std::string& embedding_origin) override;
  Status GetPermissionStatus(Kind kind, const std::string& origin) override;
  Status GetPermissionStatusForEmbeddedRequester(Kind kind,
                                                 platform::content::RenderFrameHost* frame,
                                                 const std::string& origin) override;
  uint64_t SubscribeToPermissionStatusChange(Kind kind, platform::content::RenderFrameHost* frame,
                                             const std::string& origin,
                                             StatusChangeCallback callback) override;

  size_t pending_count_for_testing() const { return pending_.size(); }

 private:
  struct PendingRequest;

  void OnPermissionResponse(int32_t id, size_t index, Status status);
  // Takes every pending request out and completes it with its results.
  void SettleAllPending();
  void ApplyGrantEffects(Kind kind, int32_t render_process_id) const;
  void EraseRequest(int32_t id);

  SessionContext* context_;
  RequestHandler request_handler_;
  CheckHandler check_handler_;
  DeviceHandler device_handler_;
  UsbClassesHandler usb_classes_handler_;
  PairingHandler pairing_handler_;
  std::map<int32_t, std::unique_ptr<PendingRequest>> pending_;
  int32_t next_request_id_ = 1;
  // Completions may re-enter the manager while it walks the pending map:
  // ids removed meanwhile are erased when the outermost walk ends.
  int walk_depth_ = 0;
  std::vector<int32_t> removed_during_walk_;
  platform::base::WeakPtrFactory<PermissionManager> weak_factory_{this};
};

}  // namespace brivanel
