// A thread with its own task queue and message pump, and the registry of the
// process's named threads (UI, IO).
//
//   Thread io("IO");
//   io.Start();
//   io.task_runner()->PostTask(BindOnce(&ReadSocket, fd));
//   ...
//   io.Stop();   // runs what was already posted, then joins
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"

namespace platform::base {

class WaitableEvent;

class Thread {
 public:
  // The system-visible name (pthread_setname_np) is cut to 15 bytes.
  explicit Thread(std::string name);
  // Stops the thread if it is running.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Returns once the thread runs and task_runner() is set. A stopped thread
  // can be started again (with a new task runner).
  void Start();

  // Lets every task already posted (and due) run, then quits the thread's
  // loop and joins it. Delayed tasks not yet due, and tasks posted from now
  // on, are destroyed unrun; posting to the old task runner returns false.
  // Idempotent; not from the thread itself.
  void Stop();

  bool IsRunning() const { return thread_.joinable(); }

  // Null before the first Start(); after Stop(), a runner that rejects tasks.
  const std::shared_ptr<SingleThreadTaskRunner>& task_runner() const { return task_runner_; }

  const std::string& thread_name() const { return name_; }
  // The kernel's id of the thread, valid while it runs.
  int tid() const { return tid_; }

  // Waits until every task posted before this call has run.
  void FlushForTesting();

 private:
  void ThreadMain(WaitableEvent* started);

  const std::string name_;
  std::thread thread_;
  std::shared_ptr<SingleThreadTaskRunner> task_runner_;
  RepeatingClosure quit_;
  int tid_ = 0;
};

// Names the process's well-known threads: the UI thread (main()) and the IO
// thread. The runtime registers their task runners at start-up (and clears
// them, by setting null, at shutdown); code then posts to them by name.
enum class ThreadId { kUI, kIO };

void SetThreadTaskRunner(ThreadId id, std::shared_ptr<SingleThreadTaskRunner> runner);
// Null if not registered.
std::shared_ptr<SingleThreadTaskRunner> GetThreadTaskRunner(ThreadId id);
// These CHECK that the thread is registered.
std::shared_ptr<SingleThreadTaskRunner> GetUIThreadTaskRunner();
std::shared_ptr<SingleThreadTaskRunner> GetIOThreadTaskRunner();
// False if the thread is not registered.
bool CurrentlyOn(ThreadId id);

}  // namespace platform::base
