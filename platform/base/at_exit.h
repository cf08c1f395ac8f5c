// Work to do when the process shuts down in an orderly way.
//
// main() keeps one AtExitManager on its stack; anything may register
// callbacks with it from any thread, and the manager runs them, newest
// first, when it is destroyed. This replaces atexit(): the order and the
// moment are ours, and tests can run the callbacks between cases.
//
//   int main(int argc, char** argv) {
//     platform::base::AtExitManager exit_manager;
//     ...
//   }
//
// Callbacks run on the thread that destroys the manager (or calls
// ProcessCallbacksNow). A callback may register further callbacks; they run
// in the same pass, before the older ones.
#pragma once

#include <functional>
#include <vector>

namespace platform::base {

class AtExitManager {
 public:
  using Callback = void (*)(void* param);

  // CHECKs that no other manager exists; use ShadowingAtExitManager to put
  // a second one on top.
  AtExitManager();
  // Runs the callbacks. Managers must be destroyed in the reverse order of
  // their creation.
  ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // Both register with the newest manager; registering when there is none
  // is a programming error and fails a CHECK.
  static void RegisterCallback(Callback func, void* param);
  static void RegisterTask(std::function<void()> task);

  // Runs and forgets the callbacks of the newest manager now.
  static void ProcessCallbacksNow();

  static bool HasManager();

 protected:
  // A manager that hides the current one until it is destroyed.
  explicit AtExitManager(bool shadow);

 private:
  void RunCallbacks();

  std::vector<std::function<void()>> tasks_;
  AtExitManager* next_manager_;
};

// For tests: callbacks registered while it lives go to it and run when it
// is destroyed; the manager below is left alone.
class ShadowingAtExitManager : public AtExitManager {
 public:
  ShadowingAtExitManager() : AtExitManager(true) {}
};

}  // namespace platform::base
