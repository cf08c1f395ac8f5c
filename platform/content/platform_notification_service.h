// Page notifications as the engine hands them to the embedder: what a
// page's `new Notification` asked for, the icon the engine fetched and
// decoded for it, the service the embedder serves them with
// (ContentBrowserClient::GetPlatformNotificationService) and the
// dispatcher through which the embedder tells a page what became of one.
// UI thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/ui/image.h"

namespace platform::content {

class RenderFrameHost;

// The page's own data of one notification.
struct PageNotificationData {
  std::u16string title;
  std::u16string body;
  std::string tag;
  base::Url icon;
  bool silent = false;
  // The page asked that it stay until the user acts on it.
  bool require_interaction = false;
};

// What the engine fetched for the notification: the icon's bitmap, empty
// when there was none or it could not be decoded.
struct NotificationResources {
  ui::Bitmap icon;
};

class PlatformNotificationService {
 public:
  // A page's notification: `id` is the engine's, unique for the page's
  // notification (one tag of one origin keeps one id, so a second
  // notification with it replaces the first).
  virtual void ShowPageNotification(RenderFrameHost* frame, const std::string& id,
                                    const PageNotificationData& data,
                                    const NotificationResources& resources) = 0;
  virtual void ClosePageNotification(const std::string& id) = 0;
  // Notifications of service workers; pages here have none.
  virtual void ShowPersistentNotification(const std::string& id, const base::Url& origin,
                                          const PageNotificationData& data,
                                          const NotificationResources& resources) = 0;
  virtual void ClosePersistentNotification(const std::string& id) = 0;
  // The ids of the notifications on the screen, and whether the answer is
  // complete; the answer may come later but must come.
  using DisplayedCallback = base::OnceCallback<void(std::set<std::string> ids, bool supports_sync)>;
  virtual void GetDisplayedNotifications(DisplayedCallback callback) = 0;
  // When the next scheduled notification is due, in microseconds.
  virtual int64_t ReadNextTriggerTimestamp() = 0;

 protected:
  virtual ~PlatformNotificationService() = default;
};

// How the embedder reports a page notification's fate; a report for an id
// no live frame owns does nothing.
class NotificationEventDispatcher {
 public:
  static NotificationEventDispatcher* GetInstance();

  virtual void DispatchPageShowEvent(const std::string& id) = 0;
  virtual void DispatchPageClickEvent(const std::string& id, base::OnceClosure done) = 0;
  virtual void DispatchPageCloseEvent(const std::string& id, base::OnceClosure done) = 0;
  virtual void DispatchPageErrorEvent(const std::string& id) = 0;

 protected:
  virtual ~NotificationEventDispatcher() = default;
};

}  // namespace platform::content
