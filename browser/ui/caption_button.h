// One caption button of a window that draws its own: a push button that
// minimizes, maximizes, restores or closes its window, painted in the
// overlay's colours with the symbol of the running Windows release. Its
// size is a base width and a height (DIP); every button but the first in
// display order is one DIP wider for the gap before it. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ui/geometry.h"
#include "platform/views/button.h"
#include "platform/views/canvas.h"
#include "platform/views/class_metadata.h"

namespace brivanel {

class HostFrameView;

// Draws the four caption symbols inside a symbol rectangle (pixels) with
// the given paint. The two styles differ in the maximize and restore
// symbols: square corners before Windows 11, rounded ones from it on.
class CaptionIconPainter {
 public:
  using Canvas = platform::views::Canvas;
  using PaintFlags = platform::views::PaintFlags;
  using RectF = platform::ui::RectF;

  // Every outlined square is inset by this fraction of the stroke width,
  // so that its stroke falls on whole pixels.
  static constexpr float kStrokeInsetFraction = 0.5f;

  virtual ~CaptionIconPainter() = default;
  virtual void PaintMinimizeIcon(Canvas* canvas, const RectF& symbol, const PaintFlags& flags);
  virtual void PaintMaximizeIcon(Canvas* canvas, const RectF& symbol, const PaintFlags& flags);
  virtual void PaintRestoreIcon(Canvas* canvas, const RectF& symbol, const PaintFlags& flags);
  virtual void PaintCloseIcon(Canvas* canvas, const RectF& symbol, const PaintFlags& flags);
};

class Win10CaptionIconPainter : public CaptionIconPainter {};

class Win11CaptionIconPainter : public CaptionIconPainter {
 public:
  // The corner radius of the squares, in DIP.
  static constexpr float kCornerRadius = 1.0f;

  void PaintMaximizeIcon(Canvas* canvas, const RectF& symbol, const PaintFlags& flags) override;
  void PaintRestoreIcon(Canvas* canvas, const RectF& symbol, const PaintFlags& flags) override;
};

class CaptionButton : public platform::views::Button {
 public:
  enum class Type : int32_t { kMinimize = 2, kMaximize = 3, kRestore = 4, kClose = 5 };

  static constexpr int32_t kDefaultBaseWidth = 45;
  static constexpr int32_t kDefaultHeight = 29;
  // The close button's highlight, and the alphas of every highlight.
  static constexpr uint32_t kCloseHighlightColor = 0xE81123;
  static constexpr uint8_t kClosePressedAlpha = 152;
  static constexpr uint8_t kCloseHoverAlpha = 255;
  static constexpr uint8_t kPressedAlpha = 66;
  static constexpr uint8_t kHoverAlpha = 34;
  static constexpr uint8_t kTransparentPressedAlpha = 51;
  static constexpr uint8_t kTransparentHoverAlpha = 26;
  // The symbol's side, in DIP.
  static constexpr int32_t kSymbolSize = 10;
  // The close symbol's stroke grows by this fraction of itself: a white
  // symbol (on the red highlight) a little less than a coloured one.
  static constexpr float kCloseStrokeGrowthWhite = 0.1f;
  static constexpr float kCloseStrokeGrowthOther = 0.12f;

  static const platform::views::ClassMetadata& MetaData();

  CaptionButton(HostFrameView* frame_view, Type type);
  ~CaptionButton() override;
  CaptionButton(const CaptionButton&) = delete;
  CaptionButton& operator=(const CaptionButton&) = delete;

  Type type() const { return type_; }
  // The id of the button's localised accessible name.
  int32_t accessible_name_id() const;
  // Counted from the left: minimize 0, maximize and restore 1, close 2;
  // mirrored in a right-to-left user interface.
  int32_t GetDisplayOrderIndex() const;

  // A width of 1 or more replaces the base width, a height of 1 or more
  // the height; the preferred size changes with them.
  void SetButtonSize(const platform::ui::Size& size);
  int32_t base_width() const { return base_width_; }
  int32_t button_height() const { return height_; }

  // The background in the overlay colour, then the highlight of the
  // state: the pressed alpha, else the hover animation's share of the
  // hover alpha.
  void PaintButtonBackground(platform::views::Canvas* canvas);
  // The symbol in the overlay's symbol colour (the close button's turns
  // white as it is hovered), in pixels.
  void PaintSymbol(platform::views::Canvas* canvas);

  CaptionIconPainter* icon_painter() const { return icon_painter_.get(); }

  // View:
  std::string_view GetClassName() const override;

 protected:
  platform::ui::Size CalculatePreferredSize(
      const platform::views::SizeBounds& available) const override;
  // Button:
  void OnPaintBackground(platform::views::Canvas* canvas) override { PaintButtonBackground(canvas); }
  void PaintButtonContents(platform::views::Canvas* canvas) override { PaintSymbol(canvas); }

 private:
  // What a click does: the window's minimize, maximize or restore, or a
  // close as the user's.
  void OnPressed();

  HostFrameView* frame_view_;
  Type type_;
  std::unique_ptr<CaptionIconPainter> icon_painter_;
  int32_t base_width_ = kDefaultBaseWidth;
  int32_t height_ = kDefaultHeight;
};

}  // namespace brivanel
