// Turns one page's requests (notifications, capture, full screen, pointer
// and keyboard lock, links to external applications) into questions to the
// permission manager of the page's session, and carries out the answer.
// Attached to the page's platform contents, which owns it. Completions that
// carry the contents back hold it weakly: the caller checks it is still
// there. UI thread.
#pragma once

#include <string>

#include "platform/base/callback.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/media_stream_request.h"
#include "platform/content/permission_type.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class PermissionManager;

class PagePermissionHelper : public platform::base::SupportsUserData::Data {
 public:
  using BoolCallback = platform::base::OnceCallback<void(bool allowed)>;
  using PointerLockCallback = platform::base::OnceCallback<void(
      platform::base::WeakPtr<platform::content::WebContents> contents, bool user_gesture,
      bool last_unlocked_by_target, bool allowed)>;
  using KeyboardLockCallback = platform::base::OnceCallback<void(
      platform::base::WeakPtr<platform::content::WebContents> contents, bool esc_key_locked,
      bool allowed)>;

  explicit PagePermissionHelper(platform::content::WebContents* contents);

  // The helper of `contents`, attached when it has none.
  static PagePermissionHelper* GetOrCreate(platform::content::WebContents* contents);
  static PagePermissionHelper* FromWebContents(const platform::content::WebContents* contents);

  // The common path: granted (status 0) is true. Denied at once when the
  // page's session has no manager (it is going down).
  void RequestPermission(platform::content::RenderFrameHost* frame,
                         platform::content::PermissionType kind, BoolCallback callback,
                         platform::base::Value::Dict details = {});
  void RequestNotificationPermission(platform::content::RenderFrameHost* frame,
                                     BoolCallback callback);
  void RequestFullscreenPermission(platform::content::RenderFrameHost* frame,
                                   BoolCallback callback);
  void RequestPointerLock(bool user_gesture, bool last_unlocked_by_target,
                          PointerLockCallback callback);
  void RequestKeyboardLock(bool esc_key_locked, KeyboardLockCallback callback);
  void RequestOpenLinkExternallyPermission(platform::content::RenderFrameHost* frame,
                                           BoolCallback callback, const platform::base::Url& url);
  void RequestMediaAccess(const platform::content::MediaStreamRequest& request,
                          platform::content::MediaResponseCallback response);
  bool CheckMediaAccessPermission(const std::string& security_origin,
                                  platform::content::MediaStreamType type) const;
  bool CheckSerialAccess(const std::string& origin) const;

 private:
  PermissionManager* GetManager() const;
  void OnMediaPermissionResult(platform::content::MediaStreamRequest request,
                               platform::content::MediaResponseCallback response, bool allowed);

  platform::content::WebContents* contents_;
  platform::base::WeakPtrFactory<PagePermissionHelper> weak_factory_{this};
};

}  // namespace brivanel
