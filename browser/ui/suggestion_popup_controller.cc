// Placement and rows of a text field's suggestion popup.
#include "browser/ui/suggestion_popup_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "browser/page/offscreen_widget_view.h"
#include "browser/ui/suggestion_popup_names.h"
#include "browser/ui/suggestion_popup_view.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

// Keeps the rows of a text field's suggestions, works out where the popup goes and owns the view
// that draws it. Show records the field and its page view, places the popup and creates the view;
// UpdateDataListValues replaces the rows. UpdatePopupBounds stores a screen rectangle in
// popup_bounds_, which the view reads back, so it has to run before the view is shown or told of a
// change. The view calls AcceptSuggestion and Hide in turn, and Hide destroys it, so control may
// return into a view that is gone. The rows outlive Hide and serve the next Show.
SuggestionPopupController::MeasureFunction g_measure_for_testing = nullptr;

using platform::ui::ClampAdd;
using platform::ui::ClampSub;

// The field's integer box: the smallest one enclosing its float box.
platform::ui::Rect Enclosing(const platform::ui::RectF& r) {
  // A NaN or infinite edge becomes 0 and the rest are held to the int32_t range, because casting a
  // double outside that range is undefined.
  const auto clamp = [](double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  };
  const double left = std::floor(clamp(r.x())), top = std::floor(clamp(r.y()));
  // The far edge is summed in double and then rounded up, apart from the near one: x 10.4 with
  // width 20.2 gives edges 10 and 31, so a width of 21. Rounding the width alone could leave part
  // of the field outside.
  const double right = std::ceil(clamp(static_cast<double>(r.x()) + std::max(0.0f, r.width())));
  const double bottom = std::ceil(clamp(static_cast<double>(r.y()) + std::max(0.0f, r.height())));
  // The two edges can lie almost 2^32 apart, so each difference is capped before its cast.
  return platform::ui::Rect(static_cast<int32_t>(left), static_cast<int32_t>(top),
                  static_cast<int32_t>(std::min(right - left, double{INT32_MAX})),
                  static_cast<int32_t>(std::min(bottom - top, double{INT32_MAX})));
}

}  // namespace

// Defined in suggestion_popup_view.cc beside the painting code, so that measured and painted texts
// share their fonts. The two signatures must stay the same.
int32_t MeasureTextWithPango(const std::u16string& text, bool value_font);

void SuggestionPopupController::SetMeasureFunctionForTesting(MeasureFunction measure) {
  g_measure_for_testing = measure;
}

int32_t SuggestionPopupController::MeasureText(const std::u16string& text, bool value_font) {
  if (text.empty()) return 0;
  return std::max(0, g_measure_for_testing ? g_measure_for_testing(text, value_font)
                                           : MeasureTextWithPango(text, value_font));
}

SuggestionPopupController::SuggestionPopupController() = default;

// Hide ends the view, which holds a bare pointer to this controller, and takes the controller off
// the page view's observers while the members still exist.
SuggestionPopupController::~SuggestionPopupController() { Hide(); }

// Clearing parent_ makes a second call do nothing. Show has to call this before it stores the new
// parent, or the old one would keep notifying this controller.
void SuggestionPopupController::StopObserving() {
  if (parent_) parent_->RemoveObserver(this);
  parent_ = nullptr;
}

void SuggestionPopupController::Show(platform::content::RenderFrameHost* frame, int32_t field,
                                     platform::views::View* parent, const platform::ui::RectF& bounds,
                                     bool rtl, OffscreenWidgetView* offscreen) {
  StopObserving();
  if (popup_view_) {
    popup_view_->Hide();
    popup_view_.reset();
  }
  frame_ = frame;
  field_ = field;
  rtl_ = rtl;
  element_bounds_ = Enclosing(bounds);
  parent_ = parent;
  if (parent_) parent_->AddObserver(this);
  // The view takes its first window bounds from popup_bounds_, so they are computed before it is
  // made.
  UpdatePopupBounds();
  popup_view_ = std::make_unique<SuggestionPopupView>(this, parent_ ? parent_->GetWidget() : nullptr);
  // The offscreen view gets a bare pointer, while the popup view owns the proxy and destroys it
  // with itself.
  if (offscreen) {
    auto proxy = std::make_unique<OffscreenViewProxy>(popup_view_.get());
    offscreen->AddViewProxy(proxy.get());
    popup_view_->SetViewProxy(std::move(proxy));
  }
  // Keys are taken from the widget of the page's main frame, even when the field sits in a
  // subframe.
  platform::content::RenderWidgetHost* widget = nullptr;
  if (frame_) {
    if (platform::content::RenderFrameHost* main =
            frame_->GetWebContents() ? frame_->GetWebContents()->GetPrimaryMainFrame() : nullptr)
      widget = main->GetRenderWidgetHost();
  }
  popup_view_->Show(widget);
}

void SuggestionPopupController::UpdateDataListValues(std::vector<std::u16string> values,
                                                     std::vector<std::u16string> labels) {
  // Rows are pairs: a list without its partner's length is cut to it.
  const size_t n = std::min(values.size(), labels.size());
  values.resize(n);
  labels.resize(n);
  if (values != values_ || labels != labels_) {
    values_ = std::move(values);
    labels_ = std::move(labels);
  }
  UpdatePopupBounds();
  // With no rows left the view calls Hide on this controller and is destroyed during this call, so
  // popup_view_ must be tested again before any later use.
  if (popup_view_) popup_view_->OnSuggestionsChanged();
}

void SuggestionPopupController::Hide() {
  StopObserving();
  if (popup_view_) {
    // Moved out first, so that a nested Hide during the view's closing finds no view and does not
    // end it twice.
    std::unique_ptr<SuggestionPopupView> view = std::move(popup_view_);
    view->Hide();
  }
}

void SuggestionPopupController::AcceptSuggestion(int32_t row) {
  // A row outside the list is ignored. The value is recorded even when there is no frame to send
  // it to.
  if (row < 0 || static_cast<size_t>(row) >= values_.size()) return;
  last_sent_value_ = values_[static_cast<size_t>(row)];
  if (frame_ && frame_->GetWebContents())
    frame_->GetWebContents()->AcceptAutofillSuggestion(frame_, field_, last_sent_value_);
}

int32_t SuggestionPopupController::GetDesiredPopupWidth() const {
  int32_t width = std::max(0, element_bounds_.width());
  for (size_t i = 0; i < values_.size(); ++i) {
    // A value 80 wide with a label 40 wide needs 80 + 40 + 10 + 23 = 153 pixels; without a label
    // it needs 90. The result is never narrower than the field.
    int32_t need = ClampAdd(ClampAdd(MeasureText(values_[i], true), MeasureText(labels_[i], false)), 10);
    if (!labels_[i].empty()) need = ClampAdd(need, 23);
    width = std::max(width, need);
  }
  return width;
}

platform::ui::Rect SuggestionPopupController::GetPopupBoundsInParent() const {
  platform::ui::Point origin = popup_bounds_.origin();
  if (parent_) platform::views::View::ConvertPointFromScreen(parent_, &origin);
  return platform::ui::Rect(origin, popup_bounds_.size());
}

platform::ui::Rect SuggestionPopupController::GetRowBounds(int32_t row) const {
  // Row 2 starts at y 49, below the 1-pixel border and two rows of 24. The product is taken in 64
  // bits so that a large row number cannot overflow.
  return platform::ui::Rect(1, ClampAdd(static_cast<int32_t>(std::clamp<int64_t>(int64_t{24} * row, INT32_MIN, INT32_MAX)), 1),
                  std::max(0, popup_bounds_.width() - 2), kSuggestionRowHeight);
}

int32_t SuggestionPopupController::GetBackgroundColorIdForRow(int32_t row) const {
  return popup_view_ && popup_view_->selected_row() == row ? kSelectedRowColorId
                                                            : kPopupBackgroundColorId;
}

// Any y yields a row while there are rows: up to 25 gives row 0, 26 gives row 1, and a y below the
// last row gives the last. An empty list gives -1, which callers must check.
int32_t SuggestionPopupController::LineFromY(int32_t y) const {
  const int32_t rows = static_cast<int32_t>(values_.size());
  for (int32_t r = 0; r < rows; ++r)
    if (int64_t{24} * r + 25 >= y) return r;
  return rows - 1;
}

platform::ui::Rect SuggestionPopupController::PlacePopup(const platform::ui::Rect& element, const platform::ui::Rect& region,
                                               int32_t desired_width, int32_t desired_height,
                                               bool rtl) {
  const int32_t rx = region.x(), ry = region.y();
  const int32_t rw = std::max(0, region.width()), rh = std::max(0, region.height());
  const int32_t ex = element.x(), ey = element.y();
  const int32_t w = std::max(0, element.width()), h = std::max(0, element.height());
  const int32_t right_edge = ClampAdd(rx, rw), bottom_edge = ClampAdd(ry, rh);
  // The anchors are the field's edges pulled into the region, so a field scrolled partly out of
  // the page still yields sides that are not negative.
  const int32_t left_anchor = std::clamp(ex, rx, right_edge);
  const int32_t right_anchor = std::clamp(ClampAdd(ex, w), rx, right_edge);
  const int32_t space_right = ClampSub(right_edge, left_anchor);
  const int32_t space_left = ClampSub(right_anchor, rx);
  // The popup lies on one side of an anchor only, so the roomier side limits its width.
  const int32_t width = std::min(std::max(0, desired_width), std::max(space_right, space_left));
  // Left to right, it turns leftwards only if the right side is both too narrow and the smaller
  // one. In a region 800 wide, a field at x 700 of width 80 has 100 to the right and 780 to the
  // left, so a 300 wide popup goes to x 480.
  const bool leftwards = rtl ? (space_left >= width || space_left >= space_right)
                             : (space_right < width && space_right < space_left);
  const int32_t x = leftwards ? ClampSub(right_anchor, width) : left_anchor;

  const int32_t top_anchor = std::clamp(ey, ry, bottom_edge);
  const int32_t bottom_anchor = std::clamp(ClampAdd(ey, h), ry, bottom_edge);
  const int32_t space_below = ClampSub(bottom_edge, bottom_anchor);
  const int32_t space_above = ClampSub(top_anchor, ry);
  const int32_t height = std::max(0, desired_height);
  // It goes above only when the space below is too short and smaller than that above; a tie stays
  // below. In a region 600 high, a field at y 500 of height 20 leaves 80 below, so a 242 high
  // popup starts at y 258.
  if (space_below < height && space_below < space_above) {
    const int32_t fitted = std::min(height, space_above);
    return platform::ui::Rect(x, ClampSub(top_anchor, fitted), width, fitted);
  }
  return platform::ui::Rect(x, ClampAdd(ey, h), width, std::min(height, std::max(0, space_below)));
}

void SuggestionPopupController::UpdatePopupBounds() {
  platform::ui::Point origin = element_bounds_.origin();
  platform::ui::Rect region;
  // The field's origin and the region must both be in screen coordinates. Without a parent the
  // region is empty and the popup gets no size.
  if (parent_) {
    platform::views::View::ConvertPointToScreen(parent_, &origin);
    region = parent_->GetBoundsInScreen();
  }
  const int64_t rows = static_cast<int64_t>(values_.size());
  // Three rows need 3 * 24 + 2 = 74 pixels, the 2 being the top and bottom border.
  const int32_t height =
      static_cast<int32_t>(std::min<int64_t>(rows * kSuggestionRowHeight + 2, INT32_MAX));
  popup_bounds_ = PlacePopup(platform::ui::Rect(origin, element_bounds_.size()), region,
                             GetDesiredPopupWidth(), height, rtl_);
}

void SuggestionPopupController::OnViewBoundsChanged(platform::views::View*) {
  UpdatePopupBounds();
  if (popup_view_) popup_view_->OnSuggestionsChanged();
}

// Hide also drops parent_, so no later placement reaches into the deleted view.
void SuggestionPopupController::OnViewIsDeleting(platform::views::View*) { Hide(); }

}  // namespace brivanel
