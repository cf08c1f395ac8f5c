// The party that asked for a notification learns its fate here. Every call
// comes on the UI thread. A delegate that goes away before its
// notification clears itself from it (DesktopNotification::set_delegate).
#pragma once

#include <cstdint>
#include <string>

namespace brivanel {

class DesktopNotificationDelegate {
 public:
  // The notification is being destroyed; it will not call again.
  virtual void OnDestroyed() {}
  virtual void OnFailed(const std::string& error) {}
  // Never called on this platform: toasts here offer no actions or reply.
  virtual void OnAction(int32_t index) {}
  virtual void OnReplied(const std::string& reply) {}
  virtual void OnClicked() {}
  virtual void OnClosed() {}
  virtual void OnShown() {}

 protected:
  virtual ~DesktopNotificationDelegate() = default;
};

}  // namespace brivanel
