// Whether the browser serves assistive technology: on when the embedder
// turns it on (this platform detects no screen reader by itself). UI
// thread.
#pragma once

namespace platform::content {

class BrowserAccessibilityState {
 public:
  static BrowserAccessibilityState* GetInstance();

  void EnableAccessibility() { enabled_ = true; }
  void DisableAccessibility() { enabled_ = false; }
  bool IsAccessibleBrowser() const { return enabled_; }

 private:
  BrowserAccessibilityState() = default;
  bool enabled_ = false;
};

}  // namespace platform::content
