// The views host window's appearance and shell side on the shim: z-order
// levels behind the taskbar, the layered and click-through bits, the owner,
// backdrops and border colour, per-window brushes, icons, and the taskbar
// controller's progress, buttons, clip and overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/ui/names.h"
#include "browser/win/names.h"
#include "browser/win/taskbar_controller.h"
#include "common/api/script_image.h"
#include "platform/ui/display.h"
#include "platform/win/gdi.h"
#include "platform/win/shell.h"
#include "platform/win/shim.h"
#include "platform/win/taskbar.h"
#include "tests/unit/win/host/window_test_fixture.h"

namespace brivanel::test {
namespace {

namespace win = platform::win;
using platform::ui::Rect;
using OptionList = std::vector<std::pair<std::string_view, OptionValue>>;

// Counts the notices a window sends. It is registered by raw pointer, so it has to be removed
// before it goes out of scope.
class TopChanges : public HostWindowObserver {
 public:
  int count = 0;
  void OnWindowAlwaysOnTopChanged() override { ++count; }
};

class AppearanceTest : public WindowTest {
 protected:
  // The shim returns a signed pointer-sized value; the cast lets tests mask and compare it with
  // DWORD style bits.
  static win::DWORD ExStyle(HostWindow* window) {
    return static_cast<win::DWORD>(
        win::GetWindowLongPtrW(window->GetAcceleratedWidget(), win::GWL_EXSTYLE));
  }
  // True if some call to the named function since the log was last cleared had exactly this
  // argument text, for example a handle followed by ", 0". It says nothing about how often or in
  // which order calls came.
  static bool Logged(std::string_view name, const std::string& arguments) {
    const std::vector<std::string> calls = win::CallsNamed(name);
    return std::find(calls.begin(), calls.end(), arguments) != calls.end();
  }
  // Returns a copy of the button's state at this moment, so read it again after each change. A
  // missing button fails the test but doesn't stop it; the caller then sees a default state.
  static win::TaskbarButtonState Button(win::HWND hwnd) {
    win::TaskbarButtonState state;
    EXPECT_TRUE(win::GetTaskbarButtonForTesting(hwnd, &state));
    return state;
  }
  // A width x height image of one opaque colour (RGBA bytes).
  static platform::ui::Image SolidImage(uint32_t width, uint32_t height) {
    // Four bytes a pixel, so 48 x 48 takes 9216. Widening first keeps the product out of 32-bit
    // arithmetic.
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = 0x33;
      pixels[i + 1] = 0x66;
      pixels[i + 2] = 0xCC;
      pixels[i + 3] = 0xFF;
    }
    platform::ui::MultiScaleImage image;
    // The dereference relies on FromRgba accepting the buffer, whose length matches the width and
    // height passed with it.
    image.AddRepresentation(*platform::ui::Bitmap::FromRgba(width, height, pixels), 1.0f);
    return platform::ui::Image(std::move(image));
  }
};

// The level text is compared exactly, so "Floating" with a capital isn't recognised, and a
// recognised text counts only while the window is being put on top.
TEST_F(AppearanceTest, OnlyTheFiveLevelTextsKeepATopWindowBehindTheTaskbar) {
  struct Case {
    bool on_top;
    std::string level;
    bool behind;
  } cases[] = {
      {true, std::string(kFloatingLevel), true},
      {false, std::string(kFloatingLevel), false},
      {true, "Floating", false},
      {true, std::string(kBehindTaskbarLevels[4]), true},
      {true, "screen-saver", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level + (c.on_top ? " on" : " off"));
    HostWindowViews* window = Make();
    // Drops the calls made while creating the window, so a match below comes from SetAlwaysOnTop.
    win::ClearCallLog();
    window->SetAlwaysOnTop(c.on_top, c.level, 0);
    EXPECT_EQ(window->behind_taskbar(), c.behind);
    // Being on top doesn't depend on the text: even "Floating" and "screen-saver" give a level
    // other than zero.
    EXPECT_EQ(window->GetZOrderLevel() != 0, c.on_top);
    // The taskbar's handle stands in the insert-after place, which puts the window directly behind
    // the taskbar.
    const std::string placed = win::HandleText(window->GetAcceleratedWidget()) + ", " +
                               win::HandleText(win::GetTaskbarWindow()) + ", 0, 0, 0, 0, 0x13";
    EXPECT_EQ(Logged("SetWindowPos", placed), c.behind);
    Destroy(window);
  }
}

// Notices follow the level, not the calls or the text: on counts 1, the second on adds nothing,
// off makes 2, and the second off adds nothing.
TEST_F(AppearanceTest, AnUnchangedLevelSendsNoNotice) {
  HostWindowViews* window = Make();
  TopChanges changes;
  window->AddObserver(&changes);
  window->SetAlwaysOnTop(true, std::string(kFloatingLevel), 0);
  window->SetAlwaysOnTop(true, "screen-saver", 0);  // another text, the same level
  EXPECT_EQ(changes.count, 1);
  window->SetAlwaysOnTop(false, std::string(kFloatingLevel), 0);
  window->SetAlwaysOnTop(false, std::string(kFloatingLevel), 0);
  EXPECT_EQ(changes.count, 2);
  // The fixture still holds the window when this local observer goes away, so a later notice would
  // reach a dead object.
  window->RemoveObserver(&changes);
}

// Click-through needs the layered bit, but so do opacity and content protection. Switching it off
// therefore clears the transparent bit every time and the layered bit only when neither of the
// others was set before.
TEST_F(AppearanceTest, ClickThroughKeepsTheLayeredBitOnlyForLayeredWindows) {
  constexpr win::DWORD kLayered = win::WS_EX_LAYERED;
  constexpr win::DWORD kTransparent = win::WS_EX_TRANSPARENT;
  enum class Before { kNothing, kOpacity, kProtection };
  struct Case {
    Before before;
    bool ignore;
    bool forward;
    win::DWORD bits;
  } cases[] = {
      {Before::kNothing, true, false, kLayered | kTransparent},
      {Before::kNothing, false, false, 0},
      {Before::kOpacity, false, true, kLayered},
      {Before::kProtection, false, false, kLayered},
      {Before::kOpacity, true, true, kLayered | kTransparent},
  };
  for (const Case& c : cases) {
    // The index of the row, which works because c refers to the array element itself and not to a
    // copy.
    SCOPED_TRACE(static_cast<int>(&c - cases));
    HostWindowViews* window = Make();
    if (c.before == Before::kOpacity) window->SetOpacity(0.5);
    if (c.before == Before::kProtection) window->SetContentProtection(true);
    // Starts each row with both bits set, so the rows that switch click-through off must really
    // take bits away.
    window->SetIgnoreMouseEvents(true, true);
    window->SetIgnoreMouseEvents(c.ignore, c.forward);
    EXPECT_EQ(ExStyle(window) & (kLayered | kTransparent), c.bits);
    // Forwarding needs both arguments: the row with forward but without ignore expects none.
    EXPECT_EQ(window->forwarding_mouse_messages(), c.ignore && c.forward);
    Destroy(window);
  }
}

// Values are clamped to 0 through 1 before they are stored, and the alpha is cut off rather than
// rounded: 0.5 x 255 is 127.5 and gives 127.
TEST_F(AppearanceTest, OpacityIsClampedAndProtectionExcludesFromCapture) {
  HostWindowViews* window = Make();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  EXPECT_EQ(window->GetOpacity(), 1.0);
  struct Case {
    double given;
    double stored;
    win::BYTE alpha;
  } cases[] = {{1.7, 1.0, 255}, {-1, 0.0, 0}, {0.5, 0.5, 127}};
  for (const Case& c : cases) {
    window->SetOpacity(c.given);
    EXPECT_EQ(window->GetOpacity(), c.stored);
    // Neither starting value is among the expected ones, so a read that writes nothing fails.
    win::BYTE alpha = 1;
    win::DWORD flags = 0;
    ASSERT_TRUE(win::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, c.alpha);
    EXPECT_EQ(flags, win::LWA_ALPHA);
  }
  win::DWORD affinity = 0;
  window->SetContentProtection(true);
  win::GetWindowDisplayAffinity(hwnd, &affinity);
  EXPECT_EQ(affinity, win::WDA_EXCLUDEFROMCAPTURE);
  window->SetContentProtection(false);
  win::GetWindowDisplayAffinity(hwnd, &affinity);
  EXPECT_EQ(affinity, win::WDA_NONE);
  // Ending the protection leaves the window layered, as the opacity of 0.5 from the last row still
  // needs it.
  EXPECT_TRUE(window->layered());
}

// Changing the owner hides the window and shows it again, which can be seen on screen; a repeated
// call with the same parent must therefore do nothing.
TEST_F(AppearanceTest, TheSameOwnerTwiceDoesNotShowTheWindowAgain) {
  HostWindowViews* parent = Make();
  HostWindowViews* window = Make();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  const std::string handle = win::HandleText(hwnd);
  // For a top-level window this slot holds the owner, not a parent. The lambda reads it anew at
  // each use.
  const auto owner = [&] { return win::GetWindowLongPtrW(hwnd, win::GWLP_HWNDPARENT); };

  window->SetParentWindow(parent);
  EXPECT_EQ(owner(), reinterpret_cast<win::LONG_PTR>(parent->GetAcceleratedWidget()));
  EXPECT_EQ(window->parent(), parent);
  // ShowWindow with 0 hides the window; the next check shows that it came back afterwards.
  EXPECT_TRUE(Logged("ShowWindow", handle + ", 0"));
  EXPECT_TRUE(win::IsWindowVisible(hwnd));

  win::ClearCallLog();
  window->SetParentWindow(parent);
  EXPECT_TRUE(win::CallsNamed("ShowWindow").empty());
  // The owner slot isn't written again either, so the repeated call ends before it touches the
  // window.
  EXPECT_TRUE(win::CallsNamed("SetWindowLongPtrW").empty());

  window->SetParentWindow(nullptr);
  EXPECT_EQ(owner(), 0);
  EXPECT_EQ(window->parent(), nullptr);
  // Never a child window.
  EXPECT_EQ(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE) & win::WS_CHILD, 0);
}

// Material texts are matched exactly: "Mica" is stored as given but sets backdrop 0. The border
// value 0xFFFFFFFE is expected only for a frameless window with a recognised material other than
// none; the framed mica window keeps 0xFFFFFFFF.
TEST_F(AppearanceTest, MaterialsSetTheBackdropAndTheBorderColourAboveVersion22) {
  struct Case {
    std::string material;
    bool frame;
    win::DWORD backdrop;
    win::DWORD border;
  } cases[] = {
      {"acrylic", false, 3, 0xFFFFFFFE},
      {"mica", true, 2, 0xFFFFFFFF},
      {"tabbed", false, 4, 0xFFFFFFFE},
      {std::string(kNoBackgroundMaterial), false, 1, 0xFFFFFFFF},
      {"Mica", false, 0, 0xFFFFFFFF},
  };
  // Has to come before the windows are made and the material is set, since the version decides
  // whether DWM is called at all.
  win::SetWindowsVersionForTesting({10, 0, 22631});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    HostWindowViews* window = Make({{kFrameOption, c.frame}});
    window->SetBackgroundMaterial(c.material);
    EXPECT_EQ(window->background_material(), c.material);
    // 99 is no expected value, so an attribute that isn't written shows up as a failure.
    win::DWORD backdrop = 99;
    win::DWORD border = 99;
    const win::HWND hwnd = window->GetAcceleratedWidget();
    win::DwmGetWindowAttribute(hwnd, win::DWMWA_SYSTEMBACKDROP_TYPE, &backdrop, sizeof backdrop);
    win::DwmGetWindowAttribute(hwnd, win::DWMWA_BORDER_COLOR, &border, sizeof border);
    EXPECT_EQ(backdrop, c.backdrop);
    EXPECT_EQ(border, c.border);
    Destroy(window);
  }
  // 11 22H2 is not above 22: the text is only stored.
  win::SetWindowsVersionForTesting({10, 0, 22621});
  HostWindowViews* window = Make();
  // Making a window can set DWM attributes too, such as the dark-mode one, and those calls mustn't
  // count here.
  win::ClearCallLog();
  window->SetBackgroundMaterial("mica");
  EXPECT_TRUE(win::CallsNamed("DwmSetWindowAttribute").empty());
  EXPECT_EQ(window->background_material(), "mica");
}

TEST_F(AppearanceTest, EachWindowKeepsItsOwnBackgroundBrush) {
  HostWindowViews* first = Make();
  HostWindowViews* second = Make();
  // The class brush is shared by the windows of one class. It is noted before any colour is set,
  // so the last check can tell that no window changed it for the others.
  const win::ULONG_PTR class_brush =
      win::GetClassLongPtrW(first->GetAcceleratedWidget(), win::GCLP_HBRBACKGROUND);
  first->SetBackgroundColor(0xFF3366CC);
  second->SetBackgroundColor(0xFF00FF00);
  second->SetBackgroundColor(0xFFFF0000);  // the replaced brush is let go
  // A COLORREF holds blue, green and red from high to low and no alpha, so 0xFF3366CC reads back
  // as 0xCC6633 and the red 0xFFFF0000 as 0x0000FF.
  const auto colour = [](HostWindow* window) {
    win::COLORREF c = 0;
    EXPECT_TRUE(win::GetBrushColor(
        win::GetWindowBackgroundBrush(window->GetAcceleratedWidget()), &c));
    return c;
  };
  EXPECT_EQ(colour(first), 0xCC6633u);
  EXPECT_EQ(colour(second), 0x0000FFu);
  EXPECT_EQ(first->GetBackgroundColor(), 0xFF3366CCu);
  EXPECT_EQ(win::GetClassLongPtrW(first->GetAcceleratedWidget(), win::GCLP_HBRBACKGROUND),
            class_brush);
}

TEST_F(AppearanceTest, IconsAreCopiedPerSizeAndSetOnTheWindow) {
  // Taken before the image and the window exist, as the base for the count of leftover icons at
  // the end.
  const size_t icons_before = win::LiveIconCount();
  {
    HostWindowViews* window = Make();
    ScriptImage::Created image = ScriptImage::Create(isolate(), SolidImage(48, 48));
    ASSERT_TRUE(image.image);
    const win::HICON small_icon = image.image->GetHIcon(16);
    EXPECT_EQ(image.image->GetHIcon(16), small_icon);  // cached
    window->SetIcon(small_icon, image.image->GetHIcon(32));
    // The window must not share the image's handle, because the image and the window let go of
    // their icons at different times.
    EXPECT_NE(window->small_icon(), small_icon);  // a copy
    // Both sizes show the image's own 48-pixel bitmap: the system scales
    // an icon where it shows it.
    win::IconBits bits;
    ASSERT_TRUE(win::GetIconBitsForTesting(window->small_icon(), &bits));
    EXPECT_EQ(bits.width, 48);
    // The image's RGBA bytes 33 66 CC FF come back as one value with alpha on top, 0xFF3366CC.
    EXPECT_EQ(bits.pixels.front(), 0xFF3366CCu);
    ASSERT_TRUE(win::GetIconBitsForTesting(window->big_icon(), &bits));
    EXPECT_EQ(bits.width, 48);
    const std::string handle = win::HandleText(window->GetAcceleratedWidget());
    // The third argument picks the size: 0 carries the small icon and 1 the big one. Both messages
    // carry the window's copies, not the image's handles.
    EXPECT_TRUE(Logged("SendMessageW", handle + ", 0x0080, 0x0, " +
                                           win::HandleText(window->small_icon())));
    EXPECT_TRUE(Logged("SendMessageW", handle + ", 0x0080, 0x1, " +
                                           win::HandleText(window->big_icon())));
    Destroy(window);
  }
  // The window's copies went with it; the image's wait for its collection.
  EXPECT_EQ(win::LiveIconCount(), icons_before + 2);
}

TEST_F(AppearanceTest, ProgressModesAndValues) {
  HostWindowViews* window = Make();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  struct Case {
    double progress;
    int32_t mode;
    win::TBPFLAG state;
    win::ULONGLONG completed;
  } cases[] = {
      {0.5, TaskbarController::kProgressNormal, win::TBPF_NORMAL, 50},
      {1.5, TaskbarController::kProgressNormal, win::TBPF_INDETERMINATE, 50},
      {0.25, TaskbarController::kProgressError, win::TBPF_ERROR, 25},
      {0.3, TaskbarController::kProgressPaused, win::TBPF_PAUSED, 30},
      {0.7, TaskbarController::kProgressIndeterminate, win::TBPF_INDETERMINATE, 30},
      {-1, TaskbarController::kProgressNormal, win::TBPF_NOPROGRESS, 30},
      {0.4, TaskbarController::kProgressNone, win::TBPF_NOPROGRESS, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_TRUE(window->taskbar().ShowProgress(hwnd, c.progress, c.mode));
    const win::TaskbarButtonState state = Button(hwnd);
    EXPECT_EQ(state.progress_state, c.state);
    EXPECT_EQ(state.completed, c.completed);
  }
  // One taskbar list for the window, let go with it.
  EXPECT_EQ(win::LiveTaskbarListCount(), 1);
  Destroy(window);
  EXPECT_EQ(win::LiveTaskbarListCount(), 0);
}

TEST_F(AppearanceTest, TaskbarFailuresAnswerFalseAndChangeNothing) {
  for (win::TaskbarListFailure failure :
       {win::TaskbarListFailure::kCreate, win::TaskbarListFailure::kInit}) {
    HostWindowViews* window = Make();
    const win::HWND hwnd = window->GetAcceleratedWidget();
    // Set after the window is made and lifted before it is destroyed, so only the taskbar calls in
    // between meet the failure.
    win::SetTaskbarListFailureForTesting(failure);
    TaskbarController& taskbar = window->taskbar();
    EXPECT_FALSE(taskbar.ShowProgress(hwnd, 0.5, TaskbarController::kProgressNormal));
    EXPECT_FALSE(taskbar.SetThumbnailTooltip(hwnd, "tip"));
    EXPECT_FALSE(taskbar.ApplyOverlayIcon(hwnd, platform::ui::Bitmap(), ""));
    window->SetSkipTaskbar(true);
    // SetSkipTaskbar returns nothing, so its failure shows in the shim having no button state for
    // the window.
    EXPECT_FALSE(win::GetTaskbarButtonForTesting(hwnd, nullptr));
    // With kInit the list was created before it failed, so it must be released as well.
    EXPECT_EQ(win::LiveTaskbarListCount(), 0);
    win::SetTaskbarListFailureForTesting(win::TaskbarListFailure::kNone);
    Destroy(window);
  }
}

TEST_F(AppearanceTest, ThumbnailButtonsClipTooltipAndOverlay) {
  platform::ui::Display display(1, Rect(0, 0, 1600, 900));
  display.set_work_area(Rect(0, 0, 1600, 860));
  // At a scale of 2 a clip passed on without conversion would give different numbers. The display
  // is set up before the window is made, so the window starts on it.
  display.set_device_scale_factor(2);
  screen_.SetDisplays({display});
  HostWindowViews* window = Make();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  TaskbarController& taskbar = window->taskbar();

  std::vector<ThumbnailToolbarButton> buttons(2);
  buttons[0].tooltip = "Play";
  buttons[0].icon = SolidImage(16, 16);
  buttons[1].flags = {"disabled", "dismissonclick"};
  EXPECT_TRUE(taskbar.SetThumbnailToolbarButtons(hwnd, buttons));
  win::TaskbarButtonState state = Button(hwnd);
  // Windows lets a thumbnail toolbar be added only once and its buttons merely updated after that.
  // The controller therefore fills all its slots at the first call, and those beyond the two given
  // are hidden.
  ASSERT_EQ(state.buttons.size(), TaskbarController::kMaxThumbnailButtons);
  EXPECT_EQ(state.buttons[0].id, TaskbarController::kFirstThumbnailCommandId);
  EXPECT_EQ(state.buttons[0].tooltip, u"Play");
  EXPECT_TRUE(state.buttons[0].icon.has_value());
  EXPECT_EQ(state.buttons[1].flags, win::THBF_DISABLED | win::THBF_DISMISSONCLICK);
  EXPECT_EQ(state.buttons[2].flags, win::THBF_HIDDEN);

  // An unknown flag text changes nothing; a known list then updates.
  buttons[1].flags = {"Disabled"};
  // One bad flag refuses the whole list, and the shim still shows the flags from the first call.
  EXPECT_FALSE(taskbar.SetThumbnailToolbarButtons(hwnd, buttons));
  EXPECT_EQ(Button(hwnd).buttons[1].flags, win::THBF_DISABLED | win::THBF_DISMISSONCLICK);
  buttons[1].flags = {"hidden"};
  EXPECT_TRUE(taskbar.SetThumbnailToolbarButtons(hwnd, buttons));
  EXPECT_EQ(Button(hwnd).buttons[1].flags, win::THBF_HIDDEN);

  // The clip in pixels of the window's display; an empty one clears it.
  EXPECT_TRUE(taskbar.SetThumbnailClip(hwnd, Rect(10, 20, 30, 40)));
  ASSERT_TRUE(Button(hwnd).clip.has_value());
  const win::RECT clip = *Button(hwnd).clip;
  // Each edge is doubled: left 10 and top 20 give 20 and 40, right is (10 + 30) x 2 = 80 and
  // bottom (20 + 40) x 2 = 120.
  EXPECT_EQ((std::vector<int32_t>{clip.left, clip.top, clip.right, clip.bottom}),
            (std::vector<int32_t>{20, 40, 80, 120}));
  // A width of 0 is enough to make the rectangle empty, even with a height of 40.
  EXPECT_TRUE(taskbar.SetThumbnailClip(hwnd, Rect(10, 20, 0, 40)));
  EXPECT_FALSE(Button(hwnd).clip.has_value());

  EXPECT_TRUE(taskbar.SetThumbnailTooltip(hwnd, "Ready"));
  EXPECT_EQ(Button(hwnd).tooltip, u"Ready");

  const size_t icons_before = win::LiveIconCount();
  window->SetOverlayIcon(SolidImage(40, 40), "Busy");
  state = Button(hwnd);
  ASSERT_TRUE(state.overlay.has_value());
  // The 40-pixel source doesn't decide the size; the overlay comes out at the controller's own.
  EXPECT_EQ(state.overlay->width, TaskbarController::kOverlayIconSize);
  EXPECT_EQ(state.overlay_description, u"Busy");
  EXPECT_EQ(win::LiveIconCount(), icons_before);  // the shell keeps its own copy
  // An empty image takes the overlay away.
  window->SetOverlayIcon(platform::ui::Image(), "");
  EXPECT_FALSE(Button(hwnd).overlay.has_value());
}

// One switch moves three things together: the no-activate style, the taskbar button and, when
// turned off, the window's active state.
TEST_F(AppearanceTest, FocusableFollowsTheTaskbarButtonAndActivation) {
  HostWindowViews* window = Make();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  // Making the window can send activation messages as well; clearing the log ties the one found
  // below to SetFocusable.
  win::ClearCallLog();
  window->SetFocusable(false);
  EXPECT_FALSE(window->IsFocusable());
  EXPECT_NE(ExStyle(window) & win::WS_EX_NOACTIVATE, 0u);
  EXPECT_EQ(Button(hwnd).tab, false);
  // Deactivated (WM_ACTIVATE, WA_INACTIVE).
  EXPECT_TRUE(Logged("SendMessageW", win::HandleText(hwnd) + ", 0x0006, 0x0, 0x0"));
  window->SetFocusable(true);
  EXPECT_TRUE(window->IsFocusable());
  EXPECT_EQ(Button(hwnd).tab, true);
  // Every taskbar list made for this went again.
  EXPECT_EQ(win::LiveTaskbarListCount(), 0);
}

TEST_F(AppearanceTest, FlashingStartsThroughTheWidgetAndStopsDirectly) {
  HostWindowViews* window = Make();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  window->FlashFrame(true);
  win::FLASHWINFO info{};
  ASSERT_TRUE(win::GetFlashStateForTesting(hwnd, &info));
  // These flags flash both the caption and the taskbar button, and go on until the window comes to
  // the foreground.
  EXPECT_EQ(info.dwFlags, win::FLASHW_ALL | win::FLASHW_TIMERNOFG);
  window->FlashFrame(false);
  // Stopping removes the flash state altogether instead of leaving one with empty flags.
  EXPECT_FALSE(win::GetFlashStateForTesting(hwnd, &info));
}

}  // namespace
}  // namespace brivanel::test
