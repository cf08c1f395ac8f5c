/*
 * Mirrors the device service's HID devices for one browser context and decides which origin may
 * use which device. The connection is opened on demand; its first list fills devices_, and later
 * notices update that map before they are passed to the observers. Grants take two routes: devices
 * that can be recognized again go to the permission manager, the others into ephemeral_, keyed by
 * origin and holding GUIDs. Losing the connection clears the devices and the ephemeral grants, and
 * the next call that needs the manager connects again.
 */
#include "browser/devices/hid_device_registry.h"

#include <array>
#include <cstdio>
#include <utility>

#include "browser/api/session/session.h"
#include "browser/devices/device_events.h"
#include "browser/devices/device_names.h"
#include "browser/devices/session_registry.h"
#include "browser/names.h"
#include "browser/page/permission_manager.h"
#include "browser/session_context.h"
#include "platform/base/command_line.h"
#include "platform/base/url.h"
#include "platform/content/browser_context.h"
#include "platform/content/names.h"
#include "platform/devices/device_service.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::devices::HidDeviceInfo;
using Kind = platform::content::PermissionType;

// Extensions that may use FIDO keys through HID. None until the runtime
// loads extensions.
constexpr std::array<std::string_view, 0> kPrivilegedExtensionIds = {};

}  // namespace

HidDeviceRegistry* HidDeviceRegistry::GetForContext(platform::content::BrowserContext* context) {
  return SessionRegistryFor<HidDeviceRegistry>(context, kHidDeviceRegistryServiceName);
}

HidDeviceRegistry::HidDeviceRegistry(SessionContext* context) : context_(context) {}

// Observers are told while weak pointers are still valid, so they can still unsubscribe through
// the ones they hold.
HidDeviceRegistry::~HidDeviceRegistry() {
  for (Observer& observer : observers_) observer.OnRegistryShutdown();
  weak_factory_.InvalidateWeakPtrs();
}

bool HidDeviceRegistry::BlocklistDisabled() {
  return platform::base::CommandLine::ForCurrentProcess()->HasSwitch(kDisableHidBlocklistSwitch);
}

// Both texts are required. A device with a serial number but no product name is granted by GUID
// only, and that grant ends when it is unplugged.
bool HidDeviceRegistry::IsPersistentCapable(const HidDeviceInfo& device) {
  return !device.serial_number.empty() && !device.product_name.empty();
}

// Interfaces of one device share this id. Where the platform gives none, the GUID makes the
// interface stand as a device of its own.
std::string HidDeviceRegistry::PhysicalDeviceIdOf(const HidDeviceInfo& device) {
  return device.physical_device_id.empty() ? device.guid : device.physical_device_id;
}

std::string HidDeviceRegistry::GetDisplayName(const HidDeviceInfo& device) {
  if (!device.product_name.empty()) return device.product_name;
  // Four-digit ids need 9 characters and the null. Vendor 0x12ab with product 0x0034 gives
  // "Unknown HID device (12ab:0034)".
  char ids[16];
  std::snprintf(ids, sizeof(ids), "%04x:%04x", device.vendor_id, device.product_id);
  return std::string(kUnnamedHidDeviceName) + " (" + ids + ")";
}

// The form in which a device is granted, checked and revoked at the permission manager, so a
// change to its keys affects all three. It carries the serial number or the GUID, not both.
Value::Dict HidDeviceRegistry::DeviceToValue(const HidDeviceInfo& device) {
  Value::Dict value;
  value.Set(kDeviceNameKey, GetDisplayName(device));
  value.Set(kDeviceVendorIdKey, static_cast<int>(device.vendor_id));
  value.Set(kDeviceProductIdKey, static_cast<int>(device.product_id));
  if (IsPersistentCapable(device))
    value.Set(kDeviceSerialNumberKey, device.serial_number);
  else
    value.Set(kDeviceGuidKey, device.guid);
  return value;
}

// Adds the physical id, which the application passes back as its choice. It is kept out of
// DeviceToValue and so out of the permission calls.
Value::Dict HidDeviceRegistry::DeviceToScriptValue(const HidDeviceInfo& device) {
  Value::Dict value = DeviceToValue(device);
  value.Set(kDeviceIdKey, PhysicalDeviceIdOf(device));
  return value;
}

// The blocklist outranks any grant, old or new. After that an ephemeral grant is enough by itself,
// and only without one is the permission manager asked.
bool HidDeviceRegistry::HasDevicePermission(const std::string& origin, const HidDeviceInfo& device) {
  if (!BlocklistDisabled() && device.is_excluded_by_blocklist) return false;
  auto it = ephemeral_.find(origin);
  if (it != ephemeral_.end() && it->second.contains(device.guid)) return true;
  PermissionManager* manager = context_->GetPermissionManager();
  return manager && manager->CheckDevicePermission(Kind::kHid, origin, DeviceToValue(device));
}

// The grant goes to one store only. Without a permission manager, a device that can be recognized
// again is not granted at all, rather than falling back to an ephemeral grant.
void HidDeviceRegistry::GrantDevicePermission(const std::string& origin,
                                              const HidDeviceInfo& device) {
  if (IsPersistentCapable(device)) {
    if (PermissionManager* manager = context_->GetPermissionManager())
      manager->GrantDevicePermission(Kind::kHid, origin, DeviceToValue(device));
    return;
  }
  ephemeral_[origin].insert(device.guid);
}

void HidDeviceRegistry::RevokeDevicePermission(const std::string& origin,
                                               const HidDeviceInfo& device) {
  if (IsPersistentCapable(device)) {
    if (PermissionManager* manager = context_->GetPermissionManager())
      manager->RevokeDevicePermission(Kind::kHid, origin, DeviceToValue(device));
  }
  // Runs for both kinds of device, so the origin's ephemeral grants for other interfaces of the
  // same hardware are dropped too. The revoked event follows once both stores are updated.
  RevokeEphemeralDevicePermission(origin, device);
  Value::Dict details;
  details.Set(kDeviceKey, DeviceToScriptValue(device));
  details.Set(kDeviceEventOriginKey, origin);
  EmitDeviceEvent(context_, kHidDeviceRevokedEvent, std::move(details), false, nullptr);
}

void HidDeviceRegistry::RevokeEphemeralDevicePermission(const std::string& origin,
                                                        const HidDeviceInfo& device) {
  auto it = ephemeral_.find(origin);
  if (it == ephemeral_.end()) return;
  // Every interface of the same physical device goes with it.
  std::erase_if(it->second, [&](const std::string& guid) {
    auto known = devices_.find(guid);
    return known != devices_.end() &&
           known->second.physical_device_id == device.physical_device_id;
  });
  if (it->second.empty()) ephemeral_.erase(it);
}

// With the extension list empty, the answer rests on the command-line switch alone, whatever the
// origin.
bool HidDeviceRegistry::IsFidoAllowedForOrigin(const std::string& origin) const {
  const platform::base::Url url(origin);
  if (url.SchemeIs(platform::content::kExtensionScheme)) {
    for (std::string_view id : kPrivilegedExtensionIds)
      if (url.host() == id) return true;
  }
  return BlocklistDisabled();
}

// The pointer is good only until the connection is lost, which resets manager_. Null means that
// connecting failed.
platform::devices::HidManager* HidDeviceRegistry::GetHidManager() {
  EnsureManagerConnection();
  return manager_.is_bound() ? manager_.get() : nullptr;
}

// Connects as well, because without a connection no notices would arrive to pass on.
void HidDeviceRegistry::AddDeviceObserver(Observer* observer) {
  EnsureManagerConnection();
  if (!observers_.HasObserver(observer)) observers_.AddObserver(observer);
}

void HidDeviceRegistry::RemoveDeviceObserver(Observer* observer) {
  observers_.RemoveObserver(observer);
}

const HidDeviceInfo* HidDeviceRegistry::GetDeviceInfo(const std::string& guid) const {
  auto it = devices_.find(guid);
  return it == devices_.end() ? nullptr : &it->second;
}

std::vector<HidDeviceInfo> HidDeviceRegistry::KnownDevices() const {
  std::vector<HidDeviceInfo> list;
  for (const auto& [guid, device] : devices_) list.push_back(device);
  return list;
}

// Before the first list has arrived the callback is queued and OnInitialDeviceList runs it.
// Afterwards it runs within this call, so callers must be ready for an immediate answer.
void HidDeviceRegistry::GetDevices(DevicesCallback callback) {
  EnsureManagerConnection();
  if (initialized_ && manager_.is_bound()) return std::move(callback).Run(KnownDevices());
  pending_.push_back(std::move(callback));
}

// Does nothing while connected. If a step fails, manager_ stays unbound and a later call tries
// again.
void HidDeviceRegistry::EnsureManagerConnection() {
  if (manager_.is_bound()) return;
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<platform::devices::HidManager>();
  if (!remote) return;
  platform::devices::DeviceService::Get()->BindHidManager(std::move(receiver));
  if (!manager_.Bind(std::move(remote))) return;
  manager_.set_disconnect_handler(platform::base::BindOnce(
      &HidDeviceRegistry::OnManagerConnectionError, weak_factory_.GetWeakPtr()));
  // The client end travels with the request for the list, so the service has somewhere to send
  // changes from the start.
  auto [client_remote, client_receiver] =
      platform::ipc::CreateInterfacePipe<platform::devices::HidManagerClient>();
  client_receiver_.Bind(std::move(client_receiver));
  manager_->GetDevicesAndSetClient(
      std::move(client_remote),
      platform::base::BindOnce(&HidDeviceRegistry::OnInitialDeviceList, weak_factory_.GetWeakPtr()));
}

void HidDeviceRegistry::OnInitialDeviceList(std::vector<HidDeviceInfo> devices) {
  for (HidDeviceInfo& device : devices) {
    // Copied first so that the key does not depend on a record that is being moved from. A GUID
    // already in the map keeps its existing record.
    const std::string guid = device.guid;
    devices_.emplace(guid, std::move(device));
  }
  initialized_ = true;
  // The queue is moved out and initialized_ is set before any callback runs. A callback that calls
  // GetDevices again therefore cannot change the vector being walked.
  std::vector<DevicesCallback> pending = std::move(pending_);
  pending_.clear();
  for (DevicesCallback& callback : pending) std::move(callback).Run(KnownDevices());
}

void HidDeviceRegistry::DeviceAdded(HidDeviceInfo device) {
  devices_.emplace(device.guid, device);
  for (Observer& observer : observers_) observer.OnDeviceAdded(device);
}

void HidDeviceRegistry::DeviceRemoved(HidDeviceInfo device) {
  devices_.erase(device.guid);
  // The device has left the map, but its ephemeral grant is still in place during these notices;
  // it is dropped below. Grants held by the permission manager outlast unplugging.
  for (Observer& observer : observers_) observer.OnDeviceRemoved(device);
  if (IsPersistentCapable(device)) return;
  for (auto& [origin, guids] : ephemeral_) guids.erase(device.guid);
}

void HidDeviceRegistry::DeviceChanged(HidDeviceInfo device) {
  devices_.insert_or_assign(device.guid, device);
  for (Observer& observer : observers_) observer.OnDeviceChanged(device);
}

// The dead connection and its data are cleared before the observers hear of it, so one that asks
// for the manager gets a fresh connection. Ephemeral grants go with the devices, while those in
// the permission manager are left alone.
void HidDeviceRegistry::OnManagerConnectionError() {
  manager_.reset();
  client_receiver_.reset();
  devices_.clear();
  ephemeral_.clear();
  for (Observer& observer : observers_) observer.OnHidManagerConnectionError();
  // Requests still waiting for a first list hear what is known: nothing.
  std::vector<DevicesCallback> pending = std::move(pending_);
  pending_.clear();
  for (DevicesCallback& callback : pending) std::move(callback).Run({});
}

}  // namespace brivanel
