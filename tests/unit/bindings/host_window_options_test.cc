// A host window's options, read from a script object: what construction
// keeps, and the operations InitFromOptions calls, in order, on a window
// that records them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "browser/ui/names.h"
#include "common/application_identity.h"
#include "tests/unit/bindings/script_test_environment.h"
#include "tests/unit/browser/recording_host_window.h"

namespace brivanel {
namespace {

using platform::ui::Size;
using test::RecordingHostWindow;
using Log = std::vector<std::string>;
// A key and the script text of its value.
using Entries = std::vector<std::pair<std::string_view, std::string>>;

constexpr int32_t kNoLimit = SizeConstraints::kNoLimit;

// Wraps text as a single-quoted script literal and escapes nothing, so the text must hold no
// quote, backslash or line break.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Each case goes from a list of entries to a script object, then to a fresh recording window whose
// log is compared as text. A new window per case keeps one case's calls out of the next one's log.
class HostWindowOptionsTest : public test::ScriptTest {
 protected:
  // Values are spliced in as script source, so a string value must bring its own quotes: "10"
  // becomes a number and "'10'" a string. An empty list gives "({})", an object without keys.
  ScriptDictionary Options(const Entries& entries) {
    // The parentheses make the braces parse as an object literal; without them script would read a
    // block statement.
    std::string source = "({";
    // The comma after the last entry is legal in an object literal, so the last entry needs no
    // special case.
    for (const auto& [key, value] : entries) source += Quoted(key) + ": " + value + ",";
    source += "})";
    return ScriptDictionary(isolate(), Run(source).As<v8::Object>());
  }

  // The log of a window made and initialised from `entries`.
  Log Apply(const Entries& entries) {
    ScriptDictionary options = Options(entries);
    // The same dictionary goes to the constructor and to InitFromOptions, because some options are
    // kept at construction and others become calls on the finished window.
    RecordingHostWindow window(options, nullptr);
    window.InitFromOptions(options);
    return window.TakeLog();
  }

  // Keeps the entries that start with the prefix, in log order. A prefix also matches longer
  // operation names: "SetFullScreen" would pick up "SetFullScreenable" too. "SetSizeConstraints"
  // does not match "SetContentSizeConstraints".
  static Log Matching(const Log& log, std::string_view prefix) {
    Log out;
    for (const std::string& entry : log)
      if (entry.starts_with(prefix)) out.push_back(entry);
    return out;
  }
};

// Gives the keys nearly in reverse of the expected calls, so a pass shows that the order comes
// from InitFromOptions and not from the object.
TEST_F(HostWindowOptionsTest, EveryOptionInOrder) {
  const Log log = Apply({
      {kShowOption, "true"},  // the order in the object does not matter
      {kTitleOption, "'Notes'"},
      {kBackgroundColorOption, "'#123456'"},
      {kBackgroundMaterialOption, "'mica'"},
      {kFullScreenSwitchOption, "true"},
      {kSkipTaskbarOption, "true"},
      {kResizableOption, "false"},
      {kFullScreenableOption, "false"},
      {kFullScreenOption, "true"},
      {kAlwaysOnTopOption, "true"},
      {kOpacityOption, "0.5"},
      {kHasShadowOption, "false"},
      {kMovableOption, "false"},
      {kClosableOption, "false"},
      {kMaxHeightOption, "500"},
      {kMinWidthOption, "100"},
      {kCenterOption, "true"},
      {kYOption, "20"},
      {kXOption, "10"},
  });
  // The whole log is compared, so an extra, missing or moved call fails. Several values are
  // derived: the absent maximum width becomes 2147483647 beside the given height of 500, the
  // absent minimum height becomes 0, and "#123456" gains an opaque alpha to give FF123456.
  // Centring is asked for but has no entry, because x and y are both present.
  EXPECT_EQ(log, (Log{
                     "SetBounds 10,20 800x600",
                     "SetBounds 10,20 800x600",
                     "SetSizeConstraints 100x0-2147483647x500",
                     "SetClosable false",
                     "SetMovable false",
                     "SetHasShadow false",
                     "SetOpacity 0.500000",
                     "SetAlwaysOnTop true " + std::string(kFloatingLevel) + " 0",
                     "SetFullScreenable false",
                     "SetFullScreen true",
                     "SetResizable false",
                     "SetSkipTaskbar true",
                     "SetFullScreenSwitch true",
                     "SetBackgroundMaterial mica",
                     "SetBackgroundColor FF123456",
                     "SetTitle Notes",
                     "Show",
                 }));
}

TEST_F(HostWindowOptionsTest, NoOptionsAndWrongTypes) {
  // The title falls back to this name when no usable title is given. It is state shared by the
  // whole process, so it is set before any window is initialised here.
  GetOverriddenAppName() = "Recorder";
  // These five calls are made even for an empty object. The second use below expects the same
  // list: a string x is skipped, which leaves y alone, and one coordinate sets no bounds.
  const Log expected = {"SetSizeConstraints 0x0-0x0", "SetFullScreenable true",
                        "SetBackgroundColor FFFFFFFF", "SetTitle Recorder", "Show"};
  EXPECT_EQ(Apply({}), expected);
  // Values of another type are skipped (1.5 is no integer); switches take
  // any value by its truthiness.
  EXPECT_EQ(Apply({{kXOption, "'10'"}, {kYOption, "20"}, {kMinWidthOption, "1.5"},
                   {kTitleOption, "7"}, {kShowOption, "'yes'"}}),
            expected);
  // Cleared so that the name does not reach later tests in this process.
  GetOverriddenAppName().clear();
  EXPECT_EQ(Matching(Apply({{kShowOption, "false"}}), "Show"), Log{});
}

// A position needs both coordinates. With both, SetBounds is called twice and centring is ignored;
// with one or none, only a true centre option has an effect.
TEST_F(HostWindowOptionsTest, PositionAndCentre) {
  // No width or height is given in these cases, so the size is the default 800x600.
  const std::string moved = "SetBounds 5,6 800x600";
  const struct {
    Entries entries;
    // SetBounds entries come first, then Center entries, whatever their order in the log. In the
    // last case the width shrinks from 800 to 647, since 2147483000 + 647 is 2147483647, the
    // largest 32-bit value.
    Log expected;
  } cases[] = {
      {{{kXOption, "5"}}, {}},
      {{{kYOption, "6"}, {kCenterOption, "true"}}, {"Center"}},
      {{{kXOption, "5"}, {kCenterOption, "false"}}, {}},
      {{{kXOption, "5"}, {kYOption, "6"}, {kCenterOption, "true"}}, {moved, moved}},
      // The far edge stays within the 32-bit range.
      {{{kXOption, "2147483000"}, {kYOption, "0"}},
       {"SetBounds 2147483000,0 647x600", "SetBounds 2147483000,0 647x600"}},
  };
  for (const auto& c : cases) {
    Log log = Apply(c.entries);
    Log got = Matching(log, "SetBounds");
    for (const std::string& entry : Matching(log, "Center")) got.push_back(entry);
    EXPECT_EQ(got, c.expected);
  }
}

// A negative minimum becomes 0. Once either maximum key is present, a maximum dimension of 0 or
// less becomes 2147483647, whether it was given, left over or never set.
TEST_F(HostWindowOptionsTest, MinimumAndMaximumRules) {
  const struct {
    // Limits the window already has before its options are read; empty means none were set.
    std::optional<SizeConstraints> before;
    Entries entries;
    std::string expected;
  } cases[] = {
      {{}, {{kMinWidthOption, "-5"}, {kMinHeightOption, "50"}}, "0x50-0x0"},
      {{}, {{kMaxWidthOption, "0"}}, "0x0-2147483647x2147483647"},
      {{}, {{kMaxWidthOption, "300"}}, "0x0-300x2147483647"},
      {{}, {{kMaxWidthOption, "-1"}, {kMaxHeightOption, "200"}}, "0x0-2147483647x200"},
      // One key alone keeps the other dimension of the earlier maximum.
      {SizeConstraints(Size(), Size(500, 0)), {{kMaxHeightOption, "200"}}, "0x0-500x200"},
      {SizeConstraints(Size(), Size(0, 400)), {{kMaxHeightOption, "200"}},
       "0x0-2147483647x200"},
      // Without keys the earlier maximum stays as it was.
      {SizeConstraints(Size(), Size(500, 0)), {}, "0x0-500x0"},
      {SizeConstraints(Size(10, 10), Size(500, 400)), {{kMinHeightOption, "20"}},
       "10x20-500x400"},
  };
  for (const auto& c : cases) {
    ScriptDictionary options = Options(c.entries);
    RecordingHostWindow window(options, nullptr);
    // Must run before InitFromOptions, which edits these limits. The check below expects a single
    // SetSizeConstraints entry, so this call may not log one itself.
    if (c.before) window.SetSizeConstraintsBase(*c.before);
    window.InitFromOptions(options);
    EXPECT_EQ(Matching(window.TakeLog(), "SetSizeConstraints"),
              Log{"SetSizeConstraints " + c.expected});
  }
  // With the content-size option the client area's limits are edited.
  EXPECT_EQ(Matching(Apply({{kUseContentSizeOption, "true"}, {kMinWidthOption, "100"}}),
                     "SetContentSizeConstraints"),
            Log{"SetContentSizeConstraints 100x0-0x0"});
}

// Transparency, or a background material other than the "none" value, makes the window translucent
// and its default colour 00000000; an explicit colour still wins, as with 80112233. The title bar
// style is matched with its case, so 'HIDDEN' has no effect. An overlay is turned on by true or by
// an object, and its height stays 0 unless the object gives one.
TEST_F(HostWindowOptionsTest, ConstructionOptions) {
  const struct {
    Entries entries;
    bool has_frame, translucent, hidden_title_bar, overlay;
    int32_t overlay_height;
    std::string color;
  } cases[] = {
      {{}, true, false, false, false, 0, "FFFFFFFF"},
      {{{kFrameOption, "false"}, {kTransparentOption, "true"}}, false, true, false, false, 0,
       "00000000"},
      {{{kTransparentOption, "true"}, {kBackgroundColorOption, "'#80112233'"}}, true, true,
       false, false, 0, "80112233"},
      {{{kBackgroundMaterialOption, Quoted(kNoBackgroundMaterial)}}, true, false, false, false,
       0, "FFFFFFFF"},
      {{{kBackgroundMaterialOption, "'acrylic'"}}, true, true, false, false, 0, "00000000"},
      {{{kTitleBarStyleOption, Quoted(kTitleBarStyleHidden)}}, true, false, true, false, 0,
       "FFFFFFFF"},
      {{{kTitleBarStyleOption, "'HIDDEN'"}}, true, false, false, false, 0, "FFFFFFFF"},
      {{{kTitleBarOverlayOption, "true"}}, true, false, false, true, 0, "FFFFFFFF"},
      {{{kTitleBarOverlayOption, "{}"}}, true, false, false, true, 0, "FFFFFFFF"},
      {{{kTitleBarOverlayOption, "{" + Quoted(kTitleBarOverlayHeightKey) + ": 40}"}}, true,
       false, false, true, 40, "FFFFFFFF"},
  };
  for (const auto& c : cases) {
    ScriptDictionary options = Options(c.entries);
    RecordingHostWindow window(options, nullptr);
    // The colour is checked through the log, so the options have to be applied as well as passed
    // to the constructor.
    window.InitFromOptions(options);
    EXPECT_EQ(window.has_frame(), c.has_frame);
    EXPECT_EQ(window.IsTranslucent(), c.translucent);
    EXPECT_EQ(window.title_bar_style() == TitleBarStyle::kHidden, c.hidden_title_bar);
    EXPECT_EQ(window.title_bar_overlay(), c.overlay);
    EXPECT_EQ(window.title_bar_overlay_height(), c.overlay_height);
    EXPECT_EQ(Matching(window.TakeLog(), "SetBackgroundColor"),
              Log{"SetBackgroundColor " + c.color});
  }
}

TEST_F(HostWindowOptionsTest, ModalOnlyWithParentAndConstructionCount) {
  // Other tests in the same process construct windows too, so only the difference from this
  // starting count is meaningful.
  const int32_t count = HostWindow::GetConstructionCount();
  ScriptDictionary options = Options({{kModalOption, "true"}});
  // The modal option is true here as well, but without a parent it has no effect.
  RecordingHostWindow parent(options, nullptr);
  RecordingHostWindow child(options, &parent);
  EXPECT_FALSE(parent.is_modal());
  EXPECT_TRUE(child.is_modal());
  EXPECT_EQ(child.parent(), &parent);
  // Closing a window does not lower the count: it still stands two above the start.
  child.CloseImmediately();
  EXPECT_EQ(HostWindow::GetConstructionCount(), count + 2);
}

TEST_F(HostWindowOptionsTest, TransparentContentMaximumKeepsSixtyFourPixels) {
  ScriptDictionary transparent = Options({{kTransparentOption, "true"}});
  RecordingHostWindow window(transparent, nullptr);
  // A transparent window raises the limited width from 30 to 64, while the height of 0 means no
  // limit and is left alone.
  window.SetContentSizeConstraints(SizeConstraints(Size(), Size(30, 0)));
  // Raised where limited (one display at scale 1); an unlimited dimension
  // stays unlimited.
  EXPECT_EQ(window.GetContentMaximumSize(), Size(64, 0));
  // Each dimension is raised on its own: 100 is already large enough and stays, 50 becomes 64.
  window.SetContentSizeConstraints(SizeConstraints(Size(), Size(100, 50)));
  EXPECT_EQ(window.GetContentMaximumSize(), Size(100, 64));

  // The control case: without transparency the same maximum of 30 comes back unchanged.
  RecordingHostWindow opaque;
  opaque.SetContentSizeConstraints(SizeConstraints(Size(), Size(30, 0)));
  EXPECT_EQ(opaque.GetContentMaximumSize(), Size(30, 0));
}

}  // namespace
}  // namespace brivanel
