/*
 * Works out whether the machine runs on battery and passes changes of power, thermal and suspend
 * state on to observers. The constructor takes a first reading, and a repeating timer then calls
 * Poll, which hands a fresh one to NotifyPowerState. The Notify calls that carry a value drop a
 * repeat and store a new value before telling observers, so an observer that asks the monitor sees
 * the new state. The idle functions use the shared monitor only for its screen lock.
 */
#include "platform/ui/power_monitor.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/win/power.h"

namespace platform::ui {
namespace {

constexpr base::TimeDelta kPollInterval = base::TimeDelta::FromSeconds(10);

// The first line of a small attribute file, without its newline.
std::string ReadAttribute(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, which matches none of the values
  // ReadOnBattery looks for.
  std::ifstream file(path);
  std::string line;
  if (file) std::getline(file, line);
  return line;
}

}  // namespace

PowerMonitor* PowerMonitor::GetInstance() {
  // Never deleted, so the raw pointer bound into the poll timer stays valid until the process
  // ends.
  static PowerMonitor* monitor = new PowerMonitor(base::FilePath(kDefaultPowerSupplyRoot));
  return monitor;
}

PowerMonitor::PowerMonitor(base::FilePath power_supply_root) : root_(std::move(power_supply_root)) {
  on_battery_ = ReadOnBattery(root_);
  // The monitor owns the timer, so the task never outlives it. A thread
  // without a task runner (a unit test) polls only when asked.
  if (base::SequencedTaskRunner::HasCurrentDefault())
    poll_timer_.Start(kPollInterval, base::BindRepeating([](PowerMonitor* self) { self->Poll(); }, this));
}

PowerMonitor::~PowerMonitor() { poll_timer_.Stop(); }

bool PowerMonitor::ReadOnBattery(const base::FilePath& root) {
  std::error_code error;
  std::filesystem::directory_iterator it(root.value(), error);
  // An unreadable folder counts as not on battery; the error_code overloads report the failure
  // without throwing.
  if (error) return false;
  bool mains_online = false;
  bool battery_discharging = false;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::filesystem::path supply = it->path();
    const std::string type = ReadAttribute(supply / "type");
    if (type == "Mains") {
      if (ReadAttribute(supply / "online") == "1") mains_online = true;
    } else if (type == "Battery") {
      if (ReadAttribute(supply / "status") == "Discharging") battery_discharging = true;
    }
  }
  // An online mains supply outweighs a discharging battery, and a battery that is merely present
  // does not count.
  return !mains_online && battery_discharging;
}

void PowerMonitor::Poll() { NotifyPowerState(ReadOnBattery(root_)); }

void PowerMonitor::NotifyPowerState(bool on_battery) {
  if (on_battery == on_battery_) return;
  on_battery_ = on_battery;
  for (PowerStateObserver& o : state_observers_) o.OnPowerStateChange(on_battery);
}

void PowerMonitor::NotifySuspend() {
  for (PowerSuspendObserver& o : suspend_observers_) o.OnSuspend();
}

void PowerMonitor::NotifyResume() {
  for (PowerSuspendObserver& o : suspend_observers_) o.OnResume();
}

void PowerMonitor::NotifyThermalState(DeviceThermalState state) {
  if (state == thermal_state_) return;
  thermal_state_ = state;
  for (PowerThermalObserver& o : thermal_observers_) o.OnThermalStateChange(state);
}

void PowerMonitor::NotifySpeedLimit(int32_t speed_limit) {
  if (speed_limit == speed_limit_) return;
  speed_limit_ = speed_limit;
  for (PowerThermalObserver& o : thermal_observers_) o.OnSpeedLimitChange(speed_limit);
}

int64_t IdleSecondsBetween(uint32_t last_input, uint32_t now) {
  // Unsigned 32-bit subtraction counts across the tick count's wrap.
  const uint32_t elapsed = now - last_input;
  // With last_input 0xFFFFFF00 and now 0x400, elapsed is 0x500, or 1280 ms, which truncates to 1
  // s.
  return elapsed / 1000;
}

int64_t CalculateIdleTime() {
  win::LASTINPUTINFO info;
  if (!win::GetLastInputInfo(&info)) return 0;
  return IdleSecondsBetween(info.dwTime, win::GetTickCount());
}

IdleState CalculateIdleState(int64_t idle_threshold) {
  // A locked screen wins whatever the idle time. If this is the first use of the monitor, its
  // polling starts on this thread.
  if (PowerMonitor::GetInstance()->IsScreenLocked()) return IdleState::kLocked;
  return CalculateIdleTime() >= idle_threshold ? IdleState::kIdle : IdleState::kActive;
}

}  // namespace platform::ui
