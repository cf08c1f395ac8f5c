/*
 * Lays out and hit-tests a host window's frame in three modes. With a standard frame, the work
 * goes to the client view and the toolkit's frame rules. With the title bar overlay on, the
 * caption buttons, the system's buttons and the top border are tested before the base class; in
 * other windows the base class answers alone. Layout runs from the layout manager into
 * LayoutFrame, which places the button container and then reports the rectangle beside it to the
 * window. Metrics in pixels are divided by scale() to reach view coordinates.
 */
#include "browser/ui/host_frame_view.h"

#include <algorithm>
#include <cmath>

#include "browser/ui/caption_button_container.h"
#include "browser/ui/host_window_views.h"
#include "browser/ui/names.h"
#include "browser/ui_locale.h"
#include "platform/ui/screen.h"
#include "platform/views/button.h"
#include "platform/views/hit_test.h"
#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace views = platform::views;
namespace win = platform::win;
namespace ui = platform::ui;

namespace {

// Shared by all frame views in the process; while it is empty, the UI locale decides.
std::optional<bool> g_rtl_for_testing;

// The right and bottom edges are outside: a rectangle at x 0 with width 10 holds 0 to 9. One
// without area holds no point.
bool RectContains(const ui::Rect& rect, const ui::Point& point) {
  return point.x >= rect.x() && point.x < rect.right() && point.y >= rect.y() &&
         point.y < rect.bottom();
}

// A rectangle in this view's coordinates flipped about its vertical centre
// line, as a right-to-left layout places it.
ui::Rect MirrorIn(int32_t width, const ui::Rect& rect) {
  // In a width of 800, a rectangle from 700 to 800 moves to 0 to 100; y and size stay.
  return ui::Rect(width - rect.right(), rect.y(), rect.width(), rect.height());
}

// Weights and threshold of the luma that decides between a dark and a light
// symbol (0 ... 255 per channel).
constexpr double kLumaRed = 0.299;
constexpr double kLumaGreen = 0.587;
constexpr double kLumaBlue = 0.114;
// The three weights add up to 1, so the luma stays on the same 0 to 255 scale as this threshold.
constexpr double kLumaThreshold = 128;

}  // namespace

// The frame's layout is the caption buttons' placement and the overlay
// rectangle, not a layout of children by size rules.
class HostFrameView::FrameLayout : public views::LayoutManager {
 public:
  explicit FrameLayout(HostFrameView* frame) : frame_(frame) {}

  // Proposes a host size alone, taking the frame's current size for an unbounded dimension.
  // Children get no entries because Layout places them directly.
  views::ProposedLayout CalculateProposedLayout(const views::SizeBounds& bounds) const override {
    views::ProposedLayout layout;
    layout.host_size = ui::Size(bounds.width.value_or(frame_->width()),
                                bounds.height.value_or(frame_->height()));
    return layout;
  }
  void Layout(views::View*) override { frame_->LayoutFrame(); }

 private:
  // Not owned: the frame owns this manager, so the pointer is good for the manager's whole life.
  HostFrameView* frame_;
};

const views::ClassMetadata& HostFrameView::MetaData() {
  static const views::ClassMetadata metadata{kHostFrameViewClassName,
                                             kFramelessFrameViewClassName};
  return metadata;
}

std::string_view HostFrameView::GetClassName() const { return MetaData().class_name; }

HostFrameView::HostFrameView() { SetLayoutManager(std::make_unique<FrameLayout>(this)); }

// The view tree owns the container, so the pointer is only cleared, before the base destructors
// run.
HostFrameView::~HostFrameView() { container_ = nullptr; }

void HostFrameView::Init(HostWindow* window, views::Widget* widget) {
  // The base must store the window first, because IsOverlayOn reads it. The container is made only
  // if the overlay is on at this moment, which is why other methods check container_ as well as
  // IsOverlayOn.
  FramelessFrameView::Init(window, widget);
  if (!IsOverlayOn()) return;
  container_ = AddChildView(std::make_unique<CaptionButtonContainer>(this));
  container_->AddedToWidget();
}

HostWindowViews* HostFrameView::host_window() const {
  // The views window is the only host window that makes this frame view.
  return static_cast<HostWindowViews*>(window());
}

bool HostFrameView::IsOverlayOn() const {
  // True implies a window, so callers use window() without a further null check once this holds.
  return window() && window()->title_bar_style() == TitleBarStyle::kHidden &&
         window()->title_bar_overlay();
}

bool HostFrameView::has_standard_frame() const { return window() && window()->has_frame(); }

float HostFrameView::scale() const {
  // Without a widget there is no display to match, and 1 keeps the callers' divisions valid.
  if (!widget()) return 1.0f;
  return ui::Screen::GetScreen()
      ->GetDisplayMatching(widget()->GetWindowBoundsInScreen())
      .device_scale_factor();
}

bool HostFrameView::IsRightToLeft() {
  return g_rtl_for_testing ? *g_rtl_for_testing : IsUiLocaleRightToLeft();
}

void HostFrameView::SetRightToLeftForTesting(std::optional<bool> rtl) { g_rtl_for_testing = rtl; }

uint32_t HostFrameView::GetReadableSymbolColor(uint32_t background) {
  // The top byte (alpha) is ignored. Pure green gives 0.587 * 255, about 150, and so a black
  // symbol; pure red gives about 76 and a white one.
  const double luma = kLumaRed * ((background >> 16) & 0xFF) +
                      kLumaGreen * ((background >> 8) & 0xFF) + kLumaBlue * (background & 0xFF);
  return luma > kLumaThreshold ? 0xFF000000u : 0xFFFFFFFFu;
}

// ---- Hit testing -----------------------------------------------------------------

int32_t HostFrameView::FrameTopBorderThickness() const {
  views::Widget* widget = this->widget();
  if (!widget) return 0;
  // A maximized window loses its top border only with the overlay on; without it the thickness is
  // still computed.
  if (widget->IsFullscreen() || (IsOverlayOn() && widget->IsMaximized())) return 0;
  const win::HWND hwnd = window() ? window()->GetAcceleratedWidget() : nullptr;
  // The monitor decides the frame's metrics; the shim's are the same on
  // every monitor, at 96 DPI.
  win::MonitorFromWindow(hwnd, win::MONITOR_DEFAULTTONEAREST);
  const float s = scale();
  // Rounds to whole device pixels first, then floors back to DIP. If the two metrics add up to 7
  // at scale 1.25, 8.75 becomes 9 pixels, and 9 / 1.25 = 7.2 becomes 7.
  const int32_t pixels = ui::ClampRound(
      (static_cast<double>(win::GetSystemMetrics(win::SM_CXSIZEFRAME)) +
       win::GetSystemMetrics(win::SM_CXPADDEDBORDER)) *
      s);
  return ui::ClampFloor(pixels / static_cast<double>(s));
}

int32_t HostFrameView::NonClientHitTest(const Point& point) {
  views::Widget* widget = this->widget();
  if (has_standard_frame()) {
    views::ClientView* client = widget ? widget->client_view() : nullptr;
    return client ? client->NonClientHitTest(point) : views::HTCLIENT;
  }
  if (IsOverlayOn() && widget) {
    if (container_ && container_->GetVisible()) {
      // The container tests points in its own coordinates. When it answers HTNOWHERE, the point
      // goes on to the tests below.
      const Point local{point.x - container_->x(), point.y - container_->y()};
      if (RectContains(container_->GetLocalBounds(), local)) {
        const int32_t code = container_->NonClientHitTest(local);
        if (code != views::HTNOWHERE) return code;
      }
    }

    // The system's own caption buttons (under ours) keep their points.
    win::RECT system{};
    const win::HWND hwnd = window()->GetAcceleratedWidget();
    // Without a window handle, or when the query fails, this step is skipped and the border tests
    // still run.
    if (hwnd && win::DwmGetWindowAttribute(hwnd, win::DWMWA_CAPTION_BUTTON_BOUNDS, &system,
                                           sizeof system) == win::S_OK) {
      const float s = scale();
      // The near edges round down and the far edges up, so the conversion never shrinks the
      // rectangle: at scale 1.5, pixels 100 to 205 become 66 to 137.
      const int32_t left = ui::ClampFloor(system.left / s);
      const int32_t top = ui::ClampFloor(system.top / s);
      const int32_t right = ui::ClampCeil(system.right / s);
      const int32_t bottom = ui::ClampCeil(system.bottom / s);
      Rect bounds(left, top, right - left, bottom - top);
      if (IsRightToLeft()) bounds = MirrorIn(width(), bounds);
      constexpr int32_t inset = kSystemCaptionButtonsInset;
      // Trimming each side leaves the rim of the system buttons to the border tests below.
      bounds = Rect(bounds.x() + inset, bounds.y() + inset, bounds.width() - 2 * inset,
                    bounds.height() - 2 * inset);
      // This ends the whole test: neither the top border nor the base class sees the point.
      if (RectContains(bounds, point)) return views::HTNOWHERE;
    }

    const int32_t top_border = FrameTopBorderThickness();
    const int32_t frame_border =
        widget->IsMaximized() || widget->IsFullscreen()
            ? 0
            : ui::ClampFloor(win::GetSystemMetrics(win::SM_CXSIZEFRAME) / scale());
    const int32_t corner_width = kTopResizeCornerWidth - frame_border;
    const bool can_resize = widget->widget_delegate() && widget->widget_delegate()->CanResize();
    // Only the top edge gets a border here. Points this call leaves as HTNOWHERE reach the base
    // class, which handles draggable regions and the other resize edges.
    const int32_t code = views::GetHTComponentForFrame(
        point, size(), ui::Insets::TLBR(top_border, 0, 0, 0), top_border, corner_width,
        can_resize);
    if (code != views::HTNOWHERE) return code;
  }
  return FramelessFrameView::NonClientHitTest(point);
}

views::View* HostFrameView::TargetForRect(views::View* root, const Rect& rect) {
  if (NonClientHitTest(rect.origin()) == views::HTCLIENT)
    return ViewTargeterDelegate::TargetForRect(root, rect);
  // A point on a caption button may have a code other than HTCLIENT, yet the button must still
  // receive the event, so points inside the container go through normal child targeting.
  if (IsOverlayOn() && container_) {
    const Point local{rect.x() - container_->x(), rect.y() - container_->y()};
    if (RectContains(container_->GetLocalBounds(), local))
      return ViewTargeterDelegate::TargetForRect(root, rect);
  }
  return this;
}

// ---- Layout ----------------------------------------------------------------------

int32_t HostFrameView::WindowTopY() const {
  views::Widget* widget = this->widget();
  // Unless maximized, the buttons start one DIP below the window's top edge; TitlebarHeight
  // subtracts the same offset.
  if (!widget || !widget->IsMaximized()) return 1;
  return FrameTopBorderThickness();
}

int32_t HostFrameView::TitlebarHeight(int32_t custom_height) const {
  views::Widget* widget = this->widget();
  // Full screen has no title bar, but a window that reports both states is treated as maximized.
  if (widget && widget->IsFullscreen() && !widget->IsMaximized()) return 0;
  const int32_t caption =
      ui::ClampFloor(win::GetSystemMetrics(win::SM_CYCAPTION) / static_cast<double>(scale()));
  // A custom height counts only when it exceeds the system caption, and is measured from the
  // window's top. With 40 in a restored window the container starts at 1 and is 39 high, so it
  // ends at 40.
  if (caption < custom_height) return custom_height - WindowTopY();
  return caption + FrameTopBorderThickness() - WindowTopY();
}

void HostFrameView::LayoutCaptionButtons() {
  if (!container_) return;
  if (!IsOverlayOn()) {
    // Hidden, not removed, so the same container can show again when the overlay returns.
    container_->SetVisible(false);
    return;
  }
  container_->SetVisible(true);
  const Size preferred = container_->GetPreferredSize();
  const bool maximized = widget() && widget()->IsMaximized();
  const int32_t height = TitlebarHeight(window()->title_bar_overlay_height());
  // A restored window keeps one DIP free at the right edge: with width 800 and preferred width
  // 138, the container covers 662 to 799.
  container_->SetBoundsRect(Rect(width() - preferred.width(), WindowTopY(),
                                 preferred.width() - (maximized ? 0 : 1), height));
  container_->SetButtonSize(Size(0, height));
}

void HostFrameView::LayoutFrame() {
  // Must run first: the overlay rectangle below is computed from the container's new width and
  // height.
  LayoutCaptionButtons();
  if (IsOverlayOn() && container_) {
    int32_t overlay_height = window()->title_bar_overlay_height();
    // Zero means no custom height, so the overlay ends where the buttons do. The added 1 is the
    // container's top offset in a restored window; a maximized one has none while the overlay is
    // on.
    if (overlay_height == 0) {
      const bool maximized = widget() && widget()->IsMaximized();
      overlay_height = container_->height() + (maximized ? 0 : 1);
    }
    // The clamp keeps the width from going negative when the window is narrower than the buttons.
    Rect overlay(0, 0, std::max(0, width() - container_->width()), overlay_height);
    if (IsRightToLeft()) overlay = MirrorIn(width(), overlay);
    // Stored before the notification, so whoever reads the rectangle in response gets the new one.
    window()->SetWindowControlsOverlayRect(overlay);
    window()->NotifyOverlayRectChanged();
  }
}

void HostFrameView::InvalidateCaptionButtons() {
  if (!container_) return;
  container_->UpdateBackground();
  // Marks the layout stale and then runs it at once, so the buttons are repainted at their new
  // places.
  InvalidateLayout();
  Layout();
  // The cast is unchecked, so every child of the container must be a Button.
  for (views::View* button : container_->children())
    static_cast<views::Button*>(button)->SchedulePaint();
}

// ---- Bounds and limits -------------------------------------------------------------
// A standard frame is the system's: its bounds and limits are the toolkit's
// frame-view rules on the window's styles.

HostFrameView::Rect HostFrameView::GetBoundsForClientView() const {
  return has_standard_frame() ? NonClientFrameView::GetBoundsForClientView()
                              : FramelessFrameView::GetBoundsForClientView();
}

HostFrameView::Rect HostFrameView::GetWindowBoundsForClientBounds(const Rect& client) const {
  // The standard-frame branch implies a window, so host_window() is not null there.
  return has_standard_frame() ? host_window()->GrowByFrame(client)
                              : FramelessFrameView::GetWindowBoundsForClientBounds(client);
}

HostFrameView::Size HostFrameView::GetMinimumSize() const {
  return has_standard_frame() ? NonClientFrameView::GetMinimumSize()
                              : FramelessFrameView::GetMinimumSize();
}

HostFrameView::Size HostFrameView::GetMaximumSize() const {
  return has_standard_frame() ? NonClientFrameView::GetMaximumSize()
                              : FramelessFrameView::GetMaximumSize();
}

HostFrameView::Size HostFrameView::CalculatePreferredSize(
    const views::SizeBounds& available) const {
  // The frameless calculation ignores `available`; it starts from the client view's preferred
  // size.
  return has_standard_frame() ? NonClientFrameView::CalculatePreferredSize(available)
                              : FramelessFrameView::CalculatePreferredSize(available);
}

}  // namespace brivanel
