#include "platform/devices/device_service.h"

#include <algorithm>
#include <utility>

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

DeviceService* DeviceService::Get() {
  static DeviceService* service = new DeviceService();
  return service;
}

DeviceService::DeviceService() : hid_(std::make_unique<HidManagerImpl>()) {}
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

}  // namespace platform::devices
