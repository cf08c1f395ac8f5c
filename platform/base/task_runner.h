// Task runners: where work is posted to run later.
//
//   TaskRunner               runs tasks, maybe in parallel (a thread pool)
//   SequencedTaskRunner      runs tasks one at a time, in posting order
//                            (delayed ones in due order), maybe on
//                            different threads
//   SingleThreadTaskRunner   a sequence bound to one thread
//
// Reference counting: task runners are always held by std::shared_ptr
// (TaskRunnerPtr and friends below). A runner outlives the thread or pool
// that runs its tasks; once that is gone, Post*() returns false and the task
// is destroyed on the posting thread.
//
// All Post*() functions are thread-safe. Each has a form that takes a
// Location first, FROM_HERE or a plain string, recorded with the task so
// task observers and crash logs can say where it came from.
//
// Current defaults: a thread that runs a SingleThreadTaskExecutor (every
// platform::base::Thread and any thread that makes one, such as main()) has
// a current SingleThreadTaskRunner; a task of a pooled sequence has a
// current SequencedTaskRunner. PostTaskAndReply sends its reply there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/callback.h"
#include "platform/base/time.h"

namespace platform::base {

// Where a task was posted from.
class Location {
 public:
  constexpr Location() = default;
  // A plain description, e.g. PostTask("FlushCookies", ...).
  constexpr Location(const char* function_name)  // NOLINT: implicit on purpose
      : function_name_(function_name) {}
  constexpr Location(const char* function_name, const char* file_name, int line_number)
      : function_name_(function_name), file_name_(file_name), line_number_(line_number) {}

  // The compiler built-ins rather than std::source_location, which the
  // clang used for fuzzing does not offer with this standard library.
  static constexpr Location Current(const char* function_name = __builtin_FUNCTION(),
                                    const char* file_name = __builtin_FILE(),
                                    int line_number = __builtin_LINE()) {
    return Location(function_name, file_name, line_number);
  }

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }
  // "Function@file:line", or what is known of it.
  std::string ToString() const;

 private:
  const char* function_name_ = nullptr;
  const char* file_name_ = nullptr;
  int line_number_ = 0;
};

#define FROM_HERE ::platform::base::Location::Current()

// A task as queued: the closure and what is known about it. Task observers
// see it before and after it runs (by then `task` has been consumed).
struct PendingTask {
  PendingTask() = default;
  PendingTask(const Location& posted_from, OnceClosure task,
              TimeTicks delayed_run_time = TimeTicks(), bool nestable = true)
      : task(std::move(task)),
        posted_from(posted_from),
        delayed_run_time(delayed_run_time),
        nestable(nestable) {}
  PendingTask(PendingTask&&) noexcept = default;
  PendingTask& operator=(PendingTask&&) noexcept = default;

  OnceClosure task;
  Location posted_from;
  // Null for a task to run as soon as possible.
  TimeTicks delayed_run_time;
  // Posting order within the queue; breaks ties between equal due times.
  uint64_t sequence_num = 0;
  // False for tasks that must not run inside a nested run loop.
  bool nestable = true;
};

class SequencedTaskRunner;

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Returns false if the task can never run (the runner has shut down).
  bool PostTask(OnceClosure task) { return PostTask(Location(), std::move(task)); }
  bool PostTask(const Location& from_here, OnceClosure task) {
    return PostDelayedTaskImpl(from_here, std::move(task), TimeDelta(), true);
  }
  // Runs no sooner than `delay` from now; negative delays count as zero.
  bool PostDelayedTask(OnceClosure task, TimeDelta delay) {
    return PostDelayedTask(Location(), std::move(task), delay);
  }
  bool PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay) {
    return PostDelayedTaskImpl(from_here, std::move(task), delay, true);
  }
  // Like PostTask, but a nested run loop leaves the task for the outer loop
  // to run (see RunLoop). Runners without nesting treat it as PostTask.
  bool PostNonNestableTask(OnceClosure task) {
    return PostNonNestableTask(Location(), std::move(task));
  }
  bool PostNonNestableTask(const Location& from_here, OnceClosure task) {
    return PostDelayedTaskImpl(from_here, std::move(task), TimeDelta(), false);
  }
  bool PostNonNestableDelayedTask(const Location& from_here, OnceClosure task,
                                  TimeDelta delay) {
    return PostDelayedTaskImpl(from_here, std::move(task), delay, false);
  }

  // True when called from a task of this runner (for a sequence or a
  // thread: from its sequence or thread).
  virtual bool RunsTasksInCurrentSequence() const = 0;

  // Runs `task` here, then `reply` on the sequence that is current where
  // this is called (which must have one). `reply` is destroyed on that
  // sequence too, even if `task` never runs, as long as that sequence is
  // still accepting tasks.
  bool PostTaskAndReply(OnceClosure task, OnceClosure reply) {
    return PostTaskAndReply(Location(), std::move(task), std::move(reply));
  }
  bool PostTaskAndReply(const Location& from_here, OnceClosure task, OnceClosure reply);

  // Like PostTaskAndReply, handing the task's result to the reply. The reply
  // may take the result by value, const reference or rvalue reference.
  template <typename T, typename A>
  bool PostTaskAndReplyWithResult(OnceCallback<T()> task, OnceCallback<void(A)> reply) {
    return PostTaskAndReplyWithResult(Location(), std::move(task), std::move(reply));
  }
  template <typename T, typename A>
  bool PostTaskAndReplyWithResult(const Location& from_here, OnceCallback<T()> task,
                                  OnceCallback<void(A)> reply);

 protected:
  TaskRunner() = default;

  // The one function implementations provide.
  virtual bool PostDelayedTaskImpl(const Location& from_here, OnceClosure task,
                                   TimeDelta delay, bool nestable) = 0;
};

class SequencedTaskRunner : public TaskRunner {
 public:
  // The current sequence's runner. CHECKs that there is one.
  static std::shared_ptr<SequencedTaskRunner> GetCurrentDefault();
  static bool HasCurrentDefault();

  // Destroys `object` in a later task of this sequence.
  template <typename T>
  bool DeleteSoon(const Location& from_here, std::unique_ptr<T> object) {
    return PostNonNestableTask(from_here,
                               BindOnce([](std::unique_ptr<T>) {}, std::move(object)));
  }

  // Makes `runner` the current sequence's runner on this thread while it is
  // alive. Thread pools use it around each task of a sequence.
  class CurrentDefaultHandle {
   public:
    explicit CurrentDefaultHandle(std::shared_ptr<SequencedTaskRunner> runner);
    ~CurrentDefaultHandle();
    CurrentDefaultHandle(const CurrentDefaultHandle&) = delete;
    CurrentDefaultHandle& operator=(const CurrentDefaultHandle&) = delete;

   private:
    std::shared_ptr<SequencedTaskRunner> runner_;
    const std::shared_ptr<SequencedTaskRunner>* previous_;
  };
};

class SingleThreadTaskRunner : public SequencedTaskRunner {
 public:
  bool BelongsToCurrentThread() const { return RunsTasksInCurrentSequence(); }

  // The current thread's runner. CHECKs that there is one.
  static std::shared_ptr<SingleThreadTaskRunner> GetCurrentDefault();
  static bool HasCurrentDefault();

  // Makes `runner` the current thread's runner (and the current sequence's)
  // while it is alive. A SingleThreadTaskExecutor holds one; there can be
  // only one per thread.
  class CurrentDefaultHandle {
   public:
    explicit CurrentDefaultHandle(std::shared_ptr<SingleThreadTaskRunner> runner);
    ~CurrentDefaultHandle();
    CurrentDefaultHandle(const CurrentDefaultHandle&) = delete;
    CurrentDefaultHandle& operator=(const CurrentDefaultHandle&) = delete;

   private:
    std::shared_ptr<SingleThreadTaskRunner> runner_;
    std::shared_ptr<SequencedTaskRunner> sequenced_;
  };

  // For tests: replaces the current defaults (whatever they are) with
  // `runner` until destroyed, e.g. to make code under test post to a
  // TestMockTimeTaskRunner. Overrides nest.
  class CurrentDefaultHandleOverride {
   public:
    explicit CurrentDefaultHandleOverride(std::shared_ptr<SingleThreadTaskRunner> runner);
    ~CurrentDefaultHandleOverride();
    CurrentDefaultHandleOverride(const CurrentDefaultHandleOverride&) = delete;
    CurrentDefaultHandleOverride& operator=(const CurrentDefaultHandleOverride&) = delete;

   private:
    std::shared_ptr<SingleThreadTaskRunner> runner_;
    std::shared_ptr<SequencedTaskRunner> sequenced_;
    const std::shared_ptr<SingleThreadTaskRunner>* previous_single_;
    const std::shared_ptr<SequencedTaskRunner>* previous_sequenced_;
  };
};

using TaskRunnerPtr = std::shared_ptr<TaskRunner>;
using SequencedTaskRunnerPtr = std::shared_ptr<SequencedTaskRunner>;
using SingleThreadTaskRunnerPtr = std::shared_ptr<SingleThreadTaskRunner>;

template <typename T, typename A>
bool TaskRunner::PostTaskAndReplyWithResult(const Location& from_here, OnceCallback<T()> task,
                                            OnceCallback<void(A)> reply) {
  static_assert(!std::is_void_v<T>, "use PostTaskAndReply for tasks without a result");
  // The reply owns the slot; the task only writes into it, and the reply
  // runs after the task has finished (or is dropped with it).
  auto result = std::make_unique<std::optional<T>>();
  std::optional<T>* slot = result.get();
  return PostTaskAndReply(
      from_here,
      BindOnce([](OnceCallback<T()> task, std::optional<T>* slot) {
        slot->emplace(std::move(task).Run());
      }, std::move(task), slot),
      BindOnce([](OnceCallback<void(A)> reply, std::unique_ptr<std::optional<T>> result) {
        std::move(reply).Run(std::move(**result));
      }, std::move(reply), std::move(result)));
}

}  // namespace platform::base
