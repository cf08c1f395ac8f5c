// The part of the shim's state that threads other than the shim's own may
// read: the taskbar's auto-hide worker asks for the foreground window, the
// cursor, monitors, windows and app bars from a thread-pool thread. The
// shim's thread keeps the truth and publishes what those questions need
// here, under one mutex; another thread's calls read only this.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/shim.h"
#include "platform/win/types.h"

namespace platform::win::internal {

// A window as another thread sees it.
struct SharedWindow {
  std::u16string class_lower;
  std::u16string title;
  // Where the window counts for monitor questions, in screen pixels: a
  // minimized window's restored rectangle.
  RECT monitor_rect{};
  // The top-level window a child belongs to (itself when top level).
  HWND root = nullptr;
};

struct SharedState {
  HWND foreground = nullptr;
  POINT cursor{};
  std::vector<MonitorDesc> monitors;
  std::map<uint64_t, SharedWindow> windows;
  std::vector<HWND> zorder;  // top-level windows, top first
  std::vector<std::string> log;
};

// Runs `f` with the shared state under its mutex.
std::mutex& SharedMutex();
SharedState& SharedUnlocked();
template <typename F>
auto WithShared(F&& f) {
  std::lock_guard<std::mutex> lock(SharedMutex());
  return f(SharedUnlocked());
}

// True on the thread that owns the shim's state: the one that first used
// it, or that last reset it.
bool OnShimThread();
void BindShimThread();

}  // namespace platform::win::internal
