/*
 * Tracks which runner is current on a thread, and sends a task to one runner and its reply back to
 * another. Handles point thread-local variables at shared pointers they hold themselves and put
 * back or clear the earlier values when destroyed, so they must end in reverse order on the thread
 * that made them. PostTaskAndReply reads the sequenced variable to learn where the reply goes,
 * then passes one relay object from the task's queue to the reply's.
 */
#include "platform/base/task_runner.h"

#include "platform/base/logging.h"

namespace platform::base {

namespace {

// Point at the runner held by the innermost handle on this thread. Raw
// pointers so that thread exit has nothing to destroy.
thread_local const std::shared_ptr<SingleThreadTaskRunner>* g_current_single = nullptr;
thread_local const std::shared_ptr<SequencedTaskRunner>* g_current_sequenced = nullptr;

// Carries a task to its runner and the reply back. If it is dropped before
// the reply runs, the reply is still sent home to be destroyed, since its
// bound arguments may belong to the replying sequence.
class ReplyRelay {
 public:
  ReplyRelay(const Location& from_here, OnceClosure task, OnceClosure reply,
             std::shared_ptr<SequencedTaskRunner> reply_runner)
      : from_here_(from_here),
        task_(std::move(task)),
        reply_(std::move(reply)),
        reply_runner_(std::move(reply_runner)) {}

  // A reply is still held here if the task was dropped or the reply could not be posted. On the
  // replying sequence it dies with this object; elsewhere it is moved into an empty task there,
  // which destroys it without running it.
  ~ReplyRelay() {
    if (reply_.is_null() || reply_runner_->RunsTasksInCurrentSequence()) return;
    reply_runner_->PostTask(from_here_, BindOnce([](OnceClosure) {}, std::move(reply_)));
  }

  static void RunTask(std::unique_ptr<ReplyRelay> relay) {
    std::move(relay->task_).Run();
    // Both are copied out before the relay is moved into the closure: arguments are evaluated in
    // no fixed order, so reading them through the relay in the same call could dereference null.
    std::shared_ptr<SequencedTaskRunner> runner = relay->reply_runner_;
    Location from_here = relay->from_here_;
    runner->PostTask(from_here, BindOnce(&ReplyRelay::RunReply, std::move(relay)));
  }

  static void RunReply(std::unique_ptr<ReplyRelay> relay) { std::move(relay->reply_).Run(); }

 private:
  Location from_here_;
  OnceClosure task_;
  OnceClosure reply_;
  std::shared_ptr<SequencedTaskRunner> reply_runner_;
};

}  // namespace

std::string Location::ToString() const {
  std::string out = function_name_ ? function_name_ : "(unknown)";
  if (file_name_) {
    out += '@';
    out += file_name_;
    out += ':';
    out += std::to_string(line_number_);
  }
  return out;
}

bool TaskRunner::PostTaskAndReply(const Location& from_here, OnceClosure task,
                                  OnceClosure reply) {
  CHECK(task) << "PostTaskAndReply needs a task";
  CHECK(reply) << "PostTaskAndReply needs a reply";
  // The current runner is looked up now, on the caller's thread, since the task may run on a
  // thread with another default or none.
  auto relay = std::make_unique<ReplyRelay>(from_here, std::move(task), std::move(reply),
                                            SequencedTaskRunner::GetCurrentDefault());
  return PostTask(from_here, BindOnce(&ReplyRelay::RunTask, std::move(relay)));
}

std::shared_ptr<SequencedTaskRunner> SequencedTaskRunner::GetCurrentDefault() {
  CHECK(g_current_sequenced) << "no SequencedTaskRunner on this thread; create a "
                                "SingleThreadTaskExecutor or run in a sequence";
  return *g_current_sequenced;
}

bool SequencedTaskRunner::HasCurrentDefault() { return g_current_sequenced != nullptr; }

SequencedTaskRunner::CurrentDefaultHandle::CurrentDefaultHandle(
    std::shared_ptr<SequencedTaskRunner> runner)
    : runner_(std::move(runner)), previous_(g_current_sequenced) {
  CHECK(runner_);
  CHECK(!g_current_single) << "a thread with its own runner cannot also run a sequence";
  g_current_sequenced = &runner_;
}

SequencedTaskRunner::CurrentDefaultHandle::~CurrentDefaultHandle() {
  CHECK(g_current_sequenced == &runner_);
  g_current_sequenced = previous_;
}

std::shared_ptr<SingleThreadTaskRunner> SingleThreadTaskRunner::GetCurrentDefault() {
  CHECK(g_current_single) << "no SingleThreadTaskRunner on this thread; create a "
                             "SingleThreadTaskExecutor";
  return *g_current_single;
}

bool SingleThreadTaskRunner::HasCurrentDefault() { return g_current_single != nullptr; }

// The second pointer exists because the sequenced variable needs a shared_ptr of the base type to
// point at. It copies runner_, as the parameter has already been moved from.
SingleThreadTaskRunner::CurrentDefaultHandle::CurrentDefaultHandle(
    std::shared_ptr<SingleThreadTaskRunner> runner)
    : runner_(std::move(runner)), sequenced_(runner_) {
  CHECK(runner_);
  CHECK(!g_current_single && !g_current_sequenced)
      << "this thread already has a current task runner";
  g_current_single = &runner_;
  g_current_sequenced = &sequenced_;
}

SingleThreadTaskRunner::CurrentDefaultHandle::~CurrentDefaultHandle() {
  CHECK(g_current_single == &runner_);
  // Null is the value to go back to, as the constructor insisted that both were null.
  g_current_single = nullptr;
  g_current_sequenced = nullptr;
}

// Saves both variables without requiring either to be set, so on a thread with no runner
// destruction brings back null.
SingleThreadTaskRunner::CurrentDefaultHandleOverride::CurrentDefaultHandleOverride(
    std::shared_ptr<SingleThreadTaskRunner> runner)
    : runner_(std::move(runner)),
      sequenced_(runner_),
      previous_single_(g_current_single),
      previous_sequenced_(g_current_sequenced) {
  CHECK(runner_);
  g_current_single = &runner_;
  g_current_sequenced = &sequenced_;
}

SingleThreadTaskRunner::CurrentDefaultHandleOverride::~CurrentDefaultHandleOverride() {
  CHECK(g_current_single == &runner_) << "overrides must be destroyed in reverse order";
  g_current_single = previous_single_;
  g_current_sequenced = previous_sequenced_;
}

}  // namespace platform::base
