#include "platform/base/run_loop.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/logging.h"

namespace platform::base {

namespace {

thread_local SingleThreadTaskExecutor* g_current_executor = nullptr;

}  // namespace

namespace internal {

// The thread-safe side of an executor's queue: what other threads post into.
// Shared with the task runner, which may outlive the executor.
class IncomingQueue {
 public:
  explicit IncomingQueue(MessagePump* pump) : pump_(pump) {}

  bool Add(const Location& from_here, OnceClosure task, TimeDelta delay, bool nestable) {
    CHECK(task) << "posting a null task";
    // Declared before the lock, so that a rejected task is destroyed after
    // the lock is released (its destructors may post).
    PendingTask pending(from_here, std::move(task),
                        delay.is_positive() ? TimeTicks::Now() + delay : TimeTicks(), nestable);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pump_) return false;
    pending.sequence_num = next_sequence_num_++;
    const bool was_empty = tasks_.empty();
    tasks_.push_back(std::move(pending));
    // The pump only sleeps after finding this queue empty, so a wake-up is
    // needed only for the first task after that. Under the lock, so that the
    // pump cannot be destroyed meanwhile.
    if (was_empty) pump_->ScheduleWork();
    return true;
  }

  std::deque<PendingTask> TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(tasks_, {});
  }

  // No task is accepted afterwards. Returns what was still queued.
  std::deque<PendingTask> Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    pump_ = nullptr;
    return std::exchange(tasks_, {});
  }

 private:
  std::mutex mutex_;
  MessagePump* pump_;
  std::deque<PendingTask> tasks_;
  uint64_t next_sequence_num_ = 0;
};

class ThreadTaskRunner final : public SingleThreadTaskRunner {
 public:
  explicit ThreadTaskRunner(std::shared_ptr<IncomingQueue> queue)
      : queue_(std::move(queue)), thread_id_(std::this_thread::get_id()) {}

  bool RunsTasksInCurrentSequence() const override {
    return std::this_thread::get_id() == thread_id_;
  }

 protected:
  bool PostDelayedTaskImpl(const Location& from_here, OnceClosure task, TimeDelta delay,
                           bool nestable) override {
    return queue_->Add(from_here, std::move(task), delay, nestable);
  }

 private:
  const std::shared_ptr<IncomingQueue> queue_;
  const std::thread::id thread_id_;
};

// The executor's thread side: picks the next task for the pump and keeps
// track of the RunLoops running on the thread.
class ThreadController final : public MessagePump::Delegate {
 public:
  ThreadController(MessagePump* pump, std::shared_ptr<IncomingQueue> incoming)
      : pump_(pump), incoming_(std::move(incoming)) {}

  NextWork DoWork() override {
    ReloadIncoming();
    if (!delayed_.empty()) MoveDueDelayedTasks(TimeTicks::Now());
    if (std::optional<PendingTask> task = TakeRunnableTask()) RunTask(*task);
    return ComputeNextWork();
  }

  bool DoIdleWork() override {
    RunLoop* loop = run_loops_.back();
    if (loop->quit_when_idle_) {
      loop->quit_called_ = true;
      pump_->Quit();
    }
    return false;
  }

  // A watched descriptor's callback is work as a task is: the task
  // observers (a script engine's checkpoint and loop wake-up among them)
  // see it too.
  void RunWatcherCallback(const RepeatingClosure& callback) override {
    PendingTask work(FROM_HERE, OnceClosure());
    for (TaskObserver& o : observers_) o.WillProcessTask(work);
    callback.Run();
    for (TaskObserver& o : observers_) o.DidProcessTask(work);
  }

  void Run(RunLoop* loop) {
    loop->running_ = true;
    run_loops_.push_back(loop);
    pump_->Run(this);
    run_loops_.pop_back();
    loop->running_ = false;
    // An outer loop told to quit while this one ran.
    if (!run_loops_.empty() && run_loops_.back()->quit_called_) pump_->Quit();
  }

  RunLoop* innermost() const { return run_loops_.empty() ? nullptr : run_loops_.back(); }
  size_t depth() const { return run_loops_.size(); }

  void AddTaskObserver(TaskObserver* o) { observers_.AddObserver(o); }
  void RemoveTaskObserver(TaskObserver* o) { observers_.RemoveObserver(o); }

  // Destroys every task still queued, unrun.
  void Shutdown() {
    std::deque<PendingTask> incoming = incoming_->Close();
    std::deque<PendingTask> work = std::exchange(work_queue_, {});
    std::deque<PendingTask> deferred = std::exchange(deferred_, {});
    std::vector<PendingTask> delayed = std::exchange(delayed_, {});
  }

 private:
  // Min-heap on (due time, posting order).
  static bool LaterThan(const PendingTask& a, const PendingTask& b) {
    if (a.delayed_run_time != b.delayed_run_time) return a.delayed_run_time > b.delayed_run_time;
    return a.sequence_num > b.sequence_num;
  }

  void ReloadIncoming() {
    std::deque<PendingTask> incoming = incoming_->TakeAll();
    for (PendingTask& task : incoming) {
      if (task.delayed_run_time.is_null()) {
        work_queue_.push_back(std::move(task));
      } else {
        delayed_.push_back(std::move(task));
        std::push_heap(delayed_.begin(), delayed_.end(), &LaterThan);
      }
    }
  }

  PendingTask PopDelayed() {
    std::pop_heap(delayed_.begin(), delayed_.end(), &LaterThan);
    PendingTask task = std::move(delayed_.back());
    delayed_.pop_back();
    return task;
  }

  void MoveDueDelayedTasks(TimeTicks now) {
    while (!delayed_.empty() && delayed_.front().delayed_run_time <= now) {
      work_queue_.push_back(PopDelayed());
    }
  }

  std::optional<PendingTask> TakeRunnableTask() {
    const bool nested = depth() > 1;
    if (!nested && !deferred_.empty()) {
      PendingTask task = std::move(deferred_.front());
      deferred_.pop_front();
      return task;
    }
    while (!work_queue_.empty()) {
      PendingTask task = std::move(work_queue_.front());
      work_queue_.pop_front();
      if (nested && !task.nestable) {
        deferred_.push_back(std::move(task));
        continue;
      }
      return task;
    }
    return std::nullopt;
  }

  void RunTask(PendingTask& task) {
    for (TaskObserver& o : observers_) o.WillProcessTask(task);
    std::move(task.task).Run();
    for (TaskObserver& o : observers_) o.DidProcessTask(task);
  }

  NextWork ComputeNextWork() {
    if (!work_queue_.empty() || (depth() <= 1 && !deferred_.empty())) return {TimeTicks()};
    // Cancelled timers at the front would only cause pointless wake-ups.
    while (!delayed_.empty() && delayed_.front().task.IsCancelled()) PopDelayed();
    if (delayed_.empty()) return {TimeTicks::Max()};
    TimeTicks due = delayed_.front().delayed_run_time;
    if (due <= TimeTicks::Now()) return {TimeTicks()};
    return {due};
  }

  MessagePump* const pump_;
  const std::shared_ptr<IncomingQueue> incoming_;
  std::deque<PendingTask> work_queue_;
  std::vector<PendingTask> delayed_;
  // Non-nestable tasks met in a nested loop, for the outermost loop.
  std::deque<PendingTask> deferred_;
  std::vector<RunLoop*> run_loops_;
  ObserverList<TaskObserver> observers_;
};

}  // namespace internal

SingleThreadTaskExecutor::SingleThreadTaskExecutor() : pump_(std::make_unique<MessagePump>()) {
  CHECK(!g_current_executor) << "this thread already has a SingleThreadTaskExecutor";
  auto incoming = std::make_shared<internal::IncomingQueue>(pump_.get());
  controller_ = std::make_unique<internal::ThreadController>(pump_.get(), incoming);
  runner_ = std::make_shared<internal::ThreadTaskRunner>(std::move(incoming));
  default_handle_ = std::make_unique<SingleThreadTaskRunner::CurrentDefaultHandle>(runner_);
  g_current_executor = this;
}

SingleThreadTaskExecutor::~SingleThreadTaskExecutor() {
  CHECK(g_current_executor == this) << "executor destroyed on another thread";
  CHECK(controller_->depth() == 0) << "executor destroyed inside RunLoop::Run()";
  // Tasks are destroyed while the thread still looks normal to them (their
  // destructors may ask for the current runner).
  controller_->Shutdown();
  default_handle_.reset();
  g_current_executor = nullptr;
  controller_.reset();
  pump_.reset();
}

SingleThreadTaskExecutor* SingleThreadTaskExecutor::GetCurrent() { return g_current_executor; }

void SingleThreadTaskExecutor::AddTaskObserver(TaskObserver* observer) {
  controller_->AddTaskObserver(observer);
}

void SingleThreadTaskExecutor::RemoveTaskObserver(TaskObserver* observer) {
  controller_->RemoveTaskObserver(observer);
}

namespace {

SingleThreadTaskExecutor* CheckedCurrentExecutor() {
  SingleThreadTaskExecutor* executor = SingleThreadTaskExecutor::GetCurrent();
  CHECK(executor) << "RunLoop needs a SingleThreadTaskExecutor on this thread";
  return executor;
}

}  // namespace

RunLoop::RunLoop()
    : executor_(CheckedCurrentExecutor()),
      controller_(executor_->controller_.get()),
      runner_(executor_->task_runner()) {}

RunLoop::~RunLoop() { CHECK(!running_) << "RunLoop destroyed while running"; }

void RunLoop::Run() {
  CHECK(runner_->RunsTasksInCurrentSequence()) << "RunLoop::Run() on another thread";
  CHECK(!ran_) << "a RunLoop runs only once";
  ran_ = true;
  if (quit_called_) return;
  controller_->Run(this);
}

void RunLoop::RunUntilIdle() {
  QuitWhenIdle();
  Run();
}

void RunLoop::Quit() { QuitFromAnyThread(runner_, weak_self_, false); }

void RunLoop::QuitWhenIdle() { QuitFromAnyThread(runner_, weak_self_, true); }

RepeatingClosure RunLoop::QuitClosure() {
  return BindRepeating(&RunLoop::QuitFromAnyThread, runner_, weak_self_, false);
}

RepeatingClosure RunLoop::QuitWhenIdleClosure() {
  return BindRepeating(&RunLoop::QuitFromAnyThread, runner_, weak_self_, true);
}

void RunLoop::QuitFromAnyThread(const std::shared_ptr<SingleThreadTaskRunner>& runner,
                                const WeakPtr<RunLoop>& loop, bool when_idle) {
  auto quit = when_idle ? &RunLoop::QuitWhenIdleOnOwnThread : &RunLoop::QuitOnOwnThread;
  if (runner->RunsTasksInCurrentSequence()) {
    // The loop can only be destroyed on this thread, so the check holds.
    if (RunLoop* self = loop.get()) (self->*quit)();
    return;
  }
  // Checked again on the loop's thread, where it is meaningful.
  runner->PostTask(FROM_HERE, BindOnce(quit, loop));
}

void RunLoop::QuitOnOwnThread() {
  quit_called_ = true;
  if (running_ && controller_->innermost() == this) executor_->pump().Quit();
}

void RunLoop::QuitWhenIdleOnOwnThread() { quit_when_idle_ = true; }

bool RunLoop::IsRunningOnCurrentThread() {
  SingleThreadTaskExecutor* executor = SingleThreadTaskExecutor::GetCurrent();
  return executor && executor->controller_->depth() > 0;
}

bool RunLoop::IsNestedOnCurrentThread() {
  SingleThreadTaskExecutor* executor = SingleThreadTaskExecutor::GetCurrent();
  return executor && executor->controller_->depth() > 1;
}

std::unique_ptr<FdWatchController> WatchFileDescriptor(int fd, FdWatchMode mode,
                                                       RepeatingClosure callback) {
  SingleThreadTaskExecutor* executor = SingleThreadTaskExecutor::GetCurrent();
  CHECK(executor) << "watching a file descriptor needs a SingleThreadTaskExecutor";
  return executor->pump().WatchFileDescriptor(fd, mode, std::move(callback));
}

}  // namespace platform::base
