// The record of one connected HID interface, as the device service
// describes it: what the choosers list, grant and compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::devices {

struct HidCollectionInfo {
  uint16_t usage = 0;
  uint16_t usage_page = 0;
  friend bool operator==(const HidCollectionInfo&, const HidCollectionInfo&) = default;
};

struct HidDeviceInfo {
  // A temporary identity, valid while the interface stays connected.
  std::string guid;
  // Shared by every HID interface of one physical device; may be empty.
  std::string physical_device_id;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  std::string product_name;
  std::string serial_number;
  std::vector<HidCollectionInfo> collections;
  bool is_excluded_by_blocklist = false;
  friend bool operator==(const HidDeviceInfo&, const HidDeviceInfo&) = default;
};

// The usage page of FIDO security keys.
inline constexpr uint16_t kFidoUsagePage = 0xF1D0;

}  // namespace platform::devices
