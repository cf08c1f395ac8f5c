// The message pump: the wait at the bottom of every thread's run loop. It
// sleeps in epoll_wait until there is something to do: a task was posted
// (an eventfd is written), the next delayed task is due, or a watched file
// descriptor became ready.
//
// A pump belongs to one thread. Only ScheduleWork() may be called from other
// threads. Most code never sees a pump: SingleThreadTaskExecutor owns one,
// RunLoop drives it, and WatchFileDescriptor() (run_loop.h) watches a
// descriptor on the current thread's pump.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/time.h"

namespace platform::base {

class MessagePump;

enum class FdWatchMode { kRead, kWrite };

// One registration of a callback for a descriptor becoming readable or
// writable. Watching is level-triggered: the callback runs on each pass of
// the pump for as long as the descriptor stays ready, so it must read or
// write (or stop watching). End of file and errors count as ready both ways.
// Destroying the controller stops watching. StopWatching() and destroying
// the controller are both safe from inside the callback.
class FdWatchController {
 public:
  ~FdWatchController();
  FdWatchController(const FdWatchController&) = delete;
  FdWatchController& operator=(const FdWatchController&) = delete;

  // Returns whether it was watching.
  bool StopWatching();
  bool is_watching() const { return pump_ != nullptr; }
  int fd() const { return fd_; }
  FdWatchMode mode() const { return mode_; }

 private:
  friend class MessagePump;
  FdWatchController(MessagePump* pump, int fd, FdWatchMode mode, RepeatingClosure callback,
                    uint64_t id);

  MessagePump* pump_;
  const int fd_;
  const FdWatchMode mode_;
  RepeatingClosure callback_;
  const uint64_t id_;
};

class MessagePump {
 public:
  // What the pump calls back into; RunLoop's machinery implements it.
  class Delegate {
   public:
    // When the delegate next needs to be called: now (null time), at a given
    // time, or only after ScheduleWork() (TimeTicks::Max()).
    struct NextWork {
      TimeTicks run_time;
      bool is_immediate() const { return run_time.is_null(); }
    };

    virtual ~Delegate() = default;
    // Runs at most one task.
    virtual NextWork DoWork() = 0;
    // Called when there is nothing to run right now, before sleeping.
    // Returns true if it made more work appear.
    virtual bool DoIdleWork() = 0;
    // Runs the callback of a watched descriptor that became ready.
    virtual void RunWatcherCallback(const RepeatingClosure& callback) { callback.Run(); }
  };

  MessagePump();
  ~MessagePump();
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // Calls the delegate until Quit(). Runs nest: Quit() ends the innermost.
  void Run(Delegate* delegate);
  void Quit();

  // Thread-safe: makes a sleeping pump call DoWork() again.
  void ScheduleWork();

  // Level-triggered watch of `fd`, from the pump's thread. Returns null (and
  // logs) if the descriptor cannot be watched, e.g. a regular file. Several
  // controllers may watch one descriptor, in either mode.
  std::unique_ptr<FdWatchController> WatchFileDescriptor(int fd, FdWatchMode mode,
                                                         RepeatingClosure callback);

  // Lets another event loop do the pump's sleeping, so that one thread
  // serves both (the network service runs its sockets' loop this way).
  // The hook is called with the pump's epoll descriptor (readable while
  // anything of the pump is ready) and the longest wait in milliseconds
  // (-1: unbounded, 0: only a look); it runs its own ready work and
  // returns when the descriptor is readable, the time is up or it did
  // something. From the pump's thread (it is read at each pass).
  using WaitHook = RepeatingCallback<void(int epoll_fd, int timeout_ms)>;
  void SetWaitHook(WaitHook hook) { wait_hook_ = std::move(hook); }

 private:
  friend class FdWatchController;

  struct RunState {
    Delegate* delegate = nullptr;
    bool should_quit = false;
    RunState* previous = nullptr;
  };
  struct FdEntry {
    std::vector<FdWatchController*> controllers;
    uint32_t registered_events = 0;
  };

  // Waits up to `timeout_ms` (-1: forever) and dispatches what became ready.
  // Returns true if anything did.
  bool Poll(int timeout_ms);
  void DispatchFd(int fd, uint32_t events);
  void StopWatching(FdWatchController* controller);
  bool UpdateRegistration(int fd, FdEntry& entry);

  const int epoll_fd_;
  const int wakeup_fd_;
  RunState* run_state_ = nullptr;
  std::unordered_map<int, FdEntry> fds_;
  uint64_t next_watch_id_ = 1;
  WaitHook wait_hook_;
};

}  // namespace platform::base
