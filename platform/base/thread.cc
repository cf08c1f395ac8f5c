/*
 * Runs a message loop on a thread of its own and keeps a process-wide table of the UI and IO task
 * runners. Start() blocks until ThreadMain() has published the runner, the quit closure and the
 * kernel id. Stop() posts that closure behind the queued work and joins. The table is separate:
 * starting a Thread does not register it, so SetThreadTaskRunner() must be called before the
 * lookups find it.
 */
#include "platform/base/thread.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/base/waitable_event.h"

namespace platform::base {

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { Stop(); }

void Thread::Start() {
  CHECK(!IsRunning()) << "thread " << name_ << " already started";
  WaitableEvent started;
  thread_ = std::thread(&Thread::ThreadMain, this, &started);
  // ThreadMain() signals through a pointer into this stack frame, so returning before the signal
  // would leave it dangling.
  started.Wait();
}

void Thread::ThreadMain(WaitableEvent* started) {
  // The kernel limit is 16 bytes with the terminating NUL.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  SingleThreadTaskExecutor executor;
  RunLoop run_loop;
  // Written before Signal() and read by the starting thread after Wait().
  task_runner_ = executor.task_runner();
  quit_ = run_loop.QuitClosure();
  tid_ = static_cast<int>(gettid());
  started->Signal();
  run_loop.Run();
  // The executor destroys the tasks left over on this thread.
}

void Thread::Stop() {
  if (!IsRunning()) return;
  // Joining from the thread itself would deadlock. IsRunning() was tested first, so task_runner_
  // is already set here.
  CHECK(!task_runner_->RunsTasksInCurrentSequence()) << "a thread cannot stop itself";
  // Queued behind everything posted so far; it runs on the thread, where the
  // quit closure quits directly.
  task_runner_->PostTask(FROM_HERE, quit_);
  thread_.join();
  quit_.Reset();
  tid_ = 0;
}

void Thread::FlushForTesting() {
  CHECK(IsRunning());
  CHECK(!task_runner_->RunsTasksInCurrentSequence());
  WaitableEvent done;
  // Unretained is enough because this frame, which owns the event, blocks until the task signals
  // it.
  task_runner_->PostTask(FROM_HERE, BindOnce(&WaitableEvent::Signal, Unretained(&done)));
  done.Wait();
}

namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<SingleThreadTaskRunner> runners[2];
};

Registry& GetRegistry() {
  static Registry* registry = new Registry;  // used until the process ends
  return *registry;
}

size_t Index(ThreadId id) { return id == ThreadId::kUI ? 0 : 1; }

const char* Name(ThreadId id) { return id == ThreadId::kUI ? "UI" : "IO"; }

}  // namespace

void SetThreadTaskRunner(ThreadId id, std::shared_ptr<SingleThreadTaskRunner> runner) {
  Registry& registry = GetRegistry();
  // Declared before the lock, so the replaced runner's reference is released only after the mutex
  // is unlocked.
  std::shared_ptr<SingleThreadTaskRunner> old;
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Null is accepted at any time, but replacing one runner with another requires clearing the slot
  // first.
  CHECK(!runner || !registry.runners[Index(id)])
      << "the " << Name(id) << " thread is already registered";
  old = std::exchange(registry.runners[Index(id)], std::move(runner));
}

std::shared_ptr<SingleThreadTaskRunner> GetThreadTaskRunner(ThreadId id) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.runners[Index(id)];
}

std::shared_ptr<SingleThreadTaskRunner> GetUIThreadTaskRunner() {
  auto runner = GetThreadTaskRunner(ThreadId::kUI);
  CHECK(runner) << "no UI thread registered";
  return runner;
}

std::shared_ptr<SingleThreadTaskRunner> GetIOThreadTaskRunner() {
  auto runner = GetThreadTaskRunner(ThreadId::kIO);
  CHECK(runner) << "no IO thread registered";
  return runner;
}

bool CurrentlyOn(ThreadId id) {
  auto runner = GetThreadTaskRunner(id);
  // The local shared_ptr keeps the runner alive here, after the registry lock has been released.
  return runner && runner->RunsTasksInCurrentSequence();
}

}  // namespace platform::base
