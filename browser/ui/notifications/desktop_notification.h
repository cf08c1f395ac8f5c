// One notification as the platform shows it. Created only by its presenter
// (DesktopNotificationPresenter::CreateNotification), which owns it while
// it is in the presenter's set. Clients and platform callbacks hold weak
// pointers and check them before each use. UI thread only.
#pragma once

#include <string>

#include "browser/ui/notifications/desktop_notification_options.h"
#include "platform/base/weak_ptr.h"

namespace brivanel {

class DesktopNotificationDelegate;
class DesktopNotificationPresenter;

class DesktopNotification {
 public:
  DesktopNotification(const DesktopNotification&) = delete;
  DesktopNotification& operator=(const DesktopNotification&) = delete;

  // Tells the delegate (when one is set) that it is destroyed, and empties
  // every weak pointer to it.
  virtual ~DesktopNotification();

  // Puts it on the screen. The platform may report shown or failed within
  // this call; a failure destroys the notification, so a caller must not
  // touch it afterwards except through a weak pointer.
  virtual void Show(const DesktopNotificationOptions& options) = 0;
  // Takes it off the screen.
  virtual void Dismiss() = 0;
  // Removes a notification that was already closed from the platform's
  // notification history.
  virtual void Remove() = 0;

  // ---- Reports of the platform, on the UI thread --------------------------------
  // Tells the delegate, then ends the notification.
  void ReportClick();
  // Tells the delegate and marks it closed. It is freed at once when
  // `remove` is set, when it is marked to be freed on close, or when no
  // delegate is left to ask about it; otherwise it stays, marked closed,
  // so that its client can remove it from the history (Remove, then
  // Destroy) until the presenter ends.
  void ReportClosed(bool remove);
  // Tells the delegate with the platform's text, then ends the
  // notification.
  void ReportFailure(const std::string& error);
  // Ends the notification without an event: only OnDestroyed reaches the
  // delegate (a client that is done with it clears the delegate first).
  void Destroy();

  // Marks a notification whose client needs nothing of it once it has
  // been closed (a page's, after its close event).
  void set_free_on_close(bool free_on_close) { free_on_close_ = free_on_close; }

  DesktopNotificationDelegate* delegate() const { return delegate_; }
  void set_delegate(DesktopNotificationDelegate* delegate) { delegate_ = delegate; }
  DesktopNotificationPresenter* presenter() const { return presenter_; }
  const std::string& notification_id() const { return notification_id_; }
  bool is_closed() const { return closed_; }

  platform::base::WeakPtr<DesktopNotification> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 protected:
  DesktopNotification(DesktopNotificationPresenter* presenter,
                      DesktopNotificationDelegate* delegate);

 private:
  friend class DesktopNotificationPresenter;

  // Takes it out of the presenter's set and frees it; one that is not in
  // the set (already taken out) is left to whoever took it out.
  void RemoveAndDestroy();

  DesktopNotificationDelegate* delegate_;
  DesktopNotificationPresenter* presenter_;
  std::string notification_id_;
  bool closed_ = false;
  bool free_on_close_ = false;
  platform::base::WeakPtrFactory<DesktopNotification> weak_factory_{this};
};

}  // namespace brivanel
