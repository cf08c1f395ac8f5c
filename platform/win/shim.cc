/*
 * Keeps an in-process model of Win32 windows, classes, hooks, mutexes and metrics, and answers the
 * API calls from it. An entry point logs itself, resolves the handle to a `Window` in the single
 * `State`, changes it and sends the matching messages through `Dispatch`, which walks the
 * subclasses, then the window procedure, which may end in `DefWindowProcW`. Moves, shows and state
 * changes funnel into `SetWindowPosImpl`; `Announce` then reports the differences to the back end,
 * and `Publish` copies what other threads may read into the locked shared state. Handlers can
 * destroy windows at any send, so code drops its `shared_ptr` before sending and tests a
 * `weak_ptr` afterwards.
 */
#include "platform/win/shim.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/win/backend.h"
#include "platform/win/internal.h"
#include "platform/win/shared_state.h"

namespace platform::win {

namespace {

using base::StringPrintf;

// Handles of every kind come from one counter that no reset rewinds, so a
// handle, once dead, never names anything again.
uint64_t g_next_handle = 0x100;
// The counter is a plain integer, so call this on the thread that owns the state. Starting at
// 0x100 leaves 0 for null and keeps window handles apart from small sentinels such as HWND_BOTTOM,
// which is 1.
uint64_t NewHandle() { return g_next_handle++; }
template <typename H>
H ToHandle(uint64_t id) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(id));
}
uint64_t FromHandle(const void* h) { return reinterpret_cast<uintptr_t>(h); }

// The index is the item's position in the menu, so the order and the zero separator matter:
// position 5 is the separator and has no command, position 6 is SC_CLOSE. `MenuCommand` reads it
// both by position and by command.
constexpr UINT kSystemMenuItems[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE,
                                     SC_MAXIMIZE, 0 /* separator */, SC_CLOSE};

// Shared between the window's own list and the snapshots of dispatches under way. Because a
// snapshot outlives a removal, `removed` is what tells a running dispatch that the entry must not
// be called any more.
struct SubclassEntry {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR ref_data;
  bool removed = false;
};
// One dispatch in progress on one window. `chain` is the subclass list as it stood when the
// message arrived and `next` is the index of the entry to call next, so changes to the window's
// list do not shift a walk that has begun.
struct SubclassFrame {
  std::vector<std::shared_ptr<SubclassEntry>> chain;
  size_t next = 0;
};

// The picture of a window that the back end was last given. The defaults stand for a window just
// created: hidden, empty rectangle, no title, fully opaque, normal state. The first `Announce`
// therefore reports just what differs from these values.
struct Announced {
  bool visible = false;
  RECT rect{};
  DWORD style = 0;
  DWORD ex_style = 0;
  std::u16string title;
  HWND owner = nullptr;
  COLORREF background = 0;
  BYTE alpha = 255;
  // Same coding as `StateOf`: 1 normal, 2 minimized, 3 maximized.
  int32_t state = 1;
};

// A window copies the procedure and icons when it is created, but `BackgroundOf` looks the brush
// up here each time. Changing `background` thus reaches existing windows, while the other fields
// matter to windows created later.
struct WindowClass {
  ATOM atom = 0;
  std::u16string name;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
};

// `State::windows` holds the lasting reference; functions take short-lived ones. Release yours
// before any call that can send a message: a reference still held keeps the object alive after
// destruction, and the `weak_ptr` test that follows would then miss that the window is gone.
struct Window {
  HWND hwnd = nullptr;
  std::u16string class_name;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};    // in the parent's client coordinates (screen for top level)
  RECT client{};  // likewise
  RECT normal{};  // the restored rectangle, in screen coordinates
  // Set when a maximized window is minimized, or by a placement with WPF_RESTORETOMAXIMIZED.
  // `ChangeState` then turns the next restore from minimized into a maximize and clears it.
  bool restore_to_maximized = false;
  HWND owner = nullptr;
  HWND parent = nullptr;
  std::vector<HWND> children;  // top first
  LONG_PTR user_data = 0;
  LONG_PTR control_id = 0;
  HINSTANCE instance = nullptr;
  std::u16string title;
  HMENU system_menu = nullptr;
  std::map<UINT, UINT> menu_state;  // command -> MF_GRAYED | MF_DISABLED bits
  COLORREF layered_key = 0;
  BYTE layered_alpha = 255;
  // `layered_alpha` counts toward the reported opacity just when LWA_ALPHA is set here and the
  // window still has WS_EX_LAYERED.
  DWORD layered_flags = 0;
  DWORD affinity = WDA_NONE;
  BOOL dark_mode = FALSE;
  COLORREF border_colour = 0xFFFFFFFF;  // DWMWA_COLOR_DEFAULT
  int32_t backdrop = 0;                 // DWMSBT_AUTO
  HICON icon_small = nullptr;
  HICON icon_big = nullptr;
  HBRUSH background = nullptr;  // the window's own, before its class's
  std::vector<std::shared_ptr<SubclassEntry>> subclasses;  // newest first
  // A stack with the innermost dispatch last. A handler that sends another message to its own
  // window pushes a second frame, so the outer walk keeps its place.
  std::vector<SubclassFrame> frames;
  std::map<std::u16string, HANDLE> props;
  // Raised on entry to `DestroyImpl`. It stops a second destruction started from a handler, keeps
  // `ActivateNext` from choosing this window and spares a dying parent the notifications of its
  // children.
  bool destroying = false;
  bool system = false;  // the shell's own windows: never announced
  // A child of HWND_MESSAGE: it gets messages, is never shown, is in no
  // z-order and is not announced to the back end.
  bool message_only = false;
  Announced announced;
};

// Handled like a subclass entry: unhooking takes it out of the list and sets `removed`, so a run
// that already copied the list passes over it.
struct Hook {
  HHOOK handle;
  HOOKPROC proc;
  bool removed = false;
};
struct HookFrame {
  std::vector<std::shared_ptr<Hook>> chain;
  size_t next = 0;
};

// Everything the owning thread knows, kept without a lock. Code on other threads must go through
// `internal::WithShared`, which is why windows, monitors, foreground window and cursor have copies
// or live there.
struct State {
  std::map<uint64_t, std::shared_ptr<Window>> windows;
  // Children and message-only windows are not in this list; children are ordered in their parent's
  // `children` instead. `PartitionBands` moves topmost windows ahead of the rest after an
  // insertion.
  std::vector<HWND> zorder;  // top-level windows, top first
  // Classes whose windows fail to be created (tests).
  std::set<std::u16string> failing_classes;
  HWND active = nullptr;
  // The foreground window and the cursor live in the shared state.
  HWND taskbar = nullptr;
  std::map<std::u16string, WindowClass> classes;  // by lower-case name
  // Atoms must stay below 0x10000, since `FindClass` tells an atom from a pointer to a name by
  // that limit.
  ATOM next_atom = 0xC000;
  std::map<int32_t, int32_t> metric_overrides;
  std::map<int32_t, COLORREF> colour_overrides;
  const MonitorSource* monitor_source = nullptr;
  std::map<uint64_t, std::u16string> mutex_handles;  // handle -> lower-case name
  // Open handles per name. An entry goes away with the last handle, so a later `CreateMutexW` for
  // the same name counts as the first again.
  std::map<std::u16string, int> mutex_refs;
  // Names that tests declare as held by another process. `CreateMutexW` reports them as existing
  // whatever the local count is, and closing handles does not remove them.
  std::set<std::u16string> mutexes_elsewhere;
  std::map<std::u16string, uint64_t> modules;  // lower-case name -> handle
  std::map<std::u16string, UINT> registered;
  UINT next_registered = kFirstRegisteredMessage;
  std::vector<std::shared_ptr<Hook>> mouse_hooks;  // newest first
  std::vector<HookFrame> hook_frames;
  std::map<uint64_t, COLORREF> brushes;
  std::map<uint64_t, HWND> menus;
  WindowsVersion version;
};

// Each thread has its own value, as with the Win32 call, so an error set on one thread cannot be
// read on another.
thread_local DWORD t_last_error = 0;

// The state is built on first use and not deleted, so it stays reachable while static objects are
// being torn down. Initialisation of the local static runs once even if two threads arrive
// together.
State& S() {
  static State* state = [] {
    internal::OnShimThread();  // the first user owns the state
    return new State();
  }();
  return *state;
}

void EnsureTaskbar();

// Used for map keys and comparisons of class, property, message, mutex and module names. Case
// folds for ASCII letters alone, so names that differ in the case of other letters remain
// distinct.
std::u16string Lower(std::u16string_view s) { return base::ToLowerASCII(s); }
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
std::string Narrow(LPCWSTR s) { return s ? base::UTF16ToUTF8(s) : std::string("null"); }

// Off unless a test asks for it: a running application makes thousands of
// calls per window, and the log would hold every one of them for good.
std::atomic<bool> g_call_log_enabled{false};

// An entry has the form `IsWindow(0x100)`, which `CallsNamed` relies on when it cuts the arguments
// out again. Callers format `args` before the flag is tested, so a disabled log still costs the
// formatting. Relaxed ordering is enough because the flag guards no other data; the log itself is
// changed under the shared lock.
void Log(const char* name, const std::string& args) {
  if (!g_call_log_enabled.load(std::memory_order_relaxed)) return;
  std::string entry = std::string(name) + "(" + args + ")";
  internal::WithShared([&](internal::SharedState& shared) { shared.log.push_back(std::move(entry)); });
}

// Leaves the last error alone, unlike `Get`. Internal code uses it to test whether a window still
// exists without disturbing the error the caller will read.
std::shared_ptr<Window> Lookup(HWND hwnd) {
  auto& windows = S().windows;
  auto it = windows.find(FromHandle(hwnd));
  return it == windows.end() ? nullptr : it->second;
}

// Looks a window up for an entry point: a dead or unknown handle sets
// ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> Get(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Both conditions are needed: WS_CHILD can be set later through `SetWindowLongPtrW` on a window
// without a parent, and such a window keeps being treated as top level.
bool IsChild(const Window& w) { return (w.style & WS_CHILD) && w.parent; }
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
RECT Offset(RECT r, LONG dx, LONG dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The screen position of the origin of a window's coordinates (its
// parent's client area; 0,0 for top-level windows).
POINT CoordinateOrigin(const Window& w) {
  if (!IsChild(w)) return {0, 0};
  auto parent = Lookup(w.parent);
  if (!parent) return {0, 0};
  // Each level adds the parent's client corner to the parent's own origin. With a top-level client
  // area at (104, 127) and a child whose client area starts at (10, 20) inside it, a grandchild's
  // coordinates begin at (114, 147) on the screen.
  POINT o = CoordinateOrigin(*parent);
  return {o.x + parent->client.left, o.y + parent->client.top};
}

RECT ScreenRect(const Window& w) {
  POINT o = CoordinateOrigin(w);
  return Offset(w.rect, o.x, o.y);
}
RECT ScreenClient(const Window& w) {
  POINT o = CoordinateOrigin(w);
  return Offset(w.client, o.x, o.y);
}

// The window's own brush comes first, then its class's. No brush, an unregistered class or a brush
// that was deleted all give 0, which is black, and not an error.
COLORREF BackgroundOf(const Window& w) {
  HBRUSH brush = w.background;
  if (!brush) {
    auto it = S().classes.find(Lower(w.class_name));
    if (it != S().classes.end()) brush = it->second.background;
  }
  if (!brush) return 0;
  auto b = S().brushes.find(FromHandle(brush));
  return b == S().brushes.end() ? 0 : b->second;
}

BYTE OpacityOf(const Window& w) {
  return (w.ex_style & WS_EX_LAYERED) && (w.layered_flags & LWA_ALPHA) ? w.layered_alpha : 255;
}

// WS_MINIMIZE is tested first, so a window carrying both bits counts as minimized.
int32_t StateOf(const Window& w) {
  if (w.style & WS_MINIMIZE) return 2;
  if (w.style & WS_MAXIMIZE) return 3;
  return 1;
}

// Taken out of the style before it is reported, since visibility and state have callbacks of their
// own. Without this a plain show would also raise `OnStylesChanged`.
constexpr DWORD kStateBits = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;

// Tells other threads where a window is now (shared_state.h).
void Publish(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return;
  // A minimized window sits at a parking position near -32000, so its restored rectangle is
  // published instead. Other threads then find the monitor it will come back to.
  internal::SharedWindow shared{Lower(w->class_name), w->title,
                                (w->style & WS_MINIMIZE) ? w->normal : ScreenRect(*w), hwnd};
  // Climbs to the first window that is not a child. `MonitorFromWindow` on another thread uses
  // this root's rectangle.
  for (auto p = w; p && IsChild(*p); p = Lookup(p->parent)) shared.root = p->parent;
  internal::WithShared([&](internal::SharedState& state) {
    state.windows[FromHandle(hwnd)] = std::move(shared);
    // The z-order is copied under the same lock as the window entry, so a reader does not see a
    // new entry with an old order.
    state.zorder = S().zorder;
  });
}

// Call it after the handle has left `State::zorder`: it republishes that list as it stands, and
// calling it earlier would leave the dead handle in the copy.
void Unpublish(HWND hwnd) {
  internal::WithShared([&](internal::SharedState& state) {
    state.windows.erase(FromHandle(hwnd));
    state.zorder = S().zorder;
    if (state.foreground == hwnd) state.foreground = nullptr;
  });
}

// Tells the back end what changed since it last heard, in a fixed order.
void Announce(HWND hwnd) {
  // Publishing comes before the early return so that children and shell windows reach other
  // threads too, although the back end is not told about them.
  Publish(hwnd);
  auto w = Lookup(hwnd);
  if (!w || w->system || IsChild(*w)) return;
  Announced now{(w->style & WS_VISIBLE) != 0, ScreenRect(*w), w->style & ~kStateBits,
                w->ex_style, w->title, w->owner, BackgroundOf(*w), OpacityOf(*w), StateOf(*w)};
  Announced was = w->announced;
  // The new snapshot is stored before the first callback. If a callback changes the window and
  // `Announce` runs again inside it, the inner call compares with this state and does not repeat
  // what the outer one is already reporting.
  w->announced = now;
  w.reset();
  WindowBackend* b = GetWindowBackend();
  auto differs = [](const RECT& a, const RECT& c) {
    return a.left != c.left || a.top != c.top || a.right != c.right || a.bottom != c.bottom;
  };
  if (differs(now.rect, was.rect)) b->OnRectChanged(hwnd, now.rect);
  if (now.style != was.style || now.ex_style != was.ex_style)
    b->OnStylesChanged(hwnd, now.style, now.ex_style);
  if (now.title != was.title) b->OnTitleChanged(hwnd, now.title);
  if (now.owner != was.owner) b->OnOwnerChanged(hwnd, now.owner);
  if (now.background != was.background) b->OnBackgroundChanged(hwnd, now.background);
  if (now.alpha != was.alpha) b->OnOpacityChanged(hwnd, now.alpha);
  if (now.state != was.state) b->OnStateChanged(hwnd, now.state);
  // Visibility goes last, so the back end has the rectangle, styles and title before the window
  // appears. A hidden window whose title and visibility change together produces `OnTitleChanged`,
  // then `OnShown`.
  if (now.visible != was.visible) {
    if (now.visible)
      b->OnShown(hwnd);
    else
      b->OnHidden(hwnd);
  }
}

// --- Metrics and monitors ---------------------------------------------------

// On the shim's thread the monitors come from the source and are published;
// other threads read what was published last.
std::vector<MonitorDesc> Monitors() {
  if (!internal::OnShimThread()) {
    auto list = internal::WithShared([](internal::SharedState& s) { return s.monitors; });
    return list.empty() ? std::vector<MonitorDesc>{DefaultMonitor()} : list;
  }
  std::vector<MonitorDesc> list;
  if (S().monitor_source) list = S().monitor_source->GetMonitors();
  // Callers index `list[0]` without testing, and treat it as the primary monitor, so the result
  // must hold at least one entry. An absent source and a source that returns nothing both end
  // here.
  if (list.empty()) list = {DefaultMonitor()};
  internal::WithShared([&](internal::SharedState& s) { s.monitors = list; });
  return list;
}

RECT VirtualScreen() {
  // The union of all monitor rectangles. Monitors at {-1280, 0, 0, 1024} and {0, 0, 1920, 1080}
  // give {-1280, 0, 1920, 1080}: the left edge may be negative and the width is 3200.
  auto list = Monitors();
  RECT r = list[0].rect;
  for (const auto& m : list) {
    r.left = std::min(r.left, m.rect.left);
    r.top = std::min(r.top, m.rect.top);
    r.right = std::max(r.right, m.rect.right);
    r.bottom = std::max(r.bottom, m.rect.bottom);
  }
  return r;
}

// An override wins over everything below, and because derived metrics call `Metric` again,
// overriding SM_CXSIZEFRAME also moves the maximized and maximum track sizes. An index that is not
// listed yields 0.
int32_t Metric(int32_t index) {
  auto it = S().metric_overrides.find(index);
  if (it != S().metric_overrides.end()) return it->second;
  const MonitorDesc primary = Monitors()[0];
  const RECT vs = VirtualScreen();
  auto frame_width = [] { return Metric(SM_CXSIZEFRAME) + Metric(SM_CXPADDEDBORDER); };
  switch (index) {
    case SM_CXSCREEN: return Width(primary.rect);
    case SM_CYSCREEN: return Height(primary.rect);
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME: case SM_CYFIXEDFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFULLSCREEN: return Width(primary.work);
    case SM_CYFULLSCREEN: return Height(primary.work) - Metric(SM_CYCAPTION);
    case SM_CXMIN: case SM_CXMINTRACK: return 136;
    case SM_CYMIN: case SM_CYMINTRACK: return 39;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXSIZEFRAME: case SM_CYSIZEFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 19;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 28;
    case SM_CXMAXTRACK: return Width(vs) + 2 * frame_width();
    case SM_CYMAXTRACK: return Height(vs) + 2 * frame_width();
    // The frame is added on both sides so that it can hang outside the work area. On the default
    // monitor that is 1920 + 2 * (4 + 4) = 1936 wide, and 1040 + 16 = 1056 high for the next
    // metric.
    case SM_CXMAXIMIZED: return Width(primary.work) + 2 * frame_width();
    case SM_CYMAXIMIZED: return Height(primary.work) + 2 * frame_width();
    case SM_XVIRTUALSCREEN: return vs.left;
    case SM_YVIRTUALSCREEN: return vs.top;
    case SM_CXVIRTUALSCREEN: return Width(vs);
    case SM_CYVIRTUALSCREEN: return Height(vs);
    case SM_CMONITORS: return static_cast<int32_t>(Monitors().size());
    case SM_CXPADDEDBORDER: return 4;
    default: return 0;
  }
}

// A COLORREF holds blue in the high byte and red in the low one, so 0xD77800 is red 0, green 120,
// blue 215. Overrides are looked up first, and an unlisted index gives black.
COLORREF SysColour(int32_t index) {
  auto it = S().colour_overrides.find(index);
  if (it != S().colour_overrides.end()) return it->second;
  switch (index) {
    case COLOR_WINDOW: case COLOR_HIGHLIGHTTEXT: case COLOR_CAPTIONTEXT: return 0xFFFFFF;
    case COLOR_MENU: case COLOR_BTNFACE: case COLOR_MENUBAR: return 0xF0F0F0;
    case COLOR_MENUTEXT: case COLOR_WINDOWTEXT: case COLOR_BTNTEXT: case COLOR_WINDOWFRAME:
      return 0x000000;
    case COLOR_HIGHLIGHT: case COLOR_MENUHILIGHT: return 0xD77800;
    case COLOR_GRAYTEXT: return 0x6D6D6D;
    case COLOR_HOTLIGHT: return 0xCC6600;
    case COLOR_ACTIVECAPTION: return 0xD1B499;
    case COLOR_INACTIVECAPTION: return 0xDBCDBF;
    case COLOR_BACKGROUND: return 0x000000;
    case COLOR_SCROLLBAR: return 0xC8C8C8;
    default: return 0;
  }
}

// The area two rectangles share. {0, 0, 100, 100} and {50, 80, 200, 200} share 50 by 20, so 1000.
// Rectangles that merely touch share nothing, as right and bottom are exclusive; the sign test
// also stops two negative extents from multiplying into a positive area.
LONG Overlap(const RECT& a, const RECT& b) {
  LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
  LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

int64_t DistanceSquared(const RECT& r, POINT p) {
  // The right edge is exclusive, so a point at x = 1920 lies one pixel outside a monitor ending at
  // 1920; hence the `+ 1`. A point inside has distance 0 on that axis. The squares are summed in
  // 64 bits.
  int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// Monitor handles are the monitor's index plus one.
HMONITOR MonitorForRect(const RECT& rect, DWORD flags) {
  auto list = Monitors();
  LONG best = 0;
  size_t index = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    LONG o = Overlap(rect, list[i].rect);
    // The comparison is strict, so when two monitors share the same area with the rectangle the
    // earlier one wins.
    if (o > best) best = o, index = i;
  }
  // Reached when the rectangle is off every monitor or is empty. For MONITOR_DEFAULTTONEAREST the
  // centre decides: with monitors spanning x 0 to 1920 and 3000 to 4920, a rectangle from x 2000
  // to 2200 has its centre at 2100, 181 from the first and 900 from the second, so the first is
  // chosen. Any other flag but the null one leaves the primary.
  if (best == 0) {
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    index = 0;
    if (flags == MONITOR_DEFAULTTONEAREST) {
      POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      int64_t nearest = INT64_MAX;
      for (size_t i = 0; i < list.size(); ++i) {
        int64_t d = DistanceSquared(list[i].rect, centre);
        if (d < nearest) nearest = d, index = i;
      }
    }
  }
  return ToHandle<HMONITOR>(index + 1);
}

// A handle is a position in the current list, not a lasting identity. Null and positions past the
// end fall back to the primary monitor, so the result can be used without a test.
MonitorDesc MonitorOf(HMONITOR monitor) {
  auto list = Monitors();
  uint64_t i = FromHandle(monitor);
  return i >= 1 && i <= list.size() ? list[i - 1] : list[0];
}

// The frame a style gives around a client area: left, top, right, bottom.
// None where the window system draws frames outside the windows.
RECT FrameOf(DWORD style, DWORD ex_style, bool menu) {
  // Border kinds do not add up: a thick frame beats a dialog frame, which beats a thin border.
  // With default metrics a thick-framed window with a caption gets 4 + 4 = 8 on each side and 8 +
  // 23 = 31 on top; with a caption but no thick frame it is 3 and 26. A back end that draws frames
  // itself makes all of this zero.
  if (GetWindowBackend()->FramesOutsideWindows()) return RECT{};
  LONG border = 0;
  if (style & WS_THICKFRAME)
    border = Metric(SM_CXSIZEFRAME) + Metric(SM_CXPADDEDBORDER);
  else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME))
    border = Metric(SM_CXFIXEDFRAME);
  else if (style & WS_BORDER)
    border = Metric(SM_CXBORDER);
  if (ex_style & WS_EX_CLIENTEDGE) border += Metric(SM_CXEDGE);
  RECT f{border, border, border, border};
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A
  // plain `&` test would give a caption to a window that has just a border.
  if ((style & WS_CAPTION) == WS_CAPTION)
    f.top += (ex_style & WS_EX_TOOLWINDOW) ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
  if (menu) f.top += Metric(SM_CYMENU);
  return f;
}

// Shrinks a window rectangle to its client area. When the frame is larger than the window the
// result collapses to zero size at the left or top instead of turning inside out, so `Width` and
// `Height` of the result are not negative.
RECT Deflate(const RECT& r, const RECT& f) {
  RECT c{r.left + f.left, r.top + f.top, r.right - f.right, r.bottom - f.bottom};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// --- Dispatch -------------------------------------------------------------------

LRESULT CallNextSubclass(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  // Continues the walk that `Dispatch` began. For subclasses B, then A, with B newest, the message
  // goes to B; when B calls `DefSubclassProc` this runs again and picks A, and a further call from
  // A reaches the window procedure. A handler that does not call on ends the walk there. Without a
  // frame the window procedure is called directly.
  auto w = Lookup(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!w->frames.empty()) {
    SubclassFrame& frame = w->frames.back();
    while (frame.next < frame.chain.size()) {
      // The index moves on before the call, so a nested `DefSubclassProc` gets the following entry
      // and not this one again. The local `shared_ptr` keeps the entry valid even if its handler
      // removes itself or destroys the window.
      std::shared_ptr<SubclassEntry> entry = frame.chain[frame.next++];
      if (entry->removed) continue;
      w.reset();
      return entry->proc(hwnd, message, w_param, l_param, entry->id, entry->ref_data);
    }
  }
  // Read at the end of the walk rather than in `Dispatch`, so a procedure replaced by a subclass
  // during this very message takes effect at once. It is copied to a local because the window
  // reference must be gone before the call.
  WNDPROC proc = w->proc;
  w.reset();
  return proc ? proc(hwnd, message, w_param, l_param)
              : DefWindowProcW(hwnd, message, w_param, l_param);
}

LRESULT Dispatch(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  auto w = Lookup(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::weak_ptr<Window> weak = w;
  // The frame takes a copy of the list, so a subclass added by a handler first sees the next
  // message. The pop after the call goes through the weak pointer: if the window died, its frames
  // died with it.
  w->frames.push_back({w->subclasses, 0});
  w.reset();
  LRESULT result = CallNextSubclass(hwnd, message, w_param, l_param);
  // The window may be gone now: its handler or a subclass destroyed it.
  if (auto alive = weak.lock()) alive->frames.pop_back();
  return result;
}

// Goes through `SendMessageW` rather than `Dispatch`, so messages the shim sends itself also
// appear in the call log.
LRESULT Send(HWND hwnd, UINT message, WPARAM w_param = 0, LPARAM l_param = 0) {
  return SendMessageW(hwnd, message, w_param, l_param);
}
template <typename T>
LPARAM Ptr(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

// --- Z-order and activation ----------------------------------------------------

bool IsTopmost(HWND hwnd) {
  auto w = Lookup(hwnd);
  return w && (w->ex_style & WS_EX_TOPMOST);
}

// The partition is stable: within the topmost and the ordinary group the order stays as it was.
// Run it after an insertion, which may have put an ordinary window in front of a topmost one.
void PartitionBands() {
  auto& z = S().zorder;
  std::stable_partition(z.begin(), z.end(), [](HWND h) { return IsTopmost(h); });
}

// The window is taken out first, then put back in its new place. With z-order T, A, B and T
// topmost, raising B to HWND_TOP gives B, T, A, and partitioning turns that into T, B, A. HWND_TOP
// is null, so a null `insert_after` means the top; a window that is not in the list means the top
// as well.
void PlaceInZOrder(HWND hwnd, HWND insert_after, bool move_owned) {
  auto w = Lookup(hwnd);
  if (!w) return;
  auto& z = S().zorder;
  z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
  if (insert_after == HWND_TOPMOST) {
    w->ex_style |= WS_EX_TOPMOST;
    z.insert(z.begin(), hwnd);
  } else if (insert_after == HWND_NOTOPMOST) {
    w->ex_style &= ~WS_EX_TOPMOST;
    z.insert(z.begin(), hwnd);
  } else if (insert_after == HWND_TOP) {
    z.insert(z.begin(), hwnd);
  } else if (insert_after == HWND_BOTTOM) {
    w->ex_style &= ~WS_EX_TOPMOST;
    z.push_back(hwnd);
  } else {
    auto it = std::find(z.begin(), z.end(), insert_after);
    z.insert(it == z.end() ? z.begin() : it + 1, hwnd);
  }
  PartitionBands();
  if (!move_owned) return;
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  // Moves directly owned windows to just in front of their owner, keeping their order among
  // themselves. If W was raised and owns P, then W, X, P becomes P, W, X. The handles are gathered
  // first because the list cannot be edited while it is being walked.
  for (HWND h : z) {
    auto o = Lookup(h);
    if (o && o->owner == hwnd) owned.push_back(h);
  }
  for (HWND h : owned) z.erase(std::remove(z.begin(), z.end(), h), z.end());
  // Looked up again after the erasures, which invalidate earlier iterators and shift positions.
  auto at = std::find(z.begin(), z.end(), hwnd);
  z.insert(at, owned.begin(), owned.end());
  PartitionBands();
}

// WS_EX_NOACTIVATE is not considered here: it stops activation through `SetWindowPosImpl`, yet
// such a window can still be picked by `ActivateNext`.
bool CanActivate(const Window& w) {
  return !w.system && !IsChild(w) && (w.style & WS_VISIBLE) && !(w.style & WS_DISABLED) &&
         !(w.style & WS_MINIMIZE);
}

void Activate(HWND hwnd) {
  HWND old = S().active;
  if (old == hwnd) return;
  // The new value is stored before any message, so handlers that ask for the active window see the
  // new one, and a nested call for the same window returns at once instead of recursing. The
  // outgoing window hears first. Its handlers may destroy the incoming one, hence the second
  // `Lookup`. A null handle leaves nothing active.
  S().active = hwnd;
  internal::WithShared([&](internal::SharedState& s) { s.foreground = hwnd; });
  if (old && Lookup(old)) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, WA_INACTIVE, Ptr(hwnd));
  }
  if (hwnd && Lookup(hwnd)) {
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    Send(hwnd, WM_ACTIVATE, WA_ACTIVE, Ptr(old));
  }
}

// After the active window hides, minimizes or dies: the next window down.
void ActivateNext(HWND leaving) {
  // Does nothing unless `leaving` is the active window, so callers need not check. It must return
  // right after `Activate`, as the handlers run there can change the list this loop is walking.
  if (S().active != leaving) return;
  for (HWND h : S().zorder) {
    auto w = Lookup(h);
    if (h != leaving && w && CanActivate(*w) && !w->destroying) {
      w.reset();
      Activate(h);
      return;
    }
  }
  Activate(nullptr);
}

// --- Size limits ------------------------------------------------------------------

bool HasSizeLimits(const Window& w) {
  // Any one of the frame bits is enough. A bare popup has none, so it may be made as small or as
  // large as the caller asks.
  return !IsChild(w) && (w.style & (WS_THICKFRAME | WS_CAPTION));
}

MINMAXINFO DefaultMinMaxInfo(const Window& w) {
  MonitorDesc m = MonitorOf(MonitorForRect(ScreenRect(w), MONITOR_DEFAULTTONEAREST));
  RECT f = FrameOf(w.style & ~WS_CAPTION, w.ex_style & ~WS_EX_CLIENTEDGE, false);
  // Without a thick frame a maximized window fills the work area exactly. With one it is enlarged
  // and shifted outwards: on the default monitor the size is 1936 by 1056 at (-8, -8), which puts
  // the frame past the edges. The position is relative to the work area, and `ChangeState` adds
  // the work area's corner.
  if (!(w.style & WS_THICKFRAME)) f = RECT{};
  MINMAXINFO mmi{};
  mmi.ptMaxSize = {Width(m.work) + f.left + f.right, Height(m.work) + f.top + f.bottom};
  mmi.ptMaxPosition = {-f.left, -f.top};
  mmi.ptMinTrackSize = {Metric(SM_CXMINTRACK), Metric(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {Metric(SM_CXMAXTRACK), Metric(SM_CYMAXTRACK)};
  return mmi;
}

// --- SetWindowPos and states --------------------------------------------------------

// `state_changed`: the window was minimized, maximized or restored, so it
// hears WM_SIZE even when its client area kept its size.
BOOL SetWindowPosImpl(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx,
                      int32_t cy, UINT flags, bool state_changed = false) {
  // The steps run in a fixed order: WM_WINDOWPOSCHANGING, z-order and visibility bits, activation,
  // WM_NCCALCSIZE, storing the rectangles, `Announce`, WM_WINDOWPOSCHANGED. The result is FALSE
  // when the window dies before the new position is stored and TRUE when it dies later.
  auto w = Get(hwnd);
  if (!w) return FALSE;
  std::weak_ptr<Window> weak = w;
  const bool child = IsChild(*w);
  // Children are not in the top-level list and cannot be active, so both requests are dropped for
  // them.
  if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  const bool visible = w->style & WS_VISIBLE;
  // Showing a visible window or hiding a hidden one is removed from the flags. Handlers then see
  // these flags for real transitions, and `ActivateNext` is not run for a hide that changed
  // nothing.
  if ((flags & SWP_SHOWWINDOW) && visible) flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !visible) flags &= ~SWP_HIDEWINDOW;
  WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
  // Where the caller asked for no move or no resize, the current values are filled in, so a
  // handler of WM_WINDOWPOSCHANGING reads true numbers instead of the zeros callers usually pass.
  if (flags & SWP_NOMOVE) pos.x = w->rect.left, pos.y = w->rect.top;
  if (flags & SWP_NOSIZE) pos.cx = Width(w->rect), pos.cy = Height(w->rect);
  w.reset();
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, Ptr(&pos));
    if (weak.expired()) return FALSE;
  }
  // The handler may have edited position, size, z-order or flags, so everything from here on uses
  // `pos` and not the arguments. The rectangles are read again as well, since the handler may have
  // moved the window itself.
  flags = pos.flags;
  w = weak.lock();
  const RECT old_rect = w->rect;
  const RECT old_client = w->client;
  RECT rect = old_rect;
  if (!(flags & SWP_NOMOVE)) rect = Offset(rect, pos.x - rect.left, pos.y - rect.top);
  if (!(flags & SWP_NOSIZE)) {
    // A negative size becomes 0, keeping right at or beyond left and bottom at or below top.
    rect.right = rect.left + std::max(0, pos.cx);
    rect.bottom = rect.top + std::max(0, pos.cy);
  }
  const bool sized = Width(rect) != Width(old_rect) || Height(rect) != Height(old_rect);
  if (!(flags & SWP_NOZORDER)) PlaceInZOrder(hwnd, pos.hwndInsertAfter, !(flags & SWP_NOOWNERZORDER));
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Tested after the visibility bits change, so a window shown by this call can become active in
  // the same call, and one hidden by it cannot.
  const bool activate = !(flags & SWP_NOACTIVATE) && CanActivate(*w) &&
                        !(w->ex_style & WS_EX_NOACTIVATE);
  w.reset();
  if (activate) {
    Activate(hwnd);
    if (weak.expired()) return FALSE;
  }
  // A plain move carries the client area along without asking the window. A window at (100, 100)
  // with its client area at (108, 131), moved to (150, 100), has it at (158, 131).
  RECT client = Offset(old_client, rect.left - old_rect.left, rect.top - old_rect.top);
  if (sized || (flags & SWP_FRAMECHANGED) || state_changed) {
    // On the way in the three rectangles are the new window, the old window and the old client
    // area; on the way out the first holds the new client area. The window still has its old
    // rectangles while this message is handled.
    NCCALCSIZE_PARAMS params{{rect, old_rect, old_client}, &pos};
    Send(hwnd, WM_NCCALCSIZE, TRUE, Ptr(&params));
    if (weak.expired()) return FALSE;
    client = params.rgrc[0];
  }
  w = weak.lock();
  w->rect = rect;
  w->client = client;
  // A minimized or maximized rectangle must not overwrite `normal`, or there would be nothing left
  // to restore to.
  if (!child && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = ScreenRect(*w);
  UINT changed = flags;
  // `DefWindowProcW` turns these two flags into the absence of WM_SIZE and WM_MOVE. A state change
  // withholds the first one, so the window learns that it was, say, maximized even if the client
  // area kept its size.
  if (!state_changed && Width(client) == Width(old_client) && Height(client) == Height(old_client))
    changed |= SWP_NOCLIENTSIZE;
  if (client.left == old_client.left && client.top == old_client.top) changed |= SWP_NOCLIENTMOVE;
  const bool hidden_now = (flags & SWP_HIDEWINDOW) != 0;
  w.reset();
  Announce(hwnd);
  // Comes after `Announce`, so the back end hears that this window is hidden before another one is
  // activated.
  if (hidden_now) ActivateNext(hwnd);
  if (weak.expired()) return TRUE;
  pos.x = rect.left, pos.y = rect.top, pos.cx = Width(rect), pos.cy = Height(rect);
  pos.flags = changed;
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, Ptr(&pos));
  return TRUE;
}

void SendShowWindow(HWND hwnd, bool show) { Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0); }

// Maximizes, minimizes or restores, showing the window when `show`.
void ChangeState(HWND hwnd, int32_t target, bool show, bool activate) {
  // `target` uses the coding of `StateOf`. The style bits are set here and the geometry is then
  // handed to `SetWindowPosImpl`, whose messages already see the new state. WM_SHOWWINDOW is sent
  // first, while the window is still hidden.
  auto w = Lookup(hwnd);
  if (!w) return;
  std::weak_ptr<Window> weak = w;
  const bool was_visible = w->style & WS_VISIBLE;
  if (show && !was_visible) {
    w.reset();
    SendShowWindow(hwnd, true);
    w = weak.lock();
    if (!w) return;
  }
  UINT flags = SWP_NOZORDER | SWP_FRAMECHANGED | (show ? SWP_SHOWWINDOW : 0);
  if (!activate) flags |= SWP_NOACTIVATE;
  const int32_t current = StateOf(*w);
  // Already minimized or maximized: at most the window is shown where it is. Going on would
  // recompute the rectangle and send a size message for a state that did not change.
  if (current == target && target != 1) {
    w.reset();
    if (show && !was_visible) SetWindowPosImpl(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  // Saved just when leaving the normal state. From maximized or minimized the current rectangle is
  // not the one to return to.
  if (current == 1) w->normal = ScreenRect(*w);
  RECT target_rect{};
  if (target == 3) {
    MINMAXINFO mmi = DefaultMinMaxInfo(*w);
    // The monitor is picked by the restored rectangle, so a minimized window maximizes on the
    // monitor it came from and not the one nearest to its parking position.
    MonitorDesc m = MonitorOf(MonitorForRect(w->normal, MONITOR_DEFAULTTONEAREST));
    w.reset();
    Send(hwnd, WM_GETMINMAXINFO, 0, Ptr(&mmi));
    w = weak.lock();
    if (!w) return;
    LONG width = std::min(mmi.ptMaxSize.x, mmi.ptMaxTrackSize.x);
    LONG height = std::min(mmi.ptMaxSize.y, mmi.ptMaxTrackSize.y);
    // With the unmodified defaults on the default monitor a thick-framed window gets {-8, -8,
    // 1928, 1048}. A handler of WM_GETMINMAXINFO can change size and position, but the maximum
    // track size still caps the result.
    target_rect = {m.work.left + mmi.ptMaxPosition.x, m.work.top + mmi.ptMaxPosition.y, 0, 0};
    target_rect.right = target_rect.left + width;
    target_rect.bottom = target_rect.top + height;
    // Set before `SetWindowPosImpl` runs, for two reasons: the default WM_WINDOWPOSCHANGING
    // handling skips its size clamp for this state, and `normal` is not overwritten with the
    // maximized rectangle.
    w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    w->restore_to_maximized = false;
  } else if (target == 2) {
    w->restore_to_maximized = current == 3;
    // A minimized window is parked far outside any usual monitor at the size of a minimized
    // caption, 160 by 28 by default. It is not activated, and `ActivateNext` at the end passes
    // activation on if it had it.
    target_rect = {-32000, -32000, -32000 + Metric(SM_CXMINIMIZED), -32000 + Metric(SM_CYMINIMIZED)};
    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    flags |= SWP_NOACTIVATE;
  } else {
    // Restoring a window that was maximized when it was minimized brings the maximized state back.
    // The limits are asked for again, because monitor or work area may have changed since.
    if (current == 2 && w->restore_to_maximized) {
      w->style &= ~WS_MINIMIZE;
      w->style |= WS_MAXIMIZE;  // restored back to maximized
      w.reset();
      w = weak.lock();
      MINMAXINFO mmi = DefaultMinMaxInfo(*w);
      MonitorDesc m = MonitorOf(MonitorForRect(w->normal, MONITOR_DEFAULTTONEAREST));
      w.reset();
      Send(hwnd, WM_GETMINMAXINFO, 0, Ptr(&mmi));
      w = weak.lock();
      if (!w) return;
      target_rect = {m.work.left + mmi.ptMaxPosition.x, m.work.top + mmi.ptMaxPosition.y, 0, 0};
      target_rect.right = target_rect.left + std::min(mmi.ptMaxSize.x, mmi.ptMaxTrackSize.x);
      target_rect.bottom = target_rect.top + std::min(mmi.ptMaxSize.y, mmi.ptMaxTrackSize.y);
      w->restore_to_maximized = false;
    } else {
      target_rect = w->normal;
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
  }
  w.reset();
  SetWindowPosImpl(hwnd, nullptr, target_rect.left, target_rect.top, Width(target_rect),
                   Height(target_rect), flags, /*state_changed=*/true);
  if (target == 2) ActivateNext(hwnd);
}

void DestroyImpl(HWND hwnd);

}  // namespace

// --- Errors ---------------------------------------------------------------------

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

std::string HandleText(const void* handle) {
  return StringPrintf("0x%llx", static_cast<unsigned long long>(FromHandle(handle)));
}
// The pointer belongs to a temporary string that lives until the end of the full expression. Use
// the macro directly as an argument of a formatting call; storing the result would leave a
// dangling pointer.
#define H(h) HandleText(h).c_str()

// --- Classes and windows --------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  Log("RegisterClassExW", wc && wc->lpszClassName ? Narrow(wc->lpszClassName) : "null");
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Classes are keyed by lower-case name, so `Main` and `MAIN` collide and the second registration
  // fails. The spelling given here is kept in `name` for the windows.
  std::u16string key = Lower(wc->lpszClassName);
  if (S().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass c{S().next_atom++, wc->lpszClassName, wc->lpfnWndProc, wc->hbrBackground,
                wc->hIcon, wc->hIconSm};
  S().classes[key] = c;
  return c.atom;
}

// Existing windows are not checked for. They keep running on the procedure they copied at
// creation, but lose the class brush, and new windows of the class can no longer be created.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  Log("UnregisterClassW", Narrow(class_name));
  if (!class_name || !S().classes.erase(Lower(class_name))) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

namespace {
const WindowClass* FindClass(LPCWSTR class_name) {
  if (!class_name) return nullptr;
  // Win32 lets an atom be passed in place of a name pointer, and values below 0x10000 are atoms.
  // The returned pointer refers into the map: it survives further registrations, but not the
  // removal of its class, so do not hold it across a message.
  if (FromHandle(class_name) < 0x10000) {  // an atom
    for (auto& [key, c] : S().classes)
      if (c.atom == FromHandle(class_name)) return &c;
    return nullptr;
  }
  auto it = S().classes.find(Lower(class_name));
  return it == S().classes.end() ? nullptr : &it->second;
}
}  // namespace

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                     HMENU menu, HINSTANCE instance, LPVOID param) {
  // Makes the taskbar exist before the first application window, so it takes part in the z-order
  // from the start.
  EnsureTaskbar();
  const WindowClass* wc = FindClass(class_name);
  Log("CreateWindowExW",
      StringPrintf("0x%x, %s, %s, 0x%x, %d, %d, %d, %d, %s", ex_style,
                   wc ? base::UTF16ToUTF8(wc->name).c_str() : "?", Narrow(window_name).c_str(),
                   style, x, y, width, height, H(parent)));
  if (!wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  if (S().failing_classes.count(wc->name)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // HWND_MESSAGE is a marker, not a window, so it is turned into no parent before the lookup. Such
  // a window loses WS_VISIBLE and, combined with WS_CHILD, is refused below for lack of a parent.
  const bool message_only = parent == HWND_MESSAGE;
  if (message_only) {
    parent = nullptr;
    style &= ~WS_VISIBLE;
  }
  std::shared_ptr<Window> parent_window;
  if (parent) {
    parent_window = Lookup(parent);
    if (!parent_window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  HWND hwnd = ToHandle<HWND>(NewHandle());
  w->hwnd = hwnd;
  w->class_name = wc->name;
  w->proc = wc->proc;
  w->icon_big = wc->icon;
  w->icon_small = wc->icon_small;
  w->instance = instance;
  w->message_only = message_only;
  // Remembered before the bit is stripped. The window starts hidden and normal whatever the caller
  // asked for, and the wanted state is applied at the end through `ShowWindow` or `ChangeState`,
  // so that it produces the usual messages.
  const bool visible = style & WS_VISIBLE;
  // Overlapped windows always have a caption.
  if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CLIPSIBLINGS | WS_CAPTION;
  w->style = style & ~WS_VISIBLE & ~WS_MINIMIZE & ~WS_MAXIMIZE;
  w->ex_style = ex_style;
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the `menu` argument carries the control's identifier, following the Win32
    // convention.
    w->control_id = static_cast<LONG_PTR>(FromHandle(menu));
  } else if (parent) {
    // The owner is always a top-level window.
    HWND root = parent;
    // A child given as parent of a non-child window is replaced by the top-level window above it.
    for (auto p = parent_window; p && IsChild(*p); p = Lookup(p->parent)) root = p->parent;
    w->owner = root;
  }
  // CW_USEDEFAULT in `x` or `width` makes the partner argument irrelevant. On the default monitor,
  // with a work area of 1920 by 1040, the result is a window of 1440 by 780 at (0, 0).
  if (x == CW_USEDEFAULT || width == CW_USEDEFAULT) {
    MonitorDesc m = Monitors()[0];
    if (x == CW_USEDEFAULT) x = m.work.left, y = m.work.top;
    if (width == CW_USEDEFAULT)
      width = Width(m.work) * 3 / 4, height = Height(m.work) * 3 / 4;
  }
  w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
  w->client = w->rect;
  w->normal = w->rect;
  // Registered before the first message, since handlers of WM_NCCREATE already use the handle.
  S().windows[FromHandle(hwnd)] = w;
  std::weak_ptr<Window> weak = w;
  if (parent_window && (style & WS_CHILD)) {
    parent_window->children.insert(parent_window->children.begin(), hwnd);
  } else if (!message_only) {
    S().zorder.insert(S().zorder.begin(), hwnd);
    PartitionBands();
  }
  parent_window.reset();
  const bool announce = !IsChild(*w) && !message_only;
  // `rect` is in the parent's coordinates, while `normal` is kept in screen coordinates, so it is
  // computed again now that the parent is linked.
  w->normal = ScreenRect(*w);
  w.reset();
  // Creation is reported before `Announce`, so the back end knows the handle when the first change
  // for it arrives.
  if (announce) GetWindowBackend()->OnCreated(hwnd);
  Announce(hwnd);

  // The fields follow the order of the Win32 structure, which puts height before width and y
  // before x.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x,
                   static_cast<LONG>(style), window_name, class_name, ex_style};
  // Zero from WM_NCCREATE cancels the creation. From here to the end each send is followed by a
  // test for a handler having destroyed the window, and the function then returns null. The
  // default handler stores the title here, so a procedure that does not pass this message on
  // starts with an empty one.
  if (!Send(hwnd, WM_NCCREATE, 0, Ptr(&cs))) {
    if (!weak.expired()) DestroyImpl(hwnd);
    return nullptr;
  }
  if (weak.expired()) return nullptr;
  w = weak.lock();
  RECT client = w->rect;
  w.reset();
  // With FALSE the message carries a single rectangle: the window's on entry, the client area on
  // return. It comes before WM_CREATE, so a handler there can already read the client size.
  Send(hwnd, WM_NCCALCSIZE, FALSE, Ptr(&client));
  if (weak.expired()) return nullptr;
  weak.lock()->client = client;
  // -1 refuses the window, in contrast to WM_NCCREATE, where 0 does. The window is then destroyed
  // in full, with WM_DESTROY and WM_NCDESTROY.
  if (Send(hwnd, WM_CREATE, 0, Ptr(&cs)) == -1) {
    if (!weak.expired()) DestroyImpl(hwnd);
    return nullptr;
  }
  if (weak.expired()) return nullptr;
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(client), Height(client)));
  if (weak.expired()) return nullptr;
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  if (weak.expired()) return nullptr;
  if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY)) {
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int32_t>(FromHandle(menu))),
         Ptr(hwnd));
    if (weak.expired()) return nullptr;
  }
  if (style & WS_MAXIMIZE)
    ChangeState(hwnd, 3, visible, visible);
  else if (style & WS_MINIMIZE)
    ChangeState(hwnd, 2, visible, false);
  else if (visible)
    ShowWindow(hwnd, SW_SHOW);
  return weak.expired() ? nullptr : hwnd;
}

namespace {
void DestroyImpl(HWND hwnd) {
  // Order of the steps: owned windows, hiding, activation, notice to the parent, WM_DESTROY,
  // children, WM_NCDESTROY, then removal from every list. The handle stays valid through
  // WM_NCDESTROY, so handlers can still query the window.
  auto w = Lookup(hwnd);
  if (!w || w->destroying) return;
  w->destroying = true;
  std::weak_ptr<Window> weak = w;
  const bool child = IsChild(*w);
  const HWND parent = w->parent;
  const DWORD ex_style = w->ex_style;
  const LONG_PTR id = w->control_id;
  const bool visible = w->style & WS_VISIBLE;
  w.reset();
  // Owned windows go first, top first.
  std::vector<HWND> owned;
  // Handles are collected first because destroying a window erases it from the map being walked.
  // Each `DestroyWindow` below checks its handle, so one that a handler has already destroyed does
  // no harm.
  for (auto& [key, other] : S().windows)
    if (other->owner == hwnd) owned.push_back(other->hwnd);
  std::sort(owned.begin(), owned.end(), [](HWND a, HWND b) {
    auto& z = S().zorder;
    return std::find(z.begin(), z.end(), a) < std::find(z.begin(), z.end(), b);
  });
  for (HWND o : owned) DestroyWindow(o);
  if (visible)
    SetWindowPosImpl(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ActivateNext(hwnd);
  if (child && !(ex_style & WS_EX_NOPARENTNOTIFY)) {
    auto p = Lookup(parent);
    if (p && !p->destroying) {
      p.reset();
      Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int32_t>(id)), Ptr(hwnd));
    }
  }
  Send(hwnd, WM_DESTROY);
  std::vector<HWND> children;
  // Copied after WM_DESTROY, so that children added or destroyed by its handler are counted
  // correctly, and copied at all because each dying child removes itself from the parent's list.
  if (auto alive = weak.lock()) children = alive->children;
  for (HWND c : children) DestroyWindow(c);
  Send(hwnd, WM_NCDESTROY);
  w = weak.lock();
  if (!w) return;
  if (auto p = Lookup(parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
  }
  auto& z = S().zorder;
  z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
  if (S().active == hwnd) S().active = nullptr;
  if (w->system_menu) S().menus.erase(FromHandle(w->system_menu));
  const bool announce = !w->system && !child && !w->message_only;
  w.reset();
  // With the local reference released, this erasure frees the window. A `Dispatch` still running
  // for it further up the stack finds its weak pointer expired and leaves the frames alone.
  S().windows.erase(FromHandle(hwnd));
  Unpublish(hwnd);
  if (announce) GetWindowBackend()->OnDestroyed(hwnd);
}
}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  Log("DestroyWindow", H(hwnd));
  if (!Get(hwnd)) return FALSE;
  DestroyImpl(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  Log("IsWindow", H(hwnd));
  // Other threads must not touch `State`, so they get the answer from the published copy. It
  // reflects the last `Publish` or `Unpublish` on the owning thread.
  if (!internal::OnShimThread())
    return internal::WithShared([&](internal::SharedState& s) {
      return s.windows.count(FromHandle(hwnd)) ? TRUE : FALSE;
    });
  return Lookup(hwnd) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  Log("FindWindowW", Narrow(class_name) + ", " + Narrow(window_name));
  if (!internal::OnShimThread()) {
    const std::u16string cls = class_name ? Lower(class_name) : std::u16string();
    return internal::WithShared([&](internal::SharedState& s) -> HWND {
      // The walk follows the z-order, so of several matches the topmost is returned. A null class
      // or title matches anything; class names compare without case, titles exactly.
      for (HWND h : s.zorder) {
        auto it = s.windows.find(FromHandle(h));
        if (it == s.windows.end()) continue;
        if (class_name && it->second.class_lower != cls) continue;
        if (window_name && it->second.title != window_name) continue;
        return h;
      }
      return nullptr;
    });
  }
  EnsureTaskbar();
  for (HWND h : S().zorder) {
    auto w = Lookup(h);
    if (!w) continue;
    if (class_name && Lower(w->class_name) != Lower(class_name)) continue;
    if (window_name && w->title != window_name) continue;
    return h;
  }
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Log("GetWindow", StringPrintf("%s, %u", H(hwnd), relation));
  auto w = Get(hwnd);
  if (!w) return nullptr;
  // A child is ordered among its parent's children, any other window in the top-level list. The
  // copy is searched for the window itself; a message-only window is not in it, so next and
  // previous yield null.
  std::vector<HWND> siblings = S().zorder;
  if (IsChild(*w)) {
    if (auto p = Lookup(w->parent)) siblings = p->children;
  }
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    case GW_ENABLEDPOPUP:
      for (HWND h : S().zorder) {
        auto o = Lookup(h);
        if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
      }
      return nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  Log("GetParent", H(hwnd));
  auto w = Get(hwnd);
  if (!w) return nullptr;
  // For a window that is not a child this is the owner, while `GetAncestor` with GA_PARENT gives
  // null in that case.
  return IsChild(*w) ? w->parent : w->owner;
}

HWND GetAncestor(HWND hwnd, UINT kind) {
  Log("GetAncestor", StringPrintf("%s, %u", H(hwnd), kind));
  auto w = Get(hwnd);
  if (!w) return nullptr;
  if (kind == GA_PARENT) return IsChild(*w) ? w->parent : nullptr;
  HWND root = hwnd;
  for (auto p = w; p && IsChild(*p); p = Lookup(p->parent)) root = p->parent;
  if (kind == GA_ROOT) return root;
  // Any kind other than parent or root ends here. It goes on from the root along the owners, so a
  // dialog owned by the main window leads to the main window.
  for (auto r = Lookup(root); r && r->owner; r = Lookup(r->owner)) root = r->owner;
  return root;
}

namespace {
// Descends to the deepest visible child under the point. Children are kept top first, so the first
// hit is the one in front. The handle passed in must be live, as the lookup is used without a
// test.
HWND ChildFromPoint(HWND hwnd, POINT screen) {
  auto w = Lookup(hwnd);
  for (HWND c : w->children) {
    auto cw = Lookup(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT r = ScreenRect(*cw);
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
      return ChildFromPoint(c, screen);
  }
  return hwnd;
}
}  // namespace

HWND WindowFromPoint(POINT p) {
  Log("WindowFromPoint", StringPrintf("%d, %d", p.x, p.y));
  for (HWND h : S().zorder) {
    auto w = Lookup(h);
    // WS_EX_TRANSPARENT lets the point fall through to the windows below, but it is looked at for
    // top-level windows, not for children.
    if (!w || !(w->style & WS_VISIBLE) || (w->ex_style & WS_EX_TRANSPARENT)) continue;
    RECT r = ScreenRect(*w);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return ChildFromPoint(h, p);
  }
  return nullptr;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int32_t index) {
  Log("GetWindowLongPtrW", StringPrintf("%s, %d", H(hwnd), index));
  auto w = Get(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->user_data;
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(IsChild(*w) ? w->parent : w->owner);
    case GWLP_ID: return w->control_id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int32_t index, LONG_PTR value) {
  Log("SetWindowLongPtrW", StringPrintf("%s, %d, 0x%llx", H(hwnd), index,
                                        static_cast<unsigned long long>(value)));
  auto w = Get(hwnd);
  if (!w) return 0;
  // The previous value may itself be 0, so a caller tells success from failure by the last error.
  // Clearing it first keeps an older error from being mistaken for one of this call.
  SetLastError(0);
  LONG_PTR previous = 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    DWORD& field = index == GWL_STYLE ? w->style : w->ex_style;
    previous = static_cast<LONG_PTR>(field);
    STYLESTRUCT ss{field, static_cast<DWORD>(value)};
    std::weak_ptr<Window> weak = w;
    w.reset();
    Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), Ptr(&ss));
    w = weak.lock();
    if (!w) return previous;
    DWORD& target = index == GWL_STYLE ? w->style : w->ex_style;
    // A handler of WM_STYLECHANGING may have altered the proposed style, so the value comes from
    // the structure and not from the argument. The field is bound anew, as the earlier reference
    // belongs to a window that was released meanwhile. The client area is not recomputed; that
    // takes a `SetWindowPos` with SWP_FRAMECHANGED.
    target = ss.styleNew;
    // Taking the layered bit away drops the layered attributes.
    if (index == GWL_EXSTYLE && !(target & WS_EX_LAYERED)) w->layered_flags = 0, w->layered_alpha = 255;
    w.reset();
    Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), Ptr(&ss));
    Announce(hwnd);
    return previous;
  }
  switch (index) {
    case GWLP_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return previous;
    case GWLP_USERDATA:
      previous = w->user_data;
      w->user_data = value;
      return previous;
    case GWLP_ID:
      previous = w->control_id;
      w->control_id = value;
      return previous;
    case GWLP_HWNDPARENT:
      if (IsChild(*w)) return reinterpret_cast<LONG_PTR>(w->parent);
      previous = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      w.reset();
      Announce(hwnd);
      return previous;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int32_t index, LONG_PTR value) {
  Log("SetClassLongPtrW", StringPrintf("%s, %d, 0x%llx", H(hwnd), index,
                                       static_cast<unsigned long long>(value)));
  auto w = Get(hwnd);
  if (!w) return 0;
  auto it = S().classes.find(Lower(w->class_name));
  if (index != GCLP_HBRBACKGROUND || it == S().classes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ULONG_PTR previous = FromHandle(it->second.background);
  it->second.background = reinterpret_cast<HBRUSH>(value);
  const std::u16string cls = Lower(w->class_name);
  w.reset();
  // The brush belongs to the class, so every window of that class may look different now. Handles
  // are gathered first because `Announce` calls out to the back end. Windows with a brush of their
  // own compare equal there and cause no background callback.
  std::vector<HWND> same;
  for (auto& [key, other] : S().windows)
    if (Lower(other->class_name) == cls) same.push_back(other->hwnd);
  for (HWND h : same) Announce(h);
  return previous;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int32_t index) {
  Log("GetClassLongPtrW", StringPrintf("%s, %d", H(hwnd), index));
  auto w = Get(hwnd);
  if (!w) return 0;
  auto it = S().classes.find(Lower(w->class_name));
  if (index != GCLP_HBRBACKGROUND || it == S().classes.end()) return 0;
  return FromHandle(it->second.background);
}

HBRUSH SetWindowBackgroundBrush(HWND hwnd, HBRUSH brush) {
  Log("SetWindowBackgroundBrush", StringPrintf("%s, %s", H(hwnd), H(brush)));
  auto w = Get(hwnd);
  if (!w) return nullptr;
  // A null brush takes the window's own colour away and lets the class brush show again. The brush
  // is not owned by the window.
  HBRUSH previous = w->background;
  w->background = brush;
  w.reset();
  Announce(hwnd);
  return previous;
}

HBRUSH GetWindowBackgroundBrush(HWND hwnd) {
  auto w = Get(hwnd);
  return w ? w->background : nullptr;
}

void NotifyTrackLimitsChanged(HWND hwnd) {
  Log("NotifyTrackLimitsChanged", H(hwnd));
  auto w = Get(hwnd);
  if (!w || w->system || IsChild(*w)) return;
  w.reset();
  GetWindowBackend()->OnTrackLimitsChanged(hwnd);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Log("SetWindowTextW", StringPrintf("%s, %s", H(hwnd), Narrow(text).c_str()));
  if (!Get(hwnd)) return FALSE;
  // The text travels as a message, so a subclass or the window procedure can see, change or refuse
  // it. It is `DefWindowProcW` that stores the title, and a procedure that keeps the message to
  // itself leaves the title as it was.
  return Send(hwnd, WM_SETTEXT, 0, Ptr(text)) ? TRUE : FALSE;
}

int32_t GetWindowTextW(HWND hwnd, LPWSTR buffer, int32_t max_count) {
  Log("GetWindowTextW", StringPrintf("%s, %d", H(hwnd), max_count));
  if (!Get(hwnd)) return 0;
  return static_cast<int32_t>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), Ptr(buffer)));
}

int32_t GetWindowTextLengthW(HWND hwnd) {
  Log("GetWindowTextLengthW", H(hwnd));
  if (!Get(hwnd)) return 0;
  return static_cast<int32_t>(Send(hwnd, WM_GETTEXTLENGTH));
}

// --- Messages ---------------------------------------------------------------------

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  Log("SendMessageW", StringPrintf("%s, 0x%04x, 0x%llx, 0x%llx", H(hwnd), message,
                                   static_cast<unsigned long long>(w_param),
                                   static_cast<unsigned long long>(l_param)));
  return Dispatch(hwnd, message, w_param, l_param);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  Log("PostMessageW", StringPrintf("%s, 0x%04x, 0x%llx, 0x%llx", H(hwnd), message,
                                   static_cast<unsigned long long>(w_param),
                                   static_cast<unsigned long long>(l_param)));
  auto runner = base::GetThreadTaskRunner(base::ThreadId::kUI);
  // Another thread may post (a dialog thread closing its dialog); the
  // window's state is the UI thread's, so only the task there looks at it.
  const bool elsewhere = runner && !runner->RunsTasksInCurrentSequence();
  // On the UI thread a dead handle fails immediately with an error. From another thread the call
  // succeeds regardless, and the check is left to the task.
  if (!elsewhere && !Get(hwnd)) return FALSE;
  if (!runner) runner = base::SingleThreadTaskRunner::GetCurrentDefault();
  // The task holds the parameters as plain values. Whatever `l_param` points to must therefore
  // stay alive until the task has run.
  runner->PostTask(base::BindOnce(
      [](HWND target, UINT m, WPARAM w, LPARAM l) {
        // Posted to a window that is gone by now: dropped, as Windows does.
        if (Lookup(target)) Dispatch(target, m, w, l);
      },
      hwnd, message, w_param, l_param));
  return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return proc ? proc(hwnd, message, w_param, l_param) : 0;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  Log("RegisterWindowMessageW", Narrow(name));
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The same name yields the same number until a reset, which is how independent callers agree on
  // a message. Numbers run up to 0xFFFF; after that new names get 0, while known ones still
  // resolve.
  auto key = Lower(name);
  auto it = S().registered.find(key);
  if (it != S().registered.end()) return it->second;
  if (S().next_registered > 0xFFFF) return 0;
  return S().registered[key] = S().next_registered++;
}

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref_data) {
  Log("SetWindowSubclass", StringPrintf("%s, %llu", H(hwnd), static_cast<unsigned long long>(id)));
  auto w = Get(hwnd);
  if (!w || !proc) return FALSE;
  // Procedure and id together identify a subclass. Setting the same pair again replaces its data
  // and keeps its place in the order, so it is not called twice for one message.
  for (auto& e : w->subclasses) {
    if (e->proc == proc && e->id == id) {
      e->ref_data = ref_data;
      return TRUE;
    }
  }
  w->subclasses.insert(w->subclasses.begin(),
                       std::make_shared<SubclassEntry>(SubclassEntry{proc, id, ref_data}));
  return TRUE;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* ref_data) {
  Log("GetWindowSubclass", StringPrintf("%s, %llu", H(hwnd), static_cast<unsigned long long>(id)));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  for (auto& e : w->subclasses) {
    if (e->proc == proc && e->id == id) {
      if (ref_data) *ref_data = e->ref_data;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  Log("RemoveWindowSubclass", StringPrintf("%s, %llu", H(hwnd), static_cast<unsigned long long>(id)));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  auto& list = w->subclasses;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->proc == proc && (*it)->id == id) {
      (*it)->removed = true;  // a dispatch under way skips it
      list.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  // Meant to be called from inside a subclass procedure, for the window and message it was given:
  // the position comes from the innermost dispatch on that window.
  return CallNextSubclass(hwnd, message, w_param, l_param);
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  Log("SetPropW", StringPrintf("%s, %s", H(hwnd), Narrow(name).c_str()));
  auto w = Get(hwnd);
  if (!w || !name) return FALSE;
  // Setting a name again replaces the value. The handle is stored and returned as it is; whoever
  // set it has to free what it refers to, also when the window is destroyed.
  w->props[Lower(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  Log("GetPropW", StringPrintf("%s, %s", H(hwnd), Narrow(name).c_str()));
  auto w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Lower(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  Log("RemovePropW", StringPrintf("%s, %s", H(hwnd), Narrow(name).c_str()));
  auto w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Lower(name));
  if (it == w->props.end()) return nullptr;
  HANDLE data = it->second;
  w->props.erase(it);
  return data;
}

// --- Position, size, state ---------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags) {
  Log("SetWindowPos", StringPrintf("%s, %s, %d, %d, %d, %d, 0x%x", H(hwnd), H(insert_after), x, y,
                                   cx, cy, flags));
  return SetWindowPosImpl(hwnd, insert_after, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, BOOL) {
  Log("MoveWindow", StringPrintf("%s, %d, %d, %d, %d", H(hwnd), x, y, width, height));
  return SetWindowPosImpl(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND hwnd, int32_t command) {
  Log("ShowWindow", StringPrintf("%s, %d", H(hwnd), command));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  // Both are read before any message goes out, because the return value tells whether the window
  // was visible before the call and the handlers may change that.
  const bool was_visible = w->style & WS_VISIBLE;
  const int32_t state = StateOf(*w);
  std::weak_ptr<Window> weak = w;
  w.reset();
  switch (command) {
    case SW_HIDE:
      if (!was_visible) break;
      SendShowWindow(hwnd, false);
      if (!weak.expired())
        SetWindowPosImpl(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
      // A minimized or maximized window goes through `ChangeState`, which also shows it. One in
      // the normal state falls through and is treated like SW_SHOW, with the commands that must
      // not activate told apart below.
      if (state != 1) {
        ChangeState(hwnd, 1, true, command != SW_SHOWNOACTIVATE);
        break;
      }
      [[fallthrough]];
    case SW_SHOW:
    case SW_SHOWNA:
      if (was_visible) {
        if (command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE ||
            command == SW_SHOWDEFAULT)
          SetActiveWindow(hwnd);
        break;
      }
      SendShowWindow(hwnd, true);
      if (!weak.expired()) {
        UINT flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
        // These two commands keep both the active window and the z-order; the others raise the
        // window to the top and let it become active.
        if (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        SetWindowPosImpl(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
      }
      break;
    case SW_SHOWMAXIMIZED:
      ChangeState(hwnd, 3, true, true);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      // All four commands act alike here. A hidden window becomes visible in its minimized state,
      // and none of them activates it.
      ChangeState(hwnd, 2, true, false);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      break;
  }
  return was_visible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Log("GetWindowRect", H(hwnd));
  auto w = Get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ScreenRect(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Log("GetClientRect", H(hwnd));
  auto w = Get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = {0, 0, Width(w->client), Height(w->client)};
  return TRUE;
}

namespace {
// Placement rectangles are in workspace coordinates: relative to the work
// area of the window's monitor.
POINT WorkspaceOffset(const RECT& screen_rect) {
  // The distance from the monitor's corner to its work area. A taskbar of 40 pixels at the top
  // gives (0, 40), so a window at y = 140 on the screen has y = 100 in its placement. With the
  // taskbar at the bottom both systems agree.
  MonitorDesc m = MonitorOf(MonitorForRect(screen_rect, MONITOR_DEFAULTTONEAREST));
  return {m.work.left - m.rect.left, m.work.top - m.rect.top};
}
}  // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Log("GetWindowPlacement", H(hwnd));
  auto w = Get(hwnd);
  if (!w || !placement) return FALSE;
  POINT o = WorkspaceOffset(w->normal);
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = w->restore_to_maximized ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE
                       : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  placement->rcNormalPosition = Offset(w->normal, -o.x, -o.y);
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Log("SetWindowPlacement", H(hwnd));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  POINT o = WorkspaceOffset(placement->rcNormalPosition);
  RECT normal = Offset(placement->rcNormalPosition, o.x, o.y);
  w->normal = normal;
  w->restore_to_maximized = placement->flags & WPF_RESTORETOMAXIMIZED;
  const int32_t state = StateOf(*w);
  w.reset();
  const UINT cmd = placement->showCmd;
  // A window in the normal state is moved right away, without activation. One being restored needs
  // no move here: `ShowWindow` leads to `ChangeState`, which takes the rectangle just stored in
  // `normal`, unless the window returns to maximized.
  if (state == 1 && (cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOW ||
                     cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_HIDE)) {
    SetWindowPosImpl(hwnd, nullptr, normal.left, normal.top, Width(normal), Height(normal),
                     SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, static_cast<int32_t>(cmd));
  return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Log("IsWindowVisible", H(hwnd));
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  // A child counts as visible when each window up to its top-level one has the style bit as well.
  // Hiding a parent therefore makes its children report FALSE without changing their own bit.
  for (auto p = w; p; p = IsChild(*p) ? Lookup(p->parent) : nullptr)
    if (!(p->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  Log("IsIconic", H(hwnd));
  auto w = Lookup(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Log("IsZoomed", H(hwnd));
  auto w = Lookup(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Log("EnableWindow", StringPrintf("%s, %d", H(hwnd), enable));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  const bool was_disabled = w->style & WS_DISABLED;
  // Nothing to do when the window is already in the wanted state, and no WM_ENABLE is sent then.
  // The result tells whether the window was disabled before, not whether the call succeeded.
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  w.reset();
  // The disabled bit is already set, so `CanActivate` refuses this window and activation moves to
  // another one before WM_ENABLE arrives.
  if (!enable) ActivateNext(hwnd);
  Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Log("IsWindowEnabled", H(hwnd));
  auto w = Lookup(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style) {
  Log("AdjustWindowRectEx", StringPrintf("0x%x, %d, 0x%x", style, menu, ex_style));
  if (!rect) return FALSE;
  // The reverse of `Deflate`: it grows a client rectangle by the frame. {0, 0, 800, 600} with a
  // thick frame and caption becomes {-8, -31, 808, 608} with default metrics.
  RECT f = FrameOf(style, ex_style, menu != FALSE);
  *rect = {rect->left - f.left, rect->top - f.top, rect->right + f.right, rect->bottom + f.bottom};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Log("ScreenToClient", H(hwnd));
  auto w = Get(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ScreenClient(*w);
  point->x -= c.left, point->y -= c.top;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Log("ClientToScreen", H(hwnd));
  auto w = Get(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ScreenClient(*w);
  point->x += c.left, point->y += c.top;
  return TRUE;
}

BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

// --- Activation ----------------------------------------------------------------------

HWND GetActiveWindow() {
  Log("GetActiveWindow", "");
  return S().active;
}

HWND SetActiveWindow(HWND hwnd) {
  Log("SetActiveWindow", H(hwnd));
  auto w = Get(hwnd);
  if (!w) return nullptr;
  HWND previous = S().active;
  if (IsChild(*w) || (w->style & WS_DISABLED)) return nullptr;
  w.reset();
  // Activation is a side effect of raising the window. A hidden or minimized window is raised but
  // does not become active, since `CanActivate` refuses it. If the window is active already
  // nothing happens, not even a raise.
  if (previous != hwnd) SetWindowPosImpl(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return previous;
}

HWND GetForegroundWindow() {
  Log("GetForegroundWindow", "");
  return internal::WithShared([](internal::SharedState& s) { return s.foreground; });
}

BOOL SetForegroundWindow(HWND hwnd) {
  Log("SetForegroundWindow", H(hwnd));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  // A process may bring forward a top-level window it never showed (the
  // hidden window of notification icons does so before its menus).
  if (!(w->style & WS_VISIBLE) && !w->system && !IsChild(*w) && !(w->style & WS_DISABLED)) {
    w.reset();
    Activate(hwnd);
    return TRUE;
  }
  w.reset();
  SetActiveWindow(hwnd);
  // The raise may not have activated the window, for instance when it is minimized, so success is
  // read back from the shared state.
  return GetForegroundWindow() == hwnd ? TRUE : FALSE;
}

// --- DefWindowProcW -----------------------------------------------------------------

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  Log("DefWindowProcW", StringPrintf("%s, 0x%04x", H(hwnd), message));
  auto w = Get(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l_param);
      if (cs && cs->lpszName) w->title = cs->lpszName;
      w.reset();
      Announce(hwnd);
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      RECT* r = w_param ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l_param)->rgrc[0]
                        : reinterpret_cast<RECT*>(l_param);
      if (!r) return 0;
      // A minimized window has an empty client area at its corner. Otherwise the frame is taken
      // off: {100, 100, 900, 700} with a thick frame and caption gives {108, 131, 892, 692} with
      // default metrics.
      if (w->style & WS_MINIMIZE)
        *r = {r->left, r->top, r->left, r->top};
      else
        *r = Deflate(*r, FrameOf(w->style, w->ex_style, false));
      return 0;
    }
    case WM_CLOSE:
      w.reset();
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      w.reset();
      // The low four bits of the parameter are used by the system itself, so they are masked off
      // before comparing. SC_MOVE and SC_SIZE end in the default branch and do nothing.
      switch (static_cast<UINT>(w_param) & SC_MASK) {
        case SC_CLOSE: Send(hwnd, WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // Applies the track limits to a proposed size. Moves without a size are left alone, as are
      // children, frameless windows and minimized or maximized ones, whose size is meant to lie
      // outside these limits.
      auto* pos = reinterpret_cast<WINDOWPOS*>(l_param);
      if (!pos || (pos->flags & SWP_NOSIZE) || !HasSizeLimits(*w) ||
          (w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        return 0;
      MINMAXINFO mmi = DefaultMinMaxInfo(*w);
      w.reset();
      Send(hwnd, WM_GETMINMAXINFO, 0, Ptr(&mmi));
      // `std::clamp` needs its lower bound not to exceed the upper one, but a handler may return a
      // minimum above the maximum; the minimum then wins. With defaults a width of 50 becomes 136;
      // with a minimum of 500 and a maximum of 400 the result is 500.
      pos->cx = std::clamp<int32_t>(pos->cx, mmi.ptMinTrackSize.x,
                                    std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
      pos->cy = std::clamp<int32_t>(pos->cy, mmi.ptMinTrackSize.y,
                                    std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(l_param);
      if (!pos) return 0;
      // Copied before the sends, so that WM_MOVE and WM_SIZE describe the same geometry even if a
      // handler of the first moves the window again. Both messages originate here: a procedure
      // that handles WM_WINDOWPOSCHANGED without passing it on gets neither.
      const RECT client = w->client;
      const WPARAM type = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                     : SIZE_RESTORED;
      const UINT flags = pos->flags;
      std::weak_ptr<Window> weak = w;
      w.reset();
      if (!(flags & SWP_NOCLIENTMOVE)) Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
      if (!weak.expired() && !(flags & SWP_NOCLIENTSIZE))
        Send(hwnd, WM_SIZE, type, MAKELPARAM(Width(client), Height(client)));
      return 0;
    }
    case WM_SETTEXT:
      w->title = Str(reinterpret_cast<LPCWSTR>(l_param));
      w.reset();
      Announce(hwnd);
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(l_param);
      if (!buffer || w_param == 0) return 0;
      // The count includes the terminating zero. A title of five characters and a count of 4
      // copies three characters, adds the zero and returns 3.
      size_t n = std::min<size_t>(w->title.size(), w_param - 1);
      std::copy_n(w->title.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->title.size());
    case WM_SETICON: {
      HICON& slot = w_param == ICON_BIG ? w->icon_big : w->icon_small;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(l_param);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(w_param == ICON_BIG ? w->icon_big : w->icon_small);
    case WM_NCHITTEST: {
      // The coordinates are screen positions taken as signed 16-bit values, which keeps points on
      // monitors left of or above the primary negative.
      POINT p{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
      RECT r = ScreenRect(*w);
      RECT c = ScreenClient(*w);
      if (!PtInRect(&r, p)) return HTNOWHERE;
      if (PtInRect(&c, p)) return HTCLIENT;
      if (w->style & WS_THICKFRAME) {
        RECT f = FrameOf(w->style & ~WS_CAPTION, w->ex_style, false);
        // Corners are tested before edges, as a corner satisfies two edge conditions. For a window
        // {100, 100, 900, 700} with a frame of 8, (104, 104) is the top left corner, while (300,
        // 115) passes all edges and is the caption, being above the client area at 131.
        const bool left = p.x < r.left + f.left, right = p.x >= r.right - f.right;
        const bool top = p.y < r.top + f.top, bottom = p.y >= r.bottom - f.bottom;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
      }
      if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < c.top) return HTCAPTION;
      return HTBORDER;
    }
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
      RECT c = ScreenClient(*w);
      w.reset();
      // The button message has client coordinates, WM_CONTEXTMENU expects screen coordinates, so
      // the client corner is added.
      Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
           MAKELPARAM(p.x + c.left, p.y + c.top));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_APPCOMMAND:
      // Unhandled, they go up to the parent.
      if (IsChild(*w)) {
        HWND parent = w->parent;
        w.reset();
        // Sent, not handled here, so the parent's own subclasses and procedure get a chance. If
        // they pass it on as well it climbs another level, and ends with 0 at a window that is not
        // a child.
        return Send(parent, message, w_param, l_param);
      }
      return 0;
    case WM_QUERYENDSESSION:
    case WM_NCACTIVATE:
      return TRUE;
    default:
      return 0;
  }
}

// --- System menu ----------------------------------------------------------------------

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Log("GetSystemMenu", StringPrintf("%s, %d", H(hwnd), revert));
  auto w = Get(hwnd);
  if (!w) return nullptr;
  if (revert) {
    // Reverting enables all items again and returns null, as the Win32 call does. A menu handle
    // given out earlier stays valid.
    w->menu_state.clear();
    return nullptr;
  }
  if (!w->system_menu) {
    w->system_menu = ToHandle<HMENU>(NewHandle());
    // The reverse mapping is needed because the menu functions receive just the menu handle.
    // `DestroyImpl` removes it together with the window.
    S().menus[FromHandle(w->system_menu)] = hwnd;
  }
  return w->system_menu;
}

namespace {
std::shared_ptr<Window> MenuWindow(HMENU menu) {
  auto it = S().menus.find(FromHandle(menu));
  auto w = it == S().menus.end() ? nullptr : Lookup(it->second);
  if (!w) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return w;
}
// The command of an item, or -1 when there is none.
int64_t MenuCommand(UINT item, bool by_position) {
  if (by_position) {
    // Positions past the end and the separator have no command. By command, an item value of 0
    // finds nothing either, because the separator's zero is skipped.
    if (item >= std::size(kSystemMenuItems) || kSystemMenuItems[item] == 0) return -1;
    return kSystemMenuItems[item];
  }
  for (UINT c : kSystemMenuItems)
    if (c && c == item) return c;
  return -1;
}
}  // namespace

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Log("EnableMenuItem", StringPrintf("%s, 0x%x, 0x%x", H(menu), item, flags));
  auto w = MenuWindow(menu);
  // The result is the previous state, and 0 means that the item was enabled, so failure has to be
  // reported as -1.
  if (!w) return -1;
  int64_t command = MenuCommand(item, flags & MF_BYPOSITION);
  if (command < 0) return -1;
  UINT& state = w->menu_state[static_cast<UINT>(command)];
  UINT previous = state;
  state = flags & (MF_GRAYED | MF_DISABLED);
  return static_cast<BOOL>(previous);
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOW* info) {
  Log("GetMenuItemInfoW", StringPrintf("%s, 0x%x, %d", H(menu), item, by_position));
  auto w = MenuWindow(menu);
  if (!w) return FALSE;
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t command = MenuCommand(item, by_position);
  if (command < 0) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  if (info->fMask & MIIM_STATE) {
    // An item that was not changed yet has no entry; reading it creates one with 0, which means
    // enabled. Grayed and disabled are both reported as MFS_GRAYED.
    UINT state = w->menu_state[static_cast<UINT>(command)];
    info->fState = state ? MFS_GRAYED : 0;
  }
  if (info->fMask & MIIM_ID) info->wID = static_cast<UINT>(command);
  return TRUE;
}

// --- Appearance --------------------------------------------------------------------------

BOOL BringWindowToTop(HWND hwnd) {
  Log("BringWindowToTop", H(hwnd));
  // Besides raising the window this also activates it where possible, since SWP_NOACTIVATE is not
  // given.
  return SetWindowPosImpl(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Log("InvalidateRect", StringPrintf("%s, %s, %d", H(hwnd), rect ? "rect" : "null", erase));
  return Get(hwnd) ? TRUE : FALSE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  Log("SetLayeredWindowAttributes", StringPrintf("%s, 0x%06x, %d, 0x%x", H(hwnd), key, alpha, flags));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  // The attributes can be set just while the window has WS_EX_LAYERED. `SetWindowLongPtrW` resets
  // flags and alpha when that bit is taken away, so adding it again starts opaque.
  if (!(w->ex_style & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  w->layered_key = key;
  w->layered_alpha = alpha;
  w->layered_flags = flags;
  w.reset();
  Announce(hwnd);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  Log("GetLayeredWindowAttributes", H(hwnd));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  if (!(w->ex_style & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (key) *key = w->layered_key;
  if (alpha) *alpha = w->layered_alpha;
  if (flags) *flags = w->layered_flags;
  return TRUE;
}

BOOL SetWindowDisplayAffinity(HWND hwnd, DWORD affinity) {
  Log("SetWindowDisplayAffinity", StringPrintf("%s, 0x%x", H(hwnd), affinity));
  auto w = Get(hwnd);
  if (!w) return FALSE;
  // Excluding a window from capture exists from build 19041 on, so older emulated versions refuse
  // the value. The affinity is stored for `GetWindowDisplayAffinity` to return.
  const bool known = affinity == WDA_NONE || affinity == WDA_MONITOR ||
                     (affinity == WDA_EXCLUDEFROMCAPTURE && S().version.build >= 19041);
  if (!known || IsChild(*w)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  w->affinity = affinity;
  return TRUE;
}

BOOL GetWindowDisplayAffinity(HWND hwnd, DWORD* affinity) {
  Log("GetWindowDisplayAffinity", H(hwnd));
  auto w = Get(hwnd);
  if (!w || !affinity) return FALSE;
  *affinity = w->affinity;
  return TRUE;
}

HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, const void* value, DWORD size) {
  Log("DwmSetWindowAttribute", StringPrintf("%s, %u, %u", H(hwnd), attribute, size));
  // These functions report failure through their HRESULT, so `Lookup` is used and the last error
  // stays untouched. Each settable attribute is four bytes, copied with `memcpy` because the
  // caller's pointer need not be aligned.
  auto w = Lookup(hwnd);
  if (!w) return E_HANDLE;
  if (!value || size != 4) return E_INVALIDARG;
  int32_t v;
  std::memcpy(&v, value, 4);
  switch (attribute) {
    case DWMWA_USE_IMMERSIVE_DARK_MODE: w->dark_mode = v; return S_OK;
    case DWMWA_BORDER_COLOR: w->border_colour = static_cast<COLORREF>(v); return S_OK;
    case DWMWA_SYSTEMBACKDROP_TYPE:
      if (S().version.build < 22621) return E_INVALIDARG;
      w->backdrop = v;
      return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT DwmGetWindowAttribute(HWND hwnd, DWORD attribute, void* value, DWORD size) {
  Log("DwmGetWindowAttribute", StringPrintf("%s, %u, %u", H(hwnd), attribute, size));
  auto w = Lookup(hwnd);
  if (!w) return E_HANDLE;
  if (!value) return E_INVALIDARG;
  if (attribute == DWMWA_CAPTION_BUTTON_BOUNDS) {
    if (size != sizeof(RECT)) return E_INVALIDARG;
    if ((w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU)) return E_FAIL;
    // In window coordinates: close, and maximize and minimize when either
    // box is there, along the top right under the frame.
    RECT f = FrameOf(w->style, w->ex_style, false);
    // The three buttons come together: either box in the style reserves room for all of them. For
    // a thick-framed window 800 wide the right edge is 800 - 8 = 792, the left 792 - 3 * 36 = 684,
    // and the strip runs from 31 - 23 = 8 down to 31.
    const LONG buttons = (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 3 : 1;
    const LONG border = f.left;
    RECT r{0, 0, Width(w->rect) - border, 0};
    r.left = r.right - buttons * Metric(SM_CXSIZE);
    r.top = f.top - Metric(SM_CYCAPTION);
    r.bottom = f.top;
    std::memcpy(value, &r, sizeof r);
    return S_OK;
  }
  if (size != 4) return E_INVALIDARG;
  int32_t v;
  switch (attribute) {
    case DWMWA_USE_IMMERSIVE_DARK_MODE: v = w->dark_mode; break;
    case DWMWA_BORDER_COLOR: v = static_cast<int32_t>(w->border_colour); break;
    case DWMWA_SYSTEMBACKDROP_TYPE: v = w->backdrop; break;
    default: return E_INVALIDARG;
  }
  std::memcpy(value, &v, 4);
  return S_OK;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  Log("CreateSolidBrush", StringPrintf("0x%06x", colour));
  uint64_t id = NewHandle();
  S().brushes[id] = colour & 0xFFFFFF;
  return ToHandle<HBRUSH>(id);
}

BOOL DeleteObject(HANDLE object) {
  Log("DeleteObject", H(object));
  // Brushes are looked up first, then the handle is offered to the bitmap code. Windows and
  // classes still naming a deleted brush are not updated; `BackgroundOf` gives 0 for them from
  // then on.
  if (S().brushes.erase(FromHandle(object))) return TRUE;
  return internal::DeleteBitmap(object) ? TRUE : FALSE;
}

bool GetBrushColor(HBRUSH brush, COLORREF* colour) {
  auto it = S().brushes.find(FromHandle(brush));
  if (it == S().brushes.end()) return false;
  if (colour) *colour = it->second;
  return true;
}

// --- Process-wide ---------------------------------------------------------------------------

int32_t GetSystemMetrics(int32_t index) {
  Log("GetSystemMetrics", StringPrintf("%d", index));
  return Metric(index);
}

DWORD GetSysColor(int32_t index) {
  Log("GetSysColor", StringPrintf("%d", index));
  return SysColour(index);
}

BOOL GetCursorPos(POINT* point) {
  Log("GetCursorPos", "");
  if (!point) return FALSE;
  // The back end is asked on the owning thread alone. Other threads, and a back end that cannot
  // tell, get the position kept in the shared state.
  if (internal::OnShimThread() && GetWindowBackend()->QueryPointer(point)) return TRUE;
  *point = internal::WithShared([](internal::SharedState& s) { return s.cursor; });
  return TRUE;
}

BOOL SetCursorPos(int32_t x, int32_t y) {
  Log("SetCursorPos", StringPrintf("%d, %d", x, y));
  internal::WithShared([&](internal::SharedState& s) { s.cursor = {x, y}; });
  return TRUE;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  Log("MonitorFromWindow", StringPrintf("%s, %u", H(hwnd), flags));
  if (!internal::OnShimThread()) {
    std::optional<RECT> rect = internal::WithShared([&](internal::SharedState& s) -> std::optional<RECT> {
      auto it = s.windows.find(FromHandle(hwnd));
      if (it == s.windows.end()) return std::nullopt;
      auto root = s.windows.find(FromHandle(it->second.root));
      // Off the owning thread a child is located by its top-level window, and by itself if that
      // one is not published. The rectangle is copied out so that the monitor search runs without
      // the lock, which it takes again for the monitor list.
      return (root == s.windows.end() ? it : root)->second.monitor_rect;
    });
    if (!rect) return flags == MONITOR_DEFAULTTONULL ? nullptr : ToHandle<HMONITOR>(1);
    return MonitorForRect(*rect, flags);
  }
  auto w = Lookup(hwnd);
  if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : ToHandle<HMONITOR>(1);
  // A minimized window belongs to the monitor of its restored rectangle.
  return MonitorForRect((w->style & WS_MINIMIZE) ? w->normal : ScreenRect(*w), flags);
}

HMONITOR MonitorFromPoint(POINT p, DWORD flags) {
  Log("MonitorFromPoint", StringPrintf("%d, %d, %u", p.x, p.y, flags));
  // The point becomes a rectangle of one pixel, as an empty one has no overlap with any monitor
  // and would fall into the default handling.
  return MonitorForRect({p.x, p.y, p.x + 1, p.y + 1}, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  Log("MonitorFromRect", StringPrintf("%u", flags));
  if (!rect) return nullptr;
  return MonitorForRect(*rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  Log("GetMonitorInfoW", H(monitor));
  auto list = Monitors();
  uint64_t i = FromHandle(monitor);
  if (!info || info->cbSize < sizeof(MONITORINFO) || i < 1 || i > list.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = list[i - 1].rect;
  info->rcWork = list[i - 1].work;
  info->dwFlags = i == 1 ? MONITORINFOF_PRIMARY : 0;
  // The size field tells which structure the caller passed; the device name is written when there
  // is room for the extended one. At most 31 characters are copied into an array cleared
  // beforehand, which leaves a terminating zero.
  if (info->cbSize >= sizeof(MONITORINFOEXW)) {
    const std::u16string device = u"\\\\.\\DISPLAY" + base::UTF8ToUTF16(std::to_string(i));
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), u'\0');
    std::copy_n(device.begin(), std::min<size_t>(device.size(), 31), ex->szDevice);
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
  Log("EnumDisplayMonitors", "");
  if (dc || clip || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto list = Monitors();
  for (size_t i = 0; i < list.size(); ++i) {
    // The callback gets the address of a copy, so writing to it does not alter the list. Returning
    // zero from the callback ends the enumeration.
    RECT rect = list[i].rect;
    if (!proc(ToHandle<HMONITOR>(i + 1), nullptr, &rect, data)) break;
  }
  return TRUE;
}

UINT GetDpiForWindow(HWND hwnd) {
  Log("GetDpiForWindow", H(hwnd));
  auto w = Get(hwnd);
  if (!w) return 0;
  MonitorDesc m = MonitorOf(MonitorForRect(ScreenRect(*w), MONITOR_DEFAULTTONEAREST));
  // 96 is the unscaled density. A scale of 1.5 gives 144; adding a half rounds to the nearest
  // integer, so 1.1, which is 105.6, becomes 106.
  return static_cast<UINT>(96 * m.scale + 0.5);
}

HANDLE CreateMutexW(void*, BOOL initial_owner, LPCWSTR name) {
  Log("CreateMutexW", StringPrintf("%d, %s", initial_owner, Narrow(name).c_str()));
  std::u16string key = name ? Lower(name) : std::u16string();
  uint64_t id = NewHandle();
  S().mutex_handles[id] = key;
  if (!key.empty()) {
    // Evaluated before the count goes up, or the first handle would already look like a second. A
    // handle is returned in either case and the last error is what tells them apart: two calls for
    // one name give ERROR_SUCCESS, then ERROR_ALREADY_EXISTS. Unnamed mutexes are independent of
    // each other.
    const bool exists = S().mutex_refs[key] > 0 || S().mutexes_elsewhere.count(key);
    ++S().mutex_refs[key];
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  } else {
    SetLastError(ERROR_SUCCESS);
  }
  return ToHandle<HANDLE>(id);
}

BOOL ReleaseMutex(HANDLE mutex) {
  Log("ReleaseMutex", H(mutex));
  // Ownership is not tracked, so releasing succeeds for any open mutex handle, whichever thread
  // holds it.
  if (S().mutex_handles.count(FromHandle(mutex))) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL CloseHandle(HANDLE handle) {
  Log("CloseHandle", H(handle));
  auto it = S().mutex_handles.find(FromHandle(handle));
  if (it == S().mutex_handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Unnamed mutexes have no count to lower. The name must be read before the handle's entry is
  // erased, because `it` refers to that entry.
  if (!it->second.empty() && --S().mutex_refs[it->second] == 0) S().mutex_refs.erase(it->second);
  S().mutex_handles.erase(it);
  return TRUE;
}

namespace {
// Module names compare without case; a name without an extension means a
// library (".dll").
std::u16string ModuleKey(std::u16string_view name) {
  std::u16string key = Lower(name);
  // The dot is looked for from the last slash on, so a folder such as `v1.2` does not pass for an
  // extension. `User32` becomes `user32.dll`, and the directory part, if given, stays in the key.
  size_t slash = key.find_last_of(u"\\/");
  if (key.find(u'.', slash == std::u16string::npos ? 0 : slash) == std::u16string::npos)
    key += u".dll";
  return key;
}
}  // namespace

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  Log("GetModuleHandleExW", StringPrintf("0x%x, %s", flags, Narrow(name).c_str()));
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!name) {  // the process's own module
    *module = ToHandle<HMODULE>(0x140000000ull);
    return TRUE;
  }
  auto it = S().modules.find(ModuleKey(name));
  if (it == S().modules.end()) {
    *module = nullptr;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = ToHandle<HMODULE>(it->second);
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name, &module);
  return module;
}

HHOOK SetWindowsHookExW(int32_t id, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
  Log("SetWindowsHookExW", StringPrintf("%d, %u", id, thread_id));
  if (id != WH_MOUSE_LL) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HHOOK handle = ToHandle<HHOOK>(NewHandle());
  // Inserted in front, so the newest hook runs first. A run already in progress works on its own
  // copy and does not call it.
  S().mouse_hooks.insert(S().mouse_hooks.begin(), std::make_shared<Hook>(Hook{handle, proc}));
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Log("UnhookWindowsHookEx", H(hook));
  auto& hooks = S().mouse_hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if ((*it)->handle == hook) {
      (*it)->removed = true;
      hooks.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK, int32_t code, WPARAM w_param, LPARAM l_param) {
  Log("CallNextHookEx", StringPrintf("%d, 0x%llx", code, static_cast<unsigned long long>(w_param)));
  if (S().hook_frames.empty()) return 0;
  while (true) {
    // The handle argument is ignored: the innermost frame knows which hook comes next. The index
    // advances before the call, so a hook that calls on reaches the next older one. When the chain
    // is used up, or no run is in progress, the result is 0, meaning that the event was not
    // swallowed.
    HookFrame& frame = S().hook_frames.back();
    if (frame.next >= frame.chain.size()) return 0;
    std::shared_ptr<Hook> hook = frame.chain[frame.next++];
    if (hook->removed) continue;
    return hook->proc(code, w_param, l_param);
  }
}

WindowsVersion GetWindowsVersion() {
  Log("GetWindowsVersion", "");
  return S().version;
}

// --- The shim's own controls -------------------------------------------------------------------

MonitorDesc DefaultMonitor() {
  MonitorDesc m;
  m.rect = {0, 0, 1920, 1080};
  m.work = {0, 0, 1920, 1080 - 40};
  m.scale = 1.0;
  return m;
}

namespace {
RECT TaskbarRect() {
  MonitorDesc m = Monitors()[0];
  // The taskbar is whatever strip the work area leaves free, tried at the bottom, top, left and
  // right. The default monitor gives {0, 1040, 1920, 1080}. If the work area fills the monitor the
  // result is a strip of no height at the bottom edge.
  if (m.work.bottom < m.rect.bottom) return {m.rect.left, m.work.bottom, m.rect.right, m.rect.bottom};
  if (m.work.top > m.rect.top) return {m.rect.left, m.rect.top, m.rect.right, m.work.top};
  if (m.work.left > m.rect.left) return {m.rect.left, m.rect.top, m.work.left, m.rect.bottom};
  if (m.work.right < m.rect.right) return {m.work.right, m.rect.top, m.rect.right, m.rect.bottom};
  return {m.rect.left, m.rect.bottom, m.rect.right, m.rect.bottom};
}

LRESULT TaskbarProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

HWND MakeShellWindow(std::u16string_view class_name, const RECT& rect) {
  auto w = std::make_shared<Window>();
  HWND hwnd = ToHandle<HWND>(NewHandle());
  w->hwnd = hwnd;
  w->class_name = class_name;
  w->proc = TaskbarProc;
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS;
  w->ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  w->rect = w->client = w->normal = rect;
  // Marks the window as the shell's: `Announce` leaves it out, `CanActivate` refuses it, and
  // `Publish` is called directly so that other threads can find it. It goes to the front of the
  // z-order without partitioning, since it is itself topmost.
  w->system = true;
  S().windows[FromHandle(hwnd)] = w;
  S().zorder.insert(S().zorder.begin(), hwnd);
  Publish(hwnd);
  return hwnd;
}

// The shell's taskbar: a top-most tool window over the primary monitor's
// strip outside its work area (or the strip the shell state sets). Made
// without messages or log entries.
void EnsureTaskbar() {
  // The lookup matters because the taskbar can be destroyed like any window. The next call then
  // makes a new one with a new handle, so do not keep the old handle.
  if (S().taskbar && Lookup(S().taskbar)) return;
  RECT rect = TaskbarRect();
  internal::TaskbarRectOverride(&rect);
  S().taskbar = MakeShellWindow(kTaskbarClassName, rect);
}
}  // namespace

void SetMonitorSource(const MonitorSource* source) {
  Log("SetMonitorSource", "");
  // The pointer is kept and not owned: the source must stay alive until another one, or null, is
  // set. Null brings the default monitor back.
  S().monitor_source = source;
  EnsureTaskbar();
  internal::UpdateShellWindows();
}

std::vector<MonitorDesc> GetMonitorsForTesting() { return Monitors(); }
void SetSystemMetricForTesting(int32_t index, int32_t value) { S().metric_overrides[index] = value; }
void SetSysColorForTesting(int32_t index, COLORREF colour) { S().colour_overrides[index] = colour; }
void SetWindowsVersionForTesting(WindowsVersion version) { S().version = version; }
// The name is normalised as in `GetModuleHandleExW`, so `foo` and `FOO.dll` are one module. Adding
// it again replaces its handle.
void AddLoadedModuleForTesting(std::u16string_view name) { S().modules[ModuleKey(name)] = NewHandle(); }
void HoldMutexElsewhereForTesting(std::u16string_view name) {
  S().mutexes_elsewhere.insert(Lower(name));
}

void SetCallLogEnabled(bool enabled) {
  g_call_log_enabled.store(enabled, std::memory_order_relaxed);
}
std::vector<std::string> CallLog() {
  return internal::WithShared([](internal::SharedState& s) { return s.log; });
}
void ClearCallLog() {
  internal::WithShared([](internal::SharedState& s) { s.log.clear(); });
}
std::vector<std::string> CallsNamed(std::string_view name) {
  std::vector<std::string> out;
  // The parenthesis belongs to the prefix, so asking for `GetWindow` does not also find
  // `GetWindowRect`. From `IsWindow(0x100)` the prefix and the closing parenthesis are cut away,
  // leaving `0x100`.
  std::string prefix = std::string(name) + "(";
  for (const auto& entry : CallLog())
    if (entry.compare(0, prefix.size(), prefix) == 0)
      out.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
  return out;
}

std::vector<HWND> TopLevelWindowsInZOrder() {
  EnsureTaskbar();
  return S().zorder;
}

HWND GetTaskbarWindow() {
  EnsureTaskbar();
  return S().taskbar;
}

void FailWindowCreationForTesting(std::u16string_view class_name, bool fail) {
  // Names are stored as given and compared with the registered spelling, so unlike most class
  // lookups this one depends on case.
  if (fail)
    S().failing_classes.insert(std::u16string(class_name));
  else
    S().failing_classes.erase(std::u16string(class_name));
}

void ResetForTesting() {
  // Windows are destroyed properly first, so their procedures and the back end still hear of it.
  // Message-only windows are added because the z-order lacks them; children go with their parents.
  // Destroying one window may take others along, hence the lookup before each.
  std::vector<HWND> all = S().zorder;
  for (auto& [key, w] : S().windows)
    if (w->message_only) all.push_back(w->hwnd);
  for (HWND h : all)
    if (Lookup(h)) DestroyImpl(h);
  S().windows.clear();
  S().zorder.clear();
  State& s = S();
  // The object is overwritten in place and not replaced, so references obtained from `S()` stay
  // valid. This also drops overrides, held mutex names and the version set by tests; the handle
  // counter lives outside and keeps counting.
  s = State();
  internal::BindShimThread();
  internal::WithShared([](internal::SharedState& shared) { shared = internal::SharedState(); });
  internal::ResetShellForTesting();
  internal::ResetNotifyIconsForTesting();
  internal::ResetGdiForTesting();
  internal::ResetTaskbarListForTesting();
  internal::ResetPropertyStoresForTesting();
  internal::ResetHotKeysForTesting();
  t_last_error = 0;
}

namespace internal {

uint64_t NewHandleId() { return NewHandle(); }
void LogCall(const char* name, const std::string& args) { Log(name, args); }

// The drivers' way into the hook chain: runs the low-level mouse hooks,
// newest first; true when one of them swallowed the event.
bool RunMouseHooks(WPARAM message, MSLLHOOKSTRUCT* data) {
  if (S().mouse_hooks.empty()) return false;
  // The copy in the frame keeps the walk steady when a hook is added or removed while it runs.
  // Frames form a stack, so a hook that triggers another mouse event starts a walk of its own and
  // the outer one resumes afterwards.
  S().hook_frames.push_back({S().mouse_hooks, 0});
  LRESULT result = CallNextHookEx(nullptr, HC_ACTION, message, Ptr(data));
  S().hook_frames.pop_back();
  return result != 0;
}

MINMAXINFO DefaultMinMaxInfoFor(HWND hwnd) {
  auto w = Lookup(hwnd);
  return w ? DefaultMinMaxInfo(*w) : MINMAXINFO{};
}

bool IsSystemWindow(HWND hwnd) {
  auto w = Lookup(hwnd);
  return w && w->system;
}

HWND CreateShellWindow(std::u16string_view class_name, const RECT& rect) {
  return MakeShellWindow(class_name, rect);
}

void SetShellWindowRect(HWND hwnd, const RECT& rect) {
  auto w = Lookup(hwnd);
  // Restricted to the shell's windows. The rectangle is set without messages or activation and
  // then published, so other threads see the new place.
  if (!w || !w->system) return;
  w->rect = w->client = w->normal = rect;
  w.reset();
  Publish(hwnd);
}

// The strip computed from the primary monitor alone, without the override that `EnsureTaskbar`
// applies.
RECT DefaultTaskbarRect() { return TaskbarRect(); }
HWND TaskbarWindow() {
  EnsureTaskbar();
  return S().taskbar;
}

}  // namespace internal

}  // namespace platform::win
