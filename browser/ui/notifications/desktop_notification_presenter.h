// The owner of all live notifications, one per browser process, made by
// the browser client on first use (BrowserClient::GetNotificationPresenter).
// A client never keeps the presenter: it asks the browser client at each
// show, since creation may have failed and be retried, and the client may
// destroy it. UI thread only.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "browser/ui/notifications/desktop_notification.h"
#include "platform/base/weak_ptr.h"

namespace brivanel {

class DesktopNotificationDelegate;

class DesktopNotificationPresenter {
 public:
  DesktopNotificationPresenter(const DesktopNotificationPresenter&) = delete;
  DesktopNotificationPresenter& operator=(const DesktopNotificationPresenter&) = delete;

  // Destroys every notification still in the set, in set order; each tells
  // its delegate.
  virtual ~DesktopNotificationPresenter();

  // A new notification for `delegate` with `id`, owned by the presenter.
  platform::base::WeakPtr<DesktopNotification> CreateNotification(
      DesktopNotificationDelegate* delegate, const std::string& id);
  // The first notification in set order with this id (byte for byte) is
  // dismissed and freed without telling its delegate: the one that
  // replaces it, or the page that closed it, needs nothing of it again.
  void CloseNotificationWithId(const std::string& id);
  // True when the notification was in the set and has been taken out; it
  // is not destroyed.
  bool RemoveNotification(DesktopNotification* notification);

  // How many notifications the presenter owns.
  size_t notification_count() const { return notifications_.size(); }

 protected:
  DesktopNotificationPresenter();

  // The platform's notification object for `delegate`, with this presenter.
  virtual std::unique_ptr<DesktopNotification> CreateNotificationObject(
      DesktopNotificationDelegate* delegate) = 0;

 private:
  friend class DesktopNotification;

  // The id a new notification takes, set before it joins the set.
  static void SetId(DesktopNotification* notification, const std::string& id) {
    notification->notification_id_ = id;
  }

  std::set<DesktopNotification*> notifications_;
};

}  // namespace brivanel
