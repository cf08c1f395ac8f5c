// The built-in DevTools page: the web UI of the DevTools host, whose data
// source serves the built-in front end's files from the executable.
#pragma once

#include <string>

#include "platform/content/web_ui.h"

namespace brivanel {

class BuiltInDevToolsSource : public platform::content::URLDataSource {
 public:
  std::string GetSource() const override;
  // Paths under the front end's prefix name its files; anything else has
  // no data.
  void StartDataRequest(const platform::base::Url& url, GotDataCallback callback) override;
  // By suffix, ASCII case-insensitively; HTML when none matches.
  std::string GetMimeType(const platform::base::Url& url) const override;
};

class BuiltInDevToolsPage : public platform::content::WebUIController {
 public:
  explicit BuiltInDevToolsPage(platform::content::WebUI* web_ui);
};

// The built-in pages' factory: the DevTools host's pages (under the
// engine's built-in page schemes, which alone reach it) and the
// accessibility page.
class BuiltinPagesUiFactory : public platform::content::WebUIControllerFactory {
 public:
  static BuiltinPagesUiFactory* Instance();
  bool UseWebUIForURL(platform::content::BrowserContext* context,
                      const platform::base::Url& url) override;
  std::unique_ptr<platform::content::WebUIController> CreateWebUIControllerForURL(
      platform::content::WebUI* web_ui, const platform::base::Url& url) override;
};

// The front end's URL: the built-in page, with the can-dock parameter.
std::string FrontEndUrl(bool can_dock);
// The built-in front end's origin as a page of it serialises it.
bool IsBuiltInFrontEndUrl(const platform::base::Url& url);

}  // namespace brivanel
