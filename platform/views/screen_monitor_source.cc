/*
 * Answers the shim's monitor queries from the screen's displays: InstallScreenMonitorSource()
 * hands the shim one process-wide source, and each GetMonitors() call converts the current
 * displays to pixel rectangles plus a scale.
 */
#include "platform/views/screen_monitor_source.h"

#include "platform/ui/screen.h"

namespace platform::views {

namespace {

// The result holds edges, not sizes: a rect at (10, 20) sized 100x50 becomes {10, 20, 110, 70}.
win::RECT ToRECT(const ui::Rect& r) {
  return win::RECT{r.x(), r.y(), r.right(), r.bottom()};
}

}  // namespace

win::MonitorDesc ScreenMonitorSource::DescFor(const ui::Display& display) {
  win::MonitorDesc desc;
  desc.rect = ToRECT(ui::Screen::DIPToScreenRect(display, display.bounds()));
  desc.work = ToRECT(ui::Screen::DIPToScreenRect(display, display.work_area()));
  desc.scale = display.device_scale_factor();
  return desc;
}

std::vector<win::MonitorDesc> ScreenMonitorSource::GetMonitors() const {
  std::vector<win::MonitorDesc> list;
  for (const ui::Display& display : ui::Screen::GetScreen()->GetAllDisplays())
    list.push_back(DescFor(display));
  return list;
}

const ScreenMonitorSource* GetScreenMonitorSource() {
  static const ScreenMonitorSource source;
  return &source;
}

void InstallScreenMonitorSource() { win::SetMonitorSource(GetScreenMonitorSource()); }

}  // namespace platform::views
