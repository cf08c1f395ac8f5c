// The runtime's delegate of the views toolkit. The toolkit stage of the
// browser start-up makes it; the windows subsystem gives it its work.
#pragma once

namespace brivanel {

class AppViewsDelegate {
 public:
  AppViewsDelegate() = default;
  ~AppViewsDelegate() = default;
  AppViewsDelegate(const AppViewsDelegate&) = delete;
  AppViewsDelegate& operator=(const AppViewsDelegate&) = delete;
};

}  // namespace brivanel
