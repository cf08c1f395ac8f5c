/*
 * Keeps the reported devices, one entry per id, and passes each device report and discovery state
 * on to the observers.
 */
#include "platform/devices/bluetooth_adapter.h"

namespace platform::devices {

BluetoothAdapter* BluetoothAdapter::Get() {
  static BluetoothAdapter* adapter = new BluetoothAdapter();
  return adapter;
}

void BluetoothAdapter::ReportDevice(Device device, bool update_name) {
  bool known = false;
  for (Device& d : devices_) {
    if (d.id != device.id) continue;
    known = true;
    // Without update_name the stored name stays, though observers still get the reported one.
    if (update_name) d.name = device.name;
  }
  if (!known) devices_.push_back(device);
  for (Observer& o : observers_) o.OnDeviceReported(device, update_name);
}

void BluetoothAdapter::ReportDiscoveryState(DiscoveryState state) {
  for (Observer& o : observers_) o.OnDiscoveryState(state);
}

}  // namespace platform::devices
