/*
 * Keeps a copy of the device service's USB list and the grants made on its devices. The connection
 * opens on the first GetDevices or AddDeviceObserver; the enumeration fills devices_, sets
 * initialized_ and releases the callbacks waiting in pending_, and later notices keep the map in
 * step. A device's serial number decides where its grant lives: with one, in the permission
 * manager; without one, in ephemeral_, as a GUID under the origin. Losing the connection empties
 * both maps, and the next such call connects again.
 */
#include "browser/devices/usb_device_registry.h"

#include <utility>

#include "browser/devices/device_events.h"
#include "browser/devices/device_names.h"
#include "browser/devices/session_registry.h"
#include "browser/names.h"
#include "browser/page/permission_manager.h"
#include "browser/session_context.h"
#include "platform/base/task_runner.h"
#include "platform/content/browser_context.h"
#include "platform/devices/device_service.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::devices::UsbDeviceInfo;
using Kind = platform::content::PermissionType;

constexpr uint8_t kMassStorageClass = 8;

}  // namespace

UsbDeviceRegistry* UsbDeviceRegistry::GetForContext(platform::content::BrowserContext* context) {
  return SessionRegistryFor<UsbDeviceRegistry>(context, kUsbDeviceRegistryServiceName);
}

UsbDeviceRegistry::UsbDeviceRegistry(SessionContext* context) : context_(context) {}

UsbDeviceRegistry::~UsbDeviceRegistry() {
  // Observers hear of the lost connection first and of the shutdown second. The weak pointers are
  // invalidated last because observers use theirs to unregister during OnRegistryShutdown.
  OnManagerConnectionError();
  for (Observer& observer : observers_) observer.OnRegistryShutdown();
  weak_factory_.InvalidateWeakPtrs();
}

// A device is hidden when mass storage is all it offers. One interface with no mass-storage
// alternate is enough to show it: interfaces of classes 8 and 3 pass, while a single interface
// with alternates of classes 8 and 255 does not. A configuration without interfaces passes; a
// device without configurations does not.
bool UsbDeviceRegistry::IsExposable(const UsbDeviceInfo& device) {
  for (const auto& configuration : device.configurations) {
    if (configuration.interfaces.empty()) return true;
    for (const auto& interface : configuration.interfaces) {
      bool storage = false;
      for (const auto& alternate : interface.alternates)
        storage = storage || alternate.class_code == kMassStorageClass;
      if (!storage) return true;
    }
  }
  return false;
}

bool UsbDeviceRegistry::IsPersistentCapable(const UsbDeviceInfo& device) {
  return device.serial_number && !device.serial_number->empty();
}

Value::Dict UsbDeviceRegistry::DeviceToValue(const UsbDeviceInfo& d) {
  Value::Dict value;
  value.Set(kUsbProductNameKey, d.product_name.value_or(std::string()));
  value.Set(kDeviceVendorIdKey, static_cast<int>(d.vendor_id));
  value.Set(kDeviceProductIdKey, static_cast<int>(d.product_id));
  if (d.manufacturer_name) value.Set(kUsbManufacturerNameKey, *d.manufacturer_name);
  // RevokeByValue takes this key as the sign of a persistent grant, so an empty serial number has
  // to be left out just like a missing one.
  if (IsPersistentCapable(d)) value.Set(kDeviceSerialNumberKey, *d.serial_number);
  value.Set(kDeviceIdKey, d.guid);
  value.Set(kUsbVersionMajorKey, static_cast<int>(d.usb_version_major));
  value.Set(kUsbVersionMinorKey, static_cast<int>(d.usb_version_minor));
  value.Set(kUsbVersionSubminorKey, static_cast<int>(d.usb_version_subminor));
  value.Set(kUsbDeviceClassKey, static_cast<int>(d.class_code));
  value.Set(kUsbDeviceSubclassKey, static_cast<int>(d.subclass_code));
  value.Set(kUsbDeviceProtocolKey, static_cast<int>(d.protocol_code));
  value.Set(kUsbDeviceVersionMajorKey, static_cast<int>(d.device_version_major));
  value.Set(kUsbDeviceVersionMinorKey, static_cast<int>(d.device_version_minor));
  value.Set(kUsbDeviceVersionSubminorKey, static_cast<int>(d.device_version_subminor));
  return value;
}

bool UsbDeviceRegistry::HasDevicePermission(const std::string& origin, const UsbDeviceInfo& device) {
  auto it = ephemeral_.find(origin);
  if (it != ephemeral_.end() && it->second.contains(device.guid)) return true;
  PermissionManager* manager = context_->GetPermissionManager();
  return manager && manager->CheckDevicePermission(Kind::kUsb, origin, DeviceToValue(device));
}

void UsbDeviceRegistry::GrantDevicePermission(const std::string& origin, const UsbDeviceInfo& device) {
  if (IsPersistentCapable(device)) {
    if (PermissionManager* manager = context_->GetPermissionManager())
      manager->GrantDevicePermission(Kind::kUsb, origin, DeviceToValue(device));
    return;
  }
  ephemeral_[origin].insert(device.guid);
}

void UsbDeviceRegistry::RevokeDevicePermission(const std::string& origin, const UsbDeviceInfo& device) {
  RevokeByValue(origin, DeviceToValue(device));
}

void UsbDeviceRegistry::RevokeByValue(const std::string& origin, const Value::Dict& device) {
  // The same split as in GrantDevicePermission, read from the value because there is no device
  // structure here.
  if (device.FindString(kDeviceSerialNumberKey)) {
    if (PermissionManager* manager = context_->GetPermissionManager())
      manager->RevokeDevicePermission(Kind::kUsb, origin, device);
  } else if (const std::string* guid = device.FindString(kDeviceIdKey)) {
    auto it = ephemeral_.find(origin);
    if (it != ephemeral_.end()) {
      it->second.erase(*guid);
      if (it->second.empty()) ephemeral_.erase(it);
    }
  }
  // The event goes out whether or not a grant was found.
  Value::Dict details;
  details.Set(kDeviceKey, device.Clone());
  details.Set(kDeviceEventOriginKey, origin);
  EmitDeviceEvent(context_, kUsbDeviceRevokedEvent, std::move(details), false, nullptr);
}

std::vector<UsbDeviceInfo> UsbDeviceRegistry::KnownDevices() const {
  std::vector<UsbDeviceInfo> list;
  for (const auto& [guid, device] : devices_) list.push_back(device);
  return list;
}

void UsbDeviceRegistry::GetDevices(DevicesCallback callback) {
  if (initialized_) {
    // Posted so that the callback does not run inside this call. The list is copied now, so a
    // change before the task runs does not show in it.
    platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        platform::base::BindOnce(std::move(callback), KnownDevices()));
    return;
  }
  EnsureManagerConnection();
  pending_.push_back(std::move(callback));
}

const UsbDeviceInfo* UsbDeviceRegistry::GetDeviceInfo(const std::string& guid) const {
  auto it = devices_.find(guid);
  return it == devices_.end() ? nullptr : &it->second;
}

void UsbDeviceRegistry::AddDeviceObserver(Observer* observer) {
  // Device notices need the connection, so observing opens it even if nobody has asked for the
  // list.
  EnsureManagerConnection();
  if (!observers_.HasObserver(observer)) observers_.AddObserver(observer);
}

void UsbDeviceRegistry::RemoveDeviceObserver(Observer* observer) {
  observers_.RemoveObserver(observer);
}

void UsbDeviceRegistry::EnsureManagerConnection() {
  if (manager_.is_bound()) return;
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<platform::devices::UsbDeviceManager>();
  // The manager stays unbound here, so the next call tries again.
  if (!remote) return;
  platform::devices::DeviceService::Get()->BindUsbDeviceManager(std::move(receiver));
  if (!manager_.Bind(std::move(remote))) return;
  manager_.set_disconnect_handler(platform::base::BindOnce(
      &UsbDeviceRegistry::OnManagerConnectionError, weak_factory_.GetWeakPtr()));
  auto [client_remote, client_receiver] =
      platform::ipc::CreateInterfacePipe<platform::devices::UsbDeviceManagerClient>();
  // The receiving end is bound before the other end is handed over with the enumeration request,
  // so it is in place when notices start.
  client_receiver_.Bind(std::move(client_receiver));
  manager_->EnumerateDevicesAndSetClient(
      std::move(client_remote),
      platform::base::BindOnce(&UsbDeviceRegistry::OnInitialDeviceList, weak_factory_.GetWeakPtr()));
}

void UsbDeviceRegistry::OnInitialDeviceList(std::vector<UsbDeviceInfo> devices) {
  for (UsbDeviceInfo& device : devices) {
    if (!IsExposable(device)) continue;
    // Copied before the move, so the key does not depend on a device that is being moved from.
    const std::string guid = device.guid;
    devices_.emplace(guid, std::move(device));
  }
  // Set before the callbacks run, and the queue is moved to a local first: a callback that calls
  // GetDevices again gets a posted reply and leaves the vector being walked alone.
  initialized_ = true;
  std::vector<DevicesCallback> pending = std::move(pending_);
  pending_.clear();
  for (DevicesCallback& callback : pending) std::move(callback).Run(KnownDevices());
}

void UsbDeviceRegistry::OnDeviceAdded(UsbDeviceInfo device) {
  if (!IsExposable(device)) return;
  // A GUID already in the map keeps its first entry, though observers are still told.
  devices_.emplace(device.guid, device);
  for (Observer& observer : observers_) observer.OnDeviceAdded(device);
}

void UsbDeviceRegistry::OnDeviceRemoved(UsbDeviceInfo device) {
  if (!IsExposable(device)) return;
  // Observers no longer find the device by its GUID, but an ephemeral grant stands until they have
  // been told. A grant in the permission manager outlasts the unplugging.
  devices_.erase(device.guid);
  for (Observer& observer : observers_) observer.OnDeviceRemoved(device);
  if (IsPersistentCapable(device)) return;
  for (auto& [origin, guids] : ephemeral_) guids.erase(device.guid);
}

void UsbDeviceRegistry::OnManagerConnectionError() {
  // Everything is reset before observers are told, so one that asks for devices during the notice
  // opens a new connection instead of reading the old list. Grants held by the permission manager
  // are not touched.
  manager_.reset();
  client_receiver_.reset();
  devices_.clear();
  initialized_ = false;
  ephemeral_.clear();
  for (Observer& observer : observers_) observer.OnDeviceManagerConnectionError();
}

}  // namespace brivanel
