/*
 * Answers taskbar and app-bar questions from a small record kept under the shared mutex, and holds
 * flash requests and the process's application id beside it. SetTaskbarStateForTesting changes the
 * record and then has UpdateShellWindows recompute the rectangles and move the shell windows;
 * SHAppBarMessage reads the record together with the published windows. Callbacks given to
 * WithShell only read or copy data, and calls into the rest of the shim are made after the lock is
 * released.
 */
#include "platform/win/shell.h"

#include <map>
#include <optional>
#include <vector>

#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shared_state.h"
#include "platform/win/shim.h"

namespace platform::win {

namespace {

constexpr char16_t kAppBarClassName[] = u"ShimAutoHideAppBar";
constexpr LONG kHiddenBarThickness = 2;
constexpr LONG kTaskbarThickness = 40;

struct AppBar {
  HWND hwnd;
  size_t monitor;
  UINT edge;
};

// Read by any thread: guarded by the shared mutex.
struct ShellState {
  bool auto_hide = false;
  std::optional<UINT> edge;
  std::vector<AppBar> bars;
};

ShellState& ShellUnlocked() {
  static ShellState* state = new ShellState();
  return *state;
}
template <typename F>
auto WithShell(F&& f) {
  // One lock covers both records. The mutex is not recursive, so a callback that calls WithShell,
  // WithShared or anything else taking SharedMutex would lock it twice on one thread.
  return internal::WithShared([&](internal::SharedState& shared) { return f(ShellUnlocked(), shared); });
}

// Flash requests: the shim's thread only.
std::map<HWND, FLASHWINFO>& Flashes() {
  static auto* flashes = new std::map<HWND, FLASHWINFO>();
  return *flashes;
}

// A strip lies inside the monitor and spans its full side: on {0, 0, 1920, 1080}, ABE_BOTTOM with
// thickness 40 gives {0, 1040, 1920, 1080}. An unknown edge is treated as the bottom one.
RECT EdgeStrip(const RECT& m, UINT edge, LONG thickness) {
  switch (edge) {
    case ABE_LEFT: return {m.left, m.top, m.left + thickness, m.bottom};
    case ABE_TOP: return {m.left, m.top, m.right, m.top + thickness};
    case ABE_RIGHT: return {m.right - thickness, m.top, m.right, m.bottom};
    default: return {m.left, m.bottom - thickness, m.right, m.bottom};
  }
}

// The edge of the primary monitor that its work area leaves free.
UINT DerivedTaskbarEdge() {
  // Needs at least one monitor. The tests run top, left, right, and the bottom is also the answer
  // when the work area fills the whole monitor.
  MonitorDesc m = GetMonitorsForTesting()[0];
  return m.work.top > m.rect.top       ? ABE_TOP
         : m.work.left > m.rect.left   ? ABE_LEFT
         : m.work.right < m.rect.right ? ABE_RIGHT
                                       : ABE_BOTTOM;
}

// Monitor handles are the monitor's index plus one (shim.cc).
size_t MonitorIndex(HMONITOR monitor) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(monitor);
  // A null handle counts as the primary monitor, index 0; handle 2 gives index 1.
  return handle == 0 ? 0 : handle - 1;
}

}  // namespace

UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data) {
  internal::LogCall("SHAppBarMessage", base::StringPrintf("0x%x", message));
  if (!data || data->cbSize != sizeof(APPBARDATA)) return 0;
  switch (message) {
    case ABM_GETSTATE: {
      const bool auto_hide = WithShell([](ShellState& s, internal::SharedState&) { return s.auto_hide; });
      return ABS_ALWAYSONTOP | (auto_hide ? ABS_AUTOHIDE : 0);
    }
    case ABM_GETTASKBARPOS: {
      // TaskbarWindow is called only on the owning thread; other threads find the window by its
      // class name.
      HWND taskbar = internal::OnShimThread() ? internal::TaskbarWindow()
                                              : FindWindowW(kTaskbarClassName, nullptr);
      std::optional<UINT> edge;
      std::optional<RECT> rect = WithShell([&](ShellState& s, internal::SharedState& shared) {
        edge = s.edge;
        // The handle is looked up rather than trusted: a window that is no longer published yields
        // no rectangle, and the message then answers FALSE without touching the caller's fields.
        auto it = shared.windows.find(reinterpret_cast<uintptr_t>(taskbar));
        return it == shared.windows.end() ? std::nullopt : std::optional<RECT>(it->second.monitor_rect);
      });
      if (!taskbar || !rect) return FALSE;
      data->hWnd = taskbar;
      data->rc = *rect;
      // No edge is stored until one is set explicitly, so it is worked out from the work area
      // here, after the lock has been released.
      data->uEdge = edge ? *edge : DerivedTaskbarEdge();
      return TRUE;
    }
    case ABM_GETAUTOHIDEBAR:
    case ABM_GETAUTOHIDEBAREX: {
      const UINT edge = data->uEdge;
      const size_t monitor = message == ABM_GETAUTOHIDEBAR
                                 ? 0
                                 : MonitorIndex(MonitorFromRect(&data->rc, MONITOR_DEFAULTTONEAREST));
      // A bar's record stays in the list after its window is destroyed. The check against the
      // published windows keeps such a bar from being answered and lets its edge count as free.
      HWND bar = WithShell([&](ShellState& s, internal::SharedState& shared) -> HWND {
        for (const AppBar& b : s.bars)
          if (b.monitor == monitor && b.edge == edge &&
              shared.windows.count(reinterpret_cast<uintptr_t>(b.hwnd)))
            return b.hwnd;
        return nullptr;
      });
      return reinterpret_cast<UINT_PTR>(bar);
    }
    default:
      return 0;
  }
}

BOOL FlashWindowEx(const FLASHWINFO* info) {
  internal::LogCall("FlashWindowEx", info ? base::StringPrintf("%s, 0x%x, %u, %u",
                                                               HandleText(info->hwnd).c_str(),
                                                               info->dwFlags, info->uCount,
                                                               info->dwTimeout)
                                          : "null");
  if (!info || info->cbSize != sizeof(FLASHWINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(info->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const BOOL was_active = GetActiveWindow() == info->hwnd ? TRUE : FALSE;
  // FLASHW_STOP is 0, so it can only be recognised by equality, not by a bit test. Any other flags
  // replace the window's earlier request.
  if (info->dwFlags == FLASHW_STOP)
    Flashes().erase(info->hwnd);
  else
    Flashes()[info->hwnd] = *info;
  return was_active;
}

bool GetFlashStateForTesting(HWND hwnd, FLASHWINFO* info) {
  auto it = Flashes().find(hwnd);
  if (it == Flashes().end()) return false;
  // An entry can outlive its window, so it is dropped on the first query after the window has
  // gone.
  if (!IsWindow(hwnd)) {
    Flashes().erase(it);
    return false;
  }
  if (info) *info = it->second;
  return true;
}

void SetTaskbarStateForTesting(bool auto_hide, UINT edge) {
  if (edge > ABE_BOTTOM) return;
  WithShell([&](ShellState& s, internal::SharedState&) {
    s.auto_hide = auto_hide;
    s.edge = edge;
  });
  // Must stay outside the callback above: UpdateShellWindows takes the same mutex through
  // TaskbarRectOverride.
  internal::UpdateShellWindows();
}

HWND AddAutoHideAppBarForTesting(size_t monitor_index, UINT edge) {
  std::vector<MonitorDesc> monitors = GetMonitorsForTesting();
  if (monitor_index >= monitors.size() || edge > ABE_BOTTOM) return nullptr;
  APPBARDATA probe{};
  probe.cbSize = sizeof probe;
  probe.uEdge = edge;
  probe.rc = monitors[monitor_index].rect;
  // Asking through the public message applies the same liveness test, so an edge whose bar was
  // destroyed can be given a new one.
  if (SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &probe)) return nullptr;
  HWND hwnd = internal::CreateShellWindow(
      kAppBarClassName, EdgeStrip(monitors[monitor_index].rect, edge, kHiddenBarThickness));
  WithShell([&](ShellState& s, internal::SharedState&) { s.bars.push_back({hwnd, monitor_index, edge}); });
  return hwnd;
}

namespace internal {

void TaskbarRectOverride(RECT* rect) {
  bool auto_hide = false;
  std::optional<UINT> edge = WithShell([&](ShellState& s, SharedState&) {
    auto_hide = s.auto_hide;
    return s.edge;
  });
  // With no explicit edge the caller's rectangle is left as it was, so the default taskbar
  // position stands.
  if (!edge) return;
  *rect = EdgeStrip(GetMonitorsForTesting()[0].rect, *edge,
                    auto_hide ? kHiddenBarThickness : kTaskbarThickness);
}

void UpdateShellWindows() {
  RECT rect = DefaultTaskbarRect();
  TaskbarRectOverride(&rect);
  SetShellWindowRect(TaskbarWindow(), rect);
  // The bars are copied so that SetShellWindowRect runs without the lock. A bar whose monitor
  // index is now past the end of the list keeps its old rectangle.
  std::vector<AppBar> bars = WithShell([](ShellState& s, SharedState&) { return s.bars; });
  std::vector<MonitorDesc> monitors = GetMonitorsForTesting();
  for (const AppBar& b : bars)
    if (b.monitor < monitors.size())
      SetShellWindowRect(b.hwnd, EdgeStrip(monitors[b.monitor].rect, b.edge, kHiddenBarThickness));
}

void ResetShellForTesting() {
  // Clears the stored edge as well, so the derived edge applies again. No window is moved here,
  // and the application id has its own reset.
  WithShell([](ShellState& s, SharedState&) { s = ShellState(); });
  Flashes().clear();
}

}  // namespace internal

namespace {
// The longest id the shell accepts.
constexpr size_t kMaxAppUserModelIdLength = 128;

std::optional<std::u16string>& ExplicitAppUserModelId() {
  static std::optional<std::u16string>* id = new std::optional<std::u16string>();
  return *id;
}
}  // namespace

HRESULT SetCurrentProcessExplicitAppUserModelID(LPCWSTR id) {
  // A null id becomes an empty string, so one check below refuses both, and the log call has text
  // to convert either way.
  std::u16string text = id ? std::u16string(id) : std::u16string();
  internal::LogCall("SetCurrentProcessExplicitAppUserModelID", base::UTF16ToUTF8(text));
  // The length is in UTF-16 units: 128 pass, 129 do not. A refused id leaves the earlier one in
  // place.
  if (text.empty() || text.size() > kMaxAppUserModelIdLength) return E_INVALIDARG;
  std::lock_guard lock(internal::SharedMutex());
  ExplicitAppUserModelId() = std::move(text);
  return S_OK;
}

HRESULT GetCurrentProcessExplicitAppUserModelID(std::u16string* id) {
  std::lock_guard lock(internal::SharedMutex());
  const std::optional<std::u16string>& stored = ExplicitAppUserModelId();
  if (!stored) return E_FAIL;
  // A null pointer is allowed and merely asks whether an id is set.
  if (id) *id = *stored;
  return S_OK;
}

void ResetAppUserModelIdForTesting() {
  std::lock_guard lock(internal::SharedMutex());
  ExplicitAppUserModelId().reset();
}

}  // namespace platform::win
