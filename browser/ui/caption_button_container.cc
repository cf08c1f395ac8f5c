/*
 * Holds the four caption buttons in a row and keeps them matching their window. UpdateButtons is
 * the centre: it reads the window's capabilities, its maximized state and the touch mode, sets
 * visibility and enablement, and asks for a new layout. It runs when the container joins a widget,
 * when the widget's bounds or show state change, and when the touch mode changes. The widget
 * observer and the touch subscription both point back at the container, so the destructor ends
 * them first.
 */
#include "browser/ui/caption_button_container.h"

#include "browser/ui/caption_button.h"
#include "browser/ui/host_frame_view.h"
#include "browser/ui/host_window_views.h"
#include "browser/ui/names.h"
#include "platform/views/hit_test.h"
#include "platform/views/layout_manager.h"

namespace brivanel {

namespace views = platform::views;
using platform::ui::Point;
using platform::ui::Rect;

namespace {

// The right and bottom edges are excluded, so a point on the border between two adjacent buttons
// belongs to just one of them.
bool RectContains(const Rect& rect, const Point& point) {
  return point.x >= rect.x() && point.x < rect.right() && point.y >= rect.y() &&
         point.y < rect.bottom();
}

}  // namespace

const views::ClassMetadata& CaptionButtonContainer::MetaData() {
  static const views::ClassMetadata metadata{kCaptionButtonContainerClassName,
                                             views::View::kViewClassName};
  return metadata;
}

std::string_view CaptionButtonContainer::GetClassName() const { return MetaData().class_name; }

CaptionButtonContainer::CaptionButtonContainer(HostFrameView* frame_view)
    : frame_view_(frame_view) {
  auto add = [this](CaptionButton::Type type) {
    // The view tree takes ownership; the members assigned below only point at the children.
    auto* button = AddChildView(std::make_unique<CaptionButton>(frame_view_, type));
    // Each at its preferred size, shrinking to nothing when the frame is
    // too narrow for all of them.
    button->SetFlexSpecification(views::FlexSpecification(views::MinimumFlexSizeRule::kScaleToZero,
                                                          views::MaximumFlexSizeRule::kPreferred));
    return button;
  };
  // The order of these calls is the order in the row.
  minimize_button_ = add(CaptionButton::Type::kMinimize);
  maximize_button_ = add(CaptionButton::Type::kMaximize);
  restore_button_ = add(CaptionButton::Type::kRestore);
  close_button_ = add(CaptionButton::Type::kClose);

  if (frame_view_) ObserveWidget(frame_view_->frame_widget());
  touch_subscription_ = views::TouchUiController::Get()->RegisterCallback(
      platform::base::BindRepeating([](CaptionButtonContainer* c) { c->UpdateButtons(); }, this));
  SetLayoutManager(std::make_unique<views::FlexLayout>())
      ->SetOrientation(views::LayoutOrientation::kHorizontal)
      .SetMainAxisAlignment(views::LayoutAlignment::kEnd)
      .SetCrossAxisAlignment(views::LayoutAlignment::kStart);
}

CaptionButtonContainer::~CaptionButtonContainer() {
  touch_subscription_.reset();
  // The widget may outlive this view and must not keep a pointer to it.
  ObserveWidget(nullptr);
  frame_view_ = nullptr;
}

void CaptionButtonContainer::ObserveWidget(views::Widget* widget) {
  // The constructor and AddedToWidget may both pass the same widget; returning here keeps the
  // container from being registered twice.
  if (widget == observed_widget_) return;
  if (observed_widget_) observed_widget_->RemoveObserver(this);
  observed_widget_ = widget;
  if (observed_widget_) observed_widget_->AddObserver(this);
}

int32_t CaptionButtonContainer::NonClientHitTest(const Point& point) const {
  const std::pair<CaptionButton*, int32_t> buttons[] = {
      {minimize_button_, views::HTMINBUTTON},
      {maximize_button_, views::HTMAXBUTTON},
      {restore_button_, views::HTMAXBUTTON},
      {close_button_, views::HTCLOSE},
  };
  for (const auto& [button, code] : buttons) {
    // A hidden button may keep its old bounds, so visibility is tested as well. A disabled but
    // visible button still answers with its code. The bounds include the unpainted 1-DIP gap,
    // which therefore counts as part of the button.
    if (button->GetVisible() && RectContains(button->bounds(), point)) return code;
  }
  return views::HTCAPTION;
}

void CaptionButtonContainer::SetButtonSize(const platform::ui::Size& size) {
  for (CaptionButton* button : {minimize_button_, maximize_button_, restore_button_, close_button_})
    button->SetButtonSize(size);
}

void CaptionButtonContainer::ResetWindowControls() {
  for (CaptionButton* button : {minimize_button_, maximize_button_, restore_button_, close_button_}) {
    // A disabled button stays disabled: only hover and press are cleared.
    if (button->GetEnabled()) button->SetState(views::Button::STATE_NORMAL);
  }
  InvalidateLayout();
  Layout();
}

void CaptionButtonContainer::UpdateButtons() {
  HostWindowViews* window = frame_view_ ? frame_view_->host_window() : nullptr;
  views::Widget* widget = frame_view_ ? frame_view_->frame_widget() : nullptr;
  if (!window || !widget) return;

  const bool minimizable = window->IsMinimizable();
  minimize_button_->SetEnabled(minimizable);
  minimize_button_->SetVisible(minimizable);

  // The window's answer, not the widget's: an emulated maximize (a
  // transparent window) shows the restore button too.
  const bool maximized = window->IsMaximized();
  const bool maximizable = window->IsMaximizable();
  // Restore and maximize are never both visible: a maximizable window shows one or the other, and
  // a window that cannot be maximized shows neither, even while maximized.
  restore_button_->SetVisible(maximized && maximizable);
  maximize_button_->SetVisible(maximizable && !maximized);

  const bool touch = views::TouchUiController::Get()->touch_ui();
  // In touch mode a maximized window shows its restore button disabled, while the maximize button
  // of a window that is not maximized stays usable.
  restore_button_->SetEnabled(!touch);
  maximize_button_->SetEnabled(!(maximized && touch));

  close_button_->SetEnabled(window->IsClosable());

  // Buttons shown or hidden change the container's width: the frame places
  // it again, which lays the buttons out.
  InvalidateLayout();
  // Without a parent the frame is not in a view tree to be laid out, so only the row itself is
  // arranged.
  if (frame_view_->parent()) {
    frame_view_->InvalidateLayout();
    frame_view_->Layout();
  } else {
    Layout();
  }
}

void CaptionButtonContainer::UpdateBackground() {
  HostWindowViews* window = frame_view_ ? frame_view_->host_window() : nullptr;
  if (!window) return;
  const uint32_t color = window->title_bar_overlay_color();
  SetBackgroundColor(color);
  // Opaque only at full alpha: 0xFF202020 sets it, 0x80202020 clears it.
  layer_opaque_ = (color >> 24) == 0xFF;
}

void CaptionButtonContainer::AddedToWidget() {
  if (frame_view_) ObserveWidget(frame_view_->frame_widget());
  UpdateButtons();
  if (frame_view_ && frame_view_->IsOverlayOn()) UpdateBackground();
}

// A transparent window maximizes by setting its bounds, so a bounds change alone can call for
// swapping maximize and restore.
void CaptionButtonContainer::OnWidgetBoundsChanged(views::Widget*, const Rect&) {
  UpdateButtons();
}

void CaptionButtonContainer::OnWidgetShowStateChanged(views::Widget*) { UpdateButtons(); }

// Unregisters while the widget still exists and clears the pointer, so the destructor does not
// touch a dead widget.
void CaptionButtonContainer::OnWidgetDestroying(views::Widget*) { ObserveWidget(nullptr); }

}  // namespace brivanel
