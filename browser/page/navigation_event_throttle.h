// Lets the application veto its pages' navigations: at a navigation's
// start the frame-navigation event (any frame) and then "will-navigate"
// (main frame), at each redirect "will-redirect", all on the page's script
// object; a listener that prevents the default cancels the navigation.
// Owned by the navigation. UI thread.
#pragma once

#include <string_view>

#include "platform/content/navigation_handle.h"

namespace brivanel {

class NavigationEventThrottle : public platform::content::NavigationThrottle {
 public:
  explicit NavigationEventThrottle(platform::content::NavigationHandle* handle);
  ~NavigationEventThrottle() override;

  Result WillStartRequest() override;
  Result WillRedirectRequest() override;
  std::string_view GetNameForLogging() const override;
};

}  // namespace brivanel
