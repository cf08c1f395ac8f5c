// The caption buttons a window with a hidden title bar and the overlay on
// draws itself: minimize, maximize, restore and close, in this order, laid
// out in a row at the trailing end of the frame's top edge. It follows the
// widget's state (maximized shows restore instead of maximize), the
// window's capabilities and the platform's touch mode. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ui/geometry.h"
#include "platform/views/class_metadata.h"
#include "platform/views/touch_ui.h"
#include "platform/views/view.h"
#include "platform/views/widget.h"

namespace brivanel {

class CaptionButton;
class HostFrameView;

class CaptionButtonContainer : public platform::views::View,
                               public platform::views::WidgetObserver {
 public:
  static const platform::views::ClassMetadata& MetaData();

  explicit CaptionButtonContainer(HostFrameView* frame_view);
  ~CaptionButtonContainer() override;
  CaptionButtonContainer(const CaptionButtonContainer&) = delete;
  CaptionButtonContainer& operator=(const CaptionButtonContainer&) = delete;

  // 8 on the minimize button, 9 on maximize or restore, 20 on close (the
  // first visible button containing the point), else 2 (caption). The
  // point is in this view's coordinates.
  int32_t NonClientHitTest(const platform::ui::Point& point) const;
  // Each button's size; a dimension below 1 keeps the button's own.
  void SetButtonSize(const platform::ui::Size& size);
  // Every button back to its normal state, then a new layout.
  void ResetWindowControls();
  // Which buttons show and which are enabled, from the window and the
  // widget; then a new layout.
  void UpdateButtons();
  // A solid background of the overlay colour.
  void UpdateBackground();
  // Observes the widget and brings the buttons up to date; called when the
  // container joins the widget's view tree.
  void AddedToWidget();

  CaptionButton* minimize_button() const { return minimize_button_; }
  CaptionButton* maximize_button() const { return maximize_button_; }
  CaptionButton* restore_button() const { return restore_button_; }
  CaptionButton* close_button() const { return close_button_; }
  // The container's layer lets what is below show through.
  bool layer_fills_bounds_opaquely() const { return layer_opaque_; }

  // View:
  std::string_view GetClassName() const override;

  // WidgetObserver: state changes show maximize or restore.
  void OnWidgetBoundsChanged(platform::views::Widget* widget,
                             const platform::ui::Rect& new_bounds) override;
  void OnWidgetShowStateChanged(platform::views::Widget* widget) override;
  void OnWidgetDestroying(platform::views::Widget* widget) override;

 private:
  void ObserveWidget(platform::views::Widget* widget);

  HostFrameView* frame_view_;
  CaptionButton* minimize_button_ = nullptr;
  CaptionButton* maximize_button_ = nullptr;
  CaptionButton* restore_button_ = nullptr;
  CaptionButton* close_button_ = nullptr;
  platform::views::Widget* observed_widget_ = nullptr;
  bool layer_opaque_ = true;
  std::unique_ptr<platform::views::TouchUiController::Subscription> touch_subscription_;
};

}  // namespace brivanel
