/*
 * Checks conversion between DIP and physical pixels, the choice of display, the notifications
 * about changed displays, and dark mode in NativeTheme. The screen tests build their own Screen
 * from a list of displays. The theme tests work on shared instances that outlive them, so what
 * they set carries over from step to step and their stack observers have to be removed at the end.
 * Observers write down what they hear, which lets a test compare content and order in one go.
 */
#include "platform/ui/screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// The near edges round down and the far edges up, so the pixels cover the whole DIP rectangle. The
// width is the difference of the rounded edges: 1128 - 126 = 1002.
TEST(ScreenTest, DipToPixelsCoversTheRectangle) {
  struct Case {
    float scale;
    Rect dip;
    Rect pixels;
  } cases[] = {
      {1.0f, {101, 51, 801, 601}, {101, 51, 801, 601}},
      {1.25f, {100, 100, 800, 600}, {125, 125, 1000, 750}},
      // 101 * 1.25 = 126.25 -> 126; (101 + 801) * 1.25 = 1127.5 -> 1128.
      {1.25f, {101, 51, 801, 601}, {126, 63, 1002, 752}},
      {1.5f, {100, 100, 800, 600}, {150, 150, 1200, 900}},
      {1.5f, {101, 51, 801, 601}, {151, 76, 1202, 902}},
      {2.0f, {101, 51, 801, 601}, {202, 102, 1602, 1202}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Screen screen;
    Display display(1, Rect(0, 0, 3000, 2000));
    display.set_device_scale_factor(c.scale);
    screen.SetDisplays({display});
    const Rect pixels = screen.DIPToScreenRect(c.dip);
    EXPECT_EQ(pixels, c.pixels);
    // Back to DIP, rounded outward again: never smaller than the original.
    const Rect back = screen.ScreenToDIPRect(pixels);
    // The edges are compared one by one, since a round trip may grow the rectangle: at 1.25 the
    // pixels 126 to 1128 go back to 100.8 and 902.4, thus 100 to 903 around the original 101 to
    // 902.
    EXPECT_LE(back.x(), c.dip.x());
    EXPECT_LE(back.y(), c.dip.y());
    EXPECT_GE(back.right(), c.dip.right());
    EXPECT_GE(back.bottom(), c.dip.bottom());
    // At whole scales the edges fall on whole pixels, so nothing is rounded and the trip is exact.
    if (c.scale == 1.0f || c.scale == 2.0f) EXPECT_EQ(back, c.dip);
  }
}

TEST(ScreenTest, SecondDisplayHasItsOwnScaleAndOrigin) {
  Screen screen;
  Display left(1, Rect(0, 0, 1000, 800));
  Display right(2, Rect(1000, 0, 1000, 800));
  right.set_device_scale_factor(2);
  // The native origin is in physical pixels. The left display is 1000 pixels wide at scale 1, so
  // the right one begins at 1000 in both systems.
  right.set_native_origin(Point{1000, 0});
  // The braced list copies the displays, so scale and origin must be set before this.
  screen.SetDisplays({left, right});
  EXPECT_EQ(screen.GetPrimaryDisplay().id(), 1);
  EXPECT_EQ(screen.GetDisplayNearestPoint(Point{1500, 10}).id(), 2);
  // The rectangle spans 900 to 1200: 100 of its width lies on the left display and 200 on the
  // right, and the larger overlap wins.
  EXPECT_EQ(screen.GetDisplayMatching(Rect(900, 0, 300, 100)).id(), 2);
  // Only the distance from the display's origin is scaled: 1000 + (1010 - 1000) * 2 = 1020.
  EXPECT_EQ(screen.DIPToScreenPoint(Point{1010, 5}), (Point{1020, 10}));
  EXPECT_EQ(screen.ScreenToDIPPoint(Point{1020, 10}), (Point{1010, 5}));
  EXPECT_EQ(screen.DIPToScreenRect(Rect(1100, 100, 50, 50)), Rect(1200, 200, 100, 100));
  EXPECT_EQ(Screen::DIPToScreenSize(right, Size(3, 3)), Size(6, 6));
  // Float noise does not add a pixel: 30 * 1.1 is 33.000000000000004.
  Display odd(3, Rect(0, 0, 100, 100));
  // Rounding that product straight up would give 34, so the conversion has to tolerate a tiny
  // excess.
  odd.set_device_scale_factor(1.1f);
  EXPECT_EQ(Screen::DIPToScreenSize(odd, Size(30, 30)), Size(33, 33));
}

class ThemeObserver : public NativeTheme::Observer {
 public:
  // Reads the answer from the theme during the call, so the new value must be in place before
  // observers are told.
  void OnNativeThemeUpdated(NativeTheme* theme) override { seen.push_back(theme->ShouldUseDarkColors()); }
  std::vector<bool> seen;
};

// The second true changes nothing and is not heard. This relies on the shared theme being light at
// the start, and the last call leaves it light again.
TEST(NativeThemeTest, ObserversHearChangesOnly) {
  NativeTheme* theme = NativeTheme::GetInstance();
  ThemeObserver observer;
  theme->AddObserver(&observer);
  theme->SetShouldUseDarkColors(true);
  theme->SetShouldUseDarkColors(true);
  theme->SetShouldUseDarkColors(false);
  theme->RemoveObserver(&observer);
  EXPECT_EQ(observer.seen, (std::vector<bool>{true, false}));
}

// The source forces the answer; "system" follows each instance's system
// value; a change the source hides tells nobody; the desktop's answer at
// start does not undo a setting made before it arrived.
TEST(NativeThemeTest, TheSourceDecidesOverTheSystemForEachInstance) {
  using Source = NativeTheme::ThemeSource;
  NativeTheme* ui = NativeTheme::GetInstance();
  NativeTheme* web = NativeTheme::GetInstanceForWeb();
  ASSERT_NE(ui, web);
  // The system value is common to both instances, so the rows start from a known state.
  NativeTheme::SetSystemDarkColors(false);
  ThemeObserver heard;
  ui->AddObserver(&heard);
  struct Case {
    Source source;
    bool system_dark;
    bool dark;
  } cases[] = {{Source::kSystem, false, false}, {Source::kSystem, true, true},
               {Source::kForcedDark, false, true}, {Source::kForcedDark, true, true},
               {Source::kForcedLight, true, false}, {Source::kForcedLight, false, false}};
  for (const Case& c : cases) {
    // A row starts from the state the previous one left. The source belongs to this instance
    // alone, while the next call reaches the web instance too.
    ui->set_theme_source(c.source);
    NativeTheme::SetSystemDarkColors(c.system_dark);
    EXPECT_EQ(ui->ShouldUseDarkColors(), c.dark);
    // The web instance keeps its own source.
    EXPECT_EQ(web->ShouldUseDarkColors(), c.system_dark);
  }
  heard.seen.clear();
  ui->set_theme_source(Source::kForcedDark);
  NativeTheme::SetSystemDarkColors(true);
  NativeTheme::SetSystemDarkColors(false);
  EXPECT_TRUE(heard.seen.empty());
  // The answer follows the system value again, which is false since the last call above.
  ui->set_theme_source(Source::kSystem);
  // A system value was set explicitly earlier in this test, so this one is dropped and the answer
  // stays light.
  NativeTheme::SetSystemDarkColorsUnlessSet(true);
  EXPECT_FALSE(ui->ShouldUseDarkColors());
  ui->RemoveObserver(&heard);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// Turns each callback into a line of text, so that a single comparison covers which calls came,
// with what arguments and in what order.
class DiffRecorder : public DisplayObserver {
 public:
  void OnDisplaysChanged() override { heard.push_back("changed"); }
  // Removed displays arrive together in one call, whereas added and changed ones are reported one
  // at a time.
  void OnDisplaysRemoved(const std::vector<Display>& removed) override {
    std::string text = "removed";
    for (const Display& d : removed) text += " " + std::to_string(d.id());
    heard.push_back(text);
  }
  void OnDisplayAdded(const Display& added) override {
    heard.push_back("added " + std::to_string(added.id()));
  }
  void OnDisplayMetricsChanged(const Display& d, uint32_t metrics) override {
    heard.push_back("metrics " + std::to_string(d.id()) + " " + std::to_string(metrics));
  }
  std::vector<std::string> heard;
};

TEST(ScreenTest, SetDisplaysTellsWhatChangedByDisplayId) {
  auto make = [](int64_t id, Rect bounds, float scale = 1, int depth = 24) {
    Display d(id, bounds);
    d.set_device_scale_factor(scale);
    d.set_color_depth(depth);
    return d;
  };
  Screen screen;
  // Set before the recorder is added, so these three displays are not reported as added.
  screen.SetDisplays({make(1, {0, 0, 100, 100}), make(2, {100, 0, 100, 100}),
                      make(3, {200, 0, 100, 100})});
  DiffRecorder recorder;
  screen.AddObserver(&recorder);
  // 2 and 3 go, 4 comes, 1 keeps its id but moves and changes scale.
  screen.SetDisplays({make(4, {0, 0, 50, 50}), make(1, {50, 0, 100, 100}, 2)});
  // The same list again: nothing but the general notification.
  screen.SetDisplays({make(4, {0, 0, 50, 50}), make(1, {50, 0, 100, 100}, 2)});
  // Only the colour depth: one of our own bits.
  screen.SetDisplays({make(4, {0, 0, 50, 50}, 1, 30), make(1, {50, 0, 100, 100}, 2)});
  // The work area bit belongs here although make() sets only bounds: the work area moves along
  // with them.
  const std::string moved_and_scaled =
      std::to_string(kDisplayMetricBounds | kDisplayMetricWorkArea | kDisplayMetricScaleFactor);
  // The first call yields four entries, the second one and the third two. Within a call the order
  // is removed, added, metrics, then the general notification. Display 1 goes from first to second
  // in the list and still counts as the same display, as the id decides.
  EXPECT_EQ(recorder.heard,
            (std::vector<std::string>{"removed 2 3", "added 4", "metrics 1 " + moved_and_scaled,
                                      "changed", "changed",
                                      "metrics 4 " + std::to_string(kDisplayMetricColorDepth),
                                      "changed"}));
  screen.RemoveObserver(&recorder);
}

}  // namespace
}  // namespace platform::ui
