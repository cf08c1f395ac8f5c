// A pool of worker threads for work that may block (file I/O, hashing,
// launching processes).
//
//   pool->PostTask(BindOnce(&HashFile, path));                  // any worker
//   auto seq = pool->CreateSequencedTaskRunner();
//   seq->PostTask(...);                                          // one at a time, in order
//   pool->PostTaskAndReplyWithResult(BindOnce(&ReadFile, path),
//                                    BindOnce(&OnRead, weak));  // reply here
//
// A sequence runs on whichever worker is free, never on two at once, and
// its tasks see it as SequencedTaskRunner::GetCurrentDefault(), so their
// PostTaskAndReply replies come back to it. Parallel tasks have no current
// sequence.
//
// Shutdown() stops taking new tasks, runs every task already posted
// (including the rest of each sequence), destroys delayed tasks that are
// not yet due, and joins the workers. Posting afterwards returns false.
//
// The process has one default pool: ThreadPool::StartDefault(n) at start-up,
// ThreadPool::Get() to use it, ThreadPool::ShutdownDefault() at the end.
#pragma once

#include <memory>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"

namespace platform::base {

namespace internal {
class PoolCore;
}

class ThreadPool {
 public:
  // Workers are named "<name_prefix><n>" (cut to 15 bytes).
  explicit ThreadPool(int num_workers, std::string name_prefix = "Worker");
  // Shuts down if still running.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  static void StartDefault(int num_workers);
  // The default pool, or null before StartDefault() and after
  // ShutdownDefault().
  static ThreadPool* Get();
  // Shuts the default pool down, joins its workers and destroys it.
  static void ShutdownDefault();

  // Runs tasks in parallel on the pool. RunsTasksInCurrentSequence() is true
  // on the pool's workers.
  const std::shared_ptr<TaskRunner>& task_runner() const { return parallel_; }
  std::shared_ptr<SequencedTaskRunner> CreateSequencedTaskRunner();

  bool PostTask(OnceClosure task) { return parallel_->PostTask(std::move(task)); }
  bool PostTask(const Location& from_here, OnceClosure task) {
    return parallel_->PostTask(from_here, std::move(task));
  }
  bool PostDelayedTask(OnceClosure task, TimeDelta delay) {
    return parallel_->PostDelayedTask(std::move(task), delay);
  }
  bool PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay) {
    return parallel_->PostDelayedTask(from_here, std::move(task), delay);
  }
  bool PostTaskAndReply(OnceClosure task, OnceClosure reply) {
    return parallel_->PostTaskAndReply(std::move(task), std::move(reply));
  }
  bool PostTaskAndReply(const Location& from_here, OnceClosure task, OnceClosure reply) {
    return parallel_->PostTaskAndReply(from_here, std::move(task), std::move(reply));
  }
  template <typename T, typename A>
  bool PostTaskAndReplyWithResult(OnceCallback<T()> task, OnceCallback<void(A)> reply) {
    return parallel_->PostTaskAndReplyWithResult(std::move(task), std::move(reply));
  }
  template <typename T, typename A>
  bool PostTaskAndReplyWithResult(const Location& from_here, OnceCallback<T()> task,
                                  OnceCallback<void(A)> reply) {
    return parallel_->PostTaskAndReplyWithResult(from_here, std::move(task), std::move(reply));
  }

  // Waits until no task is queued or running (delayed tasks not yet due
  // do not count). Not from a worker.
  void FlushForTesting();

  // See the top of this file. Not from a worker.
  void Shutdown();

  int num_workers() const;

 private:
  std::shared_ptr<internal::PoolCore> core_;
  std::shared_ptr<TaskRunner> parallel_;
};

}  // namespace platform::base
