// The built-in accessibility page: the global accessibility modes, the
// application's pages and native windows, and the accessibility tree of a
// native window on request. Its data source answers the data path itself
// and serves the page's own files; its message handler answers the page's
// messages. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/values.h"
#include "platform/content/web_ui.h"

namespace platform::content {
class BrowserContext;
}
namespace platform::prefs {
class PrefRegistry;
}
namespace platform::views {
class View;
}

namespace brivanel {

// Registers the page's per-session preference.
void RegisterAccessibilityPagePrefs(platform::prefs::PrefRegistry* registry);

// The messages the accessibility page's platform end answers; the fifth
// (a native window's tree) is left to the embedder.
class AccessibilityPageMessageHandler : public platform::content::WebUIMessageHandler {
 public:
  void RegisterMessages() override;

 protected:
  virtual void RequestNativeWindowTree(const platform::base::Value::List& args) = 0;

 private:
  void ToggleAccessibility(const platform::base::Value::List& args);
  void SetGlobalFlag(const platform::base::Value::List& args);
  void SetGlobalString(const platform::base::Value::List& args);
  // Page trees, widget trees and event recording: this platform has no
  // page accessibility tree, so these answer nothing.
  void Unanswered(const platform::base::Value::List& args);
};

class BuiltInAccessibilityHandler : public AccessibilityPageMessageHandler {
 protected:
  void RequestNativeWindowTree(const platform::base::Value::List& args) override;
};

class BuiltInAccessibilityPage : public platform::content::WebUIController {
 public:
  explicit BuiltInAccessibilityPage(platform::content::WebUI* web_ui);

  static bool ShouldHandleRequest(std::string_view path);
  // The page data of `context` as JSON text.
  static std::string HandleDataRequest(platform::content::BrowserContext* context,
                                       std::string_view path);
  // The handler of the native-window tree request: answers `handler`'s
  // page with the window's entry and tree, or a notice entry for an id no
  // window has; a malformed request is ignored.
  static void RequestNativeWindowTree(platform::content::WebUIMessageHandler* handler,
                                      const platform::base::Value::List& args);
  // A view tree's text: a line per node, two indent marks per level, the
  // node's attributes that `filters` let pass.
  struct PropertyFilter {
    std::string pattern;
    int kind;  // 0 allow, 1 allow-empty, 2 deny
  };
  static std::string DumpTree(const platform::views::View* root, std::string_view root_name,
                              const std::vector<PropertyFilter>& filters);
};

}  // namespace brivanel
