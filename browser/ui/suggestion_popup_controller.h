// The suggestion popup of a text field with a data list: its rows (a
// value and a label each), where it goes next to the field inside the
// window's page view, and the row the user accepts, which goes back to
// the field's frame. The popup view (suggestion_popup_view.h) draws the
// rows and turns keys and the mouse into selection and acceptance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/views/view.h"

namespace platform::content {
class RenderFrameHost;
class WebContents;
}  // namespace platform::content

namespace brivanel {

class OffscreenWidgetView;
class SuggestionPopupView;

class SuggestionPopupController : public platform::views::ViewObserver {
 public:
  // The width of `text` in pixels, in the bold value font or the smaller
  // label font. One function measures every text; tests replace it.
  using MeasureFunction = int32_t (*)(const std::u16string& text, bool value_font);
  static void SetMeasureFunctionForTesting(MeasureFunction measure);  // null: the real one
  static int32_t MeasureText(const std::u16string& text, bool value_font);

  SuggestionPopupController();
  ~SuggestionPopupController() override;
  SuggestionPopupController(const SuggestionPopupController&) = delete;
  SuggestionPopupController& operator=(const SuggestionPopupController&) = delete;

  // Shows the popup for field `field` of `frame`, whose box in the page
  // view `parent` is `bounds`; an earlier popup goes. `rtl`: the field
  // reads right to left. `offscreen`: the view of an offscreen page the
  // popup is also drawn into (through a proxy), or null.
  void Show(platform::content::RenderFrameHost* frame, int32_t field,
            platform::views::View* parent, const platform::ui::RectF& bounds, bool rtl = false,
            OffscreenWidgetView* offscreen = nullptr);
  void UpdateDataListValues(std::vector<std::u16string> values, std::vector<std::u16string> labels);
  void Hide();
  // Sends row `row`'s value to the field's frame.
  void AcceptSuggestion(int32_t row);

  int32_t GetDesiredPopupWidth() const;
  platform::ui::Rect GetPopupBoundsInParent() const;
  platform::ui::Rect GetRowBounds(int32_t row) const;
  int32_t GetBackgroundColorIdForRow(int32_t row) const;
  int32_t LineFromY(int32_t y) const;

  // Where a popup of `width` x `height` goes for a field at `element`
  // (screen coordinates) inside `region` (the page view's screen bounds).
  static platform::ui::Rect PlacePopup(const platform::ui::Rect& element, const platform::ui::Rect& region, int32_t width,
                             int32_t height, bool rtl);

  const std::vector<std::u16string>& values() const { return values_; }
  const std::vector<std::u16string>& labels() const { return labels_; }
  const platform::ui::Rect& popup_bounds() const { return popup_bounds_; }
  const platform::ui::Rect& element_bounds() const { return element_bounds_; }
  platform::content::RenderFrameHost* frame() const { return frame_; }
  int32_t field() const { return field_; }
  bool rtl() const { return rtl_; }
  SuggestionPopupView* popup_view() const { return popup_view_.get(); }

  // The value the last acceptance sent (for tests of the controller alone).
  const std::u16string& last_sent_value() const { return last_sent_value_; }

  // ViewObserver: the page view moved or changed size.
  void OnViewBoundsChanged(platform::views::View* observed) override;
  void OnViewIsDeleting(platform::views::View* observed) override;

 private:
  void UpdatePopupBounds();
  void StopObserving();

  platform::ui::Rect popup_bounds_;
  platform::ui::Rect element_bounds_;
  std::vector<std::u16string> values_;
  std::vector<std::u16string> labels_;
  platform::content::RenderFrameHost* frame_ = nullptr;
  int32_t field_ = 0;
  bool rtl_ = false;
  std::unique_ptr<SuggestionPopupView> popup_view_;
  platform::views::View* parent_ = nullptr;
  std::u16string last_sent_value_;
};

}  // namespace brivanel
