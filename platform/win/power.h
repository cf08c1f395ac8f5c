// Power and session notifications, the session of the process and the
// user's input times, with Windows' names and numbers. Sessions, suspends
// and resumes are state: a registration is recorded and the test drivers
// send what Windows would send to the registered windows. The tick count
// is the monotonic clock in milliseconds as 32 bits (it wraps after 49.7
// days, as Windows' does); the last input is the X server's idle counter
// when a back end counts it, else the last driver input.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/types.h"

namespace platform::win {

constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
constexpr WPARAM PBT_APMSUSPEND = 0x4;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x12;
constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;
constexpr WPARAM WTS_SESSION_LOCK = 0x7;
constexpr WPARAM WTS_SESSION_UNLOCK = 0x8;
constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

using HPOWERNOTIFY = void*;

struct LASTINPUTINFO {
  UINT cbSize = sizeof(LASTINPUTINFO);
  DWORD dwTime = 0;
};

BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND hwnd);
HPOWERNOTIFY RegisterSuspendResumeNotification(HANDLE recipient, DWORD flags);
BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY handle);
// The session of a process (only this process's id is known).
BOOL ProcessIdToSessionId(DWORD process_id, DWORD* session_id);
DWORD GetCurrentProcessId();
DWORD GetTickCount();
BOOL GetLastInputInfo(LASTINPUTINFO* info);

// --- The shim's own controls ---------------------------------------------
// The process's session id; none: ProcessIdToSessionId fails
// (ERROR_ACCESS_DENIED). 1 at start.
void SetSessionIdForTesting(std::optional<DWORD> session_id);
// Added to the clock before it is cut to 32 bits, so a test can put the
// tick count just before its wrap.
void SetTickCountOffsetForTesting(uint64_t offset);
// The headless last input: now (what a driver's input does), or `ticks`.
void NoteUserInput();
void SetLastInputTickForTesting(DWORD ticks);
// The windows registered for session changes, and for suspend and resume.
std::vector<HWND> SessionNotificationWindows();
std::vector<HWND> SuspendResumeWindows();
// Sends WM_POWERBROADCAST / WM_WTSSESSION_CHANGE to every registered
// window, as Windows does; how many got it.
int32_t BroadcastPowerEvent(WPARAM event);
int32_t BroadcastSessionChange(WPARAM event, DWORD session_id);

}  // namespace platform::win
