// One browser context's knowledge of HID devices: the devices connected
// now (kept in step with the device service's HID manager), the grants of
// devices to origins (ephemeral ones here, keyed by GUID; persistent ones,
// for devices with a product name and a serial number, through the
// session's permission manager), revocation with the session's event, and
// the rule for FIDO security keys. The HID chooser and the HID delegate
// read and grant through it. UI thread.
#pragma once

#include <map>
#include <memory>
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

class HidDeviceRegistry : public platform::content::KeyedService,
                          public platform::devices::HidManagerClient {
 public:
  using HidDeviceInfo = platform::devices::HidDeviceInfo;

  class Observer {
   public:
    virtual void OnDeviceAdded(const HidDeviceInfo& device) {}
    virtual void OnDeviceRemoved(const HidDeviceInfo& device) {}
    virtual void OnDeviceChanged(const HidDeviceInfo& device) {}
    virtual void OnHidManagerConnectionError() {}
    // The observer must remove itself here.
    virtual void OnRegistryShutdown() {}

   protected:
    virtual ~Observer() = default;
  };
  using DevicesCallback = platform::base::OnceCallback<void(std::vector<HidDeviceInfo>)>;

  // The context's registry, made on first request; null for no context or
  // one being destroyed.
  static HidDeviceRegistry* GetForContext(platform::content::BrowserContext* context);

  explicit HidDeviceRegistry(SessionContext* context);
  ~HidDeviceRegistry() override;
  HidDeviceRegistry(const HidDeviceRegistry&) = delete;
  HidDeviceRegistry& operator=(const HidDeviceRegistry&) = delete;

  // `origin` is serialised (scheme, host, port).
  bool HasDevicePermission(const std::string& origin, const HidDeviceInfo& device);
  void GrantDevicePermission(const std::string& origin, const HidDeviceInfo& device);
  void RevokeDevicePermission(const std::string& origin, const HidDeviceInfo& device);
  bool IsFidoAllowedForOrigin(const std::string& origin) const;

  platform::devices::HidManager* GetHidManager();
  void AddDeviceObserver(Observer* observer);
  void RemoveDeviceObserver(Observer* observer);
  // The stored record of a connected device, or null.
  const HidDeviceInfo* GetDeviceInfo(const std::string& guid) const;
  // Every known device in GUID order, once the first list has come (at
  // once after it; requests made before wait, in order).
  void GetDevices(DevicesCallback callback);
  platform::base::WeakPtr<HidDeviceRegistry> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // The device's name, ids and (persistent-capable) serial number or (any
  // other) GUID: what the permission manager and the application see.
  static platform::base::Value::Dict DeviceToValue(const HidDeviceInfo& device);
  // The same with the device-id entry (the physical device id, or the GUID
  // when that is empty).
  static platform::base::Value::Dict DeviceToScriptValue(const HidDeviceInfo& device);
  static std::string GetDisplayName(const HidDeviceInfo& device);
  static std::string PhysicalDeviceIdOf(const HidDeviceInfo& device);
  static bool IsPersistentCapable(const HidDeviceInfo& device);
  static bool BlocklistDisabled();

  // HidManagerClient:
  void DeviceAdded(HidDeviceInfo device) override;
  void DeviceRemoved(HidDeviceInfo device) override;
  void DeviceChanged(HidDeviceInfo device) override;

  bool is_connected_for_testing() const { return manager_.is_bound(); }
  size_t ephemeral_origin_count_for_testing() const { return ephemeral_.size(); }

 private:
  void EnsureManagerConnection();
  void OnInitialDeviceList(std::vector<HidDeviceInfo> devices);
  void OnManagerConnectionError();
  void RevokeEphemeralDevicePermission(const std::string& origin, const HidDeviceInfo& device);
  std::vector<HidDeviceInfo> KnownDevices() const;

  SessionContext* const context_;
  bool initialized_ = false;
  std::vector<DevicesCallback> pending_;
  std::map<std::string, std::set<std::string>> ephemeral_;
  std::map<std::string, HidDeviceInfo> devices_;
  platform::ipc::Remote<platform::devices::HidManager> manager_;
  platform::ipc::Receiver<platform::devices::HidManagerClient> client_receiver_{this};
  platform::base::ObserverList<Observer> observers_;
  platform::base::WeakPtrFactory<HidDeviceRegistry> weak_factory_{this};
};

}  // namespace brivanel
