// The device service's wake lock: one lock, made by the provider with a
// type, a reason and a description, then requested, cancelled and changed
// in type. Every step is recorded (tests read the record through a hook).
// Where Linux has the thing it is also real:
//  - type 0 (keep the system from suspending), while requested: a child
//    `systemd-inhibit --what=sleep --mode=block ...` started by argument
//    vector, holding logind's sleep lock until it is killed on cancel;
//  - type 1 (keep the display awake), while requested on an X display:
//    the screen saver suspended through the X screensaver extension on a
//    connection of the lock's own, resumed when it is let go.
// Where neither can be had (no systemd-inhibit, no display, a refusal),
// the lock is state only; that is logged once per process.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"

namespace platform::content {

inline constexpr int32_t kWakeLockPreventAppSuspension = 0;
inline constexpr int32_t kWakeLockPreventDisplaySleep = 1;

struct XScreenSaverSuspension;

class WakeLock {
 public:
  ~WakeLock();
  WakeLock(const WakeLock&) = delete;
  WakeLock& operator=(const WakeLock&) = delete;

  // Holding it again while held, or letting go of one not held, does
  // nothing.
  void RequestWakeLock();
  void CancelWakeLock();
  // A held lock moves to the new type at once. `done` runs with true.
  void ChangeType(int32_t type, base::OnceCallback<void(bool)> done);

  int32_t type() const { return type_; }
  bool held() const { return held_; }
  int id() const { return id_; }

 private:
  friend class WakeLockProvider;
  WakeLock(int id, int32_t type, int32_t reason, std::string description);

  void Hold();
  void Release();

  const int id_;
  int32_t type_;
  const int32_t reason_;
  const std::string description_;
  bool held_ = false;
  // The systemd-inhibit child (its own process group), or 0.
  int inhibitor_pid_ = 0;
  // The write end of the pipe the inhibitor's command reads: when this
  // process dies without cancelling, the command sees its end and the
  // inhibitor lets go too.
  int inhibitor_pipe_ = -1;
  // The X connection whose screen-saver suspension is held, or null.
  std::unique_ptr<XScreenSaverSuspension> x_suspension_;
};

class WakeLockProvider {
 public:
  static WakeLockProvider* Get();
  std::unique_ptr<WakeLock> GetWakeLockWithoutContext(int32_t type, int32_t reason,
                                                      const std::string& description);

 private:
  int next_id_ = 1;
};

// What the locks did, for tests: one entry per step, in order.
struct WakeLockEvent {
  int lock_id;
  // "create", "request", "cancel", "type", "destroy".
  std::string what;
  int32_t type;
  int32_t reason;
  std::string description;
  // What was real about it: whether an inhibitor child was started and
  // runs, and whether the X screen saver is suspended, after the step.
  bool inhibitor_running;
  bool x_suspended;
  // The inhibitor child's pid while one runs, else 0.
  int inhibitor_pid = 0;
};
std::vector<WakeLockEvent> WakeLockEventsForTesting();
void ClearWakeLockEventsForTesting();

}  // namespace platform::content
