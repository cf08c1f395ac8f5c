/*
 * Runs one caption button from click to pixels. The constructor picks a symbol painter for the
 * Windows release; a click reaches OnPressed, which acts on the window or its widget according to
 * the button's type. Painting lays down a background and a state highlight, then PaintSymbol works
 * out a pixel-aligned square and hands it to the painter. Clicks and painting look the window up
 * through the frame view each time and do nothing when there is none. The display order index
 * decides both the preferred width and the strip left unpainted, so the two must stay in step.
 */
#include "browser/ui/caption_button.h"

#include <cmath>

#include "browser/ui/host_frame_view.h"
#include "browser/ui/host_window_views.h"
#include "browser/ui/names.h"
#include "browser/win/dark_mode.h"
#include "platform/views/localized_strings.h"
#include "platform/views/names.h"
#include "platform/views/widget.h"

namespace brivanel {

namespace views = platform::views;
using platform::ui::PointF;
using platform::ui::RectF;

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

uint8_t AlphaOf(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }
// Drops whatever alpha the colour had: 0xE81123 with alpha 255 becomes 0xFFE81123.
uint32_t WithAlpha(uint32_t rgb, uint8_t alpha) {
  return (static_cast<uint32_t>(alpha) << 24) | (rgb & 0x00FFFFFFu);
}

// Each channel (alpha included) a share `t` of the way from `from` to `to`.
uint32_t Blend(uint32_t from, uint32_t to, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (from >> shift) & 0xFF;
    const double b = (to >> shift) & 0xFF;
    // Rounds to the nearest step: halfway from 0 to 255 is 127.5, which becomes 128. The share is
    // expected within 0 to 1; beyond that the mask would wrap the channel instead of clamping it.
    const auto c = static_cast<uint32_t>(std::lround(a + (b - a) * t)) & 0xFF;
    out |= c << shift;
  }
  return out;
}

// A negative amount grows the rectangle instead, which the Windows 11 restore symbol relies on.
RectF Inset(const RectF& r, float by) {
  return RectF(r.x() + by, r.y() + by, r.width() - 2 * by, r.height() - 2 * by);
}

}  // namespace

// ---- Symbols -------------------------------------------------------------------

void CaptionIconPainter::PaintMinimizeIcon(Canvas* canvas, const RectF& symbol,
                                           const PaintFlags& flags) {
  const float y = symbol.y() + symbol.height() / 2;
  canvas->DrawLine(PointF{symbol.x(), y}, PointF{symbol.x() + symbol.width(), y}, flags);
}

void CaptionIconPainter::PaintMaximizeIcon(Canvas* canvas, const RectF& symbol,
                                           const PaintFlags& flags) {
  // A stroke is centred on its path, so half of it would fall outside the symbol. With a 10-pixel
  // symbol and a stroke of 1, the path is a 9-pixel square and the outline covers exactly the 10
  // pixels.
  canvas->DrawRect(Inset(symbol, flags.stroke_width * kStrokeInsetFraction), flags);
}

void CaptionIconPainter::PaintRestoreIcon(Canvas* canvas, const RectF& symbol,
                                          const PaintFlags& flags) {
  // The offset between the two squares, in whole pixels. At scale 1.5 it is 3: a 15-pixel symbol
  // holds two 12-pixel squares, the front one at the lower left and the back one 3 pixels right
  // and up, together filling the symbol.
  const float d = std::round(2 * canvas->image_scale());
  const float k = flags.stroke_width * kStrokeInsetFraction;
  const RectF front(symbol.x(), symbol.y() + d, symbol.width() - d, symbol.height() - d);
  canvas->DrawRect(Inset(front, k), flags);
  // Only the top and right of the square behind show.
  canvas->Save();
  // Set only after the front square is drawn, because the clip would cut away its outline as well.
  // The surrounding Save and Restore keep the clip from reaching later drawing.
  canvas->ClipRect(front, Canvas::ClipOp::kDifference);
  const RectF back(front.x() + d, front.y() - d, front.width(), front.height());
  canvas->DrawRect(Inset(back, k), flags);
  canvas->Restore();
}

void CaptionIconPainter::PaintCloseIcon(Canvas* canvas, const RectF& symbol,
                                        const PaintFlags& flags) {
  const float left = symbol.x();
  const float top = symbol.y();
  const float right = symbol.x() + symbol.width();
  const float bottom = symbol.y() + symbol.height();
  platform::views::Path path;
  path.MoveTo(left, top).LineTo(right, bottom).MoveTo(right, top).LineTo(left, bottom);
  PaintFlags aa = flags;
  // The caller turns anti-aliasing off for straight edges; diagonals would look jagged without it.
  aa.anti_alias = true;
  canvas->Save();
  // The ends of the diagonal strokes would otherwise stick out past the corners of the symbol.
  canvas->ClipRect(symbol);
  canvas->DrawPath(path, aa);
  canvas->Restore();
}

void Win11CaptionIconPainter::PaintMaximizeIcon(Canvas* canvas, const RectF& symbol,
                                                const PaintFlags& flags) {
  PaintFlags aa = flags;
  aa.anti_alias = true;
  const float radius = std::round(kCornerRadius * canvas->image_scale());
  canvas->DrawRoundRect(Inset(symbol, flags.stroke_width * kStrokeInsetFraction), radius, aa);
}

void Win11CaptionIconPainter::PaintRestoreIcon(Canvas* canvas, const RectF& symbol,
                                               const PaintFlags& flags) {
  PaintFlags aa = flags;
  aa.anti_alias = true;
  // Not rounded, unlike the square-cornered version: at scale 1.25 the offset is 2.5 here and 3
  // there.
  const float d = 2 * canvas->image_scale();
  const float k = flags.stroke_width * kStrokeInsetFraction;
  const float radius = std::round(kCornerRadius * canvas->image_scale());
  const RectF front(symbol.x(), symbol.y() + d, symbol.width() - d, symbol.height() - d);
  canvas->DrawRoundRect(Inset(front, k), radius, aa);
  canvas->Save();
  platform::views::Path excluded;
  // The negative inset grows the front square by d - k. At scale 1 with a stroke of 1 that is 2 -
  // 0.5 = 1.5, which reaches the centre line of the back square's top and right strokes.
  excluded.AddRoundRect(Inset(front, -(d - k)), radius);
  canvas->ClipPath(excluded, Canvas::ClipOp::kDifference, /*anti_alias=*/true);
  const RectF back(front.x() + d, front.y() - d, front.width(), front.height());
  platform::views::Path back_path;
  back_path.AddRoundRect(Inset(back, k), {radius, 2 * radius, radius, radius});
  canvas->DrawPath(back_path, aa);
  canvas->Restore();
}

// ---- Button ----------------------------------------------------------------------

const views::ClassMetadata& CaptionButton::MetaData() {
  static const views::ClassMetadata metadata{kCaptionButtonClassName, views::Button::kViewClassName};
  return metadata;
}

std::string_view CaptionButton::GetClassName() const { return MetaData().class_name; }

CaptionButton::CaptionButton(HostFrameView* frame_view, Type type)
    : frame_view_(frame_view), type_(type) {
  // Chosen once for the button's life; PaintSymbol then uses the painter without a null check, so
  // one must be set here on either branch.
  if (GetWindowsVersionValue() >= kWindowsVersion11_21H2)
    icon_painter_ = std::make_unique<Win11CaptionIconPainter>();
  else
    icon_painter_ = std::make_unique<Win10CaptionIconPainter>();
  SetCallback(platform::base::BindRepeating([](CaptionButton* button) { button->OnPressed(); },
                                            this));
  SetAnimateOnStateChange(true);
  SetFocusBehavior(FocusBehavior::kAccessibleOnly);
  SetAccessibleName(views::GetStringUTF16(accessible_name_id()));
}

CaptionButton::~CaptionButton() {
  icon_painter_.reset();
  frame_view_ = nullptr;
}

int32_t CaptionButton::accessible_name_id() const {
  switch (type_) {
    case Type::kMinimize:
      return views::IDS_APP_ACCNAME_MINIMIZE;
    case Type::kMaximize:
      return views::IDS_APP_ACCNAME_MAXIMIZE;
    case Type::kRestore:
      return views::IDS_APP_ACCNAME_RESTORE;
    case Type::kClose:
      return views::IDS_APP_ACCNAME_CLOSE;
  }
  return 0;
}

int32_t CaptionButton::GetDisplayOrderIndex() const {
  int32_t index = 0;
  switch (type_) {
    case Type::kMinimize:
      index = 0;
      break;
    case Type::kMaximize:
    case Type::kRestore:
      index = 1;
      break;
    case Type::kClose:
      index = 2;
      break;
  }
  // Mirroring swaps the ends and keeps the middle: close goes from 2 to 0, minimize from 0 to 2,
  // maximize and restore stay at 1.
  return HostFrameView::IsRightToLeft() ? 2 - index : index;
}

// With the default size the first button in display order is 45 wide and the others 46, so three
// visible buttons take 137. In a right-to-left interface the narrower one is close.
platform::ui::Size CaptionButton::CalculatePreferredSize(const views::SizeBounds&) const {
  // A 1-DIP gap before every button but the first.
  return platform::ui::Size(base_width_ + (GetDisplayOrderIndex() != 0 ? 1 : 0), height_);
}

void CaptionButton::SetButtonSize(const platform::ui::Size& size) {
  // Each dimension is tested alone, so a caller can change the height by passing a width of 0.
  if (size.width() >= 1) base_width_ = size.width();
  if (size.height() >= 1) height_ = size.height();
  PreferredSizeChanged();
}

void CaptionButton::OnPressed() {
  HostWindowViews* window = frame_view_ ? frame_view_->host_window() : nullptr;
  views::Widget* widget = GetWidget();
  if (!window || !widget) return;
  // Through the window, not the widget: transparent windows maximize by
  // setting bounds, and only the window knows.
  switch (type_) {
    case Type::kMinimize:
      widget->Minimize();
      break;
    case Type::kMaximize:
      window->Maximize();
      break;
    case Type::kRestore:
      window->Unmaximize();
      break;
    case Type::kClose:
      widget->CloseWithReason(views::WidgetDelegate::ClosedReason::kCloseButtonClicked);
      break;
  }
}

void CaptionButton::PaintButtonBackground(views::Canvas* canvas) {
  HostWindowViews* window = frame_view_ ? frame_view_->host_window() : nullptr;
  if (!window) return;
  const uint32_t background = window->title_bar_overlay_color();
  platform::ui::Rect rect = GetLocalBounds();
  // Leaves the gap counted in CalculatePreferredSize unpainted, on the left of the button, so
  // highlights of neighbours do not touch.
  if (GetDisplayOrderIndex() != 0)
    rect = platform::ui::Rect(rect.x() + 1, rect.y(), rect.width() - 1, rect.height());
  if (AlphaOf(background) != 0) canvas->FillRect(rect, background);

  uint32_t highlight = kCloseHighlightColor;
  uint8_t pressed_alpha = kClosePressedAlpha;
  uint8_t hover_alpha = kCloseHoverAlpha;
  if (type_ != Type::kClose) {
    // The highlight follows the background's contrast colour, so that it shows on light and dark
    // overlays alike. Its own alpha is dropped because the state decides it below.
    highlight = HostFrameView::GetReadableSymbolColor(background) & 0x00FFFFFFu;
    const bool transparent = AlphaOf(background) == 0;
    pressed_alpha = transparent ? kTransparentPressedAlpha : kPressedAlpha;
    hover_alpha = transparent ? kTransparentHoverAlpha : kHoverAlpha;
  }
  // A press takes its full alpha at once, whatever the animation is doing. Otherwise the highlight
  // fades with the animation: halfway, a button on an opaque background gets 0.5 * 34 = 17. At
  // rest the value is 0 and the fill below is invisible.
  const uint8_t alpha =
      GetState() == STATE_PRESSED
          ? pressed_alpha
          : static_cast<uint8_t>(std::lround(GetHoverAnimationValue() * hover_alpha));
  canvas->FillRect(rect, WithAlpha(highlight, alpha));
}

void CaptionButton::PaintSymbol(views::Canvas* canvas) {
  HostWindowViews* window = frame_view_ ? frame_view_->host_window() : nullptr;
  if (!window) return;
  uint32_t color = window->title_bar_overlay_symbol_color();
  if (type_ == Type::kClose) {
    // While the animation runs, the symbol fades along with the red highlight. Once it has
    // stopped, its value is no longer consulted and the button's state alone decides, so a held or
    // hovered button stays white.
    if (IsHoverAnimationRunning())
      color = Blend(color, kOpaqueWhite, GetHoverAnimationValue());
    else if (GetState() == STATE_HOVERED || GetState() == STATE_PRESSED)
      color = kOpaqueWhite;
  }

  canvas->Save();
  // From here on coordinates are physical pixels, so that rounding puts edges on real pixels. At
  // scale 1.5 a 46 by 29 button becomes 69 by 44 and its symbol 15 by 15, placed at 27, 15. The
  // Restore at the end brings the device scale back.
  const float scale = canvas->UndoDeviceScaleFactor();
  const float side = std::round(kSymbolSize * scale);
  const float width = std::round(this->width() * scale);
  const float height = std::round(this->height() * scale);
  const RectF symbol(std::round((width - side) / 2), std::round((height - side) / 2), side, side);

  views::PaintFlags flags;
  flags.color = color;
  flags.style = views::PaintFlags::Style::kStroke;
  flags.anti_alias = false;
  // A whole number of pixels, which the half-stroke inset needs for crisp outlines: 1 at scale
  // 1.25, 2 at scale 1.5.
  flags.stroke_width = std::round(scale);

  switch (type_) {
    case Type::kMinimize:
      icon_painter_->PaintMinimizeIcon(canvas, symbol, flags);
      break;
    case Type::kMaximize:
      icon_painter_->PaintMaximizeIcon(canvas, symbol, flags);
      break;
    case Type::kRestore:
      icon_painter_->PaintRestoreIcon(canvas, symbol, flags);
      break;
    case Type::kClose: {
      // Compares the final colour, not the hover state, so an overlay whose symbol colour is
      // already opaque white gets the smaller growth at rest too. A stroke of 2 becomes 2.2 in
      // white and 2.24 otherwise. The fractional width suits only this anti-aliased symbol.
      const float growth =
          color == kOpaqueWhite ? kCloseStrokeGrowthWhite : kCloseStrokeGrowthOther;
      flags.stroke_width += flags.stroke_width * growth;
      icon_painter_->PaintCloseIcon(canvas, symbol, flags);
      break;
    }
  }
  canvas->Restore();
}

}  // namespace brivanel
