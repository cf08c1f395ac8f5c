// The record of one connected USB device, as the device service describes
// it: its descriptor's codes, ids, versions and names, and its
// configurations' interfaces' alternate settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::devices {

struct UsbAlternateInfo {
  uint8_t class_code = 0;
  uint8_t subclass_code = 0;
  uint8_t protocol_code = 0;
  friend bool operator==(const UsbAlternateInfo&, const UsbAlternateInfo&) = default;
};

struct UsbInterfaceInfo {
  std::vector<UsbAlternateInfo> alternates;
  friend bool operator==(const UsbInterfaceInfo&, const UsbInterfaceInfo&) = default;
};

struct UsbConfigurationInfo {
  std::vector<UsbInterfaceInfo> interfaces;
  friend bool operator==(const UsbConfigurationInfo&, const UsbConfigurationInfo&) = default;
};

struct UsbDeviceInfo {
  // A temporary identity, valid while the device stays connected.
  std::string guid;
  uint8_t usb_version_major = 2;
  uint8_t usb_version_minor = 0;
  uint8_t usb_version_subminor = 0;
  uint8_t class_code = 0;
  uint8_t subclass_code = 0;
  uint8_t protocol_code = 0;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint8_t device_version_major = 0;
  uint8_t device_version_minor = 0;
  uint8_t device_version_subminor = 0;
  std::optional<std::string> manufacturer_name;
  std::optional<std::string> product_name;
  std::optional<std::string> serial_number;
  std::vector<UsbConfigurationInfo> configurations;
  friend bool operator==(const UsbDeviceInfo&, const UsbDeviceInfo&) = default;
};

}  // namespace platform::devices
