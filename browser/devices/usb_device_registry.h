// One browser context's knowledge of USB devices: the devices connected
// now (mass-storage-only devices left out), kept in step with the device
// service's USB device manager; the grants of devices to origins
// (ephemeral ones by GUID, persistent ones for devices with a serial
// number through the session's permission manager); revocation with the
// session's event. UI thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/observer_list.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/keyed_service.h"
#include "platform/devices/device_interfaces.h"

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

class SessionContext;

class UsbDeviceRegistry : public platform::content::KeyedService,
                          public platform::devices::UsbDeviceManagerClient {
 public:
  using UsbDeviceInfo = platform::devices::UsbDeviceInfo;
  using DevicesCallback = platform::base::OnceCallback<void(std::vector<UsbDeviceInfo>)>;

  class Observer {
   public:
    virtual void OnDeviceAdded(const UsbDeviceInfo& device) {}
    virtual void OnDeviceRemoved(const UsbDeviceInfo& device) {}
    virtual void OnDeviceManagerConnectionError() {}
    // The observer must remove itself here.
    virtual void OnRegistryShutdown() {}

   protected:
    virtual ~Observer() = default;
  };

  static UsbDeviceRegistry* GetForContext(platform::content::BrowserContext* context);

  explicit UsbDeviceRegistry(SessionContext* context);
  ~UsbDeviceRegistry() override;
  UsbDeviceRegistry(const UsbDeviceRegistry&) = delete;
  UsbDeviceRegistry& operator=(const UsbDeviceRegistry&) = delete;

  bool HasDevicePermission(const std::string& origin, const UsbDeviceInfo& device);
  void GrantDevicePermission(const std::string& origin, const UsbDeviceInfo& device);
  void RevokeDevicePermission(const std::string& origin, const UsbDeviceInfo& device);
  void RevokeByValue(const std::string& origin, const platform::base::Value::Dict& device);
  // Every known device in GUID order; never answered inside the call.
  void GetDevices(DevicesCallback callback);
  const UsbDeviceInfo* GetDeviceInfo(const std::string& guid) const;
  void AddDeviceObserver(Observer* observer);
  void RemoveDeviceObserver(Observer* observer);
  platform::base::WeakPtr<UsbDeviceRegistry> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  static bool IsExposable(const UsbDeviceInfo& device);
  static bool IsPersistentCapable(const UsbDeviceInfo& device);
  static platform::base::Value::Dict DeviceToValue(const UsbDeviceInfo& device);

  // UsbDeviceManagerClient:
  void OnDeviceAdded(UsbDeviceInfo device) override;
  void OnDeviceRemoved(UsbDeviceInfo device) override;

 private:
  void EnsureManagerConnection();
  void OnInitialDeviceList(std::vector<UsbDeviceInfo> devices);
  void OnManagerConnectionError();
  std::vector<UsbDeviceInfo> KnownDevices() const;

  SessionContext* const context_;
  bool initialized_ = false;
  std::vector<DevicesCallback> pending_;
  std::map<std::string, std::set<std::string>> ephemeral_;
  std::map<std::string, UsbDeviceInfo> devices_;
  platform::ipc::Remote<platform::devices::UsbDeviceManager> manager_;
  platform::ipc::Receiver<platform::devices::UsbDeviceManagerClient> client_receiver_{this};
  platform::base::ObserverList<Observer> observers_;
  platform::base::WeakPtrFactory<UsbDeviceRegistry> weak_factory_{this};
};

}  // namespace brivanel
