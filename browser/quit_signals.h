// The browser process's answer to the signals that ask a program to end
// (SIGTERM, SIGINT, SIGHUP): when the application's script has no listener
// for the signal on `process` at the moment it arrives, the application
// quits as app.quit() does, so that the quit events, the local-state write
// and the clean-up of the shutdown still happen. A listener decides for
// itself, as in Node.js. A second signal without a listener ends the
// process at once: the first one stops these watchers, which gives the
// signals back their default action (unless a listener holds them), so
// that this works even when the UI thread is stuck.
//
// libuv hands a signal to every watcher of it, so these watchers live
// beside any that Node.js starts for script listeners. They keep the loop
// alive no more than an unstarted one would. UI thread only.
#pragma once

#include <array>
#include <memory>

#include <uv.h>

namespace brivanel {

class NodeEnvironmentHandle;

class QuitSignals {
 public:
  // Starts watching on `loop`; the environment's `process` is asked for
  // its listeners at each signal.
  QuitSignals(uv_loop_t* loop, NodeEnvironmentHandle* environment);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Stops every watcher; the signals get their default action back unless
  // a script listener holds them. The handles are freed when the loop next
  // runs, or left to the process's end.
  void Stop();

 private:
  struct Watcher;
  static void OnSignal(uv_signal_t* handle, int signal);
  // Whether script listens for `signal` on `process` now.
  bool HasScriptListener(int signal) const;

  NodeEnvironmentHandle* environment_;
  std::array<Watcher*, 3> watchers_{};
};

}  // namespace brivanel
