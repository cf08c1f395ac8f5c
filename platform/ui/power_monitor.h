// The machine's power state as the process sees it, with three kinds of
// observers: the power source, suspend and resume, and thermal state with
// the processor's speed limit.
//
// The power source is read for real from the kernel's power-supply files:
// the machine runs on battery when no mains supply is online and some
// battery is discharging. They are read when the monitor is first used and
// every 10 s after that, on the thread that first used it (the UI thread).
// Suspend, resume, thermal state, speed limit and the screen lock have no
// source here (no logind, no UPower): the Notify* calls are how the
// platform, and the tests, tell of them.
//
// The idle calculation asks the shim for the last input and the tick
// count, as Windows code does, so the 32-bit wrap of the tick count is
// handled by the arithmetic itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"
#include "platform/base/timer.h"

namespace platform::ui {

enum class DeviceThermalState : uint8_t { kUnknown, kNominal, kFair, kSerious, kCritical };

enum class IdleState : uint8_t { kActive = 0, kIdle = 1, kLocked = 2, kUnknown = 3 };

class PowerStateObserver {
 public:
  virtual void OnPowerStateChange(bool on_battery) = 0;

 protected:
  virtual ~PowerStateObserver() = default;
};

class PowerSuspendObserver {
 public:
  virtual void OnSuspend() = 0;
  virtual void OnResume() = 0;

 protected:
  virtual ~PowerSuspendObserver() = default;
};

class PowerThermalObserver {
 public:
  virtual void OnThermalStateChange(DeviceThermalState state) = 0;
  virtual void OnSpeedLimitChange(int32_t speed_limit) = 0;

 protected:
  virtual ~PowerThermalObserver() = default;
};

class PowerMonitor {
 public:
  static constexpr int32_t kSpeedLimitMax = 100;
  static constexpr char kDefaultPowerSupplyRoot[] = "/sys/class/power_supply";

  // The process's monitor, made on first use on the calling thread.
  static PowerMonitor* GetInstance();

  // A monitor reading `power_supply_root` (tests make their own).
  explicit PowerMonitor(base::FilePath power_supply_root);
  ~PowerMonitor();
  PowerMonitor(const PowerMonitor&) = delete;
  PowerMonitor& operator=(const PowerMonitor&) = delete;

  void AddPowerStateObserver(PowerStateObserver* o) { state_observers_.AddObserver(o); }
  void RemovePowerStateObserver(PowerStateObserver* o) { state_observers_.RemoveObserver(o); }
  void AddPowerSuspendObserver(PowerSuspendObserver* o) { suspend_observers_.AddObserver(o); }
  void RemovePowerSuspendObserver(PowerSuspendObserver* o) { suspend_observers_.RemoveObserver(o); }
  void AddPowerThermalObserver(PowerThermalObserver* o) { thermal_observers_.AddObserver(o); }
  void RemovePowerThermalObserver(PowerThermalObserver* o) { thermal_observers_.RemoveObserver(o); }

  bool IsOnBatteryPower() const { return on_battery_; }
  DeviceThermalState GetCurrentThermalState() const { return thermal_state_; }
  int32_t GetSpeedLimit() const { return speed_limit_; }
  bool IsScreenLocked() const { return screen_locked_; }

  // Reads the power-supply files again; observers hear a change.
  void Poll();
  // The source changed as the platform says (a hook without files to
  // write); observers hear it when it differs.
  void NotifyPowerState(bool on_battery);
  void NotifySuspend();
  void NotifyResume();
  // Observers hear a state or limit that differs from the current one.
  void NotifyThermalState(DeviceThermalState state);
  void NotifySpeedLimit(int32_t speed_limit);
  void SetScreenLocked(bool locked) { screen_locked_ = locked; }

  // Whether the power-supply folder says the machine runs on battery.
  static bool ReadOnBattery(const base::FilePath& root);

 private:
  base::FilePath root_;
  bool on_battery_ = false;
  DeviceThermalState thermal_state_ = DeviceThermalState::kUnknown;
  int32_t speed_limit_ = kSpeedLimitMax;
  bool screen_locked_ = false;
  base::RepeatingTimer poll_timer_;
  base::ObserverList<PowerStateObserver> state_observers_;
  base::ObserverList<PowerSuspendObserver> suspend_observers_;
  base::ObserverList<PowerThermalObserver> thermal_observers_;
};

// Seconds since the last input: (tick count - last input) in 32-bit
// arithmetic, in milliseconds, divided by 1000; 0 when the last input
// cannot be read.
int64_t CalculateIdleTime();
// Locked when the monitor says the screen is locked, else idle when the
// idle time reaches the threshold (seconds), else active.
IdleState CalculateIdleState(int64_t idle_threshold);
// The 32-bit distance from `last_input` to `now`, in whole seconds.
int64_t IdleSecondsBetween(uint32_t last_input, uint32_t now);

}  // namespace platform::ui
