// The window that shows a platform page, kept on the page as user data (a
// weak pointer: the window may go first). The first window attached wins
// until the link is removed.
#pragma once

#include "browser/ui/host_window.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/weak_ptr.h"

namespace brivanel {

class OwnerWindowLink : public platform::base::SupportsUserData::Data {
 public:
  // Keeps an existing link.
  static void Attach(platform::base::SupportsUserData* contents, HostWindow* window);
  static void Remove(platform::base::SupportsUserData* contents);
  // The linked window, or null (no link, or the window is gone).
  static HostWindow* Get(const platform::base::SupportsUserData* contents);

 private:
  explicit OwnerWindowLink(platform::base::WeakPtr<HostWindow> window)
      : window_(std::move(window)) {}
  platform::base::WeakPtr<HostWindow> window_;
};

}  // namespace brivanel
