// What the suggestion popup shows and how it answers input: the selected
// row, the page's key downs (seen before the page), the mouse over the
// rows, the accessibility events raised, and the rows painted into a
// bitmap with cairo and pango.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "platform/ui/image.h"
#include "platform/ui/geometry.h"

namespace platform::content {
class RenderWidgetHost;
}

namespace brivanel {

class SuggestionPopupController;

class SuggestionPopupView {
 public:
  explicit SuggestionPopupView(SuggestionPopupController* controller);
  ~SuggestionPopupView();
  SuggestionPopupView(const SuggestionPopupView&) = delete;
  SuggestionPopupView& operator=(const SuggestionPopupView&) = delete;

  // Shows the popup (its key callback on `widget`, the page's).
  void Show(platform::content::RenderWidgetHost* widget);
  void Hide();
  bool is_shown() const { return shown_; }
  void OnSuggestionsChanged();

  // A key down of the page (Windows key code); true when consumed.
  bool HandleKeyPress(int32_t key_code);
  // The mouse at `point` inside the popup at time `now`.
  void OnMouseMoved(const platform::ui::Point& point, platform::base::TimeTicks now);
  void OnMouseExited();
  // A release of `changed_buttons` (flags: 0x800 the left button).
  void OnMouseReleased(const platform::ui::Point& point, int32_t changed_buttons);

  std::optional<int32_t> selected_row() const { return selected_; }
  const std::vector<int32_t>& accessibility_events() const { return accessibility_events_; }
  platform::base::TimeTicks show_time() const { return show_time_; }
  void set_show_time_for_testing(platform::base::TimeTicks time) { show_time_ = time; }

  // The popup drawn at its current size (empty without rows).
  platform::ui::Bitmap Paint() const;
  // ARGB of one of the popup's colour ids.
  static uint32_t ResolveColor(int32_t color_id);

 private:
  bool Contains(const platform::ui::Point& point) const;
  void SelectAt(const platform::ui::Point& point);
  void SetSelected(std::optional<int32_t> row);
  void AcceptSelection(const platform::ui::Point& point);
  bool AcceptSelected();

  SuggestionPopupController* controller_;
  void RemoveKeyCallback();

  // The page widget holding the key callback, by its frame's ids: the
  // widget may end before the popup does.
  int widget_process_id_ = 0;
  int widget_routing_id_ = 0;
  int key_callback_id_ = 0;
  bool shown_ = false;
  platform::base::TimeTicks show_time_;
  std::optional<int32_t> selected_;
  std::vector<int32_t> accessibility_events_;
};

}  // namespace brivanel
