// Selection, input and painting of a text field's suggestion popup.
#include "browser/ui/suggestion_popup_view.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

#include "browser/ui/suggestion_popup_controller.h"
#include "browser/ui/suggestion_popup_names.h"
#include "platform/base/callback.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/ui/input_event.h"

namespace brivanel {
namespace {

// The value font is DejaVu Sans bold at 9 points; labels one point smaller.
PangoLayout* MakeLayout(cairo_t* cr, const std::u16string& text, bool value_font) {
  // The caller owns the returned layout and must release it with g_object_unref.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(
      value_font ? "DejaVu Sans Bold 9" : "DejaVu Sans 8");
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description, so this one can go at once.
  pango_font_description_free(font);
  const std::string utf8 = platform::base::UTF16ToUTF8(text);
  // The length is in UTF-8 bytes, not characters.
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

void SetColor(cairo_t* cr, uint32_t argb) {
  // The alpha is the top byte: 0xFFCCE4F7 is opaque with red 0xCC, which is 204 / 255 = 0.8.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

}  // namespace

int32_t MeasureTextWithPango(const std::u16string& text, bool value_font) {
  // Nothing is drawn here; the one-pixel surface only supplies the context that a layout needs.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = MakeLayout(cr, text, value_font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return width;
}

uint32_t SuggestionPopupView::ResolveColor(int32_t color_id) {
  switch (color_id) {
    case kPopupBackgroundColorId: return 0xFFFFFFFF;
    case kSelectedRowColorId: return 0xFFCCE4F7;
    case kValueTextColorId: return 0xFF202124;
    case kLabelTextColorId: return 0xFF5F6368;
    case kPopupBorderColorId: return 0xFF9AA0A6;
    default: return 0xFF000000;
  }
}

SuggestionPopupView::SuggestionPopupView(SuggestionPopupController* controller,
                                         platform::views::Widget* parent_widget)
    : controller_(controller), parent_widget_(parent_widget) {
  // The popup never takes the activation: the page keeps the focus and its keys reach the popup
  // through the callback that Show registers.
  SetCanActivate(false);
}

// Repeats most of Hide's steps for a view destroyed without it. The proxy forgets the view before
// the widget closes, and the weak pointers are invalidated so that queued paint and deselect tasks
// do nothing.
SuggestionPopupView::~SuggestionPopupView() {
  RemoveKeyCallback();
  StopObservingParent();
  platform::views::WidgetFocusManager::GetInstance()->RemoveFocusChangeListener(this);
  if (proxy_) proxy_->ClearProxiedView();
  CloseWidget();
  weak_factory_.InvalidateWeakPtrs();
  // The proxy tells the offscreen view it went.
  proxy_.reset();
}

void SuggestionPopupView::RemoveKeyCallback() {
  if (!key_callback_id_) return;
  // The frame is looked up by its ids because it may have gone since Show; then only the stored id
  // is cleared. An id of 0 means that no callback is registered.
  platform::content::RenderFrameHost* frame =
      platform::content::RenderFrameHost::FromID(widget_process_id_, widget_routing_id_);
  if (platform::content::RenderWidgetHost* widget = frame ? frame->GetRenderWidgetHost() : nullptr)
    widget->RemoveKeyPressEventCallback(key_callback_id_);
  key_callback_id_ = 0;
}

void SuggestionPopupView::StopObservingParent() {
  // The flag keeps the removal to once per registration, and parent_widget_ is null once the
  // parent has closed.
  if (observing_parent_ && parent_widget_) parent_widget_->RemoveObserver(this);
  observing_parent_ = false;
}

void SuggestionPopupView::CloseWidget() {
  // Deleting the widget closes it with its notices; this view is its
  // delegate but stays the controller's.
  std::unique_ptr<platform::views::Widget> widget = std::move(popup_widget_);
  // popup_widget_ is already null while the widget goes, so a focus change that arrives meanwhile
  // is ignored by OnNativeFocusChanged.
  widget.reset();
}

void SuggestionPopupView::SetViewProxy(std::unique_ptr<OffscreenViewProxy> proxy) {
  // The old proxy must lose its pointer to this view before it is replaced.
  if (proxy_) proxy_->ClearProxiedView();
  proxy_ = std::move(proxy);
}

void SuggestionPopupView::Show(platform::content::RenderWidgetHost* widget) {
  // Hide clears controller_, so a hidden view cannot be shown again; the controller makes a new
  // one.
  if (!controller_) return;
  if (parent_widget_ && parent_widget_->IsClosed()) return;
  const bool window_visible = parent_widget_ && parent_widget_->IsVisible();
  // A hidden or absent parent window rules the popup out unless a proxy can show it in an
  // offscreen page.
  if (!window_visible && !proxy_) return;
  bool created = false;
  // Without a parent no window is made and the popup exists only in the proxy. The observer is
  // added here so that repeated calls to Show register it once.
  if (!popup_widget_ && parent_widget_) {
    parent_widget_->AddObserver(this);
    observing_parent_ = true;
    platform::views::Widget::InitParams params;
    params.type = platform::views::Widget::InitParams::Type::kPopup;
    params.ownership = platform::views::Widget::InitParams::Ownership::kWidgetOwnsNativeWidget;
    params.delegate = this;
    params.parent = parent_widget_->GetNativeWindow();
    params.activatable = platform::views::Widget::InitParams::Activatable::kNo;
    params.bounds = controller_->popup_bounds();
    popup_widget_ = std::make_unique<platform::views::Widget>();
    popup_widget_->Init(std::move(params));
    created = true;
  }
  // Stamped only on opening, so showing an open popup again does not restart the time in which
  // mouse moves are ignored.
  if (!shown_ && (created || !popup_widget_)) show_time_ = platform::base::TimeTicks::Now();
  DoUpdateBoundsAndRedrawPopup();
  if (popup_widget_) popup_widget_->ShowInactive();
  // Added after the popup is shown, so focus changes during the showing itself do not end it.
  if (created) platform::views::WidgetFocusManager::GetInstance()->AddFocusChangeListener(this);
  shown_ = true;
  // The ids are kept instead of the frame so that RemoveKeyCallback can find out whether it still
  // exists.
  if (widget && widget->frame() && !key_callback_id_) {
    widget_process_id_ = widget->frame()->GetProcess()->GetID();
    widget_routing_id_ = widget->frame()->GetRoutingID();
    // The callback holds a bare pointer to this view, which is why both Hide and the destructor
    // remove it. HandleKeyPress's result tells whether the popup used the key.
    key_callback_id_ = widget->AddKeyPressEventCallback(platform::base::BindRepeating(
        [](SuggestionPopupView* view, const platform::ui::NativeKeyboardEvent& event) {
          return view->HandleKeyPress(event.windows_key_code);
        },
        this));
  }
  accessibility_events_.push_back(kShownAccessibilityEvent);
}

void SuggestionPopupView::Hide() {
  RemoveKeyCallback();
  // Cleared before the widget closes, so that notices raised by the closing cannot reach the
  // controller and start a second Hide. Most methods here test this pointer and do nothing once it
  // is null.
  controller_ = nullptr;
  StopObservingParent();
  platform::views::WidgetFocusManager::GetInstance()->RemoveFocusChangeListener(this);
  if (shown_) accessibility_events_.push_back(kHiddenAccessibilityEvent);
  shown_ = false;
  CloseWidget();
}

void SuggestionPopupView::HideFromController() {
  // The controller ends this view: nothing of it may be touched after.
  if (SuggestionPopupController* controller = controller_) controller->Hide();
}

void SuggestionPopupView::DoUpdateBoundsAndRedrawPopup() {
  if (!controller_) return;
  // Never empty: at least the pixel at the origin.
  const platform::ui::Rect& given = controller_->popup_bounds();
  const platform::ui::Rect bounds(given.x(), given.y(), std::max(1, given.width()),
                                  std::max(1, given.height()));
  if (popup_widget_) popup_widget_->SetBounds(bounds);
  if (proxy_) {
    // The window is placed in screen coordinates, the proxy in the page view's. With the page view
    // at (100, 200), a popup at (150, 260) on the screen has its proxy at (50, 60).
    const platform::ui::Rect in_page = controller_->GetPopupBoundsInParent();
    proxy_->SetBounds(platform::ui::Rect(in_page.origin(),
                                         platform::ui::Size(bounds.width(), bounds.height())));
  }
  SchedulePaint();
}

void SuggestionPopupView::SchedulePaint() {
  if (popup_widget_)
    popup_widget_->SchedulePaintInRect(
        platform::ui::Rect({0, 0}, popup_widget_->GetWindowBoundsInScreen().size()));
  // Requests made while a paint is queued share that one task.
  if (!proxy_ || paint_pending_) return;
  // From a task of its own: the proxy's paint reaches the page's paint
  // handler, whose script must not run inside a key or mouse handler here.
  paint_pending_ = true;
  // Bound to a weak pointer, since the popup may be gone before the task runs.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      platform::base::BindOnce(&SuggestionPopupView::PaintIntoProxy, weak_factory_.GetWeakPtr()));
}

void SuggestionPopupView::PaintIntoProxy() {
  // Cleared before anything else, so that a change made during this paint can queue another one,
  // and an early return does not block later paints.
  paint_pending_ = false;
  if (!controller_ || !proxy_) return;
  platform::ui::Bitmap bitmap = Paint();
  if (bitmap.empty()) return;
  const platform::ui::Rect in_page = controller_->GetPopupBoundsInParent();
  // Set again from the bitmap, so that the proxy's size matches the pixels it is about to get.
  proxy_->SetBounds(platform::ui::Rect(in_page.origin(),
                                       platform::ui::Size(static_cast<int32_t>(bitmap.width()),
                                                          static_cast<int32_t>(bitmap.height()))));
  ++proxy_paints_;
  // Last on purpose: this leads to the page's script, so nothing of the view is used afterwards.
  proxy_->SetBitmap(bitmap);
}

void SuggestionPopupView::OnWidgetClosing(platform::views::Widget* widget) {
  if (widget != parent_widget_) return;
  // The observer is removed while parent_widget_ is still set; once cleared, the closing parent is
  // not touched again. Hiding comes last because it destroys this view.
  StopObservingParent();
  parent_widget_ = nullptr;
  HideFromController();
}

void SuggestionPopupView::OnWidgetDestroying(platform::views::Widget* widget) {
  // Covers a parent that is destroyed without a closing notice; after such a notice this view no
  // longer observes it.
  OnWidgetClosing(widget);
}

void SuggestionPopupView::OnNativeFocusChanged(platform::views::NativeWindow* focused_now) {
  // Focus on any window but the popup's own, or on none, ends it. A popup drawn only through the
  // proxy has no window and ignores focus changes.
  if (!popup_widget_ || focused_now == popup_widget_->GetNativeWindow()) return;
  HideFromController();
}

void SuggestionPopupView::OnProxyEvent(const ViewMouseEvent& event) {
  constexpr int32_t kButtons = 0xF800;
  switch (event.kind) {
    case ViewMouseEvent::Kind::kMoved:
      // A move with a button held counts as a drag, which selects without the quiet time of a
      // plain move.
      if (event.flags & kButtons)
        OnMouseDragged(event.location);
      else
        OnMouseMoved(event.location, event.time_stamp);
      return;
    case ViewMouseEvent::Kind::kPressed:
      OnMousePressed(event.click_count);
      return;
    case ViewMouseEvent::Kind::kReleased:
      OnMouseReleased(event.location, event.changed_button_flags);
      return;
    case ViewMouseEvent::Kind::kExited:
      OnMouseExited();
      return;
    default:
      return;
  }
}

void SuggestionPopupView::OnSuggestionsChanged() {
  if (!controller_) return;
  if (controller_->values().empty()) {
    HideFromController();  // ends this view
    return;
  }
  // The selection is a row number, not a value. With row 4 selected, a list cut to three rows
  // clears it, while row 1 stays selected even if its value changed.
  if (selected_ && *selected_ >= static_cast<int32_t>(controller_->values().size()))
    selected_.reset();
  DoUpdateBoundsAndRedrawPopup();
}

SuggestionPopupView::AccessibleNodeData SuggestionPopupView::GetAccessibleNodeData() const {
  return {kSuggestionPopupRole, std::string(kSuggestionPopupAccessibleName)};
}

std::vector<SuggestionPopupView::AccessibleNodeData> SuggestionPopupView::GetRowAccessibleNodeData()
    const {
  std::vector<AccessibleNodeData> rows;
  if (!controller_) return rows;
  for (const std::u16string& value : controller_->values())
    rows.push_back({kSuggestionRowRole, platform::base::UTF16ToUTF8(value)});
  return rows;
}

void SuggestionPopupView::SetSelected(std::optional<int32_t> row) {
  // Moves within one row end here, without another accessibility event or repaint. Clearing the
  // selection repaints but raises no event.
  if (selected_ == row) return;
  selected_ = row;
  if (row && *row >= 0) accessibility_events_.push_back(kSelectionAccessibilityEvent);
  SchedulePaint();
}

// The value is sent first, because hiding destroys this view. After a true result callers must
// return without touching any member.
bool SuggestionPopupView::AcceptSelected() {
  if (!controller_ || !selected_ || *selected_ < 0 ||
      *selected_ >= static_cast<int32_t>(controller_->values().size()))
    return false;
  SuggestionPopupController* controller = controller_;
  controller->AcceptSuggestion(*selected_);
  controller->Hide();  // ends this view
  return true;
}

bool SuggestionPopupView::HandleKeyPress(int32_t key_code) {
  if (!controller_ || !shown_) return false;
  const int32_t rows = static_cast<int32_t>(controller_->values().size());
  if (rows == 0) return false;
  switch (key_code) {
    case 38:  // Up
      // The selection wraps: with five rows, Up from row 0 or from no selection goes to row 4, and
      // Down from row 4 or from none goes to row 0.
      SetSelected(!selected_ || *selected_ <= 0 ? rows - 1 : *selected_ - 1);
      return true;
    case 40:  // Down
      SetSelected(!selected_ || *selected_ >= rows - 1 ? 0 : *selected_ + 1);
      return true;
    case 33:  // Page Up
      SetSelected(0);
      return true;
    case 34:  // Page Down
      SetSelected(rows - 1);
      return true;
    case 13:  // Return
      // Without a selection this is false, so Return is left to the page.
      return AcceptSelected();
    case 9:  // Tab: the page still moves the focus
      AcceptSelected();
      return false;
    case 27:  // Escape
      HideFromController();  // ends this view
      return true;
    default:
      return false;
  }
}

bool SuggestionPopupView::Contains(const platform::ui::Point& point) const {
  if (!controller_) return false;
  const platform::ui::Rect& bounds = controller_->popup_bounds();
  // The point is relative to the popup's corner and the far edges are excluded: a width of 200
  // takes x 0 to 199. The minimum of 1 matches the size given to the window and the proxy.
  return point.x >= 0 && point.y >= 0 && point.x < std::max(1, bounds.width()) &&
         point.y < std::max(1, bounds.height());
}

void SuggestionPopupView::SelectAt(const platform::ui::Point& point) {
  if (!controller_) return;
  const int32_t row = controller_->LineFromY(point.y);
  // LineFromY gives -1 for an empty list, which must not become a selection.
  if (row >= 0 && row < static_cast<int32_t>(controller_->values().size())) SetSelected(row);
}

void SuggestionPopupView::OnMouseMoved(const platform::ui::Point& point, platform::base::TimeTicks now) {
  if (!controller_) return;
  // A move exactly 50,000 microseconds after opening is still ignored, and an ignored move leaves
  // the selection as it is.
  if ((now - show_time_).InMicroseconds() <= kSuggestionMouseQuietMicroseconds) return;
  if (Contains(point))
    SelectAt(point);
  else
    SetSelected(std::nullopt);
}

bool SuggestionPopupView::OnMouseDragged(const platform::ui::Point& point) {
  if (!controller_) return false;
  const bool inside = Contains(point);
  if (inside)
    SelectAt(point);
  else
    SetSelected(std::nullopt);
  return inside;
}

void SuggestionPopupView::OnMouseExited() {
  // The clearing runs as a task of its own, and the weak pointer drops it if the popup has ended
  // by then.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<SuggestionPopupView> view) {
        if (view) view->SetSelected(std::nullopt);
      },
      weak_factory_.GetWeakPtr()));
}

void SuggestionPopupView::OnMouseReleased(const platform::ui::Point& point, int32_t changed_buttons) {
  if ((changed_buttons & 0xF800) != 0x800 || !Contains(point)) return;
  // Selects the row under the pointer again, so a release is accepted even where no earlier move
  // selected it, such as within the quiet time.
  SelectAt(point);
  AcceptSelected();
}

platform::ui::Bitmap SuggestionPopupView::Paint() const {
  if (!controller_ || controller_->values().empty()) return {};
  const platform::ui::Rect bounds = controller_->popup_bounds();
  const int width = std::max(1, bounds.width()), height = std::max(1, bounds.height());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // cairo returns an error surface instead of null, and it still has to be destroyed.
    cairo_surface_destroy(surface);
    return {};
  }
  cairo_t* cr = cairo_create(surface);
  SetColor(cr, ResolveColor(kPopupBackgroundColorId));
  cairo_paint(cr);
  SetColor(cr, ResolveColor(kPopupBorderColorId));
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
  cairo_stroke(cr);
  const auto& values = controller_->values();
  const auto& labels = controller_->labels();
  for (size_t i = 0; i < values.size(); ++i) {
    const platform::ui::Rect row = controller_->GetRowBounds(static_cast<int32_t>(i));
    // PlacePopup may have cut the height. At 60 pixels the rows at y 1, 25 and 49 are painted, the
    // last one in part, and the row at 73 ends the loop.
    if (row.y() >= height) break;
    SetColor(cr, ResolveColor(controller_->GetBackgroundColorIdForRow(static_cast<int32_t>(i))));
    cairo_rectangle(cr, row.x(), row.y(), row.width(), row.height());
    cairo_fill(cr);
    const int left = row.x() + kSuggestionTextInset;
    const int right = row.x() + row.width() - kSuggestionTextInset;
    // The first pass draws the value from the left inset, the second the label up to the right
    // one. In a popup 200 wide the insets lie at 6 and 194, so a label 40 wide starts at 154.
    for (int pass = 0; pass < 2; ++pass) {
      const std::u16string& text = pass == 0 ? values[i] : labels[i];
      if (text.empty()) continue;
      PangoLayout* layout = MakeLayout(cr, text, pass == 0);
      int tw = 0, th = 0;
      pango_layout_get_pixel_size(layout, &tw, &th);
      SetColor(cr, ResolveColor(pass == 0 ? kValueTextColorId : kLabelTextColorId));
      // Centred in the row: a text 14 high in the row at y 25 starts at 25 + (24 - 14) / 2 = 30.
      cairo_move_to(cr, pass == 0 ? left : right - tw, row.y() + (row.height() - th) / 2);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    }
  }
  cairo_destroy(cr);
  // Finishes any pending drawing, which must happen before the pixels are read directly.
  cairo_surface_flush(surface);
  // cairo's ARGB32 is premultiplied BGRA in memory on little-endian hosts.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // cairo may pad its lines, so each is copied by the stride into a buffer of exactly width * 4
  // bytes a line.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::copy_n(data + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4,
                pixels.data() + static_cast<size_t>(y) * width * 4);
  // The pixel data belongs to the surface, so it is destroyed only after the copy.
  cairo_surface_destroy(surface);
  std::optional<platform::ui::Bitmap> bitmap = platform::ui::Bitmap::Create(width, height, std::move(pixels));
  // If no bitmap could be made the result is empty, and PaintIntoProxy leaves the proxy's last
  // picture in place.
  return bitmap ? std::move(*bitmap) : platform::ui::Bitmap();
}

}  // namespace brivanel
