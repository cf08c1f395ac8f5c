#include "platform/base/thread_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/logging.h"

namespace platform::base {

namespace internal {

namespace {
thread_local const PoolCore* g_current_pool = nullptr;
thread_local const void* g_current_sequence = nullptr;
}  // namespace

// The workers and the pool-wide queue. Jobs are closures: a parallel task
// itself, or "run the next task of sequence S".
class PoolCore {
 public:
  PoolCore(int num_workers, std::string name_prefix)
      : num_workers_(num_workers), name_prefix_(std::move(name_prefix)) {
    CHECK(num_workers_ > 0);
    for (int i = 0; i < num_workers_; ++i) workers_.emplace_back(&PoolCore::WorkerMain, this, i);
  }

  ~PoolCore() { CHECK(workers_.empty()) << "pool destroyed without Shutdown()"; }

  // `continuation` jobs keep an already accepted sequence going, and are
  // taken even while shutting down.
  bool Post(OnceClosure job, TimeDelta delay, bool continuation) {
    CHECK(job) << "posting a null task";
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutdown_ && !continuation) return false;
    if (delay.is_positive()) {
      if (shutdown_) return false;
      delayed_.push_back({TimeTicks::Now() + delay, next_sequence_num_++, std::move(job)});
      std::push_heap(delayed_.begin(), delayed_.end(), &LaterThan);
    } else {
      ready_.push_back(std::move(job));
    }
    work_cv_.notify_one();
    return true;
  }

  bool IsWorkerThread() const { return g_current_pool == this; }

  void Flush() {
    CHECK(!IsWorkerThread()) << "flushing the pool from its own worker";
    std::unique_lock<std::mutex> lock(mutex_);
    idle_cv_.wait(lock, [this] { return ready_.empty() && running_ == 0; });
  }

  void Shutdown() {
    CHECK(!IsWorkerThread()) << "shutting the pool down from its own worker";
    std::vector<DelayedJob> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
      dropped = std::exchange(delayed_, {});
    }
    work_cv_.notify_all();
    std::lock_guard<std::mutex> join_lock(join_mutex_);
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  int num_workers() const { return num_workers_; }

 private:
  struct DelayedJob {
    TimeTicks due;
    uint64_t sequence_num;
    OnceClosure job;
  };

  static bool LaterThan(const DelayedJob& a, const DelayedJob& b) {
    if (a.due != b.due) return a.due > b.due;
    return a.sequence_num > b.sequence_num;
  }

  // With the lock held.
  void MoveDueJobs(TimeTicks now) {
    size_t moved = 0;
    while (!delayed_.empty() && delayed_.front().due <= now) {
      std::pop_heap(delayed_.begin(), delayed_.end(), &LaterThan);
      ready_.push_back(std::move(delayed_.back().job));
      delayed_.pop_back();
      ++moved;
    }
    if (moved > 1) work_cv_.notify_all();
  }

  void WorkerMain(int index) {
    std::string name = (name_prefix_ + std::to_string(index)).substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
    g_current_pool = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!delayed_.empty()) MoveDueJobs(TimeTicks::Now());
      if (!ready_.empty()) {
        OnceClosure job = std::move(ready_.front());
        ready_.pop_front();
        ++running_;
        lock.unlock();
        // Running consumes the job, so its bound state is released here,
        // outside the lock, too.
        std::move(job).Run();
        lock.lock();
        --running_;
        if (running_ == 0 && ready_.empty()) idle_cv_.notify_all();
        continue;
      }
      if (shutdown_) break;
      if (delayed_.empty()) {
        work_cv_.wait(lock);
      } else {
        TimeDelta wait = delayed_.front().due - TimeTicks::Now();
        work_cv_.wait_for(lock, std::chrono::microseconds(
                                    std::max<int64_t>(0, wait.InMicroseconds())));
      }
    }
    g_current_pool = nullptr;
  }

  const int num_workers_;
  const std::string name_prefix_;
  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<OnceClosure> ready_;
  std::vector<DelayedJob> delayed_;
  uint64_t next_sequence_num_ = 0;
  int running_ = 0;
  bool shutdown_ = false;
  std::mutex join_mutex_;
  std::vector<std::thread> workers_;
};

namespace {

class PoolTaskRunner final : public TaskRunner {
 public:
  explicit PoolTaskRunner(std::shared_ptr<PoolCore> core) : core_(std::move(core)) {}

  bool RunsTasksInCurrentSequence() const override { return core_->IsWorkerThread(); }

 protected:
  bool PostDelayedTaskImpl(const Location&, OnceClosure task, TimeDelta delay, bool) override {
    return core_->Post(std::move(task), delay, false);
  }

 private:
  const std::shared_ptr<PoolCore> core_;
};

// At most one job of a sequence is in the pool's queue at a time; it runs
// one task and, if more are waiting, queues the next job behind the pool's
// other work, so that a busy sequence does not hog a worker.
//
// Delayed tasks wait in the sequence's own heap; the pool only holds
// wake-ups. Each wake-up moves every due task into the queue in due order,
// so wake-ups that run concurrently on several workers cannot reorder them.
class PoolSequence final : public SequencedTaskRunner,
                           public std::enable_shared_from_this<PoolSequence> {
 public:
  explicit PoolSequence(std::shared_ptr<PoolCore> core) : core_(std::move(core)) {}

  bool RunsTasksInCurrentSequence() const override { return g_current_sequence == this; }

 protected:
  bool PostDelayedTaskImpl(const Location&, OnceClosure task, TimeDelta delay, bool) override {
    CHECK(task) << "posting a null task";
    if (!delay.is_positive()) {
      std::lock_guard<std::mutex> lock(mutex_);
      return PushLocked(task, false);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delayed_.push_back({TimeTicks::Now() + delay, next_sequence_num_++, std::move(task)});
      std::push_heap(delayed_.begin(), delayed_.end(), &LaterThan);
    }
    // Outside the lock: a refused wake-up is destroyed right away, and that
    // drops the delayed tasks (the pool is shutting down).
    return core_->Post(
        BindOnce([](std::unique_ptr<WakeUp> wake_up) { wake_up->Run(); },
                 std::make_unique<WakeUp>(shared_from_this())),
        delay, false);
  }

 private:
  struct DelayedTask {
    TimeTicks due;
    uint64_t sequence_num;
    OnceClosure task;
  };

  // Runs PromoteDueTasks(); if destroyed unrun (the pool dropped it at
  // shutdown), the sequence's delayed tasks can never run and are dropped.
  class WakeUp {
   public:
    explicit WakeUp(std::shared_ptr<PoolSequence> sequence) : sequence_(std::move(sequence)) {}
    ~WakeUp() {
      if (!ran_) sequence_->DropDelayedTasks();
    }
    void Run() {
      ran_ = true;
      sequence_->PromoteDueTasks();
    }

   private:
    std::shared_ptr<PoolSequence> sequence_;
    bool ran_ = false;
  };

  static bool LaterThan(const DelayedTask& a, const DelayedTask& b) {
    if (a.due != b.due) return a.due > b.due;
    return a.sequence_num > b.sequence_num;
  }

  // With the lock held. Lock order: sequence, then pool. A job that starts
  // right away waits for this lock, so it finds the task. A refused task is
  // left with the caller, to be destroyed after the lock is released.
  bool PushLocked(OnceClosure& task, bool continuation) {
    if (!scheduled_) {
      if (!core_->Post(BindOnce(&PoolSequence::RunNext, shared_from_this()), TimeDelta(),
                       continuation)) {
        return false;
      }
      scheduled_ = true;
    }
    queue_.push_back(std::move(task));
    return true;
  }

  void PromoteDueTasks() {
    std::lock_guard<std::mutex> lock(mutex_);
    const TimeTicks now = TimeTicks::Now();
    while (!delayed_.empty() && delayed_.front().due <= now) {
      std::pop_heap(delayed_.begin(), delayed_.end(), &LaterThan);
      OnceClosure task = std::move(delayed_.back().task);
      delayed_.pop_back();
      PushLocked(task, true);
    }
  }

  void DropDelayedTasks() {
    std::vector<DelayedTask> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(delayed_);
  }

  void RunNext() {
    OnceClosure task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    {
      CurrentDefaultHandle handle(shared_from_this());
      g_current_sequence = this;
      std::move(task).Run();
      g_current_sequence = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) {
      scheduled_ = false;
      return;
    }
    core_->Post(BindOnce(&PoolSequence::RunNext, shared_from_this()), TimeDelta(), true);
  }

  const std::shared_ptr<PoolCore> core_;
  std::mutex mutex_;
  std::deque<OnceClosure> queue_;
  std::vector<DelayedTask> delayed_;
  uint64_t next_sequence_num_ = 0;
  bool scheduled_ = false;
};

std::atomic<ThreadPool*> g_default_pool{nullptr};

}  // namespace

}  // namespace internal

ThreadPool::ThreadPool(int num_workers, std::string name_prefix)
    : core_(std::make_shared<internal::PoolCore>(num_workers, std::move(name_prefix))),
      parallel_(std::make_shared<internal::PoolTaskRunner>(core_)) {}

ThreadPool::~ThreadPool() { Shutdown(); }

void ThreadPool::StartDefault(int num_workers) {
  auto* pool = new ThreadPool(num_workers);
  ThreadPool* expected = nullptr;
  CHECK(internal::g_default_pool.compare_exchange_strong(expected, pool))
      << "the default thread pool is already started";
}

ThreadPool* ThreadPool::Get() { return internal::g_default_pool.load(std::memory_order_acquire); }

void ThreadPool::ShutdownDefault() {
  ThreadPool* pool = internal::g_default_pool.load(std::memory_order_acquire);
  if (!pool) return;
  // Joined before it disappears, so that its last tasks can still use Get().
  pool->Shutdown();
  internal::g_default_pool.store(nullptr, std::memory_order_release);
  delete pool;
}

std::shared_ptr<SequencedTaskRunner> ThreadPool::CreateSequencedTaskRunner() {
  return std::make_shared<internal::PoolSequence>(core_);
}

void ThreadPool::FlushForTesting() { core_->Flush(); }

void ThreadPool::Shutdown() { core_->Shutdown(); }

int ThreadPool::num_workers() const { return core_->num_workers(); }

}  // namespace platform::base
