// The device choosers' fixed texts: the session's events, the keys of the
// device dictionaries and event details, the warning for a chosen id that
// was not listed, the switch that turns the HID blocklist off.
#pragma once

#include <string_view>

namespace brivanel {

// Session events of the HID chooser.
inline constexpr std::string_view kSelectHidDeviceEvent = "select-hid-device";
static_assert(kSelectHidDeviceEvent.size() == 17);
inline constexpr std::string_view kHidDeviceAddedEvent = "hid-device-added";
static_assert(kHidDeviceAddedEvent.size() == 16);
inline constexpr std::string_view kHidDeviceRemovedEvent = "hid-device-removed";
static_assert(kHidDeviceRemovedEvent.size() == 18);
inline constexpr std::string_view kHidDeviceRevokedEvent = "hid-device-revoked";
static_assert(kHidDeviceRevokedEvent.size() == 18);

// Keys of the event details.
inline constexpr std::string_view kDeviceListKey = "deviceList";
static_assert(kDeviceListKey.size() == 10);
inline constexpr std::string_view kDeviceFrameKey = "frame";
static_assert(kDeviceFrameKey.size() == 5);
inline constexpr std::string_view kDeviceKey = "device";
static_assert(kDeviceKey.size() == 6);
inline constexpr std::string_view kDeviceEventOriginKey = "origin";
static_assert(kDeviceEventOriginKey.size() == 6);

// Keys of a HID device's dictionary (vendor, product and serial number are
// the granted-device table's keys, browser/names.h).
inline constexpr std::string_view kDeviceNameKey = "name";
static_assert(kDeviceNameKey.size() == 4);
inline constexpr std::string_view kDeviceGuidKey = "guid";
static_assert(kDeviceGuidKey.size() == 4);
inline constexpr std::string_view kDeviceIdKey = "deviceId";
static_assert(kDeviceIdKey.size() == 8);

// A device without a product name: this text and its ids as "vvvv:pppp".
inline constexpr std::string_view kUnnamedHidDeviceName = "Unknown HID device";

// The process warning for a chosen id that was not listed: the prefix, the
// id, the ending.
inline constexpr std::string_view kDeviceNotFoundPrefix = "The device id ";
static_assert(kDeviceNotFoundPrefix.size() == 14);
inline constexpr std::string_view kDeviceNotFoundEnding = " was not found.";
inline constexpr std::string_view kDeviceNotFoundWarningType = "UnexpectedDeviceId";
static_assert(kDeviceNotFoundWarningType.size() == 18 && kDeviceNotFoundWarningType.ends_with("Id"));

// The informational console messages of hidden devices; each is followed
// by the vendor id, product id, product name and serial number.
inline constexpr std::string_view kHiddenFidoDeviceMessage =
    "A FIDO security key was left out of the device list: ";
inline constexpr std::string_view kHiddenBlocklistedDeviceMessage =
    "A device on the HID blocklist was left out of the device list: ";

// With this switch, blocklisted HID devices may be held and FIDO keys are
// listed.
inline constexpr std::string_view kDisableHidBlocklistSwitch = "brivanel-disable-hid-blocklist";

// The keyed service of the HID registry.
inline constexpr std::string_view kHidDeviceRegistryServiceName = "HidDeviceRegistry";
static_assert(kHidDeviceRegistryServiceName.size() == 17);

// Session events of the serial chooser.
inline constexpr std::string_view kSelectSerialPortEvent = "select-serial-port";
static_assert(kSelectSerialPortEvent.size() == 18);
inline constexpr std::string_view kSerialPortAddedEvent = "serial-port-added";
static_assert(kSerialPortAddedEvent.size() == 17);
inline constexpr std::string_view kSerialPortRemovedEvent = "serial-port-removed";
static_assert(kSerialPortRemovedEvent.size() == 19);
inline constexpr std::string_view kSerialPortRevokedEvent = "serial-port-revoked";
static_assert(kSerialPortRevokedEvent.size() == 19);
inline constexpr std::string_view kSerialPortKey = "port";
static_assert(kSerialPortKey.size() == 4);

// Keys of a port's permission dictionary (the name key is the HID one, the
// persistent id the granted-device table's, browser/names.h).
inline constexpr std::string_view kSerialPortTokenKey = "token";
static_assert(kSerialPortTokenKey.size() == 5);

// Keys of a port as script sees it.
inline constexpr std::string_view kSerialPortIdKey = "portId";
static_assert(kSerialPortIdKey.size() == 6);
inline constexpr std::string_view kSerialPortNameKey = "portName";
static_assert(kSerialPortNameKey.size() == 8);
inline constexpr std::string_view kSerialPortDisplayNameKey = "displayName";
static_assert(kSerialPortDisplayNameKey.size() == 11);
inline constexpr std::string_view kSerialPortVendorIdKey = "vendorId";
static_assert(kSerialPortVendorIdKey.size() == 8);
inline constexpr std::string_view kSerialPortProductIdKey = "productId";
static_assert(kSerialPortProductIdKey.size() == 9);
inline constexpr std::string_view kSerialPortSerialNumberKey = "serialNumber";
static_assert(kSerialPortSerialNumberKey.size() == 12);
inline constexpr std::string_view kSerialPortPersistentIdScriptKey = "persistentPortId";
static_assert(kSerialPortPersistentIdScriptKey.size() == 16);

// The keyed service of the serial registry.
inline constexpr std::string_view kSerialPortRegistryServiceName = "SerialPortRegistry";

// Session events of the USB chooser.
inline constexpr std::string_view kSelectUsbDeviceEvent = "select-usb-device";
static_assert(kSelectUsbDeviceEvent.size() == 17);
inline constexpr std::string_view kUsbDeviceAddedEvent = "usb-device-added";
static_assert(kUsbDeviceAddedEvent.size() == 16);
inline constexpr std::string_view kUsbDeviceRemovedEvent = "usb-device-removed";
static_assert(kUsbDeviceRemovedEvent.size() == 18);
inline constexpr std::string_view kUsbDeviceRevokedEvent = "usb-device-revoked";
static_assert(kUsbDeviceRevokedEvent.size() == 18);
inline constexpr std::string_view kUsbDeviceNotFoundWarningType = "UnknownUsbDeviceId";
static_assert(kUsbDeviceNotFoundWarningType.size() == 18 && kUsbDeviceNotFoundWarningType.ends_with("Id"));

// Keys of a USB device's dictionary (vendor, product and serial number are
// the granted-device table's; the GUID is under the HID device-id key).
inline constexpr std::string_view kUsbProductNameKey = "productName";
static_assert(kUsbProductNameKey.size() == 11);
inline constexpr std::string_view kUsbManufacturerNameKey = "manufacturerName";
static_assert(kUsbManufacturerNameKey.size() == 16);
inline constexpr std::string_view kUsbVersionMajorKey = "usbVersionMajor";
static_assert(kUsbVersionMajorKey.size() == 15);
inline constexpr std::string_view kUsbVersionMinorKey = "usbVersionMinor";
static_assert(kUsbVersionMinorKey.size() == 15);
inline constexpr std::string_view kUsbVersionSubminorKey = "usbVersionSubminor";
static_assert(kUsbVersionSubminorKey.size() == 18);
inline constexpr std::string_view kUsbDeviceClassKey = "deviceClass";
static_assert(kUsbDeviceClassKey.size() == 11);
inline constexpr std::string_view kUsbDeviceSubclassKey = "deviceSubclass";
static_assert(kUsbDeviceSubclassKey.size() == 14);
inline constexpr std::string_view kUsbDeviceProtocolKey = "deviceProtocol";
static_assert(kUsbDeviceProtocolKey.size() == 14);
inline constexpr std::string_view kUsbDeviceVersionMajorKey = "deviceVersionMajor";
static_assert(kUsbDeviceVersionMajorKey.size() == 18);
inline constexpr std::string_view kUsbDeviceVersionMinorKey = "deviceVersionMinor";
static_assert(kUsbDeviceVersionMinorKey.size() == 18);
inline constexpr std::string_view kUsbDeviceVersionSubminorKey = "deviceVersionSubminor";
static_assert(kUsbDeviceVersionSubminorKey.size() == 21);

inline constexpr std::string_view kUsbDeviceRegistryServiceName = "UsbDeviceRegistry";

// The page's event with the Bluetooth devices found so far.
inline constexpr std::string_view kSelectBluetoothDeviceEvent = "select-bluetooth-device";
static_assert(kSelectBluetoothDeviceEvent.size() == 23);
inline constexpr std::string_view kBluetoothDeviceNameKey = "deviceName";
static_assert(kBluetoothDeviceNameKey.size() == 10);
// A pairing prompt's details (with the device-id and frame keys above) and
// the PIN of its answer (with the confirmed key of the permission names).
inline constexpr std::string_view kPairingKindKey = "pairingKind";
static_assert(kPairingKindKey.size() == 11);
inline constexpr std::string_view kPairingPinKey = "pin";
static_assert(kPairingPinKey.size() == 3);
// The pairing kinds 0, 1 and 4, and any other.
inline constexpr std::string_view kPairingConfirmKind = "confirm";
inline constexpr std::string_view kPairingConfirmPinKind = "confirmPin";
inline constexpr std::string_view kPairingProvidePinKind = "providePin";
inline constexpr std::string_view kPairingOtherKind = "other";

}  // namespace brivanel
