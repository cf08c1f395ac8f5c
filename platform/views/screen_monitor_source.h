// The shim's monitors are the screen's displays: one truth for displays.
// The source reads ui::Screen::GetScreen() at every question, so a display
// change (or a replaced screen instance) is seen by MonitorFromWindow and
// GetMonitorInfoW at once.
#pragma once

#include <vector>

#include "platform/ui/display.h"
#include "platform/win/shim.h"

namespace platform::views {

class ScreenMonitorSource : public win::MonitorSource {
 public:
  // The monitor a display is in pixels: bounds and work area by the
  // screen's DIP-to-pixel rule, about the display's native origin.
  static win::MonitorDesc DescFor(const ui::Display& display);

  // win::MonitorSource:
  std::vector<win::MonitorDesc> GetMonitors() const override;
};

// Installs the process's source into the shim. Idempotent; the desktop
// window tree host calls it before it makes a window. The shim's
// ResetForTesting drops it; call again after.
void InstallScreenMonitorSource();
const ScreenMonitorSource* GetScreenMonitorSource();

}  // namespace platform::views
