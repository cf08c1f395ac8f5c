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

// serialAddPort(record) -> {token, path}: a new pseudo-terminal as a port
// with the record's display name, persistent id, ids, serial number and
// Bluetooth class id; null when none can be made.
inline constexpr std::string_view kSerialAddPortHook = "serialAddPort";
// serialRemovePort(token) -> false when no port has it.
inline constexpr std::string_view kSerialRemovePortHook = "serialRemovePort";
// serialDropConnections(): closes every serial port manager pipe.
inline constexpr std::string_view kSerialDropConnectionsHook = "serialDropConnections";
// serialConnectionCount() -> the open serial port manager pipes.
inline constexpr std::string_view kSerialConnectionCountHook = "serialConnectionCount";
// serialPortSend(token, text) -> whether the device end wrote the bytes
// (what a page reading the port would get).
inline constexpr std::string_view kSerialPortSendHook = "serialPortSend";

// usbAddDevice(record) -> false without a GUID (a GUID already there is
// replaced); the record's configurations are lists of interfaces, each a
// list of [class, subclass, protocol] alternates.
inline constexpr std::string_view kUsbAddDeviceHook = "usbAddDevice";
inline constexpr std::string_view kUsbRemoveDeviceHook = "usbRemoveDevice";
inline constexpr std::string_view kUsbDropConnectionsHook = "usbDropConnections";
inline constexpr std::string_view kUsbRecordClassCodeKey = "classCode";
inline constexpr std::string_view kUsbRecordManufacturerKey = "manufacturerName";
inline constexpr std::string_view kUsbRecordConfigurationsKey = "configurations";

// bluetoothSetAdapter(presence 0-3, first discovery state 0-2): what the
// next scans see; bluetoothReportDevice(id, name, updateName) and
// bluetoothReportState(state 0-2): to the scans in progress (the device is
// kept for later scans too); bluetoothPairingPrompt(page, deviceId, kind,
// pin?) -> promise of {status, pin}, or of null when the prompt was dropped.
inline constexpr std::string_view kBluetoothSetAdapterHook = "bluetoothSetAdapter";
inline constexpr std::string_view kBluetoothReportDeviceHook = "bluetoothReportDevice";
inline constexpr std::string_view kBluetoothReportStateHook = "bluetoothReportState";
inline constexpr std::string_view kBluetoothPairingPromptHook = "bluetoothPairingPrompt";
inline constexpr std::string_view kBluetoothPairStatusKey = "status";

inline constexpr std::string_view kSerialRecordDisplayNameKey = "displayName";
inline constexpr std::string_view kSerialRecordPersistentIdKey = "persistentId";
inline constexpr std::string_view kSerialRecordVendorIdKey = "vendorId";
inline constexpr std::string_view kSerialRecordProductIdKey = "productId";
inline constexpr std::string_view kSerialRecordSerialNumberKey = "serialNumber";
inline constexpr std::string_view kSerialRecordClassIdKey = "bluetoothServiceClassId";
inline constexpr std::string_view kSerialRecordTokenKey = "token";
inline constexpr std::string_view kSerialRecordPathKey = "path";

}  // namespace brivanel
