/*
 * Keeps the list of displays, converts between DIP and pixel coordinates, and holds the theme
 * state shared by the process. Each display has an origin in both spaces and a scale factor; a
 * conversion picks one display, takes the offset from its origin in one space, scales it and adds
 * the origin in the other. SetDisplays is where the list is replaced: it repairs the input, stores
 * it and then tells observers the differences by display id. The theme part keeps two NativeTheme
 * instances that the SetSystem calls update together, and derives contrast from the system
 * colours.
 */
#include "platform/ui/screen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/win/shim.h"

namespace platform::ui {

namespace win = platform::win;

namespace {

// Not owned. Null means GetScreen falls back to its own default screen.
Screen* g_screen = nullptr;

// Absorbs floating-point noise before rounding: 100 * 1.1 comes out slightly above 110, and a
// plain ceiling would make it 111.
constexpr double kTolerance = 1e-3;

int32_t FloorIgnoringError(double v) {
  const double r = std::round(v);
  return std::abs(v - r) < kTolerance ? ClampToInt(r) : ClampFloor(v);
}

int32_t CeilIgnoringError(double v) {
  const double r = std::round(v);
  return std::abs(v - r) < kTolerance ? ClampToInt(r) : ClampCeil(v);
}

int64_t DistanceSquared(const Rect& r, const Point& p) {
  // The right and bottom edges are exclusive, so the distance is to the last pixel inside, hence
  // the + 1: for a right edge of 1920, x = 1919 gives 0 and x = 1920 gives 1. Widening to 64 bits
  // first keeps the differences from overflowing.
  const int64_t dx = p.x < r.x() ? int64_t{r.x()} - p.x : p.x >= r.right() ? int64_t{p.x} - r.right() + 1 : 0;
  const int64_t dy = p.y < r.y() ? int64_t{r.y()} - p.y : p.y >= r.bottom() ? int64_t{p.y} - r.bottom() + 1 : 0;
  return dx * dx + dy * dy;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  const int64_t w = int64_t{std::min(a.right(), b.right())} - std::max(a.x(), b.x());
  const int64_t h = int64_t{std::min(a.bottom(), b.bottom())} - std::max(a.y(), b.y());
  // Both sides must be positive: for rectangles apart in both directions, two negative lengths
  // would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

Display DefaultDisplay() {
  Display display(1, Rect(0, 0, 1920, 1080));
  display.set_work_area(Rect(0, 0, 1920, 1040));
  display.set_detected(true);
  return display;
}

// The display's rectangle in pixels.
Rect PixelBounds(const Display& d) {
  // A fractional size rounds up, so a width of 1366 at scale 1.25 (1707.5) becomes 1708 pixels.
  const double s = d.device_scale_factor();
  return Rect(d.native_origin(), Size(CeilIgnoringError(d.bounds().width() * s),
                                      CeilIgnoringError(d.bounds().height() * s)));
}

}  // namespace

// The list is never empty, here or after SetDisplays; the nearest-display searches call front()
// without a check.
Screen::Screen() { displays_.push_back(DefaultDisplay()); }

Screen* Screen::GetScreen() {
  static Screen* default_screen = new Screen();
  return g_screen ? g_screen : default_screen;
}

void Screen::SetScreenInstance(Screen* screen) { g_screen = screen; }

Screen::~Screen() {
  // Cleared before observers are told, so a GetScreen call from one of them no longer returns this
  // dying object.
  if (g_screen == this) g_screen = nullptr;
  for (DisplayObserver& observer : observers_) observer.OnScreenDestroying(this);
}

// Observers hear removals first, then additions, then changed metrics, and last OnDisplaysChanged,
// which is sent even when nothing differs.
void Screen::SetDisplays(std::vector<Display> displays) {
  if (displays.empty()) displays.push_back(DefaultDisplay());
  for (Display& d : displays) {
    // The conversions to DIP divide by the scale, so zero, negative and non-finite values are
    // replaced by 1.
    if (d.device_scale_factor() <= 0 || !std::isfinite(d.device_scale_factor())) {
      d.set_device_scale_factor(1);
    }
    // A pixel origin of (0, 0) beside a non-zero DIP origin is taken as not set and is derived
    // from the scale: x = 1920 at 1.5 gives 2880.
    if (d.native_origin() == Point{} && d.bounds().origin() != Point{}) {
      const double s = d.device_scale_factor();
      d.set_native_origin(Point{FloorIgnoringError(d.bounds().x() * s),
                                FloorIgnoringError(d.bounds().y() * s)});
    }
  }
  std::vector<Display> before = std::move(displays_);
  // Stored before the first notification, so observers that query the screen already see the new
  // list.
  displays_ = std::move(displays);
  auto find = [](const std::vector<Display>& list, int64_t id) -> const Display* {
    for (const Display& d : list)
      if (d.id() == id) return &d;
    return nullptr;
  };
  std::vector<Display> removed;
  for (const Display& d : before)
    if (!find(displays_, d.id())) removed.push_back(d);
  // Copies: an observer may set the displays again from its notification.
  const std::vector<Display> now = displays_;
  if (!removed.empty())
    for (DisplayObserver& observer : observers_) observer.OnDisplaysRemoved(removed);
  for (const Display& d : now)
    if (!find(before, d.id()))
      for (DisplayObserver& observer : observers_) observer.OnDisplayAdded(d);
  for (const Display& d : now) {
    const Display* old = find(before, d.id());
    // A display with a new id was already announced as added.
    if (!old) continue;
    const uint32_t changed = ChangedDisplayMetrics(*old, d);
    if (changed)
      for (DisplayObserver& observer : observers_) observer.OnDisplayMetricsChanged(d, changed);
  }
  for (DisplayObserver& observer : observers_) observer.OnDisplaysChanged();
}

uint32_t ChangedDisplayMetrics(const Display& a, const Display& b) {
  uint32_t changed = 0;
  // A moved pixel origin is reported as a bounds change even when the DIP bounds are equal.
  if (a.bounds() != b.bounds() || a.native_origin() != b.native_origin())
    changed |= kDisplayMetricBounds;
  if (a.work_area() != b.work_area()) changed |= kDisplayMetricWorkArea;
  if (a.device_scale_factor() != b.device_scale_factor()) changed |= kDisplayMetricScaleFactor;
  if (a.rotation() != b.rotation()) changed |= kDisplayMetricRotation;
  if (a.color_depth() != b.color_depth() || a.depth_per_component() != b.depth_per_component())
    changed |= kDisplayMetricColorDepth;
  if (!(a.color_space() == b.color_space())) changed |= kDisplayMetricColorSpace;
  if (a.label() != b.label()) changed |= kDisplayMetricLabel;
  if (a.display_frequency() != b.display_frequency() ||
      a.maximum_cursor_size() != b.maximum_cursor_size() ||
      a.touch_support() != b.touch_support() ||
      a.accelerometer_support() != b.accelerometer_support() ||
      a.is_monochrome() != b.is_monochrome() || a.detected() != b.detected() ||
      a.IsInternal() != b.IsInternal())
    changed |= kDisplayMetricOther;
  return changed;
}

Point Screen::GetCursorScreenPoint() const {
  win::POINT point{};
  if (!win::GetCursorPos(&point)) return {};
  return {point.x, point.y};
}

Display Screen::GetDisplayNearestPoint(const Point& point) const {
  // A display containing the point has distance 0. The comparison is strict, so on a tie the
  // display earlier in the list wins.
  const Display* best = &displays_.front();
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (const Display& d : displays_) {
    const int64_t distance = DistanceSquared(d.bounds(), point);
    if (distance < best_distance) {
      best_distance = distance;
      best = &d;
    }
  }
  return *best;
}

Display Screen::GetDisplayMatching(const Rect& rect) const {
  const Display* best = nullptr;
  int64_t best_area = 0;
  for (const Display& d : displays_) {
    const int64_t area = OverlapArea(d.bounds(), rect);
    if (area > best_area) {
      best_area = area;
      best = &d;
    }
  }
  if (best) return *best;
  // Reached when nothing overlaps, which includes an empty rectangle; its centre then decides.
  return GetDisplayNearestPoint(Point{rect.x() + rect.width() / 2, rect.y() + rect.height() / 2});
}

// Measures in pixels, as GetDisplayNearestPoint does in DIP. The result refers into displays_ and
// is valid only until the list is replaced.
const Display& Screen::NearestToPixel(const Point& pixel) const {
  const Display* best = &displays_.front();
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (const Display& d : displays_) {
    const int64_t distance = DistanceSquared(PixelBounds(d), pixel);
    if (distance < best_distance) {
      best_distance = distance;
      best = &d;
    }
  }
  return *best;
}

Point Screen::DIPToScreenPoint(const Point& dip) const {
  const Display d = GetDisplayNearestPoint(dip);
  const double s = d.device_scale_factor();
  // With DIP origin 1920, pixel origin 2880 and scale 1.5, x = 2021 maps to 2880 + 101 * 1.5 =
  // 3031.5, floored to 3031.
  return Point{FloorIgnoringError(d.native_origin().x + (double(dip.x) - d.bounds().x()) * s),
               FloorIgnoringError(d.native_origin().y + (double(dip.y) - d.bounds().y()) * s)};
}

Point Screen::ScreenToDIPPoint(const Point& pixel) const {
  const Display& d = NearestToPixel(pixel);
  const double s = d.device_scale_factor();
  // Flooring both ways makes a round trip inexact: in the same setup pixel 3031 maps to 2020.67
  // and so to 2020, not back to 2021.
  return Point{FloorIgnoringError(d.bounds().x() + (double(pixel.x) - d.native_origin().x) / s),
               FloorIgnoringError(d.bounds().y() + (double(pixel.y) - d.native_origin().y) / s)};
}

Rect Screen::DIPToScreenRect(const Display& d, const Rect& dip) {
  const double s = d.device_scale_factor();
  // With equal origins and no scaling the two spaces coincide, so the rectangle is returned
  // untouched.
  if (s == 1.0 && d.native_origin() == d.bounds().origin()) return dip;
  const double ox = d.native_origin().x, oy = d.native_origin().y;
  const double bx = d.bounds().x(), by = d.bounds().y();
  // Edges are converted rather than the size, left and top rounding down and right and bottom up,
  // so the result covers the whole input. At scale 1.5 with zero origins, x = 1 and width 2 give
  // edges 1 and 5, a width of 4.
  const int32_t left = FloorIgnoringError(ox + (double(dip.x()) - bx) * s);
  const int32_t top = FloorIgnoringError(oy + (double(dip.y()) - by) * s);
  // The sum is made in double, so x plus width cannot overflow 32 bits.
  const int32_t right = CeilIgnoringError(ox + (double(dip.x()) + dip.width() - bx) * s);
  const int32_t bottom = CeilIgnoringError(oy + (double(dip.y()) + dip.height() - by) * s);
  return Rect(left, top, ClampSub(right, left), ClampSub(bottom, top));
}

Rect Screen::ScreenToDIPRect(const Display& d, const Rect& pixel) {
  const double s = d.device_scale_factor();
  if (s == 1.0 && d.native_origin() == d.bounds().origin()) return pixel;
  const double ox = d.native_origin().x, oy = d.native_origin().y;
  const double bx = d.bounds().x(), by = d.bounds().y();
  // Rounds outward too, so converting to DIP and back can enlarge a rectangle: at scale 1.5 with
  // zero origins, pixels 1 to 2 become DIP 0 to 2.
  const int32_t left = FloorIgnoringError(bx + (double(pixel.x()) - ox) / s);
  const int32_t top = FloorIgnoringError(by + (double(pixel.y()) - oy) / s);
  const int32_t right = CeilIgnoringError(bx + (double(pixel.x()) + pixel.width() - ox) / s);
  const int32_t bottom = CeilIgnoringError(by + (double(pixel.y()) + pixel.height() - oy) / s);
  return Rect(left, top, ClampSub(right, left), ClampSub(bottom, top));
}

Rect Screen::DIPToScreenRect(const Rect& dip) const {
  // One display's scale serves the whole rectangle, even where it reaches onto another display.
  return DIPToScreenRect(GetDisplayMatching(dip), dip);
}

Rect Screen::ScreenToDIPRect(const Rect& pixel) const {
  // The display is chosen by the centre pixel, not by the largest overlap as in the opposite
  // direction.
  const Point center{pixel.x() + pixel.width() / 2, pixel.y() + pixel.height() / 2};
  return ScreenToDIPRect(NearestToPixel(center), pixel);
}

Size Screen::DIPToScreenSize(const Display& d, const Size& dip) {
  const double s = d.device_scale_factor();
  // A size has no position, so this can be smaller than the width from DIPToScreenRect: 2 at scale
  // 1.5 gives 3 here.
  return Size(CeilIgnoringError(dip.width() * s), CeilIgnoringError(dip.height() * s));
}

Size Screen::ScreenToDIPSize(const Display& d, const Size& pixel) {
  const double s = d.device_scale_factor();
  return Size(CeilIgnoringError(pixel.width() / s), CeilIgnoringError(pixel.height() / s));
}

NativeTheme* NativeTheme::GetInstance() {
  static NativeTheme* theme = new NativeTheme();
  return theme;
}

NativeTheme* NativeTheme::GetInstanceForWeb() {
  // A separate object from the one in GetInstance, with its own state and observers; a setter
  // called on one does not reach the other.
  static NativeTheme* theme = new NativeTheme();
  return theme;
}

void NativeTheme::SetSystemDarkColors(bool dark) {
  GetInstance()->SetShouldUseDarkColors(dark);
  GetInstanceForWeb()->SetShouldUseDarkColors(dark);
}

void NativeTheme::SetSystemDarkColorsUnlessSet(bool dark) {
  // Only the GetInstance theme is consulted. Any earlier call to its dark setter counts, including
  // one that passed false.
  if (GetInstance()->dark_set_) return;
  SetSystemDarkColors(dark);
}

void NativeTheme::SetSystemForcedColors(bool forced) {
  GetInstance()->SetInForcedColorsMode(forced);
  GetInstanceForWeb()->SetInForcedColorsMode(forced);
}

void NativeTheme::SetSystemReducedTransparency(bool reduced) {
  GetInstance()->SetPrefersReducedTransparency(reduced);
  GetInstanceForWeb()->SetPrefersReducedTransparency(reduced);
}

bool NativeTheme::ShouldUseDarkColors() const {
  // A forced source overrides the stored system value without erasing it; the value applies again
  // under kSystem.
  switch (theme_source_) {
    case ThemeSource::kForcedDark:
      return true;
    case ThemeSource::kForcedLight:
      return false;
    case ThemeSource::kSystem:
      break;
  }
  return dark_;
}

void NativeTheme::SetShouldUseDarkColors(bool dark) {
  // Set before the early return, so a call that repeats the current value still counts as a choice
  // for SetSystemDarkColorsUnlessSet.
  dark_set_ = true;
  if (dark == dark_) return;
  const bool before = ShouldUseDarkColors();
  dark_ = dark;
  // Observers hear only a change in the effective answer; under a forced source the new value is
  // stored silently.
  if (ShouldUseDarkColors() != before) NotifyOnNativeThemeUpdated();
}

void NativeTheme::SetInForcedColorsMode(bool forced) {
  if (forced == forced_colors_) return;
  forced_colors_ = forced;
  NotifyOnNativeThemeUpdated();
}

void NativeTheme::SetPrefersReducedTransparency(bool reduced) {
  if (reduced == reduced_transparency_) return;
  reduced_transparency_ = reduced;
  NotifyOnNativeThemeUpdated();
}

namespace {

// The relative luminance of a COLORREF (0x00BBGGRR).
double Luminance(win::COLORREF colour) {
  // Undoes the sRGB curve so that the weighted sum is over linear light. The weights add up to 1:
  // black gives 0 and white gives 1.
  auto channel = [](uint32_t value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour & 0xff) + 0.7152 * channel(colour >> 8 & 0xff) +
         0.0722 * channel(colour >> 16 & 0xff);
}

}  // namespace

NativeTheme::PreferredContrast NativeTheme::GetPreferredContrast() const {
  if (!forced_colors_) return PreferredContrast::kNoPreference;
  const double text = Luminance(win::GetSysColor(win::COLOR_WINDOWTEXT));
  const double back = Luminance(win::GetSysColor(win::COLOR_WINDOW));
  // The lighter colour goes on top, so swapping text and background changes nothing. Black on
  // white gives 1.05 / 0.05 = 21, which is kMore; identical colours give 1, which is kLess.
  const double ratio = (std::max(text, back) + 0.05) / (std::min(text, back) + 0.05);
  if (ratio >= 7.0) return PreferredContrast::kMore;
  if (ratio < 4.5) return PreferredContrast::kLess;
  return PreferredContrast::kCustom;
}

NativeTheme::HighContrastColorScheme NativeTheme::GetHighContrastColorScheme() const {
  if (!forced_colors_) return HighContrastColorScheme::kNone;
  // Luminance is linear, so a middle grey of 128 is only about 0.22 and counts as dark.
  return Luminance(win::GetSysColor(win::COLOR_WINDOW)) < 0.5 ? HighContrastColorScheme::kDark
                                                              : HighContrastColorScheme::kLight;
}

void NativeTheme::NotifyOnNativeThemeUpdated() {
  for (Observer& observer : observers_) observer.OnNativeThemeUpdated(this);
}

}  // namespace platform::ui
