/*
 * Lets script play the part of hardware: its functions turn script values into HID, serial and USB
 * records for the shared DeviceService, or drive the BluetoothAdapter. Arguments are checked
 * before either is touched, so a call that throws has changed nothing there, and helpers that
 * return an empty optional have already thrown. The pairing prompt takes another path, through the
 * content client's Bluetooth delegate, and answers with a promise. InstallDeviceTestHooks
 * registers InstallHooks, which puts the functions on the module's exports; with
 * BRIVANEL_TEST_HOOKS off it is an empty function, so callers need no condition of their own.
 */
#include "browser/test_hooks/device_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <unistd.h>

#include <optional>
#include <string>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/devices/device_names.h"
#include "browser/test_hooks/device_test_hook_names.h"
#include "common/bindings/pending_promise.h"
#include "platform/content/bluetooth_delegate.h"
#include "platform/content/content_client.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "platform/devices/bluetooth_adapter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/arguments.h"
#include "platform/devices/device_service.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::binding::ScriptArguments;
using platform::devices::DeviceService;
using platform::devices::HidDeviceInfo;

// Two kinds of "no value" are kept apart: no int under the key reads as 0, while an int that does
// not fit 16 bits gives nullopt. Callers therefore reject only nullopt.
std::optional<uint16_t> Id16(const Value::Dict& dict, std::string_view key) {
  std::optional<int> value = dict.FindInt(key);
  if (!value) return 0;
  // Checked before the cast, which would otherwise wrap: 65537 would turn into 1. 65535 is the
  // largest value that passes.
  if (*value < 0 || *value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// The next argument as a HID record; nothing (and a TypeError) when it is
// not one.
std::optional<HidDeviceInfo> TakeRecord(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  Value::Dict dict;
  HidDeviceInfo device;
  // Throws and gives the empty result in one step, so the caller has only to test the optional and
  // must not throw a second time.
  auto fail = [&]() -> std::optional<HidDeviceInfo> {
    args->ThrowTypeError(std::string(kDeviceHookArgumentError));
    return std::nullopt;
  };
  if (!args->TakeNext(&value) || !V8ToBaseDictionary(args->isolate(), value, &dict)) return fail();
  // An absent string becomes an empty one, so a record without, say, a serial number is still
  // accepted.
  auto text = [&](std::string_view key) {
    const std::string* found = dict.FindString(key);
    return found ? *found : std::string();
  };
  device.guid = text(kHidRecordGuidKey);
  device.physical_device_id = text(kHidRecordPhysicalIdKey);
  device.product_name = text(kHidRecordProductNameKey);
  device.serial_number = text(kHidRecordSerialNumberKey);
  std::optional<uint16_t> vendor = Id16(dict, kHidRecordVendorIdKey);
  std::optional<uint16_t> product = Id16(dict, kHidRecordProductIdKey);
  // Reached with nullopt only for an id out of range; an id left out has already become 0.
  if (!vendor || !product) return fail();
  device.vendor_id = *vendor;
  device.product_id = *product;
  device.is_excluded_by_blocklist = dict.FindBool(kHidRecordBlocklistedKey).value_or(false);
  // The collections are optional, but one malformed entry rejects the whole record, not just that
  // entry. Each must be a list of exactly two ints.
  if (const Value::List* collections = dict.FindList(kHidRecordCollectionsKey)) {
    for (const Value& pair : *collections) {
      const Value::List* parts = pair.GetIfList();
      if (!parts || parts->size() != 2 || !(*parts)[0].is_int() || !(*parts)[1].is_int())
        return fail();
      const int page = (*parts)[0].GetInt(), usage = (*parts)[1].GetInt();
      if (page < 0 || page > 0xFFFF || usage < 0 || usage > 0xFFFF) return fail();
      // The order is swapped here: script gives the page first, the initializer takes the usage
      // first. The pair [1, 6] is stored as {6, 1}.
      device.collections.push_back({static_cast<uint16_t>(usage), static_cast<uint16_t>(page)});
    }
  }
  return device;
}

// An empty record means TakeRecord has thrown, so the function just ends with the exception
// pending and sets no return value.
void AddDevice(ScriptArguments* args) {
  if (std::optional<HidDeviceInfo> device = TakeRecord(args))
    args->Return(DeviceService::Get()->AddHidDevice(std::move(*device)));
}

// Takes a full record, not a patch: keys left out reach the service as empty strings, zero ids,
// false and no collections, so a test must repeat the values it wants kept.
void ChangeDevice(ScriptArguments* args) {
  if (std::optional<HidDeviceInfo> device = TakeRecord(args))
    args->Return(DeviceService::Get()->ChangeHidDevice(std::move(*device)));
}

// Needs the GUID alone, as a string; the service's own answer is what script gets back.
void RemoveDevice(ScriptArguments* args) {
  std::string guid;
  if (!args->GetNext(&guid)) return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  args->Return(DeviceService::Get()->RemoveHidDevice(guid));
}

void DropConnections() { DeviceService::Get()->DropHidConnections(); }

int ConnectionCount() { return static_cast<int>(DeviceService::Get()->hid_connection_count()); }

// Both failures meet in one check: a missing string leaves the token unset, and so does text that
// FromString rejects. Either way the TypeError is thrown here, and callers only have to stop.
std::optional<platform::base::UnguessableToken> TakeToken(ScriptArguments* args) {
  std::string text;
  std::optional<platform::base::UnguessableToken> token;
  if (args->GetNext(&text)) token = platform::base::UnguessableToken::FromString(text);
  if (!token) args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  return token;
}

// Gives script the new port's token and path, or null when the service adds none. The token text
// is what the remove and send functions expect later.
void AddPort(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  Value::Dict dict;
  if (!args->TakeNext(&value) || !V8ToBaseDictionary(args->isolate(), value, &dict))
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  platform::devices::SerialPortInfo port;
  // Unlike the HID reader, this keeps an absent string apart from an empty one, so a port can have
  // no display name at all.
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const std::string* found = dict.FindString(key);
    return found ? std::optional<std::string>(*found) : std::nullopt;
  };
  port.display_name = text(kSerialRecordDisplayNameKey);
  // This field takes a plain string, so here absence does collapse to empty.
  port.persistent_id = text(kSerialRecordPersistentIdKey).value_or(std::string());
  port.serial_number = text(kSerialRecordSerialNumberKey);
  port.bluetooth_service_class_id = text(kSerialRecordClassIdKey);
  // Checked only when given. An empty string counts as given and has to pass the same check.
  if (port.bluetooth_service_class_id &&
      !platform::devices::IsValidBluetoothUuid(*port.bluetooth_service_class_id))
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  // Each key is paired with the address of the field it fills, so both ids go through the same
  // checks.
  for (auto [key, field] : {std::pair{kSerialRecordVendorIdKey, &port.vendor_id},
                            std::pair{kSerialRecordProductIdKey, &port.product_id}}) {
    // Id16 reads an absent key as 0, so presence is tested first; otherwise a port without ids
    // would get the id 0 instead of keeping the field's default.
    if (!dict.Find(key)) continue;
    std::optional<uint16_t> id = Id16(dict, key);
    if (!id) return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
    *field = *id;
  }
  // The port is moved away here. The token and path below must come from the returned record, as
  // script supplied neither.
  std::optional<platform::devices::SerialPortInfo> added =
      DeviceService::Get()->AddSerialPort(std::move(port));
  // Bad arguments throw, but a port the service does not add is an ordinary result, reported as
  // null.
  if (!added) return args->Return(v8::Local<v8::Value>(v8::Null(args->isolate())));
  Value::Dict out;
  out.Set(kSerialRecordTokenKey, added->token.ToString());
  out.Set(kSerialRecordPathKey, added->path);
  args->Return(BaseValueToV8(args->isolate(), out));
}

void RemovePort(ScriptArguments* args) {
  if (std::optional<platform::base::UnguessableToken> token = TakeToken(args))
    args->Return(DeviceService::Get()->RemoveSerialPort(*token));
}

// Writes to the descriptor the service holds for the port's controller side. True means the whole
// string went out in one write.
void PortSend(ScriptArguments* args) {
  std::optional<platform::base::UnguessableToken> token = TakeToken(args);
  std::string bytes;
  // TakeToken has thrown already; reading on would risk a second exception.
  if (!token) return;
  if (!args->GetNext(&bytes)) return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  const int fd = DeviceService::Get()->SerialPortControllerFd(*token);
  // The descriptor is tested first, so write never gets a negative one. A short write counts as
  // failure: 3 bytes written out of 5 gives false, and so does the -1 of an error, which no size
  // equals.
  args->Return(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
}

void DropSerial() { DeviceService::Get()->DropSerialConnections(); }
int SerialConnections() { return static_cast<int>(DeviceService::Get()->serial_connection_count()); }

// Builds the whole device before the service sees it, so an error deep in the nested lists leaves
// no half-described device behind. Several keys are shared with the HID record.
void AddUsb(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  Value::Dict dict;
  if (!args->TakeNext(&value) || !V8ToBaseDictionary(args->isolate(), value, &dict))
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  platform::devices::UsbDeviceInfo device;
  auto fail = [&] { args->ThrowTypeError(std::string(kDeviceHookArgumentError)); };
  if (const std::string* guid = dict.FindString(kHidRecordGuidKey)) device.guid = *guid;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const std::string* found = dict.FindString(key);
    return found ? std::optional<std::string>(*found) : std::nullopt;
  };
  device.product_name = text(kHidRecordProductNameKey);
  device.manufacturer_name = text(kUsbRecordManufacturerKey);
  device.serial_number = text(kHidRecordSerialNumberKey);
  std::optional<uint16_t> vendor = Id16(dict, kHidRecordVendorIdKey);
  std::optional<uint16_t> product = Id16(dict, kHidRecordProductIdKey);
  std::optional<uint16_t> klass = Id16(dict, kUsbRecordClassCodeKey);
  // The class code borrows the 16-bit reader but must fit a byte: 256 passes Id16 and is refused
  // here, before the cast below could turn it into 0.
  if (!vendor || !product || !klass || *klass > 255) return fail();
  device.vendor_id = *vendor;
  device.product_id = *product;
  device.class_code = static_cast<uint8_t>(*klass);
  // is_int comes first so that GetInt is reached only for an int.
  auto code = [](const Value& v) { return v.is_int() && v.GetInt() >= 0 && v.GetInt() <= 255; };
  // Lists nest as configurations, interfaces, alternates, then three codes: [[[[255, 0, 0]]]] is
  // one configuration with one interface with one alternate. The outer three levels may be empty;
  // an alternate needs exactly three values from 0 to 255.
  if (const Value::List* configurations = dict.FindList(kUsbRecordConfigurationsKey)) {
    for (const Value& c : *configurations) {
      if (!c.is_list()) return fail();
      platform::devices::UsbConfigurationInfo configuration;
      for (const Value& i : c.GetList()) {
        if (!i.is_list()) return fail();
        platform::devices::UsbInterfaceInfo interface;
        for (const Value& a : i.GetList()) {
          const Value::List* codes = a.GetIfList();
          if (!codes || codes->size() != 3 || !code((*codes)[0]) || !code((*codes)[1]) || !code((*codes)[2]))
            return fail();
          // The codes go in by position, so script has to list them in the order of the
          // alternate's fields.
          interface.alternates.push_back({static_cast<uint8_t>((*codes)[0].GetInt()),
                                          static_cast<uint8_t>((*codes)[1].GetInt()),
                                          static_cast<uint8_t>((*codes)[2].GetInt())});
        }
        configuration.interfaces.push_back(std::move(interface));
      }
      device.configurations.push_back(std::move(configuration));
    }
  }
  args->Return(DeviceService::Get()->AddUsbDevice(std::move(device)));
}

void RemoveUsb(ScriptArguments* args) {
  std::string guid;
  if (!args->GetNext(&guid)) return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  args->Return(DeviceService::Get()->RemoveUsbDevice(guid));
}

void DropUsb() { DeviceService::Get()->DropUsbConnections(); }

// Both numbers are checked before either is applied: presence 1 with state 3 throws and leaves the
// adapter's presence as it was.
void SetAdapter(ScriptArguments* args) {
  int presence = 0, state = 0;
  if (!args->GetNext(&presence) || !args->GetNext(&state) || presence < 0 || presence > 3 ||
      state < 0 || state > 2)
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  auto* adapter = platform::devices::BluetoothAdapter::Get();
  adapter->set_presence(static_cast<platform::devices::BluetoothAdapter::Presence>(presence));
  adapter->set_start_state(static_cast<platform::devices::BluetoothAdapter::DiscoveryState>(state));
}

void ReportDevice(ScriptArguments* args) {
  std::string id, name;
  bool update = false;
  if (!args->GetNext(&id) || !args->GetNext(&name))
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  // The length is tested first, so leaving out the third argument means false, while passing one
  // that does not convert throws.
  if (args->Length() > 2 && !args->GetNext(&update)) return args->ThrowError();
  platform::devices::BluetoothAdapter::Get()->ReportDevice({id, name}, update);
}

// The range is checked because the cast is not: 7 would otherwise go through as a state matching
// none of the three allowed.
void ReportState(ScriptArguments* args) {
  int state = 0;
  if (!args->GetNext(&state) || state < 0 || state > 2)
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  platform::devices::BluetoothAdapter::Get()->ReportDiscoveryState(
      static_cast<platform::devices::BluetoothAdapter::DiscoveryState>(state));
}

// Takes a page, a device id, a kind and optionally a PIN. Everything is checked before the promise
// is made, so a bad call throws at once and only the prompt's outcome arrives through the promise.
void PairingPrompt(ScriptArguments* args) {
  v8::Local<v8::Value> page_value;
  std::string id;
  int kind = 0;
  if (!args->TakeNext(&page_value) || !args->GetNext(&id) || !args->GetNext(&kind))
    return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  WebPage* page = nullptr;
  // A value that is not a page is treated as null and caught by the shared check further down,
  // whatever the failed conversion left in the pointer.
  if (!platform::binding::ConvertFromV8(args->isolate(), page_value, &page)) page = nullptr;
  std::optional<std::string> pin;
  // The PIN stays unset unless a fourth argument is passed; an empty string still counts as a PIN.
  if (args->Length() > 3) {
    std::string text;
    if (!args->GetNext(&text)) return args->ThrowError();
    pin = text;
  }
  auto* client = platform::content::GetContentBrowserClient();
  platform::content::BluetoothDelegate* delegate = client ? client->GetBluetoothDelegate() : nullptr;
  platform::content::WebContents* contents = page ? page->web_contents() : nullptr;
  if (!delegate || !contents) return args->ThrowTypeError(std::string(kDeviceHookArgumentError));
  PendingPromise promise(args->isolate());
  // The handle has to be taken before the promise is moved into the callback below, and returning
  // it first also covers a delegate that answers before its call returns.
  args->Return(v8::Local<v8::Value>(promise.GetPromise()));
  delegate->ShowDevicePairPrompt(
      contents->GetPrimaryMainFrame(), id,
      platform::base::BindOnce(
          [](PendingPromise promise, platform::content::BluetoothPairResult result) {
            Value::Dict out;
            out.Set(kBluetoothPairStatusKey, result.status);
            out.Set(kPairingPinKey, result.pin);
            promise.ResolveWithConverted(Value(std::move(out)));
          },
          std::move(promise)),
      kind, pin);
}

// A function becomes visible to script only through a line here, so a new hook needs both a name
// constant and an entry.
void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kBluetoothSetAdapterHook, &SetAdapter);
  SetModuleFunction(exports, kBluetoothReportDeviceHook, &ReportDevice);
  SetModuleFunction(exports, kBluetoothReportStateHook, &ReportState);
  SetModuleFunction(exports, kBluetoothPairingPromptHook, &PairingPrompt);
  SetModuleFunction(exports, kUsbAddDeviceHook, &AddUsb);
  SetModuleFunction(exports, kUsbRemoveDeviceHook, &RemoveUsb);
  SetModuleFunction(exports, kUsbDropConnectionsHook, &DropUsb);
  SetModuleFunction(exports, kSerialAddPortHook, &AddPort);
  SetModuleFunction(exports, kSerialRemovePortHook, &RemovePort);
  SetModuleFunction(exports, kSerialDropConnectionsHook, &DropSerial);
  SetModuleFunction(exports, kSerialConnectionCountHook, &SerialConnections);
  SetModuleFunction(exports, kSerialPortSendHook, &PortSend);
  SetModuleFunction(exports, kHidAddDeviceHook, &AddDevice);
  SetModuleFunction(exports, kHidChangeDeviceHook, &ChangeDevice);
  SetModuleFunction(exports, kHidRemoveDeviceHook, &RemoveDevice);
  SetModuleFunction(exports, kHidDropConnectionsHook, &DropConnections);
  SetModuleFunction(exports, kHidConnectionCountHook, &ConnectionCount);
}

}  // namespace

// Only registers the installer; the exports object arrives when the module calls InstallHooks.
void InstallDeviceTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallDeviceTestHooks() {}
}  // namespace brivanel

#endif
