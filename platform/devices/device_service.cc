#include "platform/devices/device_service.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/base/scoped_fd.h"

namespace platform::devices {

class DeviceService::HidManagerImpl : public HidManager {
 public:
  void Bind(PendingReceiver<HidManager> pending) {
    auto receiver = std::make_unique<ipc::Receiver<HidManager>>(this);
    if (!receiver->Bind(std::move(pending))) return;
    ipc::Receiver<HidManager>* raw = receiver.get();
    receiver->set_disconnect_handler(base::BindOnce(
        [](HidManagerImpl* self, ipc::Receiver<HidManager>* gone) {
          std::erase_if(self->receivers_, [&](const auto& r) { return r.get() == gone; });
        },
        this, raw));
    receivers_.push_back(std::move(receiver));
  }

  void GetDevicesAndSetClient(PendingRemote<HidManagerClient> client,
                              DevicesCallback callback) override {
    auto remote = std::make_unique<ipc::Remote<HidManagerClient>>();
    if (remote->Bind(std::move(client))) {
      ipc::Remote<HidManagerClient>* raw = remote.get();
      remote->set_disconnect_handler(base::BindOnce(
          [](HidManagerImpl* self, ipc::Remote<HidManagerClient>* gone) {
            std::erase_if(self->clients_, [&](const auto& c) { return c.get() == gone; });
          },
          this, raw));
      clients_.push_back(std::move(remote));
    }
    std::move(callback).Run(devices_);
  }

  void GetDevices(DevicesCallback callback) override { std::move(callback).Run(devices_); }

  bool Add(HidDeviceInfo device) {
    if (device.guid.empty()) return false;
    if (Find(device.guid) != devices_.end()) return Change(std::move(device));
    devices_.push_back(device);
    for (const auto& client : clients_) (*client)->DeviceAdded(device);
    return true;
  }

  bool Change(HidDeviceInfo device) {
    auto it = Find(device.guid);
    if (it == devices_.end()) return false;
    *it = device;
    for (const auto& client : clients_) (*client)->DeviceChanged(device);
    return true;
  }

  bool Remove(const std::string& guid) {
    auto it = Find(guid);
    if (it == devices_.end()) return false;
    HidDeviceInfo device = std::move(*it);
    devices_.erase(it);
    for (const auto& client : clients_) (*client)->DeviceRemoved(device);
    return true;
  }

  void Drop() {
    receivers_.clear();
    clients_.clear();
  }

  size_t connection_count() const { return receivers_.size(); }

 private:
  std::vector<HidDeviceInfo>::iterator Find(const std::string& guid) {
    return std::find_if(devices_.begin(), devices_.end(),
                        [&](const HidDeviceInfo& d) { return d.guid == guid; });
  }

  std::vector<HidDeviceInfo> devices_;
  std::vector<std::unique_ptr<ipc::Receiver<HidManager>>> receivers_;
  std::vector<std::unique_ptr<ipc::Remote<HidManagerClient>>> clients_;
};

class DeviceService::SerialPortManagerImpl : public SerialPortManager {
 public:
  void Bind(PendingReceiver<SerialPortManager> pending) {
    auto receiver = std::make_unique<ipc::Receiver<SerialPortManager>>(this);
    if (!receiver->Bind(std::move(pending))) return;
    ipc::Receiver<SerialPortManager>* raw = receiver.get();
    receiver->set_disconnect_handler(base::BindOnce(
        [](SerialPortManagerImpl* self, ipc::Receiver<SerialPortManager>* gone) {
          std::erase_if(self->receivers_, [&](const auto& r) { return r.get() == gone; });
        },
        this, raw));
    receivers_.push_back(std::move(receiver));
  }

  void SetClient(PendingRemote<SerialPortManagerClient> client) override {
    auto remote = std::make_unique<ipc::Remote<SerialPortManagerClient>>();
    if (!remote->Bind(std::move(client))) return;
    ipc::Remote<SerialPortManagerClient>* raw = remote.get();
    remote->set_disconnect_handler(base::BindOnce(
        [](SerialPortManagerImpl* self, ipc::Remote<SerialPortManagerClient>* gone) {
          std::erase_if(self->clients_, [&](const auto& c) { return c.get() == gone; });
        },
        this, raw));
    clients_.push_back(std::move(remote));
  }

  void GetDevices(PortsCallback callback) override {
    std::vector<SerialPortInfo> list;
    for (const Port& port : ports_) list.push_back(port.info);
    std::move(callback).Run(std::move(list));
  }

  std::optional<SerialPortInfo> Add(SerialPortInfo info) {
    int controller = -1, device = -1;
    char name[256] = {};
    if (openpty(&controller, &device, name, nullptr, nullptr) != 0) return std::nullopt;
    // Child processes get neither end.
    fcntl(controller, F_SETFD, FD_CLOEXEC);
    fcntl(device, F_SETFD, FD_CLOEXEC);
    info.token = base::UnguessableToken::Create();
    info.path = name;
    ports_.push_back({info, base::ScopedFd(controller), base::ScopedFd(device)});
    for (const auto& client : clients_) (*client)->OnPortAdded(info);
    return info;
  }

  bool Remove(const base::UnguessableToken& token) {
    auto it = Find(token);
    if (it == ports_.end()) return false;
    SerialPortInfo info = it->info;
    ports_.erase(it);
    for (const auto& client : clients_) (*client)->OnPortRemoved(info);
    return true;
  }

  int ControllerFd(const base::UnguessableToken& token) const {
    for (const Port& port : ports_)
      if (port.info.token == token) return port.controller.get();
    return -1;
  }

  void Drop() {
    receivers_.clear();
    clients_.clear();
  }
  size_t connection_count() const { return receivers_.size(); }

 private:
  struct Port {
    SerialPortInfo info;
    base::ScopedFd controller;
    // Held open so the pseudo-terminal stays whole while nobody else has it.
    base::ScopedFd device;
  };
  std::vector<Port>::iterator Find(const base::UnguessableToken& token) {
    return std::find_if(ports_.begin(), ports_.end(),
                        [&](const Port& p) { return p.info.token == token; });
  }

  std::vector<Port> ports_;
  std::vector<std::unique_ptr<ipc::Receiver<SerialPortManager>>> receivers_;
  std::vector<std::unique_ptr<ipc::Remote<SerialPortManagerClient>>> clients_;
};

class DeviceService::UsbDeviceManagerImpl : public UsbDeviceManager {
 public:
  void Bind(PendingReceiver<UsbDeviceManager> pending) {
    auto receiver = std::make_unique<ipc::Receiver<UsbDeviceManager>>(this);
    if (!receiver->Bind(std::move(pending))) return;
    ipc::Receiver<UsbDeviceManager>* raw = receiver.get();
    receiver->set_disconnect_handler(base::BindOnce(
        [](UsbDeviceManagerImpl* self, ipc::Receiver<UsbDeviceManager>* gone) {
          std::erase_if(self->receivers_, [&](const auto& r) { return r.get() == gone; });
        },
        this, raw));
    receivers_.push_back(std::move(receiver));
  }

  void EnumerateDevicesAndSetClient(PendingRemote<UsbDeviceManagerClient> client,
                                    DevicesCallback callback) override {
    auto remote = std::make_unique<ipc::Remote<UsbDeviceManagerClient>>();
    if (remote->Bind(std::move(client))) {
      ipc::Remote<UsbDeviceManagerClient>* raw = remote.get();
      remote->set_disconnect_handler(base::BindOnce(
          [](UsbDeviceManagerImpl* self, ipc::Remote<UsbDeviceManagerClient>* gone) {
            std::erase_if(self->clients_, [&](const auto& c) { return c.get() == gone; });
          },
          this, raw));
      clients_.push_back(std::move(remote));
    }
    std::move(callback).Run(devices_);
  }

  bool Add(UsbDeviceInfo device) {
    if (device.guid.empty()) return false;
    Remove(device.guid);
    devices_.push_back(device);
    for (const auto& client : clients_) (*client)->OnDeviceAdded(device);
    return true;
  }

  bool Remove(const std::string& guid) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const UsbDeviceInfo& d) { return d.guid == guid; });
    if (it == devices_.end()) return false;
    UsbDeviceInfo device = std::move(*it);
    devices_.erase(it);
    for (const auto& client : clients_) (*client)->OnDeviceRemoved(device);
    return true;
  }

  void Drop() {
    receivers_.clear();
    clients_.clear();
  }
  size_t connection_count() const { return receivers_.size(); }

 private:
  std::vector<UsbDeviceInfo> devices_;
  std::vector<std::unique_ptr<ipc::Receiver<UsbDeviceManager>>> receivers_;
  std::vector<std::unique_ptr<ipc::Remote<UsbDeviceManagerClient>>> clients_;
};

DeviceService* DeviceService::Get() {
  static DeviceService* service = new DeviceService();
  return service;
}

DeviceService::DeviceService()
    : hid_(std::make_unique<HidManagerImpl>()),
      serial_(std::make_unique<SerialPortManagerImpl>()),
      usb_(std::make_unique<UsbDeviceManagerImpl>()) {}
DeviceService::~DeviceService() = default;

void DeviceService::BindHidManager(PendingReceiver<HidManager> receiver) {
  hid_->Bind(std::move(receiver));
}
bool DeviceService::AddHidDevice(HidDeviceInfo device) { return hid_->Add(std::move(device)); }
bool DeviceService::ChangeHidDevice(HidDeviceInfo device) {
  return hid_->Change(std::move(device));
}
bool DeviceService::RemoveHidDevice(const std::string& guid) { return hid_->Remove(guid); }
void DeviceService::DropHidConnections() { hid_->Drop(); }
size_t DeviceService::hid_connection_count() const { return hid_->connection_count(); }

void DeviceService::BindSerialPortManager(PendingReceiver<SerialPortManager> receiver) {
  serial_->Bind(std::move(receiver));
}
std::optional<SerialPortInfo> DeviceService::AddSerialPort(SerialPortInfo port) {
  return serial_->Add(std::move(port));
}
bool DeviceService::RemoveSerialPort(const base::UnguessableToken& token) {
  return serial_->Remove(token);
}
int DeviceService::SerialPortControllerFd(const base::UnguessableToken& token) const {
  return serial_->ControllerFd(token);
}
void DeviceService::DropSerialConnections() { serial_->Drop(); }
size_t DeviceService::serial_connection_count() const { return serial_->connection_count(); }

void DeviceService::BindUsbDeviceManager(PendingReceiver<UsbDeviceManager> receiver) {
  usb_->Bind(std::move(receiver));
}
bool DeviceService::AddUsbDevice(UsbDeviceInfo device) { return usb_->Add(std::move(device)); }
bool DeviceService::RemoveUsbDevice(const std::string& guid) { return usb_->Remove(guid); }
void DeviceService::DropUsbConnections() { usb_->Drop(); }
size_t DeviceService::usb_connection_count() const { return usb_->connection_count(); }

}  // namespace platform::devices
