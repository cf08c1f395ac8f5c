// The screen: the displays the process sees, settable (there is no monitor
// to ask), and the conversions between DIP and physical pixels.
//
// Pixel rule: a display maps DIP to pixels by its scale factor, about its
// own origin: pixel = native origin + (dip - bounds origin) * scale. A
// point is floored; a rectangle is scaled and rounded outward (left and top
// floored, right and bottom ceiled) so that the pixel rectangle covers the
// DIP one. Pixels to DIP is the same with 1 / scale. Products within 1/1000
// of a whole number count as that number, so float noise (3 * 1.1) never
// adds a pixel. Both directions are identities at scale 1.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/observer_list.h"
#include "platform/ui/display.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

// Which metrics of a display changed, as a metrics notification gives them.
// The first four are the ones applications hear by name; the rest are ours.
enum DisplayMetric : uint32_t {
  kDisplayMetricBounds = 1,
  kDisplayMetricWorkArea = 2,
  kDisplayMetricScaleFactor = 4,
  kDisplayMetricRotation = 8,
  kDisplayMetricColorDepth = 16,
  kDisplayMetricColorSpace = 32,
  kDisplayMetricLabel = 64,
  // Anything else a display reports (frequency, cursor size, touch...).
  kDisplayMetricOther = 128,
};

// The metrics of `after` that differ from `before` (same display id).
uint32_t ChangedDisplayMetrics(const Display& before, const Display& after);

class Screen;

class DisplayObserver {
 public:
  // After every SetDisplays, once the added, removed and changed
  // notifications of that call have been given.
  virtual void OnDisplaysChanged() = 0;
  // SetDisplays compares the new list with the old one by display id:
  // displays gone (in their old order), then each new one, then each kept
  // one whose metrics changed (in the new order).
  virtual void OnDisplaysRemoved(const std::vector<Display>& removed) {}
  virtual void OnDisplayAdded(const Display& added) {}
  virtual void OnDisplayMetricsChanged(const Display& display, uint32_t changed_metrics) {}
  // The screen is going; it is no longer the process's screen by then.
  virtual void OnScreenDestroying(Screen* screen) {}

 protected:
  virtual ~DisplayObserver() = default;
};

class Screen {
 public:
  // One 1920 x 1080 display at scale 1 (work area less a 40-DIP bar at the
  // bottom) until displays are set.
  Screen();
  // Tells the observers, and stops being the process's screen.
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The process's screen: the one set, else a default instance.
  static Screen* GetScreen();
  // Replaces the process's screen (null: back to the default); tests use it.
  static void SetScreenInstance(Screen* screen);

  // The first display is the primary one. An empty list keeps one default
  // display. A display without a native origin set is placed at its bounds'
  // origin times its scale.
  void SetDisplays(std::vector<Display> displays);
  const std::vector<Display>& GetAllDisplays() const { return displays_; }
  Display GetPrimaryDisplay() const { return displays_.front(); }
  Display GetDisplayNearestPoint(const Point& point) const;
  // The display that holds most of the rectangle; the nearest for one that
  // touches none.
  Display GetDisplayMatching(const Rect& rect) const;

  // DIP <-> pixels on the display nearest to the value (by the rule above).
  Point DIPToScreenPoint(const Point& dip) const;
  Point ScreenToDIPPoint(const Point& pixel) const;
  Rect DIPToScreenRect(const Rect& dip) const;
  Rect ScreenToDIPRect(const Rect& pixel) const;
  // A size alone: scaled and ceiled.
  static Size DIPToScreenSize(const Display& display, const Size& dip);
  static Size ScreenToDIPSize(const Display& display, const Size& pixel);
  // The same on a given display.
  static Rect DIPToScreenRect(const Display& display, const Rect& dip);
  static Rect ScreenToDIPRect(const Display& display, const Rect& pixel);

  void AddObserver(DisplayObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(DisplayObserver* observer) { observers_.RemoveObserver(observer); }
  bool HasObserver(DisplayObserver* observer) const { return observers_.HasObserver(observer); }

  // The cursor in screen pixels: the shim's cursor, which the X11 back end
  // answers from the X server's pointer.
  Point GetCursorScreenPoint() const;

 private:
  const Display& NearestToPixel(const Point& pixel) const;

  std::vector<Display> displays_;
  base::ObserverList<DisplayObserver> observers_;
};

// The system theme as two instances, one for the native UI and one for
// web content: whether dark colours are used (the theme source over the
// system's dark setting), whether the system forces its own colours (a
// high-contrast theme) and the preferences that follow from it, and
// reduced transparency. The system's settings are what the desktop's
// settings portal said at start, or what tests set. Observers hear each
// change of an instance's answers.
class NativeTheme {
 public:
  class Observer {
   public:
    virtual void OnNativeThemeUpdated(NativeTheme* theme) = 0;

   protected:
    virtual ~Observer() = default;
  };

  // Whether the application follows the system or forces a scheme.
  enum class ThemeSource : int32_t { kSystem = 0, kForcedDark = 1, kForcedLight = 2 };
  enum class PreferredContrast : int32_t { kNoPreference = 0, kMore = 1, kLess = 2, kCustom = 3 };
  // The colour scheme a high-contrast theme amounts to.
  enum class HighContrastColorScheme : int32_t { kNone = 0, kDark = 1, kLight = 2 };

  // The native UI's instance.
  static NativeTheme* GetInstance();
  // Web content's instance.
  static NativeTheme* GetInstanceForWeb();

  // The system's own settings, for both instances; each notifies its
  // observers when one of its answers changed.
  static void SetSystemDarkColors(bool dark);
  // The same, for what the desktop said at start: a setting made already
  // (by a test) is kept.
  static void SetSystemDarkColorsUnlessSet(bool dark);
  static void SetSystemForcedColors(bool forced);
  static void SetSystemReducedTransparency(bool reduced);

  // The theme source decides; "system" follows the system's setting.
  bool ShouldUseDarkColors() const;
  // The system's dark setting as this instance knows it; notifies the
  // observers when the answer changes.
  void SetShouldUseDarkColors(bool dark);
  ThemeSource theme_source() const { return theme_source_; }
  // Stores the source and tells nobody: the caller notifies when the
  // answer changed.
  void set_theme_source(ThemeSource source) { theme_source_ = source; }
  bool InForcedColorsMode() const { return forced_colors_; }
  // Notifies the observers when the value changes.
  void SetInForcedColorsMode(bool forced);
  // Only while the system forces its colours: more, less or a custom
  // contrast by the contrast of the window's text on its background.
  PreferredContrast GetPreferredContrast() const;
  // Only while the system forces its colours: dark or light by the
  // window's background.
  HighContrastColorScheme GetHighContrastColorScheme() const;
  bool GetPrefersReducedTransparency() const { return reduced_transparency_; }
  void SetPrefersReducedTransparency(bool reduced);
  void NotifyOnNativeThemeUpdated();

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) { observers_.RemoveObserver(observer); }

 private:
  bool dark_ = false;
  bool forced_colors_ = false;
  bool reduced_transparency_ = false;
  bool dark_set_ = false;
  ThemeSource theme_source_ = ThemeSource::kSystem;
  base::ObserverList<Observer> observers_;
};

}  // namespace platform::ui
