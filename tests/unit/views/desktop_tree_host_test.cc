#include <gtest/gtest.h>

#include "platform/ui/screen.h"
#include "platform/views/screen_monitor_source.h"
#include "platform/win/shim.h"

namespace platform::views {
namespace {

class ScreenMonitorsTest : public testing::Test {
 protected:
  ScreenMonitorsTest() {
    win::ResetForTesting();
    ui::Screen::SetScreenInstance(&screen_);
    InstallScreenMonitorSource();
  }
  ~ScreenMonitorsTest() override {
    win::ResetForTesting();
    ui::Screen::SetScreenInstance(nullptr);
  }
  ui::Screen screen_;
};

TEST_F(ScreenMonitorsTest, DisplayChangesReachTheShimsMonitors) {
  win::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = win::DefWindowProcW;
  wc.lpszClassName = u"MonitorProbe";
  ASSERT_NE(win::RegisterClassExW(&wc), 0);
  const win::HWND hwnd = win::CreateWindowExW(0, u"MonitorProbe", u"w", win::WS_OVERLAPPEDWINDOW, 100,
                                              100, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  auto info_of_window = [&] {
    win::MONITORINFO info{sizeof(win::MONITORINFO)};
    EXPECT_TRUE(win::GetMonitorInfoW(win::MonitorFromWindow(hwnd, win::MONITOR_DEFAULTTONEAREST),
                                     &info));
    return info;
  };
  // The default screen: 1920 x 1080 with a 40-DIP bar.
  win::MONITORINFO info = info_of_window();
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcWork.bottom, 1040);

  // A 1.5-scale display: its DIP bounds become pixels by the screen's rule.
  ui::Display display(7, ui::Rect(0, 0, 1280, 720));
  display.set_work_area(ui::Rect(0, 0, 1280, 680));
  display.set_device_scale_factor(1.5f);
  screen_.SetDisplays({display});
  info = info_of_window();
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcMonitor.bottom, 1080);
  EXPECT_EQ(info.rcWork.bottom, 1020);
  EXPECT_EQ(win::GetDpiForWindow(hwnd), 144u);

  // A second display to the right: a window moved there sees it.
  ui::Display right(8, ui::Rect(1280, 0, 1000, 800));
  right.set_native_origin(ui::Point(1920, 0));  // next to the first one's 1920 pixels
  screen_.SetDisplays({display, right});
  ASSERT_EQ(win::GetMonitorsForTesting().size(), 2u);
  const win::MonitorDesc second = win::GetMonitorsForTesting()[1];
  win::SetWindowPos(hwnd, nullptr, second.rect.left + 10, 10, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER);
  info = info_of_window();
  EXPECT_EQ(info.rcMonitor.left, second.rect.left);
  EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, 1000);
  EXPECT_EQ(info.dwFlags & win::MONITORINFOF_PRIMARY, 0u);
}

}  // namespace
}  // namespace platform::views
