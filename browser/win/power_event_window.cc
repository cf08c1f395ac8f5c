/*
 * Listens for suspend, resume, lock and unlock through a hidden message-only window and passes
 * them to a sink as named events. CreatePowerEventWindow stores the sink in the window's user
 * data, where the window procedure finds it for each message. Events are posted as tasks and not
 * emitted inside the procedure. DestroyPowerEventWindow must run before the sink goes away, since
 * the window holds a plain pointer to it.
 */
#include "browser/win/power_event_window.h"

#include <string>

#include "browser/api/power/power_monitor_names.h"
#include "common/win/window_class.h"
#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/win/power.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;

void PostEmit(PowerEventSink* sink, std::string_view name) {
  // The weak pointer drops the event if the sink is gone when the task runs. The name is bound as
  // a view, so its text must outlive the task, as a constant does.
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](base::WeakPtr<PowerEventSink> sink, std::string_view name) {
                       if (sink) sink->EmitPowerEvent(name);
                     },
                     sink->GetPowerEventSinkWeakPtr(), name));
}

win::LRESULT HandlePowerWindowMessage(win::HWND hwnd, win::UINT message, win::WPARAM w_param,
                                      win::LPARAM l_param) {
  // Null while the window is being created and again once destruction begins; such messages go
  // straight to the default procedure.
  auto* sink = reinterpret_cast<PowerEventSink*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  if (sink) {
    if (message == win::WM_POWERBROADCAST) {
      if (w_param == win::PBT_APMSUSPEND) PostEmit(sink, kSuspendEvent);
      else if (w_param == win::PBT_APMRESUMEAUTOMATIC) PostEmit(sink, kResumeEvent);
    } else if (message == win::WM_WTSSESSION_CHANGE) {
      win::DWORD own_session = 0;
      // `l_param` carries the session that changed. If the process's own session cannot be
      // determined, the event is still reported.
      bool ours = true;
      if (!win::ProcessIdToSessionId(win::GetCurrentProcessId(), &own_session))
        LOG(ERROR) << kSessionIdLogLine;
      else
        ours = own_session == static_cast<win::DWORD>(l_param);
      if (ours) {
        if (w_param == win::WTS_SESSION_LOCK) PostEmit(sink, kLockScreenEvent);
        else if (w_param == win::WTS_SESSION_UNLOCK) PostEmit(sink, kUnlockScreenEvent);
      }
    }
  }
  // Never consumed: the default procedure answers every message.
  return win::DefWindowProcW(hwnd, message, w_param, l_param);
}

}  // namespace

bool CreatePowerEventWindow(PowerEventSink* sink, PowerEventWindowHandles* handles) {
  win::HINSTANCE instance = win::GetModuleHandleW(nullptr);
  const win::ATOM atom = RegisterWindowClassOnce(kPowerWindowClassName, &HandlePowerWindowMessage);
  if (!atom) {
    LOG(ERROR) << "cannot register the power notification window class (error "
               << win::GetLastError() << ")";
    return false;
  }
  // The class atom takes the place of the class name. A message-only window receives no
  // broadcasts, so it depends on the two registrations below.
  win::HWND hwnd = win::CreateWindowExW(
      0, reinterpret_cast<win::LPCWSTR>(static_cast<uintptr_t>(atom)), nullptr, 0, 0, 0, 0, 0,
      win::HWND_MESSAGE, nullptr, instance, nullptr);
  if (!hwnd) {
    LOG(ERROR) << "cannot create the power notification window (error " << win::GetLastError()
               << ")";
    return false;
  }
  win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(sink));
  win::WTSRegisterSessionNotification(hwnd, win::NOTIFY_FOR_THIS_SESSION);
  win::RegisterSuspendResumeNotification(hwnd, win::DEVICE_NOTIFY_WINDOW_HANDLE);
  // The handles are filled in on success alone; after a failure the caller's structure is
  // unchanged.
  handles->window_class_atom = atom;
  handles->module_instance = instance;
  handles->notification_window = hwnd;
  return true;
}

void DestroyPowerEventWindow(PowerEventWindowHandles* handles) {
  win::HWND hwnd = handles->notification_window;
  // A second call, or one after a failed creation that left the handle null, does nothing.
  if (!hwnd) return;
  handles->notification_window = nullptr;
  // The slot first: nothing the destruction sends reaches the object.
  win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, 0);
  win::WTSUnRegisterSessionNotification(hwnd);
  win::UnregisterSuspendResumeNotification(hwnd);
  win::DestroyWindow(hwnd);
}

}  // namespace brivanel
