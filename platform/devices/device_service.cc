/*
 * Holds the lists of HID devices, serial ports and USB devices, and serves each list over pipes
 * through its own manager. The public methods forward to these managers. An add, change or removal
 * first updates the manager's list and then tells its connected clients, so a client that asks for
 * the list on hearing of a change finds it already made. Dropping connections closes the pipes but
 * leaves the lists as they are, so a manager bound later still reports the same entries.
 */
#include "platform/devices/device_service.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/base/scoped_fd.h"

namespace platform::devices {

namespace {

// The pipes one manager serves: the receivers bound to it and the clients
// that hear its changes, each dropped when its pipe closes.
template <typename Manager, typename Client>
class ManagerPipes {
 public:
  // The receiver lives on the heap, so its address stays the same when the vector grows or erases;
  // the disconnect handler uses that address to find it. A receiver that fails to bind is never
  // listed and dies on return.
  void Bind(Manager* impl, PendingReceiver<Manager> pending) {
    auto receiver = std::make_unique<ipc::Receiver<Manager>>(impl);
    if (!receiver->Bind(std::move(pending))) return;
    ipc::Receiver<Manager>* raw = receiver.get();
    // Both pointers are unowned. The receivers belong to this object, so it must stay at one
    // address while they exist.
    receiver->set_disconnect_handler(base::BindOnce(
        [](ManagerPipes* self, ipc::Receiver<Manager>* gone) {
          std::erase_if(self->receivers_, [&](const auto& r) { return r.get() == gone; });
        },
        this, raw));
    receivers_.push_back(std::move(receiver));
  }

  // Works as Bind does, for the other direction. A client that cannot be bound is skipped without
  // a report to the caller, so the managers still answer the request that brought it.
  void AddClient(PendingRemote<Client> client) {
    auto remote = std::make_unique<ipc::Remote<Client>>();
    if (!remote->Bind(std::move(client))) return;
    ipc::Remote<Client>* raw = remote.get();
    remote->set_disconnect_handler(base::BindOnce(
        [](ManagerPipes* self, ipc::Remote<Client>* gone) {
          std::erase_if(self->clients_, [&](const auto& c) { return c.get() == gone; });
        },
        this, raw));
    clients_.push_back(std::move(remote));
  }

  // Calls `tell` once per client, in the order they were added. `tell` must not add or drop
  // clients, since that would invalidate the loop.
  template <typename Tell>
  void TellClients(Tell tell) {
    for (const auto& client : clients_) tell(*client);
  }

  // Closes every pipe, as a crashed device service would.
  void Drop() {
    receivers_.clear();
    clients_.clear();
  }
  // Counts bound manager receivers, not clients.
  size_t connection_count() const { return receivers_.size(); }

 private:
  std::vector<std::unique_ptr<ipc::Receiver<Manager>>> receivers_;
  std::vector<std::unique_ptr<ipc::Remote<Client>>> clients_;
};

}  // namespace

// Keeps at most one record per GUID, because Add turns a known GUID into a change.
class DeviceService::HidManagerImpl : public HidManager {
 public:
  void Bind(PendingReceiver<HidManager> pending) { pipes_.Bind(this, std::move(pending)); }

  void GetDevicesAndSetClient(PendingRemote<HidManagerClient> client,
                              DevicesCallback callback) override {
    // The client joins before the list is handed out, in the same call, so no change can fall
    // between the list and the first notification.
    pipes_.AddClient(std::move(client));
    std::move(callback).Run(devices_);
  }

  void GetDevices(DevicesCallback callback) override { std::move(callback).Run(devices_); }

  bool Add(HidDeviceInfo device) {
    // A record without a GUID would not decode at the receiving end, so it never enters the list.
    if (device.guid.empty()) return false;
    if (Find(device.guid) != devices_.end()) return Change(std::move(device));
    // The record is copied, not moved, because the clients are told from the same object next.
    devices_.push_back(device);
    pipes_.TellClients([&](auto& client) { client->DeviceAdded(device); });
    return true;
  }

  bool Change(HidDeviceInfo device) {
    auto it = Find(device.guid);
    // An unknown GUID is refused rather than added, and no client is told.
    if (it == devices_.end()) return false;
    *it = device;
    pipes_.TellClients([&](auto& client) { client->DeviceChanged(device); });
    return true;
  }

  bool Remove(const std::string& guid) {
    auto it = Find(guid);
    if (it == devices_.end()) return false;
    // The record is taken out before the erase destroys its slot, so that clients get all of it
    // and not just the GUID.
    HidDeviceInfo device = std::move(*it);
    devices_.erase(it);
    pipes_.TellClients([&](auto& client) { client->DeviceRemoved(device); });
    return true;
  }

  void Drop() { pipes_.Drop(); }
  size_t connection_count() const { return pipes_.connection_count(); }

 private:
  std::vector<HidDeviceInfo>::iterator Find(const std::string& guid) {
    return std::find_if(devices_.begin(), devices_.end(),
                        [&](const HidDeviceInfo& d) { return d.guid == guid; });
  }

  std::vector<HidDeviceInfo> devices_;
  ManagerPipes<HidManager, HidManagerClient> pipes_;
};

class DeviceService::SerialPortManagerImpl : public SerialPortManager {
 public:
  void Bind(PendingReceiver<SerialPortManager> pending) { pipes_.Bind(this, std::move(pending)); }

  // Unlike the HID and USB managers, this hands the client no list; existing ports come only from
  // GetDevices.
  void SetClient(PendingRemote<SerialPortManagerClient> client) override {
    pipes_.AddClient(std::move(client));
  }

  void GetDevices(PortsCallback callback) override {
    std::vector<SerialPortInfo> list;
    // Only the info leaves the manager; the descriptors stay in the Port.
    for (const Port& port : ports_) list.push_back(port.info);
    std::move(callback).Run(std::move(list));
  }

  // Backs the port with a new pseudo-terminal. The token and path passed in are overwritten, so
  // callers must use the returned info; adding the same info twice gives two separate ports. If no
  // pseudo-terminal can be opened, nothing is stored or announced.
  std::optional<SerialPortInfo> Add(SerialPortInfo info) {
    int controller = -1, device = -1;
    char name[256] = {};
    if (openpty(&controller, &device, name, nullptr, nullptr) != 0) return std::nullopt;
    // Child processes get neither end.
    fcntl(controller, F_SETFD, FD_CLOEXEC);
    fcntl(device, F_SETFD, FD_CLOEXEC);
    info.token = base::UnguessableToken::Create();
    info.path = name;
    // From here the Port owns both descriptors and closes them when it is erased.
    ports_.push_back({info, base::ScopedFd(controller), base::ScopedFd(device)});
    pipes_.TellClients([&](auto& client) { client->OnPortAdded(info); });
    return info;
  }

  bool Remove(const base::UnguessableToken& token) {
    auto it = Find(token);
    if (it == ports_.end()) return false;
    // Copied out because the erase destroys the Port. It also closes both ends, so they are
    // already closed here when clients hear of the removal.
    SerialPortInfo info = it->info;
    ports_.erase(it);
    pipes_.TellClients([&](auto& client) { client->OnPortRemoved(info); });
    return true;
  }

  // The descriptor is lent: the port still owns it, so callers must not close it or use it after
  // the port is removed. An unknown token gives -1.
  int ControllerFd(const base::UnguessableToken& token) const {
    for (const Port& port : ports_)
      if (port.info.token == token) return port.controller.get();
    return -1;
  }

  void Drop() { pipes_.Drop(); }
  size_t connection_count() const { return pipes_.connection_count(); }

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
  ManagerPipes<SerialPortManager, SerialPortManagerClient> pipes_;
};

// There is no change message for USB, so an update reaches clients as a removal followed by an
// addition.
class DeviceService::UsbDeviceManagerImpl : public UsbDeviceManager {
 public:
  void Bind(PendingReceiver<UsbDeviceManager> pending) { pipes_.Bind(this, std::move(pending)); }

  void EnumerateDevicesAndSetClient(PendingRemote<UsbDeviceManagerClient> client,
                                    DevicesCallback callback) override {
    pipes_.AddClient(std::move(client));
    std::move(callback).Run(devices_);
  }

  bool Add(UsbDeviceInfo device) {
    if (device.guid.empty()) return false;
    // Returns false for a new GUID, which is fine to ignore. Adding "a" to the list "a", "b" tells
    // clients that the old "a" went and the new one came, and leaves "b", "a".
    Remove(device.guid);
    devices_.push_back(device);
    pipes_.TellClients([&](auto& client) { client->OnDeviceAdded(device); });
    return true;
  }

  bool Remove(const std::string& guid) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const UsbDeviceInfo& d) { return d.guid == guid; });
    if (it == devices_.end()) return false;
    UsbDeviceInfo device = std::move(*it);
    devices_.erase(it);
    pipes_.TellClients([&](auto& client) { client->OnDeviceRemoved(device); });
    return true;
  }

  void Drop() { pipes_.Drop(); }
  size_t connection_count() const { return pipes_.connection_count(); }

 private:
  std::vector<UsbDeviceInfo> devices_;
  ManagerPipes<UsbDeviceManager, UsbDeviceManagerClient> pipes_;
};

// Created on the first call and never deleted, so the pointer stays valid until the process ends.
DeviceService* DeviceService::Get() {
  static DeviceService* service = new DeviceService();
  return service;
}

// All three managers exist from the start, so the forwarding methods below use them without a null
// check.
DeviceService::DeviceService()
    : hid_(std::make_unique<HidManagerImpl>()),
      serial_(std::make_unique<SerialPortManagerImpl>()),
      usb_(std::make_unique<UsbDeviceManagerImpl>()) {}
// Defined here because destroying the managers needs their complete types, which are defined
// above.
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
// Null when the pseudo-terminal could not be opened.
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
// Clients are not told of any removal; they only see their pipes close.
void DeviceService::DropUsbConnections() { usb_->Drop(); }
size_t DeviceService::usb_connection_count() const { return usb_->connection_count(); }

}  // namespace platform::devices
