/*
 * Checks idle time, battery detection and change notices. Idle time is first computed from plain
 * tick pairs and then read through the Windows shim with its clock shifted over the 32-bit wrap.
 * Battery state comes from a temporary folder laid out like the Linux power supply directory, so
 * rewriting a status file and polling again stands for a change of power source. One observer
 * records all notices in a single list, which also fixes their order.
 */
#include "platform/ui/power_monitor.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/scoped_temp_dir.h"
#include "platform/win/power.h"

namespace platform::ui {
namespace {

// The difference is taken modulo 2^32 and rounded down to whole seconds. With the last input 3000
// ms before the wrap and now 2500 ms after it, 5500 ms count as 5.
TEST(PowerMonitorTest, IdleSecondsCountAcrossTheTickWrap) {
  struct Case {
    uint32_t last_input;
    uint32_t now;
    int64_t seconds;
  } cases[] = {
      {1000, 1000, 0},
      {1000, 1999, 0},
      {1000, 62000, 61},
      // The tick count wrapped after the last input: 3 s before the wrap
      // and 2.5 s after it.
      {0xFFFFFFFFu - 2999, 2500, 5},
      {0xFFFFFFFFu, 0, 0},
      {0xFFFFFFFFu - 998, 1001, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_input);
    EXPECT_EQ(IdleSecondsBetween(c.last_input, c.now), c.seconds);
  }
}

TEST(PowerMonitorTest, IdleTimeReadsTheShimAcrossItsWrap) {
  // The tick count just after its wrap; the last input 7 s earlier,
  // before the wrap.
  const uint32_t now = win::GetTickCount();
  // The shifted count is 2^32 + 3000, read back as 3000. The last input stands at 2^32 - 4000, so
  // 7000 ms lie between them.
  win::SetTickCountOffsetForTesting(uint64_t{0x100000000} - now + 3000);
  win::SetLastInputTickForTesting(0xFFFFFFFFu - 3999);
  // The clock keeps running during the test, so these checks leave room above the exact values.
  EXPECT_LT(win::GetTickCount(), 10000u);
  const int64_t idle = CalculateIdleTime();
  EXPECT_GE(idle, 7);
  EXPECT_LT(idle, 60);
  EXPECT_EQ(CalculateIdleState(5), IdleState::kIdle);
  EXPECT_EQ(CalculateIdleState(3600), IdleState::kActive);
  // The offset goes first so that the new input is measured on the unshifted clock, and so that
  // later tests don't inherit it.
  win::SetTickCountOffsetForTesting(0);
  win::NoteUserInput();
  EXPECT_EQ(CalculateIdleTime(), 0);
}

TEST(PowerMonitorTest, BatteryFromThePowerSupplyFolder) {
  using Supply = std::map<std::string, std::string>;
  // A discharging battery means battery power unless a mains supply is online. Without a battery
  // the answer is false, even when the mains supply is offline.
  struct Case {
    const char* name;
    std::map<std::string, Supply> supplies;
    bool on_battery;
  } cases[] = {
      {"nothing", {}, false},
      {"discharging", {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, true},
      {"charging", {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}}, false},
      {"mains online",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
       false},
      {"mains offline",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
       true},
      {"mains only", {{"AC", {{"type", "Mains"}, {"online", "0"}}}}, false},
      {"a usb supply", {{"usb", {{"type", "USB"}, {"online", "0"}}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::filesystem::path root = dir.GetPath().value();
    for (const auto& [name, files] : c.supplies) {
      std::filesystem::create_directories(root / name);
      // The trailing newline matches what the kernel writes, so the reader has to cope with it.
      for (const auto& [file, text] : files) std::ofstream(root / name / file) << text << "\n";
    }
    EXPECT_EQ(PowerMonitor::ReadOnBattery(dir.GetPath()), c.on_battery);
  }
}

// Both observer interfaces write to one list, so the order between power and thermal notices can
// be compared too.
class RecordingObserver : public PowerStateObserver, public PowerThermalObserver {
 public:
  void OnPowerStateChange(bool on_battery) override { heard.push_back(on_battery ? "battery" : "mains"); }
  void OnThermalStateChange(DeviceThermalState state) override {
    heard.push_back("thermal " + std::to_string(static_cast<int>(state)));
  }
  void OnSpeedLimitChange(int32_t limit) override { heard.push_back("limit " + std::to_string(limit)); }
  std::vector<std::string> heard;
};

TEST(PowerMonitorTest, PollTellsOnlyChanges) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::filesystem::path battery = std::filesystem::path(dir.GetPath().value()) / "BAT1";
  std::filesystem::create_directories(battery);
  std::ofstream(battery / "type") << "Battery\n";
  std::ofstream(battery / "status") << "Charging\n";
  PowerMonitor monitor(dir.GetPath());
  RecordingObserver observer;
  monitor.AddPowerStateObserver(&observer);
  monitor.AddPowerThermalObserver(&observer);
  // The monitor already knows the state before the first poll, which therefore has no change to
  // report.
  EXPECT_FALSE(monitor.IsOnBatteryPower());
  monitor.Poll();
  std::ofstream(battery / "status") << "Discharging\n";
  monitor.Poll();
  monitor.Poll();
  EXPECT_TRUE(monitor.IsOnBatteryPower());
  // A full battery counts as being on mains, so this poll reports the way back.
  std::ofstream(battery / "status") << "Full\n";
  monitor.Poll();
  monitor.NotifyThermalState(DeviceThermalState::kFair);
  monitor.NotifyThermalState(DeviceThermalState::kFair);
  // The maximum is the limit assumed from the start, so announcing it is no change and leaves no
  // entry.
  monitor.NotifySpeedLimit(PowerMonitor::kSpeedLimitMax);
  monitor.NotifySpeedLimit(40);
  EXPECT_EQ(observer.heard, (std::vector<std::string>{"battery", "mains", "thermal 2", "limit 40"}));
  // The observer is destroyed before the monitor, which must not be left holding its pointer.
  monitor.RemovePowerStateObserver(&observer);
  monitor.RemovePowerThermalObserver(&observer);
}

}  // namespace
}  // namespace platform::ui
