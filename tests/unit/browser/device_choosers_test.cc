// The device choosers' pure rules: serial base names and their order, the
// serial permission dictionaries, the serial and HID filter rules, and the
// session table's matching of serial grants.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/devices/device_names.h"
#include "browser/devices/hid_device_picker.h"
#include "browser/devices/serial_port_picker.h"
#include "browser/devices/serial_port_registry.h"
#include "browser/devices/usb_access_delegate.h"
#include "browser/devices/usb_device_registry.h"
#include "browser/names.h"
#include "browser/session_context.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::devices::HidDeviceInfo;
using platform::devices::SerialPortInfo;

// Runs the choosers' rules as plain functions on device records built by hand, so no hardware or
// dialog is needed. The serial tests go from a port's name to the dictionary stored for a grant,
// and on to whether the session's table recognises that dictionary again. The filter tests then
// decide which serial, HID and USB devices a page's request may show. The last ones cover which
// USB devices are exposed at all and which extension origins get a smart card reader without a
// stored grant.
TEST(SerialPortRegistryTest, BaseNamesCompareAsText) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"COM3", "COM3"},   {"C:\\x\\COM3", "COM3"}, {"C:COM4", "COM4"}, {"/dev/ttyS0/", "ttyS0"},
      {"\\\\.\\COM10\\", "COM10"}, {"/dev/pts/12", "12"}, {"", ""},
  };
  // The base name is what follows the last slash, backslash or drive colon, with separators at the
  // end ignored: C:COM4 gives COM4 and /dev/ttyS0/ gives ttyS0.
  for (const auto& c : cases) EXPECT_EQ(SerialPortRegistry::BaseName(c.path), c.base) << c.path;
  // Text order puts COM10 before COM3, since the first difference is 1 against 3; the port number
  // is not compared as a number.
  std::vector<std::string> names = {"COM3", "COM10", "COM4"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return SerialPortRegistry::BaseName(a) < SerialPortRegistry::BaseName(b);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"COM10", "COM3", "COM4"}));
}

TEST(SerialPortRegistryTest, PermissionDictionaries) {
  SerialPortInfo port;
  // Each half is written lowest byte first, so the encoded bytes run 08 down to 01 and then 18
  // down to 11, sixteen in all.
  port.token = *platform::base::UnguessableToken::Deserialize(0x0102030405060708ull, 0x1112131415161718ull);
  port.path = "/dev/ttyUSB0";
  port.persistent_id = "usb-1";
  // A persistent id alone: the path as the name, the token in Base64 of
  // its little-endian halves.
  Value::Dict by_token;
  by_token.Set(kDeviceNameKey, "/dev/ttyUSB0");
  by_token.Set(kSerialPortTokenKey, "CAcGBQQDAgEYFxYVFBMSEQ==");
  EXPECT_EQ(SerialPortRegistry::PortToValue(port), by_token);
  EXPECT_FALSE(SerialPortRegistry::IsPersistentCapable(port));
  // With a name: the persistent entry.
  port.display_name = "Arduino";
  Value::Dict persistent;
  // Whole dictionaries are compared, so a token or path left in the persistent entry would fail
  // the test.
  persistent.Set(kDeviceNameKey, "Arduino");
  persistent.Set(kSerialPortPersistentIdKey, "usb-1");
  EXPECT_EQ(SerialPortRegistry::PortToValue(port), persistent);
  // Over Bluetooth: by its path.
  port.persistent_id.clear();
  // The persistent id was cleared just before, so the Bluetooth class now decides the form. The
  // display name stays and is used as the name again.
  port.bluetooth_service_class_id = std::string(platform::devices::kSerialPortProfileClassId);
  Value::Dict bluetooth;
  bluetooth.Set(kDeviceNameKey, "Arduino");
  bluetooth.Set(kSerialPortBluetoothPathKey, "/dev/ttyUSB0");
  EXPECT_EQ(SerialPortRegistry::PortToValue(port), bluetooth);
  // The session's table finds both kinds of grant again, and only them.
  for (const Value::Dict* stored : {&persistent, &bluetooth})
    EXPECT_TRUE(SessionContext::DeviceRecordsMatch(kSerialPortDeviceType, *stored, *stored));
  // Both entries carry the name Arduino, so a shared name is not enough to match; the identifying
  // key has to agree.
  EXPECT_FALSE(SessionContext::DeviceRecordsMatch(kSerialPortDeviceType, persistent, bluetooth));
  // A token entry does not match even itself here: this table does not recognise grants held by
  // token.
  EXPECT_FALSE(SessionContext::DeviceRecordsMatch(kSerialPortDeviceType, by_token, by_token));
}

TEST(SerialPortPickerTest, FiltersAndAllowedClasses) {
  const std::string spp(platform::devices::kSerialPortProfileClassId);
  const std::string other = "0000abcd-0000-1000-8000-00805f9b34fb";
  // Fills in just the three fields the filters look at. Leaving out vendor and product stands for
  // a Bluetooth port, leaving out the class id for a USB one.
  auto port = [](std::optional<uint16_t> vendor, std::optional<uint16_t> product,
                 std::optional<std::string> uuid) {
    SerialPortInfo p;
    p.vendor_id = vendor;
    p.product_id = product;
    p.bluetooth_service_class_id = uuid;
    return p;
  };
  using Filter = platform::content::SerialPortFilter;
  // Two conditions must both hold. A Bluetooth class other than the serial port profile needs to
  // be in the allowed list, even when a filter names it. If there are filters, a port also has to
  // match on every field that is set: vendor 1 with product 3 rejects a port with product 2, and a
  // port with no product id fails a filter that asks for one.
  const struct {
    std::vector<Filter> filters;
    std::vector<std::string> allowed;
    SerialPortInfo port;
    bool shown;
  } cases[] = {
      {{}, {}, port(1, 2, std::nullopt), true},
      {{}, {}, port(std::nullopt, std::nullopt, spp), true},
      {{}, {}, port(std::nullopt, std::nullopt, other), false},
      {{}, {other}, port(std::nullopt, std::nullopt, other), true},
      {{{1, std::nullopt, std::nullopt}}, {}, port(1, 2, std::nullopt), true},
      {{{1, 3, std::nullopt}}, {}, port(1, 2, std::nullopt), false},
      {{{1, 2, std::nullopt}}, {}, port(1, std::nullopt, std::nullopt), false},
      {{{std::nullopt, std::nullopt, other}}, {}, port(std::nullopt, std::nullopt, other), false},
      {{{std::nullopt, std::nullopt, other}}, {other}, port(std::nullopt, std::nullopt, other), true},
      // The profile's id needs no allowance.
      {{{std::nullopt, std::nullopt, spp}}, {}, port(std::nullopt, std::nullopt, spp), true},
      // A class filter does not match a USB port.
      {{{std::nullopt, std::nullopt, spp}}, {}, port(1, 2, std::nullopt), false},
  };
  int i = 0;
  for (const auto& c : cases)
    EXPECT_EQ(SerialPortPicker::IsDisplayable(c.filters, c.allowed, c.port), c.shown) << i++;
}

TEST(HidDevicePickerTest, FilterParts) {
  HidDeviceInfo device;
  device.vendor_id = 0x1234;
  device.product_id = 2;
  // The two collections share no value: usage 5 on page 1, and usage 1 on page 0xFF00. A filter
  // for page 1 with usage 1 finds each half in a different collection and so must fail.
  device.collections = {{/*usage=*/5, /*usage_page=*/1}, {/*usage=*/1, /*usage_page=*/0xFF00}};
  // The same ids but no collections, to show that a filter on the usage page cannot match a device
  // that reports none.
  HidDeviceInfo bare = device;
  bare.collections.clear();
  using Filter = platform::content::HidDeviceFilter;
  // The filter's values stand in the order vendor, product, usage page, usage. Trailing ones that
  // are left out put no condition on the device.
  const struct {
    Filter filter;
    const HidDeviceInfo* device;
    bool matches;
  } cases[] = {
      {{}, &device, true},
      {{0x1234}, &device, true},
      {{0x1234, 2}, &device, true},
      {{0x1234, 3}, &device, false},
      {{0x4321}, &device, false},
      {{std::nullopt, std::nullopt, 1}, &device, true},
      {{std::nullopt, std::nullopt, 1, 5}, &device, true},
      // Page and usage must be of one collection.
      {{std::nullopt, std::nullopt, 1, 1}, &device, false},
      {{std::nullopt, std::nullopt, 1}, &bare, false},
      {{0x1234, std::nullopt, 0xFF00, 1}, &device, true},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(HidDevicePicker::FilterMatches(c.filter, *c.device), c.matches) << i++;
}

// Builds a device from nested lists: configurations, then their interfaces, then the class code of
// each alternate setting. So {{{8}, {3}}} is one configuration with two interfaces of one
// alternate each.
platform::devices::UsbDeviceInfo UsbWith(std::vector<std::vector<std::vector<uint8_t>>> configs) {
  platform::devices::UsbDeviceInfo device;
  device.vendor_id = 0x1234;
  device.product_id = 2;
  for (const auto& interfaces : configs) {
    platform::devices::UsbConfigurationInfo c;
    for (const auto& classes : interfaces) {
      platform::devices::UsbInterfaceInfo i;
      // Every alternate gets subclass 1 and protocol 2, the values the filter table further down
      // counts on.
      for (uint8_t klass : classes) i.alternates.push_back({klass, 1, 2});
      c.interfaces.push_back(i);
    }
    device.configurations.push_back(c);
  }
  return device;
}

TEST(UsbDeviceRegistryTest, MassStorageOnlyDevicesAreNotExposed) {
  // A device is hidden if it has no configuration, or if its configurations hold nothing but
  // storage interfaces. One class 8 alternate marks its whole interface as storage, so 8, 3, 8 in
  // one interface is hidden, while 8 and 3 in two interfaces is exposed. An empty configuration
  // beside a storage one is enough to expose the device.
  const struct {
    std::vector<std::vector<std::vector<uint8_t>>> configs;
    bool exposed;
  } cases[] = {
      {{}, false},                        // no configuration
      {{{{8, 3, 8}}}, false},             // one class-8 alternate makes it storage
      {{{{8}}, {}}, true},                // a configuration without interfaces
      {{{{8}, {3}}}, true},               // a second, non-storage interface
      {{{{3}}}, true},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(UsbDeviceRegistry::IsExposable(UsbWith(c.configs)), c.exposed) << i++;
}

TEST(UsbDevicePickerTest, FilterRule) {
  // Class 3 with subclass 1 and protocol 2, vendor 0x1234 and product 2, all set by the helper.
  platform::devices::UsbDeviceInfo device = UsbWith({{{3}}});
  device.serial_number = "S1";
  using Filter = platform::content::UsbDeviceFilter;
  // The values are vendor, product, class, subclass, protocol and serial number, and some count
  // only with the one before them. Product 3 without a vendor passes although the device has
  // product 2, and protocol 9 without a subclass passes although the device has protocol 2. Once
  // subclass 1 is given, protocol 3 is compared and fails.
  const struct {
    Filter filter;
    bool matches;
  } cases[] = {
      {{}, true},
      {{0x1234, 2}, true},
      {{0x1234, 3}, false},
      // A product id alone is not looked at.
      {{std::nullopt, 3}, true},
      // The class matches through an alternate setting.
      {{std::nullopt, std::nullopt, 3}, true},
      {{std::nullopt, std::nullopt, 3, 1, 2}, true},
      {{std::nullopt, std::nullopt, 3, 1, 3}, false},
      // A protocol without a subclass: the class alone decides.
      {{std::nullopt, std::nullopt, 3, std::nullopt, 9}, true},
      {{std::nullopt, std::nullopt, 4}, false},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "S1"}, true},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "S2"}, false},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(platform::content::UsbFilterMatches(c.filter, device), c.matches) << i++;
}

TEST(UsbAccessDelegateTest, SmartCardReadersOfPrivilegedExtensions) {
  UsbAccessDelegate delegate;
  // The list is static and outlives the delegate, so it is emptied again at the end to keep this
  // id out of other tests.
  UsbAccessDelegate::SetPrivilegedExtensionIdsForTesting({"abcdefghijklmnop"});
  const std::string privileged = std::string(platform::content::kExtensionScheme) + "://abcdefghijklmnop";
  const std::string other = std::string(platform::content::kExtensionScheme) + "://ponmlkjihgfedcba";
  // The grant needs both parts: a listed extension origin and a smart card interface, class 11.
  // The listed extension gets nothing for class 3, and another extension or a web page gets
  // nothing for class 11.
  const struct {
    std::string origin;
    uint8_t klass;
    bool granted;
  } cases[] = {
      {privileged, 11, true}, {privileged, 3, false}, {other, 11, false}, {"https://a.test", 11, false},
  };
  // No context: only the rule can grant.
  for (const auto& c : cases)
    EXPECT_EQ(delegate.HasDevicePermission(nullptr, nullptr, c.origin, UsbWith({{{c.klass}}})), c.granted)
        << c.origin << " " << int(c.klass);
  UsbAccessDelegate::SetPrivilegedExtensionIdsForTesting({});
}

}  // namespace
}  // namespace brivanel
