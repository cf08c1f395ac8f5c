// The service that shows web pages' notifications: each one the engine
// hands over is shown through the browser client's notification presenter
// once the page's permission check allows it, and a delegate per
// notification reports its fate back to the page through the engine's
// event dispatcher. Service workers' notifications are not supported.
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "browser/ui/notifications/desktop_notification_delegate.h"
#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/platform_notification_service.h"

namespace brivanel {

class BrowserClient;
class DesktopNotification;
class DesktopNotificationPresenter;

// One page notification's delegate: it lives until its notification is
// destroyed.
class WebNotificationDelegate : public DesktopNotificationDelegate {
 public:
  explicit WebNotificationDelegate(std::string id) : id_(std::move(id)) {}

  void OnDestroyed() override;
  void OnFailed(const std::string& error) override;
  void OnClicked() override;
  void OnClosed() override;
  void OnShown() override;

 private:
  ~WebNotificationDelegate() override = default;

  const std::string id_;
};

class WebNotificationService : public platform::content::PlatformNotificationService {
 public:
  // What the service asks of the browser: the presenter at each use (it
  // may be missing, or made anew), and the permission check of a frame,
  // whose callback gets (page silenced, allowed).
  using PermissionCheck = std::function<void(
      platform::content::RenderFrameHost* frame,
      platform::base::OnceCallback<void(bool silenced, bool allowed)> callback)>;
  WebNotificationService(std::function<DesktopNotificationPresenter*()> presenter,
                         PermissionCheck check_permission);
  explicit WebNotificationService(BrowserClient* client);
  ~WebNotificationService() override;

  void ShowPageNotification(platform::content::RenderFrameHost* frame, const std::string& id,
                            const platform::content::PageNotificationData& data,
                            const platform::content::NotificationResources& resources) override;
  void ClosePageNotification(const std::string& id) override;
  void ShowPersistentNotification(const std::string& id, const platform::base::Url& origin,
                                  const platform::content::PageNotificationData& data,
                                  const platform::content::NotificationResources& resources) override;
  void ClosePersistentNotification(const std::string& id) override;
  // Answered at once, with no ids: nothing here can list what is shown.
  void GetDisplayedNotifications(DisplayedCallback callback) override;
  // Nothing is ever scheduled: the largest time there is.
  int64_t ReadNextTriggerTimestamp() override;

  // The continuation of a show once the permission check answered.
  static void ShowAfterPermissionCheck(platform::base::WeakPtr<DesktopNotification> notification,
                                       platform::ui::Bitmap icon,
                                       platform::content::PageNotificationData data,
                                       bool silenced, bool allowed);

 private:
  std::function<DesktopNotificationPresenter*()> presenter_;
  PermissionCheck check_permission_;
};

}  // namespace brivanel
