// Whether the browser serves assistive technology: on when the embedder
// turns it on (this platform detects no screen reader by itself), with the
// global mode flags an accessibility page shows and sets, and whether they
// may be changed at all (a locked state keeps them as they are). UI thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::content {

// Bits of the global accessibility mode.
inline constexpr uint32_t kAccessibilityModeNativeApis = 1u << 0;
inline constexpr uint32_t kAccessibilityModeWebContents = 1u << 1;
inline constexpr uint32_t kAccessibilityModeInlineTextBoxes = 1u << 2;
inline constexpr uint32_t kAccessibilityModeScreenReader = 1u << 3;
inline constexpr uint32_t kAccessibilityModeHtml = 1u << 4;
inline constexpr uint32_t kAccessibilityModePdfPrinting = 1u << 7;
// Everything that turning accessibility on sets.
inline constexpr uint32_t kAccessibilityModeComplete =
    kAccessibilityModeNativeApis | kAccessibilityModeWebContents |
    kAccessibilityModeInlineTextBoxes | kAccessibilityModeScreenReader | kAccessibilityModeHtml;

// The accessibility API types a tree can be formatted for, by value.
inline constexpr std::string_view kAccessibilityApiTypeNames[] = {"blank", "internal", "aria",
                                                                  "atspi"};
// The types this platform supports, and the one it uses by default (value 3).
inline constexpr std::string_view kSupportedAccessibilityApiTypes[] = {"internal", "atspi"};
inline constexpr int kDefaultAccessibilityApiType = 3;

class BrowserAccessibilityState {
 public:
  static BrowserAccessibilityState* GetInstance();

  void EnableAccessibility() {
    enabled_ = true;
    if (allow_changes_) modes_ |= kAccessibilityModeComplete;
  }
  void DisableAccessibility() {
    enabled_ = false;
    if (allow_changes_) modes_ &= ~kAccessibilityModeComplete;
  }
  bool IsAccessibleBrowser() const { return enabled_; }

  uint32_t GetAccessibilityMode() const { return modes_; }
  // Sets or clears mode bits; nothing while changes are not allowed.
  void AddAccessibilityModeFlags(uint32_t flags) {
    if (allow_changes_) modes_ |= flags;
  }
  void RemoveAccessibilityModeFlags(uint32_t flags) {
    if (allow_changes_) modes_ &= ~flags;
  }
  bool IsAccessibilityAllowed() const { return allow_changes_; }
  void SetAllowChanges(bool allow) { allow_changes_ = allow; }
  // Whether an inspection page lists the top-level UI widgets too.
  bool ShouldShowInternalWidgets() const { return show_internal_; }
  void SetShowInternalWidgets(bool show) { show_internal_ = show; }

 private:
  BrowserAccessibilityState() = default;
  bool enabled_ = false;
  bool allow_changes_ = true;
  bool show_internal_ = false;
  uint32_t modes_ = 0;
};

}  // namespace platform::content
