/*
 * Tests the shell side of a Win32 shim: taskbar buttons, app bars, window flashing, icons,
 * background brushes and window property stores. The fixture resets the shim, installs a headless
 * backend and registers one window class, so a test starts with no state from the one before.
 * Tests act through ordinary Win32 calls and read the outcome back through ForTesting accessors or
 * the backend's window records. Thumbnail clicks return as WM_COMMAND messages, which the window
 * procedure stores in a vector shared by the file. COM-style objects, icons and bitmaps are
 * released by hand, and live counts turn a missed release into a failure.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/drivers.h"
#include "platform/win/gdi.h"
#include "platform/win/property_store.h"
#include "platform/win/shell.h"
#include "platform/win/shim.h"
#include "platform/win/taskbar.h"

namespace platform::win {
namespace {

// Shared by the file because a window procedure is a plain function and cannot reach the fixture.
// SetUp clears it, so clicks from one test do not count in the next.
std::vector<WPARAM> g_commands;

// Keeps only wParam, which for a thumbnail click holds the button id in the low word and
// THBN_CLICKED in the high word. The message still goes on to DefWindowProcW, so recording does
// not change how the window behaves.
LRESULT Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COMMAND) g_commands.push_back(w);
  return DefWindowProcW(hwnd, message, w, l);
}

constexpr char16_t kClass[] = u"ShellTestWindow";

// Two screens side by side at scale 1.0. The first loses 40 pixels at the bottom of its work area;
// the second spans x 1920 to 3200 and its work area equals its bounds. A point such as (2000, 10)
// is therefore on the second screen, index 1.
struct TwoMonitors : MonitorSource {
  std::vector<MonitorDesc> GetMonitors() const override {
    return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
            {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 1.0}};
  }
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, so that the backend and the class registered below are the ones this
    // test uses. A failed registration stops the test here instead of letting window creation fail
    // later for a less obvious reason.
    ResetForTesting();
    SetWindowBackend(std::make_unique<HeadlessBackend>());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_commands.clear();
  }
  void TearDown() override {
    // Tests pass the address of a local monitor source, and that local is already gone when
    // TearDown runs. The pointer is dropped before anything else here can use it.
    SetMonitorSource(nullptr);
    ResetForTesting();
  }
  // Only x can vary, because it decides the monitor: with TwoMonitors, 100 is on the first screen
  // and 2200 on the second.
  HWND MakeWindow(int32_t x = 100) {
    return CreateWindowExW(0, kClass, u"w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 100, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
  }
  // Returns null when creation fails, which the failure test counts on. The caller owns the one
  // reference and must Release it; HrInit is left to the caller, since its result is itself under
  // test.
  ITaskbarList3* MakeList() {
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                &object)))
      return nullptr;
    return static_cast<ITaskbarList3*>(object);
  }
  // Fills the whole bitmap with one value, so that checking any single pixel tells whether the
  // image came through. Both bitmaps are deleted here because the icon keeps copies; the caller
  // has only the icon to destroy.
  HICON MakeIcon(int32_t side, uint32_t pixel) {
    std::vector<uint32_t> pixels(static_cast<size_t>(side * side), pixel);
    HBITMAP colour = CreateBitmap(side, side, 1, 32, pixels.data());
    HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
  }
  // Gives a snapshot by value, so a test has to call it again after each change. The check inside
  // is an EXPECT because gtest's fatal assertions cannot be used in a function that returns a
  // value.
  TaskbarButtonState Button(HWND hwnd) {
    TaskbarButtonState state;
    EXPECT_TRUE(GetTaskbarButtonForTesting(hwnd, &state));
    return state;
  }
};

// Each row names a failure mode, whether an object comes back at all, and what HrInit and AddTab
// then return. The mode is set before MakeList because kCreate takes effect during creation.
TEST_F(ShellTest, TaskbarListFailsOnDemandAndIsReleased) {
  HWND hwnd = MakeWindow();
  struct Case {
    TaskbarListFailure failure;
    bool created;
    HRESULT init;
    HRESULT add_tab;
  } cases[] = {
      {TaskbarListFailure::kNone, true, S_OK, S_OK},
      {TaskbarListFailure::kCreate, false, 0, 0},
      {TaskbarListFailure::kInit, true, E_FAIL, E_FAIL},  // an uninitialised list refuses
      {TaskbarListFailure::kCalls, true, S_OK, E_FAIL},
  };
  for (const Case& c : cases) {
    SetTaskbarListFailureForTesting(c.failure);
    ITaskbarList3* list = MakeList();
    ASSERT_EQ(list != nullptr, c.created);
    // Only the kCreate row gets here without an object; its zero results are fillers and are not
    // compared.
    if (!list) continue;
    EXPECT_EQ(list->HrInit(), c.init);
    EXPECT_EQ(list->AddTab(hwnd), c.add_tab);
    // Release returns the references left. Zero shows that MakeList handed out exactly one, and
    // the live count after the loop confirms that no list stayed behind.
    EXPECT_EQ(list->Release(), 0u);
  }
  EXPECT_EQ(LiveTaskbarListCount(), 0);
  void* object = nullptr;
  // The loop ends with kCalls in force. Clearing it makes sure that the error below comes from the
  // interface id alone: a class id is passed where an interface id belongs.
  SetTaskbarListFailureForTesting(TaskbarListFailure::kNone);
  EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, CLSID_TaskbarList,
                             &object),
            E_NOINTERFACE);
}

TEST_F(ShellTest, TaskbarButtonState) {
  HWND hwnd = MakeWindow();
  ITaskbarList3* list = MakeList();
  ASSERT_EQ(list->HrInit(), S_OK);
  // Removing the tab before adding it makes both checks depend on a call, whatever state a new
  // button starts in.
  EXPECT_EQ(list->DeleteTab(hwnd), S_OK);
  EXPECT_EQ(Button(hwnd).tab, false);
  EXPECT_EQ(list->AddTab(hwnd), S_OK);
  EXPECT_EQ(Button(hwnd).tab, true);

  // A value starts normal progress; a paused state stays paused.
  EXPECT_EQ(list->SetProgressValue(hwnd, 40, 100), S_OK);
  EXPECT_EQ(Button(hwnd).progress_state, TBPF_NORMAL);
  EXPECT_EQ(list->SetProgressState(hwnd, TBPF_PAUSED), S_OK);
  EXPECT_EQ(list->SetProgressValue(hwnd, 50, 100), S_OK);
  EXPECT_EQ(Button(hwnd).progress_state, TBPF_PAUSED);
  EXPECT_EQ(Button(hwnd).completed, 50u);
  // 3 is TBPF_INDETERMINATE (1) and TBPF_NORMAL (2) together, which is no single state. The
  // refused call must leave the paused state as it was.
  EXPECT_EQ(list->SetProgressState(hwnd, static_cast<TBPFLAG>(3)), E_INVALIDARG);
  EXPECT_EQ(Button(hwnd).progress_state, TBPF_PAUSED);

  // The shell keeps its own copy of the overlay icon.
  HICON icon = MakeIcon(16, 0xFF112233);
  EXPECT_EQ(list->SetOverlayIcon(hwnd, icon, u"busy"), S_OK);
  DestroyIcon(icon);
  ASSERT_TRUE(Button(hwnd).overlay.has_value());
  EXPECT_EQ(Button(hwnd).overlay->pixels[0], 0xFF112233u);
  EXPECT_EQ(Button(hwnd).overlay_description, u"busy");
  // The handle died above, so it is refused with an error. A null icon is different: it is the
  // valid way to take the overlay off.
  EXPECT_EQ(list->SetOverlayIcon(hwnd, icon, u"dead icon"), E_INVALIDARG);
  EXPECT_EQ(list->SetOverlayIcon(hwnd, nullptr, nullptr), S_OK);
  EXPECT_FALSE(Button(hwnd).overlay.has_value());

  RECT clip{1, 2, 30, 40};
  EXPECT_EQ(list->SetThumbnailClip(hwnd, &clip), S_OK);
  EXPECT_EQ(Button(hwnd).clip->right, 30);
  // A null rectangle is not an error either; it removes the clip and the whole window shows again.
  EXPECT_EQ(list->SetThumbnailClip(hwnd, nullptr), S_OK);
  EXPECT_FALSE(Button(hwnd).clip.has_value());
  EXPECT_EQ(list->SetThumbnailTooltip(hwnd, u"tip"), S_OK);
  EXPECT_EQ(Button(hwnd).tooltip, u"tip");

  DestroyWindow(hwnd);
  // The list outlives the window. Calls that name the dead window fail, but the list itself still
  // has to be released.
  EXPECT_EQ(list->AddTab(hwnd), E_INVALIDARG);
  list->Release();
}

TEST_F(ShellTest, ThumbnailButtonsAndClicks) {
  HWND hwnd = MakeWindow();
  ITaskbarList3* list = MakeList();
  ASSERT_EQ(list->HrInit(), S_OK);
  // A thumbnail toolbar holds at most seven buttons, so passing all eight fails. That failure must
  // not use up the window's single permitted add, since adding three of them succeeds afterwards.
  THUMBBUTTON buttons[8] = {};
  for (UINT i = 0; i < 8; ++i) {
    buttons[i].dwMask = THB_FLAGS | THB_TOOLTIP;
    buttons[i].iId = 40001 + i;
    // Only the first character is written; the zeroed array supplies the terminator. Ids and
    // tooltips run in step: index 0 is 40001 and "a", index 2 is 40003 and "c".
    buttons[i].szTip[0] = u'a' + static_cast<char16_t>(i);
  }
  buttons[1].dwFlags = THBF_HIDDEN;
  EXPECT_EQ(list->ThumbBarAddButtons(hwnd, 8, buttons), E_INVALIDARG);
  EXPECT_FALSE(drivers::ClickThumbnailButton(hwnd, 40001));  // nothing added yet
  ASSERT_EQ(list->ThumbBarAddButtons(hwnd, 3, buttons), S_OK);
  EXPECT_EQ(list->ThumbBarAddButtons(hwnd, 3, buttons), E_INVALIDARG);  // once per window
  EXPECT_EQ(Button(hwnd).buttons.size(), 3u);
  EXPECT_EQ(Button(hwnd).buttons[2].tooltip, u"c");

  EXPECT_TRUE(drivers::ClickThumbnailButton(hwnd, 40001));
  EXPECT_FALSE(drivers::ClickThumbnailButton(hwnd, 40002));  // hidden
  EXPECT_FALSE(drivers::ClickThumbnailButton(hwnd, 40004));  // not added
  // Three clicks were tried but only the visible, added button sent a command. The ASSERT also
  // guards the index on the next line.
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], MAKEWPARAM(40001, THBN_CLICKED));

  // An update names buttons by id, all or nothing.
  THUMBBUTTON update[2] = {};
  update[0].dwMask = THB_FLAGS;
  update[0].iId = 40002;
  update[0].dwFlags = THBF_ENABLED;
  update[1].dwMask = THB_FLAGS;
  // No button has this id. The entry before it is valid, yet it must not be applied on its own,
  // which is why 40002 is still hidden after the call.
  update[1].iId = 49999;
  EXPECT_EQ(list->ThumbBarUpdateButtons(hwnd, 2, update), E_INVALIDARG);
  EXPECT_EQ(Button(hwnd).buttons[1].flags, THBF_HIDDEN);
  EXPECT_EQ(list->ThumbBarUpdateButtons(hwnd, 1, update), S_OK);
  EXPECT_TRUE(drivers::ClickThumbnailButton(hwnd, 40002));
  EXPECT_EQ(Button(hwnd).buttons[1].tooltip, u"b");  // tooltip outside the mask is kept
  list->Release();
}

TEST_F(ShellTest, AppBarsPerEdgeAndMonitor) {
  TwoMonitors monitors;
  SetMonitorSource(&monitors);
  // The same struct serves as input and output for the calls below. ABM_GETTASKBARPOS overwrites
  // its edge, rectangle and window, so each later query sets rc and uEdge again.
  APPBARDATA abd{};
  abd.cbSize = sizeof abd;
  EXPECT_EQ(SHAppBarMessage(ABM_GETSTATE, &abd), ABS_ALWAYSONTOP);

  SetTaskbarStateForTesting(true, ABE_LEFT);
  EXPECT_EQ(SHAppBarMessage(ABM_GETSTATE, &abd), ABS_ALWAYSONTOP | ABS_AUTOHIDE);
  ASSERT_TRUE(SHAppBarMessage(ABM_GETTASKBARPOS, &abd));
  EXPECT_EQ(abd.uEdge, ABE_LEFT);
  EXPECT_EQ(abd.hWnd, FindWindowW(kTaskbarClassName, nullptr));
  // An auto-hidden taskbar leaves a strip two pixels wide at its edge. The strip runs the full
  // 1080 pixels of the screen, not the 1040 of the work area.
  EXPECT_EQ(abd.rc.right - abd.rc.left, 2);
  EXPECT_EQ(abd.rc.bottom, 1080);

  // The first argument indexes the monitor list, so 1 is the second screen and 2 is past the end.
  HWND bar = AddAutoHideAppBarForTesting(1, ABE_RIGHT);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(AddAutoHideAppBarForTesting(1, ABE_RIGHT), nullptr);  // one bar per edge
  EXPECT_EQ(AddAutoHideAppBarForTesting(2, ABE_RIGHT), nullptr);  // no such monitor
  // For ABM_GETAUTOHIDEBAREX the rectangle chooses the monitor: x 2000 is on the second screen, x
  // 0 on the first. So the first row finds the bar, the second asks for the wrong edge and the
  // third for the wrong monitor.
  struct Case {
    DWORD message;
    RECT rc;
    UINT edge;
    HWND answer;
  } cases[] = {
      {ABM_GETAUTOHIDEBAREX, {2000, 10, 2001, 11}, ABE_RIGHT, bar},
      {ABM_GETAUTOHIDEBAREX, {2000, 10, 2001, 11}, ABE_LEFT, nullptr},
      {ABM_GETAUTOHIDEBAREX, {0, 0, 10, 10}, ABE_RIGHT, nullptr},
      {ABM_GETAUTOHIDEBAR, {}, ABE_RIGHT, nullptr},  // the primary monitor only
      {ABM_GETAUTOHIDEBAR, {}, ABE_LEFT, nullptr},   // the taskbar is not an app bar
  };
  for (const Case& c : cases) {
    abd.rc = c.rc;
    abd.uEdge = c.edge;
    // The message returns the bar's window handle as an integer, hence the cast; zero reads as a
    // null handle, meaning no bar.
    EXPECT_EQ(reinterpret_cast<HWND>(SHAppBarMessage(c.message, &abd)), c.answer)
        << c.message << " edge " << c.edge << " x " << c.rc.left;
  }
  // The bar's window really lies on its own monitor: x 3000 is within 1920 to 3200. The flag 0 is
  // MONITOR_DEFAULTTONULL, so the point has to hit a screen by itself.
  EXPECT_EQ(MonitorFromWindow(bar, MONITOR_DEFAULTTONEAREST), MonitorFromPoint({3000, 5}, 0));
  DestroyWindow(bar);
  // This repeats the query that found the bar in the table, so only the destroyed window can
  // explain the different answer.
  abd.rc = {2000, 10, 2001, 11};
  abd.uEdge = ABE_RIGHT;
  EXPECT_EQ(SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &abd), 0u);
}

// A worker thread's questions read what the shim's thread published.
TEST_F(ShellTest, WorkerThreadAnswers) {
  TwoMonitors monitors;
  SetMonitorSource(&monitors);
  // The window at x 2200 and the cursor at x 2500 are both on the second screen, so an answer that
  // falls back to the primary monitor would be noticed.
  HWND hwnd = MakeWindow(2200);
  SetForegroundWindow(hwnd);
  SetCursorPos(2500, 40);
  HWND bar = AddAutoHideAppBarForTesting(1, ABE_TOP);
  HMONITOR second = MonitorFromPoint({2500, 40}, MONITOR_DEFAULTTONEAREST);

  struct Answers {
    HWND foreground;
    POINT cursor;
    HMONITOR window_monitor;
    BOOL alive;
    HWND taskbar;
    UINT_PTR bar;
    UINT_PTR taskbar_edge;
  };
  // Only gathers answers. The checks stay on the test's thread, after the worker has been joined.
  auto ask = [&] {
    Answers a{};
    a.foreground = GetForegroundWindow();
    GetCursorPos(&a.cursor);
    a.window_monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    a.alive = IsWindow(bar);
    a.taskbar = FindWindowW(kTaskbarClassName, nullptr);
    APPBARDATA abd{};
    abd.cbSize = sizeof abd;
    abd.uEdge = ABE_TOP;
    abd.rc = {2500, 40, 2501, 41};
    a.bar = SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &abd);
    // The struct is used again, and this message writes the taskbar's edge over the ABE_TOP set
    // for the query before. That is why ABE_BOTTOM is expected further down.
    SHAppBarMessage(ABM_GETTASKBARPOS, &abd);
    a.taskbar_edge = abd.uEdge;
    return a;
  };
  Answers worker{};
  // The join orders the worker's write to the captured local before the checks that read it.
  std::thread([&] { worker = ask(); }).join();
  EXPECT_EQ(worker.foreground, hwnd);
  EXPECT_EQ(worker.cursor.x, 2500);
  EXPECT_EQ(worker.window_monitor, second);
  EXPECT_TRUE(worker.alive);
  EXPECT_EQ(worker.taskbar, GetTaskbarWindow());
  EXPECT_EQ(worker.bar, reinterpret_cast<UINT_PTR>(bar));
  EXPECT_EQ(worker.taskbar_edge, ABE_BOTTOM);

  // Minimized, a window counts where it was restored; destroyed, it is gone.
  ShowWindow(hwnd, SW_MINIMIZE);
  DestroyWindow(bar);
  std::thread([&] { worker = ask(); }).join();
  EXPECT_EQ(worker.window_monitor, second);
  EXPECT_FALSE(worker.alive);
  EXPECT_EQ(worker.bar, 0u);
}

TEST_F(ShellTest, FlashWindow) {
  HWND hwnd = MakeWindow();
  FLASHWINFO info{sizeof info, hwnd, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
  // The return value tells whether the window was active before the call; it is not a success
  // code.
  EXPECT_TRUE(FlashWindowEx(&info));  // it was the active window
  FLASHWINFO state{};
  ASSERT_TRUE(GetFlashStateForTesting(hwnd, &state));
  EXPECT_EQ(state.dwFlags, FLASHW_ALL | FLASHW_TIMERNOFG);
  info.dwFlags = FLASHW_STOP;
  FlashWindowEx(&info);
  // Stopping removes the flash record altogether, so the accessor returns false. No state is
  // wanted here, hence the null pointer.
  EXPECT_FALSE(GetFlashStateForTesting(hwnd, nullptr));
  // This is not the size of FLASHWINFO, which takes 32 bytes with 8-byte handles. A plain FALSE
  // could also mean an inactive window, so the last error is what proves the refusal.
  info.cbSize = 24;
  EXPECT_FALSE(FlashWindowEx(&info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellTest, IconsFromBitmaps) {
  // Icon counts are compared with this starting value, while bitmap counts are compared with zero,
  // since MakeIcon deletes the two bitmaps it makes.
  const size_t icons = LiveIconCount();
  HICON icon = MakeIcon(32, 0x80FF0000);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LiveBitmapCount(), 0u);  // the icon holds copies
  HICON copy = CopyIcon(icon);
  EXPECT_EQ(LiveIconCount(), icons + 2);
  IconBits bits;
  ASSERT_TRUE(GetIconBitsForTesting(copy, &bits));
  EXPECT_EQ(bits.width, 32);
  // Looks at the last pixel, so a copy that stopped short of the full 32 by 32 image would fail.
  EXPECT_EQ(bits.pixels.back(), 0x80FF0000u);
  EXPECT_TRUE(DestroyIcon(icon));
  // A destroyed handle cannot be destroyed twice, but the copy has a lifetime of its own and is
  // still there to destroy.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_EQ(LiveIconCount(), icons);

  // A colour bitmap must be 32-bit and of the mask's size.
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HBITMAP big = CreateBitmap(32, 32, 1, 32, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, big};
  EXPECT_EQ(CreateIconIndirect(&info), nullptr);
  // An icon needs a mask even when a colour bitmap is given.
  info.hbmMask = nullptr;
  EXPECT_EQ(CreateIconIndirect(&info), nullptr);
  // A zero width and a depth of 24 bits are both refused at creation. Neither leaves a bitmap
  // behind, as the final count of zero shows.
  EXPECT_EQ(CreateBitmap(0, 4, 1, 32, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 24, nullptr), nullptr);
  EXPECT_TRUE(DeleteObject(mask));
  EXPECT_TRUE(DeleteObject(big));
  EXPECT_EQ(LiveBitmapCount(), 0u);
}

TEST_F(ShellTest, BackgroundBrushIsPerWindow) {
  auto* backend = static_cast<HeadlessBackend*>(GetWindowBackend());
  HWND a = MakeWindow();
  HWND b = MakeWindow(600);
  // A COLORREF keeps red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
  HBRUSH red = CreateSolidBrush(0x0000FF);
  // The call returns the window's previous own brush; null means that it had none.
  EXPECT_EQ(SetWindowBackgroundBrush(a, red), nullptr);
  EXPECT_EQ(backend->Find(a)->background, 0x0000FFu);
  EXPECT_EQ(backend->Find(b)->background, 0u);
  // The window's own brush wins over its class's.
  HBRUSH blue = CreateSolidBrush(0xFF0000);
  // The call names b, but it changes the class that both windows share. It reaches b at once,
  // while a keeps its red brush.
  SetClassLongPtrW(b, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(blue));
  EXPECT_EQ(backend->Find(a)->background, 0x0000FFu);
  EXPECT_EQ(backend->Find(b)->background, 0xFF0000u);
  // Removing the window's own brush hands red back and uncovers the class brush, so a turns blue
  // as well.
  EXPECT_EQ(SetWindowBackgroundBrush(a, nullptr), red);
  EXPECT_EQ(backend->Find(a)->background, 0xFF0000u);
}

TEST_F(ShellTest, WindowPropertyStore) {
  HWND hwnd = MakeWindow();
  // Turns any failure into null. A store that does come back holds a reference which the caller
  // must release.
  const auto open = [](HWND h) -> IPropertyStore* {
    void* object = nullptr;
    if (FAILED(SHGetPropertyStoreForWindow(h, IID_IPropertyStore, &object))) return nullptr;
    return static_cast<IPropertyStore*>(object);
  };
  // The variant owns allocated text, and returning it passes that ownership on; the caller ends it
  // with PropVariantClear.
  const auto text = [](const char16_t* t) {
    PROPVARIANT v;
    EXPECT_EQ(InitPropVariantFromString(t, &v), S_OK);
    return v;
  };
  IPropertyStore* store = open(hwnd);
  ASSERT_NE(store, nullptr);
  PROPVARIANT id = text(u"Maker.App");
  EXPECT_EQ(store->SetValue(PKEY_AppUserModel_ID, id), S_OK);
  PROPVARIANT command = text(u"app.exe --again");
  EXPECT_EQ(store->SetValue(PKEY_AppUserModel_RelaunchCommand, command), S_OK);
  PROPVARIANT number;
  number.vt = 3;  // VT_I4: not a text
  // A refused value must not disturb the text stored before it, which the read below still finds.
  EXPECT_EQ(store->SetValue(PKEY_AppUserModel_ID, number), E_INVALIDARG);
  // The store reads its own changes; the window has none until committed.
  PROPVARIANT read;
  EXPECT_EQ(store->GetValue(PKEY_AppUserModel_ID, &read), S_OK);
  // pwszVal is only meaningful for this type, so the test stops here rather than read the wrong
  // union member.
  ASSERT_EQ(read.vt, VT_LPWSTR);
  EXPECT_EQ(std::u16string(read.pwszVal), u"Maker.App");
  // GetValue hands out text that the caller has to free, and read is used again later on.
  PropVariantClear(&read);
  WindowPropertiesState state;
  ASSERT_TRUE(GetWindowPropertiesForTesting(hwnd, &state));
  EXPECT_EQ(state.opened, 1);
  EXPECT_TRUE(state.values.empty());
  EXPECT_EQ(store->Commit(), S_OK);
  EXPECT_EQ(store->Release(), 0u);

  // A second store starts from what was committed; an empty value removes.
  store = open(hwnd);
  EXPECT_EQ(store->GetValue(PKEY_AppUserModel_RelaunchCommand, &read), S_OK);
  EXPECT_EQ(std::u16string(read.pwszVal), u"app.exe --again");
  PropVariantClear(&read);
  EXPECT_EQ(store->SetValue(PKEY_AppUserModel_RelaunchCommand, PROPVARIANT()), S_OK);
  DWORD count = 0;
  EXPECT_EQ(store->GetCount(&count), S_OK);
  // The count follows changes that are not committed yet: the store began with two values and one
  // was just removed.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(store->Commit(), S_OK);
  ASSERT_TRUE(GetWindowPropertiesForTesting(hwnd, &state));
  // Counts the stores opened for this window over its life, including the one already released.
  EXPECT_EQ(state.opened, 2);
  EXPECT_EQ(state.values, (std::map<PROPERTYKEY, std::u16string>{{PKEY_AppUserModel_ID, u"Maker.App"}}));
  // Gone with its window: a held store cannot commit, none opens.
  DestroyWindow(hwnd);
  EXPECT_EQ(store->Commit(), E_HANDLE);
  store->Release();
  EXPECT_EQ(open(hwnd), nullptr);
  void* object = nullptr;
  // A new window is made because hwnd is dead; this way the interface id is the only thing wrong.
  EXPECT_EQ(SHGetPropertyStoreForWindow(MakeWindow(), IID_ITaskbarList3, &object), E_NOINTERFACE);
  EXPECT_EQ(LivePropertyStoreCount(), 0);
  PropVariantClear(&id);
  PropVariantClear(&command);
}

}  // namespace
}  // namespace platform::win
