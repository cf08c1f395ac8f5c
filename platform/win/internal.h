// What the drivers and the shim's other files (shell, taskbar, GDI) need of
// the window state beyond the Windows calls.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace platform::win::internal {

// One handle counter for every kind: a dead handle never names anything
// again. LogCall adds an entry to the call log.
uint64_t NewHandleId();
void LogCall(const char* name, const std::string& args);

bool RunMouseHooks(WPARAM message, MSLLHOOKSTRUCT* data);
MINMAXINFO DefaultMinMaxInfoFor(HWND hwnd);
bool IsSystemWindow(HWND hwnd);

// The shell's own windows (the taskbar, app bars): top-most tool windows
// that are never announced to the back end.
HWND CreateShellWindow(std::u16string_view class_name, const RECT& rect);
void SetShellWindowRect(HWND hwnd, const RECT& rect);
// The primary monitor's strip outside its work area.
RECT DefaultTaskbarRect();
HWND TaskbarWindow();

// shell.cc: the taskbar's rectangle when the shell state places it; called
// when the taskbar window is made. UpdateShellWindows places the shell's
// windows again after the monitors changed.
void TaskbarRectOverride(RECT* rect);
void UpdateShellWindows();
// gdi.cc: DeleteObject for the objects it keeps; false when not one.
bool DeleteBitmap(void* object);

void ResetShellForTesting();
void ResetGdiForTesting();
void ResetTaskbarListForTesting();
void ResetNotifyIconsForTesting();
void ResetPropertyStoresForTesting();
void ResetHotKeysForTesting();

}  // namespace platform::win::internal
