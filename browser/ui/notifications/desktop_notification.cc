#include "browser/ui/notifications/desktop_notification.h"

#include "browser/ui/notifications/desktop_notification_delegate.h"
#include "browser/ui/notifications/desktop_notification_presenter.h"

namespace brivanel {

DesktopNotification::DesktopNotification(DesktopNotificationPresenter* presenter,
                                         DesktopNotificationDelegate* delegate)
    : delegate_(delegate), presenter_(presenter) {}

DesktopNotification::~DesktopNotification() {
  if (delegate_) delegate_->OnDestroyed();
  weak_factory_.InvalidateWeakPtrs();
}

// A delegate may run script that closes, replaces or shows the
// notification again, which frees it; each report therefore checks its
// own weak pointer before it goes on.

void DesktopNotification::ReportClick() {
  auto self = GetWeakPtr();
  if (delegate_) delegate_->OnClicked();
  if (self) RemoveAndDestroy();
}

void DesktopNotification::ReportClosed(bool remove) {
  auto self = GetWeakPtr();
  if (delegate_) delegate_->OnClosed();
  if (!self) return;
  closed_ = true;
  if (remove || free_on_close_ || !delegate_) RemoveAndDestroy();
}

void DesktopNotification::ReportFailure(const std::string& error) {
  auto self = GetWeakPtr();
  if (delegate_) delegate_->OnFailed(error);
  if (self) RemoveAndDestroy();
}

void DesktopNotification::Destroy() { RemoveAndDestroy(); }

void DesktopNotification::RemoveAndDestroy() {
  if (!presenter_) return;
  if (presenter_->RemoveNotification(this)) delete this;
}

}  // namespace brivanel
