// Watching a descriptor from any sequence, a thread pool's included.
//
// FdWatchController (message_pump.h) watches on the current thread's pump,
// which a pooled sequence does not have. A SequenceFdWatcher instead hands
// the descriptor to one process-wide watcher thread that waits in epoll for
// every such watch and posts each readiness back to the sequence that asked
// for it, as a task of that sequence. On a thread that runs its own loop
// (a SingleThreadTaskExecutor) the thread's pump waits instead, and the
// callback runs from the pump.
//
//   SequenceFdWatcher watcher;
//   watcher.WatchOnce(fd, EPOLLIN, BindOnce(&Reader::OnReadable, weak));
//
// A watch fires once: the callback runs at most one time per WatchOnce(),
// with the epoll events seen (EPOLLIN, EPOLLOUT, EPOLLHUP, EPOLLERR; from a
// pump, the events that were watched for, as it does not tell more). A
// hang-up or an error always counts as ready, so `events` may be 0 to watch
// for nothing else: on the write end of a pipe EPOLLERR is the reader
// going away, on the read end EPOLLHUP is the last writer going away.
// Readiness is level-triggered: a descriptor that is already ready when the
// watch starts fires at once (through a task, never inside WatchOnce()).
//
// A wake-up may be stale (the descriptor may have been drained meanwhile),
// so the callback must look again, for example with a non-blocking read.
//
// Cancel() and the destructor are from the watching sequence; afterwards the
// callback never runs. The descriptor must stay open while it is watched:
// cancel (or let the watch fire) before closing it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/callback.h"
#include "platform/base/message_pump.h"
#include "platform/base/task_runner.h"

namespace platform::base {

class SequenceFdWatcher {
 public:
  using Callback = OnceCallback<void(uint32_t events)>;

  SequenceFdWatcher();
  ~SequenceFdWatcher();
  SequenceFdWatcher(const SequenceFdWatcher&) = delete;
  SequenceFdWatcher& operator=(const SequenceFdWatcher&) = delete;

  // Replaces any watch in progress. `events` is a mask of EPOLLIN and
  // EPOLLOUT (or 0). Needs a current sequence. False (and no callback) if
  // the descriptor cannot be watched (a regular file, a closed descriptor).
  bool WatchOnce(int fd, uint32_t events, Callback callback);
  // Returns whether a watch was in progress.
  bool Cancel();
  bool is_watching() const { return id_ != 0; }

  // The watcher thread's task on this sequence; does nothing for a watch
  // that was cancelled or replaced.
  void OnReady(uint64_t id, uint32_t events);

 private:
  void OnPumpReady(uint32_t events);

  // Set while the current thread's pump watches instead of the watcher
  // thread.
  std::unique_ptr<FdWatchController> pump_watch_;
  // Shared with the tasks posted back, which do nothing once it is gone.
  std::shared_ptr<SequenceFdWatcher*> self_;
  uint64_t id_ = 0;
  Callback callback_;
};

}  // namespace platform::base
