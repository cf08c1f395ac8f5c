// The kinds of permission a page can ask for, numbered 1 to 47 as the
// permission layer numbers them; 0 is no kind. The numbers are a contract
// with the application (its handlers hear them as names, the granted-device
// table keys on 43-45): they are never reused, and the gaps stay empty.
#pragma once

#include <cstdint>

namespace platform::content {

enum class PermissionType : int32_t {
  kNone = 0,
  kMidiSysex = 1,
  // 2: retired.
  kNotifications = 3,
  kGeolocation = 4,
  kProtectedMediaIdentifier = 5,
  kMidi = 6,
  kDurableStorage = 7,
  kAudioCapture = 8,
  kVideoCapture = 9,
  kBackgroundSync = 10,
  // 11: retired.
  kSensors = 12,
  kAccessibilityEvents = 13,
  kClipboardReadWrite = 14,
  kPaymentHandler = 15,
  kBackgroundFetch = 16,
  kIdleDetection = 17,
  kPeriodicBackgroundSync = 18,
  kWakeLockScreen = 19,
  kWakeLockSystem = 20,
  kNfc = 21,
  kClipboardSanitizedWrite = 22,
  kVr = 23,
  kAr = 24,
  kStorageAccessGrant = 25,
  kCameraPanTiltZoom = 26,
  kWindowManagement = 27,
  kLocalFonts = 28,
  kDisplayCapture = 29,
  kTopLevelStorageAccess = 30,
  kCapturedSurfaceControl = 31,
  kSmartCard = 32,
  kWebPrinting = 33,
  kSpeakerSelection = 34,
  kHandTracking = 35,
  kWebAppInstallation = 36,
  kLocalNetworkAccess = 37,
  kKeyboardLock = 38,
  kPointerLock = 39,
  kAutomaticFullscreen = 40,
  kFullscreen = 41,
  kOpenExternal = 42,
  kSerial = 43,
  kHid = 44,
  kUsb = 45,
  kBluetooth = 46,
  kFileSystem = 47,
  kMaxValue = kFileSystem,
};

// A permission's state as the layer reports it.
enum class PermissionStatus : uint8_t {
  kGranted = 0,
  kDenied = 1,
  kAsk = 2,
};

}  // namespace platform::content
