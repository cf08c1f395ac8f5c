// The tabs functions: an application's pages as an extension's tabs (a tab
// id is a page id). Every one answers at once.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/extensions/extension_function.h"

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

class WebPage;

namespace tabs {

// Whether `extension` may see the URL and title of `page`: it holds the
// tabs permission, or host permission for the page's URL.
bool CanAccessTab(const platform::extensions::Extension* extension, const WebPage* page);
// Whether the extension holds host permission for `url`.
bool HasHostPermission(const platform::extensions::Extension* extension,
                       const platform::base::Url& url);
// Whether `url` is a page no extension may touch (the engine's own and
// DevTools pages, another extension's pages).
bool IsRestrictedUrl(const platform::extensions::Extension* extension,
                     const platform::base::Url& url);
// "*" any run, "?" one character (UTF-16 units).
bool MatchesWildcard(std::u16string_view text, std::u16string_view pattern);

// The URL to load for `text`, or the error text.
std::variant<platform::base::Url, std::string> PrepareNavigationUrl(
    const std::string& text, const platform::extensions::Extension* extension,
    platform::content::BrowserContext* context);

}  // namespace tabs

class TabQueryFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabGetFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
// The calling frame's tab; no result when the caller is not in one.
class TabGetCurrentFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabReloadFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabUpdateFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabGetZoomFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabSetZoomFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabGetZoomSettingsFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class TabSetZoomSettingsFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};

}  // namespace brivanel
