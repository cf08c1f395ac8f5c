#include "browser/ui/notifications/desktop_notification_presenter.h"

#include <vector>

namespace brivanel {

DesktopNotificationPresenter::DesktopNotificationPresenter() = default;

DesktopNotificationPresenter::~DesktopNotificationPresenter() {
  // Each destructor may run a delegate; take the set first so that nothing
  // it does can reach a half-emptied one.
  std::set<DesktopNotification*> notifications;
  notifications.swap(notifications_);
  for (DesktopNotification* notification : notifications) {
    notification->presenter_ = nullptr;
    delete notification;
  }
}

platform::base::WeakPtr<DesktopNotification> DesktopNotificationPresenter::CreateNotification(
    DesktopNotificationDelegate* delegate, const std::string& id) {
  std::unique_ptr<DesktopNotification> notification = CreateNotificationObject(delegate);
  if (!notification) return {};
  SetId(notification.get(), id);
  auto weak = notification->GetWeakPtr();
  notifications_.insert(notification.release());
  return weak;
}

void DesktopNotificationPresenter::CloseNotificationWithId(const std::string& id) {
  for (DesktopNotification* notification : notifications_) {
    if (notification->notification_id() != id) continue;
    notification->Dismiss();
    notifications_.erase(notification);
    // Nothing asks about it again: its replacement or its closer has what
    // it needs, and its delegate is told only that it is gone.
    notification->presenter_ = nullptr;
    delete notification;
    return;
  }
}

bool DesktopNotificationPresenter::RemoveNotification(DesktopNotification* notification) {
  return notifications_.erase(notification) > 0;
}

}  // namespace brivanel
