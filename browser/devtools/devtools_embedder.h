// The DevTools host of one page: it owns the inspected platform page
// (until it is released) and, later, the front end that inspects it. For
// now it has no front end: what the page object needs is the ownership and
// the saved window bounds. UI thread.
#pragma once

#include <memory>

#include "platform/content/web_contents.h"
#include "platform/ui/geometry.h"

namespace platform::prefs {
class PrefService;
}

namespace brivanel {

class DevToolsEmbedderDelegate {
 public:
  virtual void OnDevToolsOpened() {}
  virtual void OnDevToolsClosed() {}

 protected:
  virtual ~DevToolsEmbedderDelegate() = default;
};

class DevToolsEmbedder {
 public:
  DevToolsEmbedder(std::unique_ptr<platform::content::WebContents> contents,
                   platform::prefs::PrefService* prefs, bool webview_guest);
  ~DevToolsEmbedder();
  DevToolsEmbedder(const DevToolsEmbedder&) = delete;
  DevToolsEmbedder& operator=(const DevToolsEmbedder&) = delete;

  void SetDelegate(DevToolsEmbedderDelegate* delegate) { delegate_ = delegate; }
  // Null once released or destroyed.
  platform::content::WebContents* GetInspectedContents() const { return contents_.get(); }
  // Forgets the inspected page without destroying it: the caller keeps it.
  std::unique_ptr<platform::content::WebContents> ReleaseWebPage() { return std::move(contents_); }
  // No front end yet.
  platform::content::WebContents* GetFrontEndContents() const { return nullptr; }
  bool IsFrontEndVisible() const { return false; }

  const platform::ui::Rect& saved_bounds() const { return saved_bounds_; }
  bool webview_guest() const { return webview_guest_; }

 private:
  std::unique_ptr<platform::content::WebContents> contents_;
  platform::prefs::PrefService* const prefs_;
  DevToolsEmbedderDelegate* delegate_ = nullptr;
  platform::ui::Rect saved_bounds_{0, 0, 800, 600};
  const bool webview_guest_;
};

}  // namespace brivanel
