/*
 * Decides whether a document may navigate to an extension URL, both when the request starts and
 * again at each redirect, since a redirect can turn an ordinary URL into an extension one. Check
 * holds the whole decision: it first lets through what needs no permission, then refuses unless an
 * enabled extension lists the resource for the initiator.
 */
#include "browser/extensions/extension_navigation_throttle.h"

#include <string>

#include "browser/extensions/session_extension_system.h"
#include "browser/session_context.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_registry.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace content = platform::content;
namespace base = platform::base;

ExtensionNavigationThrottle::ExtensionNavigationThrottle(content::NavigationHandle* handle)
    : NavigationThrottle(handle) {}

ExtensionNavigationThrottle::~ExtensionNavigationThrottle() = default;

ExtensionNavigationThrottle::Result ExtensionNavigationThrottle::WillStartRequest() {
  return Check();
}

ExtensionNavigationThrottle::Result ExtensionNavigationThrottle::WillRedirectRequest() {
  return Check();
}

std::string_view ExtensionNavigationThrottle::GetNameForLogging() const {
  return "ExtensionNavigationThrottle";
}

ExtensionNavigationThrottle::Result ExtensionNavigationThrottle::Check() const {
  content::NavigationHandle* handle = navigation_handle();
  const base::Url& url = handle->GetURL();
  if (!url.SchemeIs(content::kExtensionScheme)) return {};
  const std::optional<std::string>& initiator = handle->GetInitiatorOrigin();
  if (!handle->IsRendererInitiated() || !initiator) return {};
  // The lowercased host serves both as the id in the origin comparison and as the registry key, so
  // an upper-case spelling of the id is treated the same.
  const std::string id = base::ToLowerASCII(url.host());
  if (*initiator == std::string(content::kExtensionScheme) + "://" + id) return {};
  const Result refused{Action::kBlockRequest, platform::net::ERR_BLOCKED_BY_CLIENT};
  content::WebContents* contents = handle->GetWebContents();
  content::BrowserContext* context = contents ? contents->GetBrowserContext() : nullptr;
  SessionExtensionSystem* system =
      context ? SessionExtensionSystem::Get(static_cast<SessionContext*>(context)) : nullptr;
  // A missing page, context or extension system ends like an unknown or disabled extension: the
  // navigation is blocked, because nobody can vouch for the resource.
  std::shared_ptr<const platform::extensions::Extension> extension =
      system ? system->registry()->GetEnabled(id) : nullptr;
  if (!extension) return refused;
  // The resource is matched by its decoded path relative to the extension's folder:
  // "/img/a%20b.png" becomes "img/a b.png".
  std::string relative = base::PercentDecode(url.path());
  while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
  return extension->IsResourceWebAccessible(relative, *initiator) ? Result{} : refused;
}

}  // namespace brivanel
