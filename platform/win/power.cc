/*
 * Records which windows want session and suspend messages, and answers queries for the session id,
 * tick count and last input time. The registration calls fill two window lists, and the broadcast
 * functions later send to the windows in them. All of this state sits in one object behind one
 * mutex. That mutex is not recursive, so functions that need the tick count fetch it before
 * locking, and broadcasts send only after the lock is released.
 */
#include "platform/win/power.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/win/backend.h"
#include "platform/win/shared_state.h"
#include "platform/win/shell_exec.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

struct PowerState {
  std::mutex lock;
  // Empty means the session cannot be told, and ProcessIdToSessionId then fails.
  std::optional<DWORD> session_id = 1;
  uint64_t tick_offset = 0;
  // Empty until input is noted, a test sets a tick, or GetLastInputInfo first has to fall back on
  // it.
  std::optional<DWORD> last_input;
  std::vector<HWND> session_windows;
  std::vector<HWND> suspend_windows;
};

PowerState& P() {
  static PowerState* state = new PowerState();
  return *state;
}

// Whole milliseconds, with the rest cut off: 12 s and 345,678,901 ns give 12345.
uint64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Keeps a window that registers twice from getting each broadcast twice; a single Remove then
// undoes both registrations.
void AddUnique(std::vector<HWND>& list, HWND hwnd) {
  if (std::find(list.begin(), list.end(), hwnd) == list.end()) list.push_back(hwnd);
}

bool Remove(std::vector<HWND>& list, HWND hwnd) {
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard guard(P().lock);
  AddUnique(P().session_windows, hwnd);
  return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND hwnd) {
  std::lock_guard guard(P().lock);
  return Remove(P().session_windows, hwnd);
}

HPOWERNOTIFY RegisterSuspendResumeNotification(HANDLE recipient, DWORD flags) {
  HWND hwnd = static_cast<HWND>(recipient);
  if (flags != DEVICE_NOTIFY_WINDOW_HANDLE || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard guard(P().lock);
  AddUnique(P().suspend_windows, hwnd);
  // The window is the registration's handle: one per window.
  return hwnd;
}

BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY handle) {
  std::lock_guard guard(P().lock);
  return Remove(P().suspend_windows, static_cast<HWND>(handle));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL ProcessIdToSessionId(DWORD process_id, DWORD* session_id) {
  std::lock_guard guard(P().lock);
  if (!session_id || process_id != GetCurrentProcessId()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!P().session_id) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *session_id = *P().session_id;
  return TRUE;
}

// The sum is made in 64 bits and then cut to 32, so 4294967301 comes out as 5. Takes the lock
// itself and must not be called with it held.
DWORD GetTickCount() {
  uint64_t offset;
  {
    std::lock_guard guard(P().lock);
    offset = P().tick_offset;
  }
  return static_cast<DWORD>(MonotonicMilliseconds() + offset);
}

BOOL GetLastInputInfo(LASTINPUTINFO* info) {
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read before the lock below, since GetTickCount locks the same mutex.
  const DWORD now = GetTickCount();
  uint32_t idle = 0;
  // The back end is asked only on the shim's thread; other threads, and a back end that gives no
  // idle time, use the recorded tick. With now at 100 and 300 ms idle, dwTime is 4294967096, and
  // now - dwTime still gives 300.
  if (internal::OnShimThread() && GetWindowBackend()->QueryIdleMilliseconds(&idle)) {
    // The same 32-bit arithmetic as Windows: the time of the last input
    // may lie before the tick count's last wrap.
    info->dwTime = now - idle;
    return TRUE;
  }
  std::lock_guard guard(P().lock);
  // The first query without any input fixes the time at now, so later queries see the idle time
  // grow instead of staying at zero.
  if (!P().last_input) P().last_input = now;
  info->dwTime = *P().last_input;
  return TRUE;
}

void SetSessionIdForTesting(std::optional<DWORD> session_id) {
  std::lock_guard guard(P().lock);
  P().session_id = session_id;
}

void SetTickCountOffsetForTesting(uint64_t offset) {
  std::lock_guard guard(P().lock);
  P().tick_offset = offset;
}

void NoteUserInput() {
  const DWORD now = GetTickCount();
  std::lock_guard guard(P().lock);
  P().last_input = now;
}

void SetLastInputTickForTesting(DWORD ticks) {
  std::lock_guard guard(P().lock);
  P().last_input = ticks;
}

std::vector<HWND> SessionNotificationWindows() {
  std::lock_guard guard(P().lock);
  return P().session_windows;
}

std::vector<HWND> SuspendResumeWindows() {
  std::lock_guard guard(P().lock);
  return P().suspend_windows;
}

int32_t BroadcastPowerEvent(WPARAM event) {
  int32_t sent = 0;
  // Walks a copy made under the lock, so a window may register or unregister while handling the
  // message without a deadlock or a broken loop.
  for (HWND hwnd : SuspendResumeWindows()) {
    if (!IsWindow(hwnd)) continue;
    SendMessageW(hwnd, WM_POWERBROADCAST, event, 0);
    ++sent;
  }
  return sent;
}

int32_t BroadcastSessionChange(WPARAM event, DWORD session_id) {
  int32_t sent = 0;
  for (HWND hwnd : SessionNotificationWindows()) {
    // A destroyed window stays in the list until it is unregistered, and a handler may destroy one
    // further on, so each is checked just before sending.
    if (!IsWindow(hwnd)) continue;
    SendMessageW(hwnd, WM_WTSSESSION_CHANGE, event, static_cast<LPARAM>(session_id));
    ++sent;
  }
  return sent;
}

}  // namespace platform::win
