// The device service of the browser process: the machine's HID interfaces
// as a HID manager, and its serial ports as a serial port manager, each
// reached through a pipe. Serial ports are real pseudo-terminals. No device is probed from the
// system: the records are the ones injected (test hooks), kept in the
// order they were added. Every bound manager pipe gets the same list and
// every client hears every change; dropping the connections closes every
// manager pipe and client pipe, which their other ends see as a
// disconnect. UI thread of the browser process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/device_interfaces.h"

namespace platform::devices {

class DeviceService {
 public:
  // The process's service, made on first use.
  static DeviceService* Get();

  DeviceService();
  ~DeviceService();
  DeviceService(const DeviceService&) = delete;
  DeviceService& operator=(const DeviceService&) = delete;

  void BindHidManager(PendingReceiver<HidManager> receiver);

  // A record with a GUID already known replaces it and is announced as
  // changed; false (nothing done) for an empty GUID.
  bool AddHidDevice(HidDeviceInfo device);
  // False when no device has that GUID.
  bool ChangeHidDevice(HidDeviceInfo device);
  bool RemoveHidDevice(const std::string& guid);
  // Closes every HID manager connection and every client pipe.
  void DropHidConnections();
  size_t hid_connection_count() const;

  void BindSerialPortManager(PendingReceiver<SerialPortManager> receiver);
  // A new serial port: a pseudo-terminal made now, whose device file is
  // the record's path, under a new token (both set here, whatever `port`
  // held). Nothing when no pseudo-terminal can be made.
  std::optional<SerialPortInfo> AddSerialPort(SerialPortInfo port);
  // Closes the port's pseudo-terminal; false for a token not known.
  bool RemoveSerialPort(const base::UnguessableToken& token);
  // The program's end of a port's pseudo-terminal (what a device would
  // send and read), or -1.
  int SerialPortControllerFd(const base::UnguessableToken& token) const;
  void DropSerialConnections();
  size_t serial_connection_count() const;

  void BindUsbDeviceManager(PendingReceiver<UsbDeviceManager> receiver);
  // A record with a GUID already known replaces it (told as removed, then
  // added); false for an empty GUID.
  bool AddUsbDevice(UsbDeviceInfo device);
  bool RemoveUsbDevice(const std::string& guid);
  void DropUsbConnections();
  size_t usb_connection_count() const;

 private:
  class HidManagerImpl;
  class SerialPortManagerImpl;
  class UsbDeviceManagerImpl;
  std::unique_ptr<HidManagerImpl> hid_;
  std::unique_ptr<SerialPortManagerImpl> serial_;
  std::unique_ptr<UsbDeviceManagerImpl> usb_;
};

}  // namespace platform::devices
