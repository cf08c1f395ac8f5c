// The record of one serial port, as the device service describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/unguessable_token.h"

namespace platform::devices {

struct SerialPortInfo {
  // Names the port while the service knows it; 128 random bits.
  base::UnguessableToken token;
  // The port's device file.
  std::string path;
  // Survives reconnection; may be empty.
  std::string persistent_id;
  std::optional<uint16_t> vendor_id;
  std::optional<uint16_t> product_id;
  // A Bluetooth UUID, lower-case canonical text, for ports over Bluetooth.
  std::optional<std::string> bluetooth_service_class_id;
  std::optional<std::string> display_name;
  std::optional<std::string> serial_number;
  friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;
};

// The Bluetooth serial port profile's class id.
inline constexpr std::string_view kSerialPortProfileClassId = "00001101-0000-1000-8000-00805f9b34fb";

// Whether `text` is a Bluetooth UUID in lower-case canonical form.
bool IsValidBluetoothUuid(std::string_view text);
// Whether every one is.
bool AreValidBluetoothUuids(const std::vector<std::string>& texts);

}  // namespace platform::devices
