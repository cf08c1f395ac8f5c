// Running tasks on the current thread.
//
// SingleThreadTaskExecutor gives the thread a task queue, a MessagePump and
// a current SingleThreadTaskRunner (SingleThreadTaskRunner::
// GetCurrentDefault()). main() makes one; every platform::base::Thread has
// one. Tasks still queued when it is destroyed are destroyed unrun, and
// posting afterwards fails.
//
// RunLoop runs that queue until told to quit:
//
//   RunLoop run_loop;
//   StartSomething(run_loop.QuitClosure());   // may quit from any thread
//   run_loop.Run();
//
// Order: tasks posted without delay run in posting order; delayed tasks run
// when due, in due order, equal due times in posting order; a delayed task
// that falls due is queued behind the tasks already waiting.
//
// Nesting: a task may run another RunLoop (say, for a modal dialog). The
// nested loop runs tasks as usual, except non-nestable ones (PostNonNestable-
// Task), which wait until control is back in the outermost loop. Quitting the
// nested loop returns to the task that ran it; the outer loop goes on. An
// outer loop told to quit while a nested one runs quits once that returns.
#pragma once

#include <memory>

#include "platform/base/callback.h"
#include "platform/base/message_pump.h"
#include "platform/base/observer_list.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"

namespace platform::base {

namespace internal {
class ThreadController;
}

// Sees every task the thread runs, nested ones included.
class TaskObserver {
 public:
  virtual void WillProcessTask(const PendingTask& task) = 0;
  virtual void DidProcessTask(const PendingTask& task) = 0;

 protected:
  virtual ~TaskObserver() = default;
};

class SingleThreadTaskExecutor {
 public:
  SingleThreadTaskExecutor();
  ~SingleThreadTaskExecutor();
  SingleThreadTaskExecutor(const SingleThreadTaskExecutor&) = delete;
  SingleThreadTaskExecutor& operator=(const SingleThreadTaskExecutor&) = delete;

  // The executor of the current thread, or null.
  static SingleThreadTaskExecutor* GetCurrent();

  const std::shared_ptr<SingleThreadTaskRunner>& task_runner() const { return runner_; }
  MessagePump& pump() { return *pump_; }

  // From the executor's thread.
  void AddTaskObserver(TaskObserver* observer);
  void RemoveTaskObserver(TaskObserver* observer);

 private:
  friend class RunLoop;

  std::unique_ptr<MessagePump> pump_;
  std::unique_ptr<internal::ThreadController> controller_;
  std::shared_ptr<SingleThreadTaskRunner> runner_;
  std::unique_ptr<SingleThreadTaskRunner::CurrentDefaultHandle> default_handle_;
};

class RunLoop {
 public:
  // On a thread with a SingleThreadTaskExecutor.
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Runs until Quit(). A loop told to quit before Run() returns at once.
  // Each RunLoop runs once.
  void Run();
  // Runs until nothing is ready to run (delayed tasks not yet due do not
  // count; ready file descriptors do).
  void RunUntilIdle();

  // Both may be called from any thread (from another thread they take
  // effect when the loop's thread gets to them, in posting order).
  void Quit();
  void QuitWhenIdle();

  // Closures that quit this loop; safe to run from any thread and after the
  // loop is gone (they then do nothing).
  RepeatingClosure QuitClosure();
  RepeatingClosure QuitWhenIdleClosure();

  bool AnyQuitCalled() const { return quit_called_; }
  bool running() const { return running_; }

  static bool IsRunningOnCurrentThread();
  static bool IsNestedOnCurrentThread();

 private:
  friend class internal::ThreadController;

  static void QuitFromAnyThread(const std::shared_ptr<SingleThreadTaskRunner>& runner,
                                const WeakPtr<RunLoop>& loop, bool when_idle);
  void QuitOnOwnThread();
  void QuitWhenIdleOnOwnThread();

  SingleThreadTaskExecutor* const executor_;
  internal::ThreadController* const controller_;
  const std::shared_ptr<SingleThreadTaskRunner> runner_;
  bool running_ = false;
  bool ran_ = false;
  bool quit_called_ = false;
  bool quit_when_idle_ = false;
  WeakPtrFactory<RunLoop> weak_factory_{this};
  // Made up front so that other threads only ever copy it.
  const WeakPtr<RunLoop> weak_self_ = weak_factory_.GetWeakPtr();
};

// Watches `fd` on the current thread's pump (which needs a
// SingleThreadTaskExecutor); see FdWatchController. Null if the descriptor
// cannot be watched.
std::unique_ptr<FdWatchController> WatchFileDescriptor(int fd, FdWatchMode mode,
                                                       RepeatingClosure callback);

}  // namespace platform::base
