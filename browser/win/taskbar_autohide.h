// On which edges of a monitor an auto-hiding taskbar (or another auto-hide
// app bar) sits, so that a maximized window leaves a strip there to reveal
// it. The views delegate answers at once from a per-monitor cache and asks
// the shell again on a worker; when the answer changed, the caller's
// callback recomputes the window's frame.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/views/views_delegate.h"
#include "platform/win/types.h"

namespace brivanel {

// The toolkit's edge bits.
inline constexpr int32_t kAutohideEdgeTop = platform::views::ViewsDelegate::kEdgeTop;
inline constexpr int32_t kAutohideEdgeLeft = platform::views::ViewsDelegate::kEdgeLeft;
inline constexpr int32_t kAutohideEdgeBottom = platform::views::ViewsDelegate::kEdgeBottom;
inline constexpr int32_t kAutohideEdgeRight = platform::views::ViewsDelegate::kEdgeRight;

// Whether the shell has an auto-hide bar on the app-bar edge `edge`
// (ABE_LEFT 0, ABE_TOP 1, ABE_RIGHT 2, ABE_BOTTOM 3) of `monitor`. Safe on
// a worker thread.
bool MonitorHasAutohideTaskbarForEdge(platform::win::UINT edge, platform::win::HMONITOR monitor);
// The edge bits of every edge of `monitor` with an auto-hide bar.
int32_t ComputeAutohideEdges(platform::win::HMONITOR monitor);

class TaskbarAutohideEdges {
 public:
  // `worker` runs the shell queries; without one, the process's thread
  // pool does (and without a pool, no query is made).
  explicit TaskbarAutohideEdges(std::shared_ptr<platform::base::TaskRunner> worker = nullptr);
  ~TaskbarAutohideEdges();
  TaskbarAutohideEdges(const TaskbarAutohideEdges&) = delete;
  TaskbarAutohideEdges& operator=(const TaskbarAutohideEdges&) = delete;

  // The cached edges of `monitor` (bottom on first use). For a monitor, and
  // unless a callback is running, the shell is asked again on the worker;
  // `callback` runs on this sequence if that answer differs. Otherwise the
  // callback is dropped. Call on the UI thread.
  int32_t GetAppbarAutohideEdges(platform::win::HMONITOR monitor, platform::base::OnceClosure callback);

 private:
  void OnAutohideEdgesComputed(platform::base::OnceClosure callback, platform::win::HMONITOR monitor,
                               int32_t returned_edges, int32_t edges);
  // The cache entry of `monitor`, made with `initial` when missing.
  int32_t& Entry(platform::win::HMONITOR monitor, int32_t initial);

  std::shared_ptr<platform::base::TaskRunner> worker_;
  // Sorted by handle value.
  std::vector<std::pair<platform::win::HMONITOR, int32_t>> edges_;
  bool in_callback_ = false;
  platform::base::WeakPtrFactory<TaskbarAutohideEdges> weak_factory_{this};
};

}  // namespace brivanel
