/*
 * Keeps a stack of managers linked through next_manager_, with g_top_manager at its head. Tasks
 * are registered with the top manager, and its list is drained from the back by its destructor or
 * by ProcessCallbacksNow. One mutex guards both the chain and the lists, and it is released while
 * a task runs.
 */
#include "platform/base/at_exit.h"

#include <mutex>
#include <utility>

#include "platform/base/logging.h"

namespace platform::base {

namespace {

// Guards the chain of managers and every manager's list.
std::mutex& Lock() {
  // Never deleted, so the mutex can still be locked while static destructors run.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

AtExitManager* g_top_manager = nullptr;

}  // namespace

AtExitManager::AtExitManager() : AtExitManager(false) {}

AtExitManager::AtExitManager(bool shadow) {
  std::lock_guard<std::mutex> hold(Lock());
  CHECK(shadow || !g_top_manager) << "An AtExitManager exists already";
  next_manager_ = g_top_manager;
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  {
    std::lock_guard<std::mutex> hold(Lock());
    CHECK(g_top_manager == this) << "AtExitManagers destroyed out of order";
  }
  // This manager must still be on top here: a task registered by a running callback then lands in
  // this list and is drained by the same call.
  RunCallbacks();
  std::lock_guard<std::mutex> hold(Lock());
  g_top_manager = next_manager_;
}

void AtExitManager::RegisterCallback(Callback func, void* param) {
  CHECK(func) << "Null at-exit callback";
  RegisterTask([func, param] { func(param); });
}

void AtExitManager::RegisterTask(std::function<void()> task) {
  CHECK(task) << "Null at-exit task";
  std::lock_guard<std::mutex> hold(Lock());
  CHECK(g_top_manager) << "At-exit callback registered without an AtExitManager";
  g_top_manager->tasks_.push_back(std::move(task));
}

void AtExitManager::ProcessCallbacksNow() {
  AtExitManager* manager;
  {
    std::lock_guard<std::mutex> hold(Lock());
    CHECK(g_top_manager) << "ProcessCallbacksNow() without an AtExitManager";
    manager = g_top_manager;
  }
  // Called after the lock is released, because RunCallbacks takes the same non-recursive mutex.
  manager->RunCallbacks();
}

bool AtExitManager::HasManager() {
  std::lock_guard<std::mutex> hold(Lock());
  return g_top_manager != nullptr;
}

void AtExitManager::RunCallbacks() {
  // One at a time, without the lock: a callback may register more, and those
  // are the newest, so they run next.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(Lock());
      if (tasks_.empty()) return;
      // With A then B registered, and B registering C as it runs, the order is B, C, A.
      task = std::move(tasks_.back());
      tasks_.pop_back();
    }
    task();
  }
}

}  // namespace platform::base
