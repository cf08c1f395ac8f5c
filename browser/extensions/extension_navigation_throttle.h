// Keeps other documents from navigating to an extension's pages it did not
// share: a navigation a document started to an extension URL goes ahead
// only when that document is the extension's own or the resource is listed
// as web accessible to the document's origin. The application's own loads
// (not started by a document) go anywhere. Owned by the navigation. UI thread.
#pragma once

#include <string_view>

#include "platform/content/navigation_handle.h"

namespace brivanel {

class ExtensionNavigationThrottle : public platform::content::NavigationThrottle {
 public:
  explicit ExtensionNavigationThrottle(platform::content::NavigationHandle* handle);
  ~ExtensionNavigationThrottle() override;

  Result WillStartRequest() override;
  Result WillRedirectRequest() override;
  std::string_view GetNameForLogging() const override;

 private:
  Result Check() const;
};

}  // namespace brivanel
