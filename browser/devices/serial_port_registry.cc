/*
 * Keeps one context's ports in step with the device service and records which origin may use which
 * port. The first GetPortManager call opens the connection; the initial list and the client
 * notices then fill ports_, keyed by token. Grants split by IsPersistentCapable: a port that can
 * be recognised later goes to the permission manager, with its description also kept in granted_,
 * and the others stay in ephemeral_ by token until the connection is lost.
 */
#include "browser/devices/serial_port_registry.h"

#include <utility>

#include "browser/devices/device_events.h"
#include "browser/devices/device_names.h"
#include "browser/devices/session_registry.h"
#include "browser/names.h"
#include "browser/page/permission_manager.h"
#include "browser/session_context.h"
#include "platform/base/base64.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "platform/devices/device_service.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::devices::SerialPortInfo;
using Kind = platform::content::PermissionType;

bool HasValidClassId(const SerialPortInfo& port) {
  return port.bluetooth_service_class_id &&
         platform::devices::IsValidBluetoothUuid(*port.bluetooth_service_class_id);
}

}  // namespace

SerialPortRegistry* SerialPortRegistry::GetForContext(platform::content::BrowserContext* context) {
  return SessionRegistryFor<SerialPortRegistry>(context, kSerialPortRegistryServiceName);
}

SerialPortRegistry::SerialPortRegistry(SessionContext* context) : context_(context) {}

SerialPortRegistry::~SerialPortRegistry() {
  // Observers remove themselves here through weak pointers to the registry, so those must stay
  // valid until the loop is done.
  for (Observer& observer : observers_) observer.OnRegistryShutdown();
  weak_factory_.InvalidateWeakPtrs();
}

bool SerialPortRegistry::IsPersistentCapable(const SerialPortInfo& port) {
  if (!port.display_name || port.display_name->empty()) return false;
  // A named port with persistent_id A1 counts, and so does a named Bluetooth port with a valid
  // class id and a path. A port with only a name gets its grant by token.
  return (HasValidClassId(port) && !port.path.empty()) || !port.persistent_id.empty();
}

std::string SerialPortRegistry::TokenToBase64(const Token& token) {
  uint8_t bytes[16];
  const uint64_t halves[2] = {token.GetHighForSerialization(), token.GetLowForSerialization()};
  // The high half comes first, each half lowest byte first: a high half of 0x0102030405060708
  // gives the bytes 08 07 06 05 04 03 02 01. Sixteen bytes make 24 Base64 characters, padding
  // included.
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < 8; ++i) bytes[h * 8 + i] = static_cast<uint8_t>(halves[h] >> (8 * i));
  return platform::base::Base64Encode(std::span<const uint8_t>(bytes, 16));
}

// Both separators count on every platform: /dev/ttyUSB0 gives ttyUSB0, /dev/tty/ gives tty once
// the trailing slash is stripped, C:port loses its drive prefix, and a path of separators alone
// gives an empty name.
std::string SerialPortRegistry::BaseName(const std::string& path) {
  std::string_view rest(path);
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  while (!rest.empty() && separator(rest.back())) rest.remove_suffix(1);
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
    rest.remove_prefix(2);
  for (size_t i = rest.size(); i > 0; --i)
    if (separator(rest[i - 1])) return std::string(rest.substr(i));
  return std::string(rest);
}

// Granting, checking and revoking each build the permission manager's record here, so a change of
// keys or values can leave stored grants unmatched.
Value::Dict SerialPortRegistry::PortToValue(const SerialPortInfo& port) {
  Value::Dict value;
  value.Set(kDeviceNameKey,
            port.display_name && !port.display_name->empty() ? *port.display_name : port.path);
  if (IsPersistentCapable(port)) {
    if (HasValidClassId(port))
      value.Set(kSerialPortBluetoothPathKey, port.path);
    else
      value.Set(kSerialPortPersistentIdKey, port.persistent_id);
  } else {
    value.Set(kSerialPortTokenKey, TokenToBase64(port.token));
  }
  return value;
}

Value::Dict SerialPortRegistry::PortToScriptValue(const SerialPortInfo& port) {
  Value::Dict value;
  value.Set(kSerialPortIdKey, port.token.ToString());
  value.Set(kSerialPortNameKey, BaseName(port.path));
  if (port.display_name && !port.display_name->empty())
    value.Set(kSerialPortDisplayNameKey, *port.display_name);
  // Ids go out as decimal strings: vendor 0x1234 becomes 4660.
  if (port.vendor_id) value.Set(kSerialPortVendorIdKey, std::to_string(*port.vendor_id));
  if (port.product_id) value.Set(kSerialPortProductIdKey, std::to_string(*port.product_id));
  if (port.serial_number && !port.serial_number->empty())
    value.Set(kSerialPortSerialNumberKey, *port.serial_number);
  if (!port.persistent_id.empty()) value.Set(kSerialPortPersistentIdScriptKey, port.persistent_id);
  return value;
}

void SerialPortRegistry::GrantPortPermission(const std::string& origin, const SerialPortInfo& port) {
  // Makes the token known to GetPortInfo; emplace leaves a record already there as it is.
  ports_.emplace(port.token, port);
  if (IsPersistentCapable(port)) {
    Value::Dict value = PortToValue(port);
    if (PermissionManager* manager = context_->GetPermissionManager())
      manager->GrantDevicePermission(Kind::kSerial, origin, value);
    // Kept so that RevokePortPermission can still describe the grant to the manager once the port
    // has left ports_. HasPortPermission does not read it.
    granted_.insert_or_assign({origin, port.token}, std::move(value));
    return;
  }
  ephemeral_[origin].insert(port.token);
}

bool SerialPortRegistry::HasPortPermission(const std::string& origin, const SerialPortInfo& port) {
  auto it = ephemeral_.find(origin);
  if (it != ephemeral_.end() && it->second.contains(port.token)) return true;
  if (!IsPersistentCapable(port)) return false;
  PermissionManager* manager = context_->GetPermissionManager();
  return manager && manager->CheckDevicePermission(Kind::kSerial, origin, PortToValue(port));
}

void SerialPortRegistry::RevokePortPermission(const std::string& origin, const Token& token,
                                              platform::content::RenderFrameHost* frame) {
  const SerialPortInfo* known = GetPortInfo(token);
  auto granted = granted_.find({origin, token});
  // Filled from the live record or, for a port no longer in ports_, from the grant; cloned, since
  // the granted_ entry is erased below.
  std::optional<Value::Dict> value;
  if (known)
    value = PortToValue(*known);
  else if (granted != granted_.end())
    value = granted->second.Clone();
  if (value) {
    if (PermissionManager* manager = context_->GetPermissionManager())
      manager->RevokeDevicePermission(Kind::kSerial, origin, *value);
  }
  if (granted != granted_.end()) granted_.erase(granted);
  bool held = false;
  auto it = ephemeral_.find(origin);
  if (it != ephemeral_.end()) held = it->second.erase(token) > 0;
  // Nothing to describe: a token neither known nor granted.
  if (!known && !value && !held) return;
  Value::Dict details;
  // A port without a record is described by its id alone.
  details.Set(kSerialPortKey, known ? PortToScriptValue(*known) : [&] {
    Value::Dict port;
    port.Set(kSerialPortIdKey, token.ToString());
    return port;
  }());
  details.Set(kDeviceEventOriginKey, origin);
  EmitDeviceEvent(context_, kSerialPortRevokedEvent, std::move(details), true, frame);
}

const SerialPortInfo* SerialPortRegistry::GetPortInfo(const Token& token) const {
  auto it = ports_.find(token);
  // Points into ports_, so the pointer dies when the port is removed or the connection is lost;
  // copy what must last.
  return it == ports_.end() ? nullptr : &it->second;
}

platform::devices::SerialPortManager* SerialPortRegistry::GetPortManager() {
  EnsurePortManagerConnection();
  return manager_.is_bound() ? manager_.get() : nullptr;
}

void SerialPortRegistry::AddPortObserver(Observer* observer) {
  if (!observers_.HasObserver(observer)) observers_.AddObserver(observer);
}

void SerialPortRegistry::RemovePortObserver(Observer* observer) {
  observers_.RemoveObserver(observer);
}

void SerialPortRegistry::EnsurePortManagerConnection() {
  // An open connection is reused. After OnPortManagerConnectionError has reset manager_, the next
  // GetPortManager call reconnects here.
  if (manager_.is_bound()) return;
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<platform::devices::SerialPortManager>();
  if (!remote) return;
  platform::devices::DeviceService::Get()->BindSerialPortManager(std::move(receiver));
  if (!manager_.Bind(std::move(remote))) return;
  manager_.set_disconnect_handler(platform::base::BindOnce(
      &SerialPortRegistry::OnPortManagerConnectionError, weak_factory_.GetWeakPtr()));
  auto [client_remote, client_receiver] =
      platform::ipc::CreateInterfacePipe<platform::devices::SerialPortManagerClient>();
  client_receiver_.Bind(std::move(client_receiver));
  // The client is set before the list is requested, so a port plugged in meanwhile is announced
  // rather than missed; one that arrives both ways is stored once.
  manager_->SetClient(std::move(client_remote));
  manager_->GetDevices(platform::base::BindOnce(&SerialPortRegistry::OnInitialPortList,
                                                weak_factory_.GetWeakPtr()));
}

void SerialPortRegistry::OnInitialPortList(std::vector<SerialPortInfo> ports) {
  for (SerialPortInfo& port : ports) {
    const Token token = port.token;
    ports_.emplace(token, std::move(port));
  }
}

void SerialPortRegistry::OnPortAdded(SerialPortInfo port) {
  ports_.emplace(port.token, port);
  for (Observer& observer : observers_) observer.OnPortAdded(port);
}

void SerialPortRegistry::OnPortRemoved(SerialPortInfo port) {
  // Observers hear first, while GetPortInfo still finds the port.
  for (Observer& observer : observers_) observer.OnPortRemoved(port);
  ports_.erase(port.token);
}

void SerialPortRegistry::OnPortManagerConnectionError() {
  // Reset before the observers hear, so one that calls GetPortManager from its notice starts a new
  // connection. Token grants go with the ports, while granted_ stays for later revocation.
  manager_.reset();
  client_receiver_.reset();
  ports_.clear();
  ephemeral_.clear();
  // The delegates and pickers hear of it, so that pages let go of the
  // ports that went and no picker hands out a token nobody knows.
  for (Observer& observer : observers_) observer.OnPortManagerConnectionError();
}

}  // namespace brivanel
