// The device service's interfaces, as pipes: a HID manager lists the
// connected HID interfaces and, once a client is set, tells it of every
// device added, removed or changed. Closing the manager's pipe is how the
// service loses a connection, so a client hears it as a real disconnect.
//
//   HidManager        the connected HID interfaces (the service's end).
//   HidManagerClient  hears the changes, in the service's order.
//
// A record with a text over kMaxDeviceTextLength, more than
// kMaxHidCollections collections, or a list over kMaxDeviceListLength does
// not decode (the pipe closes).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/callback.h"
#include "platform/devices/hid_device_info.h"
#include "platform/devices/serial_port_info.h"
#include "platform/devices/usb_device_info.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::devices {

inline constexpr uint32_t kMaxDeviceTextLength = 1024;
inline constexpr uint32_t kMaxHidCollections = 256;
inline constexpr uint32_t kMaxDeviceListLength = 4096;

using ipc::PendingReceiver;
using ipc::PendingRemote;

class HidManagerClient {
 public:
  enum Name : uint32_t { kDeviceAdded = 1, kDeviceRemoved = 2, kDeviceChanged = 3 };
  class Proxy;
  class Stub;
  virtual ~HidManagerClient() = default;
  virtual void DeviceAdded(HidDeviceInfo device) = 0;
  virtual void DeviceRemoved(HidDeviceInfo device) = 0;
  virtual void DeviceChanged(HidDeviceInfo device) = 0;
};

class HidManager {
 public:
  enum Name : uint32_t { kGetDevicesAndSetClient = 1, kGetDevices = 2 };
  class Proxy;
  class Stub;
  // The calling side answers an empty list when the pipe closed first.
  using DevicesCallback = base::OnceCallback<void(std::vector<HidDeviceInfo>)>;
  virtual ~HidManager() = default;
  // The devices connected now; every later change goes to `client`.
  virtual void GetDevicesAndSetClient(PendingRemote<HidManagerClient> client,
                                      DevicesCallback callback) = 0;
  virtual void GetDevices(DevicesCallback callback) = 0;
};

// The serial ports the service knows, and a client told of ports added
// and removed. A port record without a valid token, or with a class id that
// is no UUID, does not decode.
class SerialPortManagerClient {
 public:
  enum Name : uint32_t { kPortAdded = 1, kPortRemoved = 2 };
  class Proxy;
  class Stub;
  virtual ~SerialPortManagerClient() = default;
  virtual void OnPortAdded(SerialPortInfo port) = 0;
  virtual void OnPortRemoved(SerialPortInfo port) = 0;
};

class SerialPortManager {
 public:
  enum Name : uint32_t { kSetClient = 1, kGetDevices = 2 };
  class Proxy;
  class Stub;
  // The calling side answers an empty list when the pipe closed first.
  using PortsCallback = base::OnceCallback<void(std::vector<SerialPortInfo>)>;
  virtual ~SerialPortManager() = default;
  virtual void SetClient(PendingRemote<SerialPortManagerClient> client) = 0;
  virtual void GetDevices(PortsCallback callback) = 0;
};

class SerialPortManagerClient::Proxy : public SerialPortManagerClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnPortAdded(SerialPortInfo port) override;
  void OnPortRemoved(SerialPortInfo port) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class SerialPortManagerClient::Stub {
 public:
  static bool Accept(SerialPortManagerClient* impl, ipc::Message message, ipc::Responder responder);
};

class SerialPortManager::Proxy : public SerialPortManager {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void SetClient(PendingRemote<SerialPortManagerClient> client) override;
  void GetDevices(PortsCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class SerialPortManager::Stub {
 public:
  static bool Accept(SerialPortManager* impl, ipc::Message message, ipc::Responder responder);
};

// The USB devices connected, and a client told of devices added and
// removed.
class UsbDeviceManagerClient {
 public:
  enum Name : uint32_t { kDeviceAdded = 1, kDeviceRemoved = 2 };
  class Proxy;
  class Stub;
  virtual ~UsbDeviceManagerClient() = default;
  virtual void OnDeviceAdded(UsbDeviceInfo device) = 0;
  virtual void OnDeviceRemoved(UsbDeviceInfo device) = 0;
};

class UsbDeviceManager {
 public:
  enum Name : uint32_t { kEnumerateDevicesAndSetClient = 1 };
  class Proxy;
  class Stub;
  // The calling side answers an empty list when the pipe closed first.
  using DevicesCallback = base::OnceCallback<void(std::vector<UsbDeviceInfo>)>;
  virtual ~UsbDeviceManager() = default;
  virtual void EnumerateDevicesAndSetClient(PendingRemote<UsbDeviceManagerClient> client,
                                            DevicesCallback callback) = 0;
};

class UsbDeviceManagerClient::Proxy : public UsbDeviceManagerClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnDeviceAdded(UsbDeviceInfo device) override;
  void OnDeviceRemoved(UsbDeviceInfo device) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class UsbDeviceManagerClient::Stub {
 public:
  static bool Accept(UsbDeviceManagerClient* impl, ipc::Message message, ipc::Responder responder);
};

class UsbDeviceManager::Proxy : public UsbDeviceManager {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void EnumerateDevicesAndSetClient(PendingRemote<UsbDeviceManagerClient> client,
                                    DevicesCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class UsbDeviceManager::Stub {
 public:
  static bool Accept(UsbDeviceManager* impl, ipc::Message message, ipc::Responder responder);
};

class HidManagerClient::Proxy : public HidManagerClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void DeviceAdded(HidDeviceInfo device) override;
  void DeviceRemoved(HidDeviceInfo device) override;
  void DeviceChanged(HidDeviceInfo device) override;

 private:
  void SendDevice(uint32_t name, const HidDeviceInfo& device);
  ipc::Endpoint* const endpoint_;
};

class HidManagerClient::Stub {
 public:
  static bool Accept(HidManagerClient* impl, ipc::Message message, ipc::Responder responder);
};

class HidManager::Proxy : public HidManager {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void GetDevicesAndSetClient(PendingRemote<HidManagerClient> client,
                              DevicesCallback callback) override;
  void GetDevices(DevicesCallback callback) override;

 private:
  void Request(ipc::Message message, DevicesCallback callback);
  ipc::Endpoint* const endpoint_;
};

class HidManager::Stub {
 public:
  static bool Accept(HidManager* impl, ipc::Message message, ipc::Responder responder);
};

}  // namespace platform::devices
