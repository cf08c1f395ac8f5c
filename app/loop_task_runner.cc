/*
 * Runs posted tasks as one-shot timers on a libuv loop. A post on the loop's thread starts its
 * timer directly; one from another thread goes into a locked queue, and the async handle wakes the
 * loop to start it. Timers and never-due tasks are touched on the loop's thread alone, while the
 * queue and the wake handle are shared under the lock. Shutdown must run on that thread before the
 * last reference goes.
 */
#include "app/loop_task_runner.h"

#include "platform/base/logging.h"

namespace brivanel {

namespace base = platform::base;

std::shared_ptr<LoopTaskRunner> LoopTaskRunner::Create(uv_loop_t* loop) {
  return std::shared_ptr<LoopTaskRunner>(new LoopTaskRunner(loop));
}

// The handle is allocated apart from the runner because libuv uses its memory until the close
// callback has run, which may be after the runner is destroyed.
LoopTaskRunner::LoopTaskRunner(uv_loop_t* loop)
    : loop_(loop), thread_(std::this_thread::get_id()), wake_(new uv_async_t()) {
  CHECK_EQ(uv_async_init(loop_, wake_, &LoopTaskRunner::OnWake), 0);
  wake_->data = this;
  // Waiting for another thread's post is no reason to keep the loop alive.
  uv_unref(reinterpret_cast<uv_handle_t*>(wake_));
}

LoopTaskRunner::~LoopTaskRunner() {
  // The last reference may go on any thread, where no handle may be touched.
  CHECK(shut_down_) << "a loop task runner must be shut down on its loop's thread";
}

bool LoopTaskRunner::RunsTasksInCurrentSequence() const {
  return std::this_thread::get_id() == thread_;
}

uint64_t LoopTaskRunner::TimeoutFor(base::TimeDelta delay) {
  // The division drops the fraction: 1999 microseconds give 1 millisecond, and 400 give 0.
  if (delay.InMicroseconds() <= 0) return 0;
  return static_cast<uint64_t>(delay.InMicroseconds() / 1000);
}

bool LoopTaskRunner::PostDelayedTaskImpl(const base::Location&, base::OnceClosure task,
                                         base::TimeDelta delay, bool) {
  if (RunsTasksInCurrentSequence()) {
    // Read without the lock, since only Shutdown writes the flag, and it does so on this same
    // thread.
    if (shut_down_) return false;
    StartTask(std::move(task), delay);
    return true;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (shut_down_) return false;
  // The delay is stored as given and starts to count only when OnWake starts the timer.
  incoming_.push_back({std::move(task), delay});
  // Under the lock: Shutdown closes the handle under it too.
  uv_async_send(wake_);
  return true;
}

void LoopTaskRunner::StartTask(base::OnceClosure task, base::TimeDelta delay) {
  // Tested before TimeoutFor, which would turn the infinite delay into an ordinary timeout. The
  // closure is kept so that Shutdown destroys it.
  if (delay.is_max()) {
    never_.push_back(std::move(task));
    return;
  }
  auto* timer = new uv_timer_t();
  CHECK_EQ(uv_timer_init(loop_, timer), 0);
  timer->data = this;
  timers_.emplace(timer, std::move(task));
  CHECK_EQ(uv_timer_start(timer, &LoopTaskRunner::OnTimer, TimeoutFor(delay), 0), 0);
}

void LoopTaskRunner::OnWake(uv_async_t* handle) {
  auto* self = static_cast<LoopTaskRunner*>(handle->data);
  // libuv may merge several sends into one callback, so the whole queue is taken each time.
  // Posting threads wait only for the swap, not for the timers to start.
  std::vector<Queued> incoming;
  {
    std::lock_guard<std::mutex> hold(self->lock_);
    incoming.swap(self->incoming_);
  }
  for (Queued& queued : incoming) self->StartTask(std::move(queued.task), queued.delay);
}

void LoopTaskRunner::OnTimer(uv_timer_t* handle) {
  auto* self = static_cast<LoopTaskRunner*>(handle->data);
  auto it = self->timers_.find(handle);
  if (it == self->timers_.end()) return;
  // The task is moved out and its entry erased before it runs, so it may post or even call
  // Shutdown, which then cannot close this timer a second time.
  base::OnceClosure task = std::move(it->second);
  self->timers_.erase(it);
  uv_close(reinterpret_cast<uv_handle_t*>(handle),
           [](uv_handle_t* closed) { delete reinterpret_cast<uv_timer_t*>(closed); });
  CHECK(task) << "a loop task without its closure";
  std::move(task).Run();
}

void LoopTaskRunner::Shutdown() {
  CHECK(RunsTasksInCurrentSequence());
  std::vector<Queued> incoming;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (shut_down_) return;
    shut_down_ = true;
    incoming.swap(incoming_);
    uv_close(reinterpret_cast<uv_handle_t*>(wake_),
             [](uv_handle_t* closed) { delete reinterpret_cast<uv_async_t*>(closed); });
    wake_ = nullptr;
  }
  // Swapped out first, so that the member map is already empty while the closures are destroyed.
  std::map<uv_timer_t*, base::OnceClosure> timers;
  timers.swap(timers_);
  for (auto& [timer, task] : timers) {
    uv_close(reinterpret_cast<uv_handle_t*>(timer),
             [](uv_handle_t* closed) { delete reinterpret_cast<uv_timer_t*>(closed); });
  }
  // Destroyed here, unrun; destroying one may post, which now fails.
  timers.clear();
  never_.clear();
  incoming.clear();
}

}  // namespace brivanel
