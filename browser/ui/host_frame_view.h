// The non-client frame view of every views host window. With a standard
// frame the system draws the frame and this view only forwards hit tests
// to the client view. A window whose title bar is hidden and whose
// title-bar overlay is on gets caption buttons of its own (minimize,
// maximize or restore, close) at the trailing end of its top edge, over
// the page and in the overlay's colours: this view answers the system's
// hit tests for them, for the draggable caption and for the resize band at
// the top, and tells the window the rectangle the buttons leave free (the
// overlay rectangle pages read). UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "browser/ui/frameless_frame_view.h"

namespace brivanel {

class CaptionButtonContainer;
class HostWindowViews;

class HostFrameView : public FramelessFrameView {
 public:
  // Made once, on first use.
  static const platform::views::ClassMetadata& MetaData();

  HostFrameView();
  ~HostFrameView() override;

  // Keeps both; with the overlay on, makes the caption buttons. The
  // buttons exist only when the overlay was on here: turning it on later
  // makes none.
  void Init(HostWindow* window, platform::views::Widget* widget) override;

  // The title bar is hidden and the overlay flag is set.
  bool IsOverlayOn() const;

  // Places the caption buttons, then gives the window its overlay
  // rectangle and tells its observers.
  void LayoutFrame();
  // Nothing without buttons; hides them while the overlay is off.
  void LayoutCaptionButtons();
  // The height of the caption band for a custom overlay height (DIP).
  int32_t TitlebarHeight(int32_t custom_height) const;
  // Where the caption buttons start: 1 when not maximized (the 1-DIP
  // border the system leaves), else the top border thickness.
  int32_t WindowTopY() const;
  // The system's top frame thickness on the window's monitor, in DIP
  // (floored); 0 full screen, or maximized with the overlay on.
  int32_t FrameTopBorderThickness() const;
  // New overlay colours: background, layout and repaint of the buttons.
  void InvalidateCaptionButtons();

  // Opaque black or opaque white, whichever reads on `background` (ARGB).
  static uint32_t GetReadableSymbolColor(uint32_t background);
  // Whether the user interface runs right to left: the application
  // locale's direction unless a test decides.
  static bool IsRightToLeft();
  static void SetRightToLeftForTesting(std::optional<bool> rtl);

  HostWindowViews* host_window() const;
  platform::views::Widget* frame_widget() const { return widget(); }
  CaptionButtonContainer* caption_button_container() const { return container_; }

  // View:
  std::string_view GetClassName() const override;
  Size GetMinimumSize() const override;
  Size GetMaximumSize() const override;

  // NonClientFrameView:
  Rect GetBoundsForClientView() const override;
  Rect GetWindowBoundsForClientBounds(const Rect& client_bounds) const override;
  int32_t NonClientHitTest(const Point& point) override;

  // ViewTargeterDelegate: also the normal targeting over the buttons.
  platform::views::View* TargetForRect(platform::views::View* root, const Rect& rect) override;

  // The inset at each edge of the system's caption-button bounds inside
  // which a point is left to the system (DIP).
  static constexpr int32_t kSystemCaptionButtonsInset = 1;
  // Full width of the corner that resizes diagonally at the top edge, of
  // which the sizing frame takes its share.
  static constexpr int32_t kTopResizeCornerWidth = 16;

 protected:
  Size CalculatePreferredSize(const platform::views::SizeBounds& available) const override;

 private:
  class FrameLayout;

  bool has_standard_frame() const;
  float scale() const;

  CaptionButtonContainer* container_ = nullptr;
};

}  // namespace brivanel
