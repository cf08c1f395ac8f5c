// What the suggestion popup shows and how it answers input: a popup widget
// of its own (type popup, a child of the page window's widget) placed at
// the controller's bounds, the selected row, the page's key downs (seen
// before the page), the mouse over the rows, the accessibility events
// raised, and the rows painted into a bitmap with cairo and pango. For an
// offscreen page the bitmap goes into the page's frames through a view
// proxy, which also brings the page's pointer over it back here. The popup
// closes when its window's widget closes or the focus moves to another
// window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/page/offscreen_widget_view.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/views/widget.h"
#include "platform/views/widget_delegate.h"
#include "platform/views/widget_focus_manager.h"

namespace platform::content {
class RenderWidgetHost;
}

namespace brivanel {

class SuggestionPopupController;

class SuggestionPopupView : public platform::views::WidgetDelegate,
                            public platform::views::WidgetObserver,
                            public platform::views::WidgetFocusChangeListener,
                            public OffscreenProxiedView {
 public:
  // `parent_widget`: the widget of the page's window (may be null: the
  // popup then shows only through a proxy).
  SuggestionPopupView(SuggestionPopupController* controller, platform::views::Widget* parent_widget);
  ~SuggestionPopupView() override;
  SuggestionPopupView(const SuggestionPopupView&) = delete;
  SuggestionPopupView& operator=(const SuggestionPopupView&) = delete;

  // Shows the popup (its key callback on `widget`, the page's). Nothing
  // when the window is hidden and there is no proxy (an offscreen page's
  // hidden window still gets its popup), or the window has closed.
  void Show(platform::content::RenderWidgetHost* widget);
  void Hide();
  bool is_shown() const { return shown_; }
  void OnSuggestionsChanged();
  // The popup widget at the controller's bounds (never empty), the proxy
  // at the same place in the page, and a repaint.
  void DoUpdateBoundsAndRedrawPopup();

  // The proxy that draws the popup into an offscreen page (a previous one
  // goes).
  void SetViewProxy(std::unique_ptr<OffscreenViewProxy> proxy);
  OffscreenViewProxy* view_proxy() const { return proxy_.get(); }
  // The popup's own widget while it shows.
  platform::views::Widget* popup_widget() const { return popup_widget_.get(); }
  platform::views::Widget* parent_widget() const { return parent_widget_; }

  // A key down of the page (Windows key code); true when consumed.
  bool HandleKeyPress(int32_t key_code);
  // The mouse at `point` inside the popup at time `now`.
  void OnMouseMoved(const platform::ui::Point& point, platform::base::TimeTicks now);
  bool OnMouseDragged(const platform::ui::Point& point);
  void OnMouseExited();
  // True when the press is claimed (a single click): its release comes here.
  bool OnMousePressed(int32_t click_count) const { return click_count == 1; }
  // A release of `changed_buttons` (flags: 0x800 the left button).
  void OnMouseReleased(const platform::ui::Point& point, int32_t changed_buttons);

  // What assistive technology is told of the popup (a menu with its
  // fixed name) and of each row (a menu item named by its value).
  struct AccessibleNodeData {
    int32_t role = 0;
    std::string name;
  };
  AccessibleNodeData GetAccessibleNodeData() const;
  std::vector<AccessibleNodeData> GetRowAccessibleNodeData() const;

  std::optional<int32_t> selected_row() const { return selected_; }
  const std::vector<int32_t>& accessibility_events() const { return accessibility_events_; }
  platform::base::TimeTicks show_time() const { return show_time_; }
  void set_show_time_for_testing(platform::base::TimeTicks time) { show_time_ = time; }
  // Bitmaps handed to the proxy so far.
  int proxy_paints() const { return proxy_paints_; }

  // The popup drawn at its current size (empty without rows).
  platform::ui::Bitmap Paint() const;
  // ARGB of one of the popup's colour ids.
  static uint32_t ResolveColor(int32_t color_id);

  // WidgetObserver: the window's widget goes.
  void OnWidgetClosing(platform::views::Widget* widget) override;
  void OnWidgetDestroying(platform::views::Widget* widget) override;
  // WidgetFocusChangeListener:
  void OnNativeFocusChanged(platform::views::NativeWindow* focused_now) override;
  // OffscreenProxiedView: the page's pointer over the proxy.
  void OnProxyEvent(const ViewMouseEvent& event) override;

 private:
  bool Contains(const platform::ui::Point& point) const;
  void SelectAt(const platform::ui::Point& point);
  void SetSelected(std::optional<int32_t> row);
  void AcceptSelection(const platform::ui::Point& point);
  bool AcceptSelected();
  void HideFromController();
  void RemoveKeyCallback();
  void StopObservingParent();
  void CloseWidget();
  void SchedulePaint();
  void PaintIntoProxy();

  SuggestionPopupController* controller_;
  platform::views::Widget* parent_widget_;
  bool observing_parent_ = false;
  std::unique_ptr<platform::views::Widget> popup_widget_;
  std::unique_ptr<OffscreenViewProxy> proxy_;

  // The page widget holding the key callback, by its frame's ids: the
  // widget may end before the popup does.
  int widget_process_id_ = 0;
  int widget_routing_id_ = 0;
  int key_callback_id_ = 0;
  bool shown_ = false;
  bool paint_pending_ = false;
  int proxy_paints_ = 0;
  platform::base::TimeTicks show_time_;
  std::optional<int32_t> selected_;
  std::vector<int32_t> accessibility_events_;
  platform::base::WeakPtrFactory<SuggestionPopupView> weak_factory_{this};
};

}  // namespace brivanel
