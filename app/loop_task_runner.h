// A task runner on a libuv loop, for a thread whose only loop is Node.js's
// own (the run-as-Node road): each task becomes a one-shot timer on the
// loop. Tasks may be posted from any thread; those from other threads are
// queued under a lock and the loop is woken to start their timers, since
// libuv handles belong to the loop's thread alone.
//
// A task with a finite delay keeps the loop alive until it has run, as a
// script timer would; one with the infinite delay never runs and does not
// keep the loop alive. Shutdown (on the loop's thread) destroys every task
// not yet run; posting afterwards fails.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <uv.h>

#include "platform/base/task_runner.h"

namespace brivanel {

class LoopTaskRunner : public platform::base::SingleThreadTaskRunner {
 public:
  // On the loop's thread, which becomes the runner's.
  static std::shared_ptr<LoopTaskRunner> Create(uv_loop_t* loop);
  ~LoopTaskRunner() override;

  bool RunsTasksInCurrentSequence() const override;

  // On the loop's thread: closes the handles (freed when the loop next
  // runs) and destroys the waiting tasks unrun.
  void Shutdown();

  // The whole milliseconds libuv waits for `delay`: negative delays count
  // as zero.
  static uint64_t TimeoutFor(platform::base::TimeDelta delay);

  size_t pending_count_for_testing() const { return timers_.size() + never_.size(); }

 protected:
  bool PostDelayedTaskImpl(const platform::base::Location& from_here,
                           platform::base::OnceClosure task, platform::base::TimeDelta delay,
                           bool nestable) override;

 private:
  struct Queued {
    platform::base::OnceClosure task;
    platform::base::TimeDelta delay;
  };

  explicit LoopTaskRunner(uv_loop_t* loop);

  // Loop thread.
  void StartTask(platform::base::OnceClosure task, platform::base::TimeDelta delay);
  static void OnWake(uv_async_t* handle);
  static void OnTimer(uv_timer_t* handle);

  uv_loop_t* const loop_;
  const std::thread::id thread_;

  // Posts from other threads, until the loop takes them.
  mutable std::mutex lock_;
  std::vector<Queued> incoming_;
  bool shut_down_ = false;
  uv_async_t* wake_ = nullptr;

  // Loop thread: each running timer with its task, and the tasks that are
  // never due.
  std::map<uv_timer_t*, platform::base::OnceClosure> timers_;
  std::vector<platform::base::OnceClosure> never_;
};

}  // namespace brivanel
