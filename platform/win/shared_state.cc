/*
 * Holds the mutex, the state it guards and an atomic record of the owning thread, which the first
 * OnShimThread call claims unless BindShimThread has already set it.
 */
#include "platform/win/shared_state.h"

#include <atomic>
#include <thread>

namespace platform::win::internal {

namespace {
std::atomic<std::thread::id> g_shim_thread{};
}  // namespace

std::mutex& SharedMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

SharedState& SharedUnlocked() {
  static SharedState* state = new SharedState();
  return *state;
}

bool OnShimThread() {
  std::thread::id owner = g_shim_thread.load(std::memory_order_acquire);
  if (owner == std::thread::id()) {
    // The first thread to ask owns the state.
    std::thread::id none;
    g_shim_thread.compare_exchange_strong(none, std::this_thread::get_id());
    // Reloaded because a failed exchange means another thread claimed ownership in between.
    owner = g_shim_thread.load(std::memory_order_acquire);
  }
  return owner == std::this_thread::get_id();
}

void BindShimThread() { g_shim_thread.store(std::this_thread::get_id(), std::memory_order_release); }

}  // namespace platform::win::internal
