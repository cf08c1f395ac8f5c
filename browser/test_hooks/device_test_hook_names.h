// Fixed texts of the device test hooks: injecting HID records into the
// device service and dropping its connections.
#pragma once

#include <string_view>

namespace brivanel {

// hidAddDevice(record) -> false for a record without a GUID; a GUID
// already there is changed instead.
inline constexpr std::string_view kHidAddDeviceHook = "hidAddDevice";
// hidChangeDevice(record) -> false when no device has its GUID.
inline constexpr std::string_view kHidChangeDeviceHook = "hidChangeDevice";
// hidRemoveDevice(guid) -> false when no device has it.
inline constexpr std::string_view kHidRemoveDeviceHook = "hidRemoveDevice";
// hidDropConnections(): closes every HID manager pipe.
inline constexpr std::string_view kHidDropConnectionsHook = "hidDropConnections";
// hidConnectionCount() -> the open HID manager pipes.
inline constexpr std::string_view kHidConnectionCountHook = "hidConnectionCount";

// Keys of an injected HID record; collections is a list of [usage page,
// usage] pairs.
inline constexpr std::string_view kHidRecordGuidKey = "guid";
inline constexpr std::string_view kHidRecordPhysicalIdKey = "physicalDeviceId";
inline constexpr std::string_view kHidRecordVendorIdKey = "vendorId";
inline constexpr std::string_view kHidRecordProductIdKey = "productId";
inline constexpr std::string_view kHidRecordProductNameKey = "productName";
inline constexpr std::string_view kHidRecordSerialNumberKey = "serialNumber";
inline constexpr std::string_view kHidRecordCollectionsKey = "collections";
inline constexpr std::string_view kHidRecordBlocklistedKey = "blocklisted";
inline constexpr std::string_view kDeviceHookArgumentError = "Expected a device record";

}  // namespace brivanel
