/*
 * Tells which edges of a monitor hold an auto-hiding bar, at once from a cache and then afresh
 * from the shell. GetAppbarAutohideEdges returns the cached bits and posts ComputeAutohideEdges,
 * which uses no object state, to a worker. The reply reaches OnAutohideEdgesComputed, which stores
 * the new bits and runs the callback only if they differ from what that call had returned.
 */
#include "browser/win/taskbar_autohide.h"

#include <algorithm>

#include "platform/base/thread_pool.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;
namespace base = platform::base;

bool MonitorHasAutohideTaskbarForEdge(win::UINT edge, win::HMONITOR monitor) {
  // The bar on that edge of this very monitor: the extended query takes
  // the monitor's rectangle (the plain one only knows the primary monitor).
  win::APPBARDATA data{};
  data.cbSize = sizeof data;
  data.uEdge = edge;
  data.hWnd = win::GetForegroundWindow();
  win::MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!win::GetMonitorInfoW(monitor, &info)) return false;
  data.rc = info.rcMonitor;
  auto bar = reinterpret_cast<win::HWND>(win::SHAppBarMessage(win::ABM_GETAUTOHIDEBAREX, &data));

  // The message's result is a window handle in integer form, and zero or a handle that is no
  // longer a window leads to the second way of asking.
  if (!win::IsWindow(bar)) {
    bar = nullptr;
    // The taskbar does not always answer as an app bar: ask for it.
    win::APPBARDATA state{};
    state.cbSize = sizeof state;
    if (!(win::SHAppBarMessage(win::ABM_GETSTATE, &state) & win::ABS_AUTOHIDE)) return false;
    win::HWND taskbar = win::FindWindowW(win::kTaskbarClassName, nullptr);
    if (!win::IsWindow(taskbar)) return false;
    win::APPBARDATA position{};
    position.cbSize = sizeof position;
    if (win::SHAppBarMessage(win::ABM_GETTASKBARPOS, &position) && position.uEdge == edge)
      bar = taskbar;
  }
  if (!bar) return false;
  // The fallback finds the taskbar without regard to the monitor, so its place is checked here. If
  // the bar is nearest to another monitor, the one under the cursor decides.
  if (win::MonitorFromWindow(bar, win::MONITOR_DEFAULTTONEAREST) == monitor) return true;
  win::POINT cursor{};
  win::GetCursorPos(&cursor);
  return win::MonitorFromPoint(cursor, win::MONITOR_DEFAULTTONEAREST) == monitor;
}

// The shell's edge numbers run from 0 to 3 and are not bits (left is 0), so each is asked for
// alone and mapped to a toolkit bit.
int32_t ComputeAutohideEdges(win::HMONITOR monitor) {
  int32_t edges = 0;
  if (MonitorHasAutohideTaskbarForEdge(win::ABE_TOP, monitor)) edges |= kAutohideEdgeTop;
  if (MonitorHasAutohideTaskbarForEdge(win::ABE_LEFT, monitor)) edges |= kAutohideEdgeLeft;
  if (MonitorHasAutohideTaskbarForEdge(win::ABE_RIGHT, monitor)) edges |= kAutohideEdgeRight;
  if (MonitorHasAutohideTaskbarForEdge(win::ABE_BOTTOM, monitor)) edges |= kAutohideEdgeBottom;
  return edges;
}

TaskbarAutohideEdges::TaskbarAutohideEdges(std::shared_ptr<base::TaskRunner> worker)
    : worker_(std::move(worker)) {}

TaskbarAutohideEdges::~TaskbarAutohideEdges() = default;

int32_t& TaskbarAutohideEdges::Entry(win::HMONITOR monitor, int32_t initial) {
  auto it = std::lower_bound(edges_.begin(), edges_.end(), monitor,
                             [](const auto& entry, win::HMONITOR m) {
                               return reinterpret_cast<uintptr_t>(entry.first) <
                                      reinterpret_cast<uintptr_t>(m);
                             });
  if (it == edges_.end() || it->first != monitor) it = edges_.insert(it, {monitor, initial});
  // The reference points into the vector and holds only until the next insertion; the callers use
  // it at once.
  return it->second;
}

int32_t TaskbarAutohideEdges::GetAppbarAutohideEdges(win::HMONITOR monitor,
                                                     base::OnceClosure callback) {
  const int32_t cached = Entry(monitor, kAutohideEdgeBottom);
  // During a callback a nested call gets the cached bits alone, so a callback that asks for the
  // edges cannot start another round of queries.
  if (monitor && !in_callback_) {
    std::shared_ptr<base::TaskRunner> worker = worker_;
    if (!worker && base::ThreadPool::Get()) worker = base::ThreadPool::Get()->task_runner();
    if (worker) {
      worker->PostTaskAndReplyWithResult(
          base::BindOnce(&ComputeAutohideEdges, monitor),
          base::BindOnce(&TaskbarAutohideEdges::OnAutohideEdgesComputed,
                         weak_factory_.GetWeakPtr(), std::move(callback), monitor, cached));
    }
  }
  return cached;
}

void TaskbarAutohideEdges::OnAutohideEdgesComputed(base::OnceClosure callback,
                                                   win::HMONITOR monitor, int32_t returned_edges,
                                                   int32_t edges) {
  // Stored before the callback runs, so that a nested call already sees the new bits.
  Entry(monitor, edges) = edges;
  if (edges == returned_edges) return;
  const bool was_in_callback = in_callback_;
  in_callback_ = true;
  base::WeakPtr<TaskbarAutohideEdges> alive = weak_factory_.GetWeakPtr();
  std::move(callback).Run();
  // The callback may destroy this object, so the flag is put back only if the weak pointer still
  // holds.
  if (alive) in_callback_ = was_in_callback;
}

}  // namespace brivanel
