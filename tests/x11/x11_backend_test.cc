// The X11 back end against a real X server (Xvfb): what the shim shows
// reaches X, and what a window manager does reaches the shim as Windows
// messages. The stand-in window manager is tests/x11/xwm.h.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/test_task_runner.h"
#include "platform/ui/screen.h"
#include "platform/win/shim.h"
#include "platform/x11/x11_backend.h"
#include "tests/x11/xwm.h"

namespace platform::win {
namespace {

using Clock = std::chrono::steady_clock;
namespace xwm = brivanel::xwm;

// One message as the window procedure got it. `at` lets a test measure the time between two
// messages.
struct Message {
  HWND hwnd;
  UINT id;
  WPARAM w;
  Clock::time_point at;
};
// What `Proc` saw, and how it should answer. A `min_track` with x of 0 leaves the default limits
// alone; `refuse_sizing` makes it turn down each proposed size.
struct Recorder {
  std::vector<Message> messages;
  POINT min_track{0, 0};
  bool refuse_sizing = false;
};
// Points at the running fixture's recorder, since a window procedure has no argument for test
// state. Null outside a test, when `Proc` just passes messages on.
Recorder* g_recorder = nullptr;

LRESULT Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (g_recorder) {
    g_recorder->messages.push_back({hwnd, message, w, Clock::now()});
    if (message == WM_GETMINMAXINFO && g_recorder->min_track.x)
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = g_recorder->min_track;
    // WM_SIZING carries the proposed rectangle in `l`. Overwriting it with the present window
    // rectangle and returning TRUE tells the sender to keep the old size.
    if (message == WM_SIZING && g_recorder->refuse_sizing) {
      GetWindowRect(hwnd, reinterpret_cast<RECT*>(l));
      return TRUE;
    }
  }
  return DefWindowProcW(hwnd, message, w, l);
}

constexpr char16_t kClass[] = u"X11TestWindow";
constexpr COLORREF kBackground = 0xcc6633;  // #3366cc as COLORREF (0x00BBGGRR)

class X11BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (ctest runs it under xvfb-run)";
    ResetForTesting();
    std::string error;
    auto backend = x11::X11Backend::Connect("", &error);
    ASSERT_TRUE(backend) << error;
    // The raw pointer has to be taken before the next line moves the ownership away; the tests
    // need it for `XWindowFor` and `Flush`.
    backend_ = backend.get();
    SetWindowBackend(std::move(backend));
    ASSERT_TRUE(wm_.Connect());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    wc.hbrBackground = CreateSolidBrush(kBackground);
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_recorder = &recorder_;
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp skipped, and then nothing was set up that needs
    // undoing.
    if (IsSkipped()) return;
    // Cleared before the reset, so that messages sent while windows are torn down are not
    // recorded.
    g_recorder = nullptr;
    ResetForTesting();
    SetWindowBackend(nullptr);
  }

  // A shown window whose client area is 400 x 300 at (x, 120).
  HWND MakeWindow(DWORD style, const char16_t* title, DWORD ex_style = 0, LONG x = 100) {
    RECT r{x, 120, x + 400, 420};
    // WS_CAPTION is made of two style bits, so both are compared. With a caption, the 400 x 300
    // client rectangle grows to the outer one that CreateWindowExW takes; without one it is passed
    // as it is.
    if ((style & WS_CAPTION) == WS_CAPTION) AdjustWindowRectEx(&r, style, FALSE, ex_style);
    HWND hwnd = CreateWindowExW(ex_style, kClass, title, style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  }

  // Runs the UI thread until `done` holds, for at most two seconds.
  bool RunUntil(const std::function<bool()>& done) {
    // The condition is tested before the deadline, so it gets at least one try, and work that
    // finishes late in the last round still counts.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
      env_.RunUntilIdle();
      // Running the tasks may have replaced the back end. The pointer is therefore compared with
      // the current one before it is used.
      if (backend_ && GetWindowBackend() == backend_) backend_->Flush();
      if (done()) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Gives nullopt once the X window is gone, so tests check the result before reading through it
  // unless the window is known to exist.
  std::optional<xwm::Geometry> Geometry(HWND hwnd) {
    wm_.Sync();
    return wm_.GetGeometry(backend_->XWindowFor(hwnd));
  }
  bool HasMessage(UINT id) const {
    for (const Message& m : recorder_.messages)
      if (m.id == id) return true;
    return false;
  }
  // The messages `id` that `hwnd` (any window: null) got.
  std::vector<const Message*> Messages(UINT id, HWND hwnd = nullptr) const {
    // The pointers lead into `recorder_.messages`: they hold only until another message is
    // recorded or the list is cleared.
    std::vector<const Message*> out;
    for (const Message& m : recorder_.messages)
      if (m.id == id && (!hwnd || m.hwnd == hwnd)) out.push_back(&m);
    return out;
  }
  // A client rectangle starts at 0,0, so its right and bottom are the size; adding the origin in
  // screen coordinates gives the edges.
  RECT ClientOnScreen(HWND hwnd) {
    RECT c{};
    GetClientRect(hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    return {o.x, o.y, o.x + c.right, o.y + c.bottom};
  }

  base::TestThreadEnvironment env_;
  // Not owned. Null until SetUp has connected, and set to null again by the test that loses the
  // connection.
  x11::X11Backend* backend_ = nullptr;
  xwm::WindowManager wm_;
  Recorder recorder_;
};

TEST_F(X11BackendTest, ShowsTheShimsWindows) {
  // The monitors became the screen's displays.
  ASSERT_FALSE(ui::Screen::GetScreen()->GetAllDisplays().empty());
  // Holds only on an X screen of 1280 x 800, so the server the tests run under must have that
  // size.
  EXPECT_EQ(ui::Screen::GetScreen()->GetPrimaryDisplay().bounds(), ui::Rect(0, 0, 1280, 800));

  // Set before the window exists, so that the first WM_GETMINMAXINFO already gets these limits.
  recorder_.min_track = {300, 200};
  HWND framed = MakeWindow(WS_OVERLAPPEDWINDOW, u"X11 probé");
  HWND frameless = MakeWindow(WS_POPUP | WS_THICKFRAME, u"frameless", WS_EX_TOPMOST, 600);
  for (HWND hwnd : {framed, frameless})
    ASSERT_TRUE(RunUntil([&] { return Geometry(hwnd) && Geometry(hwnd)->mapped; }));

  const uint32_t xid = wm_.FindByName("X11 probé");
  ASSERT_EQ(xid, backend_->XWindowFor(framed));
  // A framed window's X window is its client area; the window manager
  // draws the frame outside it, so the shim gives the window no frame of
  // its own. A frameless one is its whole window, undecorated.
  EXPECT_EQ(*Geometry(framed), (xwm::Geometry{100, 120, 400, 300, true}));
  RECT framed_rect{};
  GetWindowRect(framed, &framed_rect);
  EXPECT_EQ(std::vector<LONG>({framed_rect.left, framed_rect.top, framed_rect.right,
                               framed_rect.bottom}),
            std::vector<LONG>({100, 120, 500, 420}));
  RECT wr{};
  GetWindowRect(frameless, &wr);
  EXPECT_EQ(*Geometry(frameless),
            (xwm::Geometry{wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top, true}));
  const uint32_t fxid = backend_->XWindowFor(frameless);
  EXPECT_EQ(wm_.GetCardinals(fxid, "_MOTIF_WM_HINTS"), (std::vector<uint32_t>{2, 0, 0, 0, 0}));
  EXPECT_TRUE(wm_.GetCardinals(xid, "_MOTIF_WM_HINTS").empty());
  EXPECT_EQ(wm_.GetCardinals(fxid, "_NET_WM_STATE"),
            std::vector<uint32_t>{wm_.Atom("_NET_WM_STATE_ABOVE")});

  EXPECT_EQ(wm_.GetText(xid, "_NET_WM_NAME"), "X11 probé");
  EXPECT_EQ(wm_.GetText(xid, "WM_NAME"), "X11 prob\xe9");  // Latin-1
  EXPECT_EQ(wm_.GetCardinals(xid, "_NET_WM_PID"),
            std::vector<uint32_t>{static_cast<uint32_t>(getpid())});
  EXPECT_EQ(wm_.GetCardinals(xid, "WM_PROTOCOLS"),
            std::vector<uint32_t>{wm_.Atom("WM_DELETE_WINDOW")});
  EXPECT_FALSE(wm_.GetText(xid, "WM_CLASS").empty());
  // The minimum track size is of the window; the hint is of the client.
  RECT frame{0, 0, 0, 0};
  // Adjusting an empty rectangle leaves only the frame: its width is that of both side borders,
  // its height that of the caption and borders. The client minimum is the window's minimum less
  // these.
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  auto hints = wm_.GetNormalHints(xid);
  ASSERT_TRUE(hints);
  EXPECT_EQ(hints->min_width, 300 - (frame.right - frame.left));
  EXPECT_EQ(hints->min_height, 200 - (frame.bottom - frame.top));
  // The class brush seen from X: `GetPixel` gives red in the high byte, where a COLORREF has blue.
  EXPECT_EQ(wm_.GetPixel(xid, 10, 10), 0x3366cc);
  // Limits changed with nothing else: the hints follow once told.
  recorder_.min_track = {500, 400};
  NotifyTrackLimitsChanged(framed);
  EXPECT_TRUE(RunUntil([&] {
    auto now = wm_.GetNormalHints(xid);
    return now && now->min_width == 500 - (frame.right - frame.left) &&
           now->min_height == 400 - (frame.bottom - frame.top);
  }));

  SetWindowTextW(framed, u"renamed");
  ShowWindow(frameless, SW_HIDE);
  // Hiding unmaps the X window but keeps it, so its geometry can still be read here.
  ASSERT_TRUE(RunUntil([&] { return !Geometry(frameless)->mapped; }));
  EXPECT_EQ(wm_.GetText(xid, "_NET_WM_NAME"), "renamed");
}

TEST_F(X11BackendTest, WindowManagerActionsReachTheShim) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW, u"steps");
  ASSERT_TRUE(RunUntil([&] { return Geometry(hwnd) && Geometry(hwnd)->mapped; }));
  const uint32_t xid = backend_->XWindowFor(hwnd);

  // Unasked configures are a user's drag, with the edge of the sides that
  // moved; one WM_EXITSIZEMOVE once they stop.
  struct Step {
    int32_t x, y, width, height;
    WPARAM edge;
  };
  // Each step starts from the one before, the first from 100,120 with 400 x 300. In the second, x
  // goes from 100 to 50 and the width from 500 to 550, so the right side stays at 600 and only the
  // left moved. In the third the bottom stays at 520 while the top goes from 120 to 100.
  // Reordering the steps changes the expected edges.
  const Step steps[] = {
      {100, 120, 500, 400, WMSZ_BOTTOMRIGHT},
      {50, 120, 550, 400, WMSZ_LEFT},
      {50, 100, 550, 420, WMSZ_TOP},
  };
  for (const Step& step : steps) {
    recorder_.messages.clear();
    wm_.Configure(xid, step.x, step.y, step.width, step.height);
    ASSERT_TRUE(RunUntil([&] { return HasMessage(WM_SIZE); })) << step.width;
    ASSERT_EQ(Messages(WM_SIZING).size(), 1u);
    EXPECT_EQ(Messages(WM_SIZING)[0]->w, step.edge);
    const RECT c = ClientOnScreen(hwnd);
    EXPECT_EQ(c.left, step.x);
    EXPECT_EQ(c.top, step.y);
    EXPECT_EQ(c.right - c.left, step.width);
    EXPECT_EQ(c.bottom - c.top, step.height);
    // True for the first element only, which needs `step` to be a reference. The later steps
    // continue the same drag, so they must not announce a new one.
    EXPECT_EQ(HasMessage(WM_ENTERSIZEMOVE), &step == steps);
  }
  // Copies the time out, because the pointer would not outlive the messages recorded while
  // waiting.
  const auto last_step = Messages(WM_SIZE).back()->at;
  ASSERT_TRUE(RunUntil([&] { return HasMessage(WM_EXITSIZEMOVE); }));
  EXPECT_GE(Messages(WM_EXITSIZEMOVE)[0]->at - last_step,
            std::chrono::microseconds(x11::X11Backend::kSettleTime.InMicroseconds()));

  // A refused step goes back to X.
  recorder_.messages.clear();
  recorder_.refuse_sizing = true;
  wm_.Configure(xid, 50, 100, 700, 500);
  // Waits for both: the message shows that the step was offered to the window, the width of 550
  // that X was set back.
  ASSERT_TRUE(RunUntil([&] { return HasMessage(WM_SIZING) && Geometry(hwnd)->width == 550; }));
  EXPECT_EQ(*Geometry(hwnd), (xwm::Geometry{50, 100, 550, 420, true}));
  // Lets the refused drag end first, so that its closing message does not land among those of the
  // move below.
  ASSERT_TRUE(RunUntil([&] { return HasMessage(WM_EXITSIZEMOVE); }));

  // A move keeps the size.
  recorder_.messages.clear();
  wm_.Configure(xid, 200, 150, 550, 420);
  ASSERT_TRUE(RunUntil([&] { return HasMessage(WM_MOVE); }));
  EXPECT_TRUE(HasMessage(WM_MOVING));
  EXPECT_FALSE(HasMessage(WM_SIZING));
  EXPECT_EQ(ClientOnScreen(hwnd).left, 200);

  // The close button: SC_CLOSE, and the window goes.
  recorder_.messages.clear();
  wm_.SendDelete(xid);
  ASSERT_TRUE(RunUntil([&] { return !IsWindow(hwnd); }));
  ASSERT_FALSE(Messages(WM_SYSCOMMAND).empty());
  EXPECT_EQ(Messages(WM_SYSCOMMAND)[0]->w, SC_CLOSE);
  // The shim's window is gone, so `XWindowFor` gives 0, and asking X for the geometry of window 0
  // fails.
  EXPECT_FALSE(Geometry(hwnd));
  EXPECT_EQ(backend_->XWindowFor(hwnd), 0u);
}

TEST_F(X11BackendTest, WindowManagerStatesAndFocusReachTheShim) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW, u"states");
  // Shown last, so the active one.
  HWND other = MakeWindow(WS_OVERLAPPEDWINDOW, u"other", 0, 600);
  ASSERT_TRUE(RunUntil([&] { return Geometry(hwnd) && Geometry(hwnd)->mapped; }));
  // Focusing `hwnd` has to be a change, or the first case would wait for an activation that never
  // comes.
  ASSERT_EQ(GetActiveWindow(), other);
  const uint32_t xid = backend_->XWindowFor(hwnd);
  const uint32_t vert = wm_.Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  const uint32_t horz = wm_.Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  struct Case {
    const char* what;
    std::function<void()> act;
    UINT message;
    WPARAM w;
    std::function<bool()> after;
  };
  // The cases run on one window and build on each other: "unmaximized" needs the maximized state
  // before it, and "normal" the iconified one. The states are set by writing the properties
  // directly, as a window manager would.
  const Case cases[] = {
      {"focused", [&] { wm_.Focus(xid); }, WM_ACTIVATE, WA_ACTIVE,
       [&] { return GetActiveWindow() == hwnd; }},
      {"maximized", [&] { wm_.SetCardinals(xid, "_NET_WM_STATE", "ATOM", {vert, horz}); },
       WM_SYSCOMMAND, SC_MAXIMIZE, [&] { return IsZoomed(hwnd) != FALSE; }},
      {"unmaximized", [&] { wm_.SetCardinals(xid, "_NET_WM_STATE", "ATOM", {}); }, WM_SYSCOMMAND,
       SC_RESTORE, [&] { return !IsZoomed(hwnd); }},
      {"iconified", [&] { wm_.SetCardinals(xid, "WM_STATE", "WM_STATE", {3, 0}); },
       WM_SYSCOMMAND, SC_MINIMIZE, [&] { return IsIconic(hwnd) != FALSE; }},
      {"normal", [&] { wm_.SetCardinals(xid, "WM_STATE", "WM_STATE", {1, 0}); }, WM_SYSCOMMAND,
       SC_RESTORE, [&] { return !IsIconic(hwnd); }},
  };
  for (const Case& c : cases) {
    recorder_.messages.clear();
    c.act();
    // Filtered by window, because moving the activation also concerns `other`, whose WM_ACTIVATE
    // must not be taken for this one.
    ASSERT_TRUE(RunUntil([&] { return !Messages(c.message, hwnd).empty(); })) << c.what;
    EXPECT_EQ(Messages(c.message, hwnd)[0]->w, c.w) << c.what;
    EXPECT_TRUE(c.after()) << c.what;
  }
}

TEST_F(X11BackendTest, ALostConnectionFallsBackToHeadless) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW, u"lost");
  ASSERT_TRUE(RunUntil([&] { return Geometry(hwnd) && Geometry(hwnd)->mapped; }));
  // Makes the X server drop the back end's connection. The test's own connection is a separate one
  // and stays usable.
  wm_.KillClient(backend_->XWindowFor(hwnd));
  // The back end replaces itself by a headless one on its own.
  ASSERT_TRUE(RunUntil([&] { return GetWindowBackend() != backend_; }));
  // The replaced back end must not be reached through this pointer any more; null also keeps
  // `RunUntil` from flushing it.
  backend_ = nullptr;
  // The shim goes on; windows made from now on are headless ones.
  EXPECT_TRUE(IsWindow(hwnd));
  HWND later = MakeWindow(WS_OVERLAPPEDWINDOW, u"later");
  // The cast relies on the replacement being a HeadlessBackend. Finding `later` shows that new
  // windows are registered there.
  ASSERT_TRUE(static_cast<HeadlessBackend*>(GetWindowBackend())->Find(later));
}

}  // namespace
}  // namespace platform::win
