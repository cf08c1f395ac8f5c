/*
 * Shows a page's notification in two steps: the notification is created and owned by the presenter
 * first, and put on the screen only when the permission check answers. Between the two steps only
 * a weak pointer refers to it, so closing or replacing it meanwhile cancels the show. Events
 * travel the other way, from the notification to its heap-allocated delegate and on to the
 * dispatcher under the page's id. The delegate's life ends with OnDestroyed, which the
 * notification's destructor calls.
 */
#include "browser/ui/notifications/web_notification_service.h"

#include <limits>
#include <utility>

#include "browser/browser_client.h"
#include "browser/ui/notifications/desktop_notification.h"
#include "browser/ui/notifications/desktop_notification_options.h"
#include "browser/ui/notifications/desktop_notification_presenter.h"
#include "browser/win/toast_names.h"

namespace brivanel {

namespace content = platform::content;

namespace {
content::NotificationEventDispatcher* Dispatcher() {
  return content::NotificationEventDispatcher::GetInstance();
}
}  // namespace

// The delegate must come from new, and its caller must not touch it after this call. The private
// destructor keeps other code from deleting it.
void WebNotificationDelegate::OnDestroyed() { delete this; }

// The page hears a failure as its error event: otherwise its notification
// would neither show nor fail.
void WebNotificationDelegate::OnFailed(const std::string&) {
  if (auto* dispatcher = Dispatcher()) dispatcher->DispatchPageErrorEvent(id_);
}
// ReportClick destroys the notification after this call, which brings only OnDestroyed: a click is
// not followed by a close event from here.
void WebNotificationDelegate::OnClicked() {
  if (auto* dispatcher = Dispatcher()) dispatcher->DispatchPageClickEvent(id_, {});
}
void WebNotificationDelegate::OnClosed() {
  if (auto* dispatcher = Dispatcher()) dispatcher->DispatchPageCloseEvent(id_, {});
}
// Only the platform knows when it is on the screen: the page's show event
// waits for it.
void WebNotificationDelegate::OnShown() {
  if (auto* dispatcher = Dispatcher()) dispatcher->DispatchPageShowEvent(id_);
}

// An empty presenter function counts as having no presenter, but check_permission is called
// untested and must hold a callable.
WebNotificationService::WebNotificationService(
    std::function<DesktopNotificationPresenter*()> presenter, PermissionCheck check_permission)
    : presenter_(std::move(presenter)), check_permission_(std::move(check_permission)) {}

// Both lambdas keep the bare client pointer, so the client must outlive every use of them.
WebNotificationService::WebNotificationService(BrowserClient* client)
    : WebNotificationService(
          [client] { return client->GetNotificationPresenter(); },
          [client](content::RenderFrameHost* frame,
                   platform::base::OnceCallback<void(bool, bool)> callback) {
            client->CheckNotificationPermission(frame, std::move(callback));
          }) {}

WebNotificationService::~WebNotificationService() = default;

void WebNotificationService::ShowPageNotification(content::RenderFrameHost* frame,
                                                  const std::string& id,
                                                  const content::PageNotificationData& data,
                                                  const content::NotificationResources& resources) {
  DesktopNotificationPresenter* presenter = presenter_ ? presenter_() : nullptr;
  if (!presenter) return;
  // One of the same id is replaced by this one.
  presenter->CloseNotificationWithId(id);
  // Owned by no smart pointer: once CreateNotification succeeds, the notification's destructor
  // releases it through OnDestroyed.
  auto* delegate = new WebNotificationDelegate(id);
  platform::base::WeakPtr<DesktopNotification> notification =
      presenter->CreateNotification(delegate, id);
  if (!notification) {
    // No notification will ever release it.
    delegate->OnDestroyed();
    return;
  }
  // Nothing asks about a page's notification once the page heard it close.
  notification->set_free_on_close(true);
  // The continuation is static and gets the notification as a plain argument, so it needs nothing
  // of this service when the answer comes.
  check_permission_(frame, platform::base::BindOnce(&WebNotificationService::ShowAfterPermissionCheck,
                                                    notification, resources.icon, data));
}

void WebNotificationService::ShowAfterPermissionCheck(
    platform::base::WeakPtr<DesktopNotification> notification, platform::ui::Bitmap icon,
    content::PageNotificationData data, bool silenced, bool allowed) {
  // CloseNotificationWithId, or the end of the presenter, may have freed it while the check was
  // pending.
  if (!notification) return;
  if (!allowed) {
    // Refused: gone unseen, and the page hears nothing of it.
    notification->Destroy();
    return;
  }
  DesktopNotificationOptions options;
  options.title = std::move(data.title);
  options.body = std::move(data.body);
  options.tag = std::move(data.tag);
  options.icon_url = std::move(data.icon);
  options.icon = std::move(icon);
  // Either side is enough: silenced true with data.silent false still gives a silent notification.
  options.silent = silenced || data.silent;
  options.has_reply = false;
  if (data.require_interaction) options.timeout_type = std::u16string(kToastTimeoutNever);
  // Must stay the last step: a failure reported within Show frees the notification.
  notification->Show(options);
}

// An id that no notification carries changes nothing.
void WebNotificationService::ClosePageNotification(const std::string& id) {
  if (DesktopNotificationPresenter* presenter = presenter_ ? presenter_() : nullptr)
    presenter->CloseNotificationWithId(id);
}

void WebNotificationService::ShowPersistentNotification(const std::string&,
                                                        const platform::base::Url&,
                                                        const content::PageNotificationData&,
                                                        const content::NotificationResources&) {}
void WebNotificationService::ClosePersistentNotification(const std::string&) {}

void WebNotificationService::GetDisplayedNotifications(DisplayedCallback callback) {
  std::move(callback).Run({}, false);
}

int64_t WebNotificationService::ReadNextTriggerTimestamp() {
  return std::numeric_limits<int64_t>::max();
}

}  // namespace brivanel
