// The device service's Bluetooth adapter: its presence, and what a scan
// reports (discovery states and devices), as test hooks set them. Scans
// in progress observe it. UI thread of the browser process.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/observer_list.h"

namespace platform::devices {

class BluetoothAdapter {
 public:
  enum Presence : int { kAbsent = 0, kPoweredOff = 1, kPoweredOn = 2, kUnauthorized = 3 };
  enum DiscoveryState : int { kFailedToStart = 0, kDiscovering = 1, kIdle = 2 };
  struct Device {
    std::string id;
    std::string name;
  };
  class Observer {
   public:
    virtual void OnDiscoveryState(DiscoveryState state) = 0;
    virtual void OnDeviceReported(const Device& device, bool update_name) = 0;

   protected:
    virtual ~Observer() = default;
  };

  static BluetoothAdapter* Get();

  Presence presence() const { return presence_; }
  void set_presence(Presence presence) { presence_ = presence; }
  // The state a new scan reports first.
  DiscoveryState start_state() const { return start_state_; }
  void set_start_state(DiscoveryState state) { start_state_ = state; }
  // The devices a new scan reports after its first state.
  const std::vector<Device>& devices() const { return devices_; }

  // To every scan in progress; a device is also kept for later scans.
  void ReportDevice(Device device, bool update_name);
  void ReportDiscoveryState(DiscoveryState state);

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) { observers_.RemoveObserver(observer); }

 private:
  Presence presence_ = kPoweredOn;
  DiscoveryState start_state_ = kDiscovering;
  std::vector<Device> devices_;
  base::ObserverList<Observer> observers_;
};

}  // namespace platform::devices
