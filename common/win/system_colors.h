// The Windows answers behind the system-settings object: the accent and
// named system colours, the access status of cameras and microphones, and
// the hidden window through which the colorization changes arrive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/weak_ptr.h"
#include "platform/win/types.h"

namespace brivanel {

class ExceptionRaiser;

// 0xAARRGGBB rotated to red, green, blue, alpha: 8 lower-case hex digits.
std::string FormatAccentColor(uint32_t colorization);
// The window manager's colorization colour so formatted; "" when it
// cannot give one.
std::string GetAccentColor();
// A named system colour as "#rrggbbaa" (opaque); an unknown name raises an
// Error (the prefix and the name) and answers "".
std::string GetSystemColorByName(const ExceptionRaiser& raiser, std::string_view name);
// "microphone", "camera" (the device classes' statuses) or "screen"
// ("granted"); any other type raises an Error and answers "".
std::string GetMediaAccessStatus(const ExceptionRaiser& raiser, std::string_view media_type);
// The access status of a device class; a failed query is logged and
// answers allowed.
int32_t QueryDeviceAccessStatus(int32_t device_class);

// The table's names, in their search order, for tests.
size_t SystemColorNameCount();
std::string_view SystemColorNameAt(size_t index);

// What the hidden window reports to.
class AccentColorSink {
 public:
  virtual void OnColorizationColorChanged(uint32_t colorization) = 0;

 protected:
  virtual ~AccentColorSink() = default;
};

struct SystemSettingsWindowHandles {
  platform::win::ATOM window_class_atom = 0;
  platform::win::HINSTANCE module_instance = nullptr;
  platform::win::HWND notification_window = nullptr;
};

// A hidden top-level popup window (so system broadcasts reach it) whose
// colorization-changed messages go to `sink`; false, logged, with nothing
// made, when it cannot be created.
bool CreateSystemSettingsWindow(AccentColorSink* sink, SystemSettingsWindowHandles* handles);
// Clears the window's slot and destroys it: no later message reaches the
// sink.
void DestroySystemSettingsWindow(SystemSettingsWindowHandles* handles);

}  // namespace brivanel
