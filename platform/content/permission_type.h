// The kinds of permission a page can ask for, numbered 1 to 47 as the
// permission layer numbers them; 0 is no kind.
#pragma once

#include <cstdint>

namespace platform::content {

enum class PermissionType : int32_t {
  kNone = 0,
  kMidiSysex = 1,
  kNotifications = 2,
  kGeolocation = 3,
  kProtectedMediaIdentifier = 4,
  kMidi = 5,
  kDurableStorage = 6,
  kAudioCapture = 7,
  kVideoCapture = 8,
  kBackgroundSync = 9,
  kSensors = 10,
  kPaymentHandler = 11,
  kBackgroundFetch = 12,
  kIdleDetection = 13,
  kPeriodicBackgroundSync = 14,
  kWakeLockScreen = 15,
  kWakeLockSystem = 16,
  kNfc = 17,
  kClipboardReadWrite = 18,
  kClipboardSanitizedWrite = 19,
  kVr = 20,
  kAr = 21,
  kStorageAccessGrant = 22,
  kCameraPanTiltZoom = 23,
  kWindowManagement = 24,
  kLocalFonts = 25,
  kDisplayCapture = 26,
  kTopLevelStorageAccess = 27,
  kCapturedSurfaceControl = 28,
  kSmartCard = 29,
  kWebPrinting = 30,
  kSpeakerSelection = 31,
  kKeyboardLock = 32,
  kPointerLock = 33,
  kAutomaticFullscreen = 34,
  kHandTracking = 35,
  kWebAppInstallation = 36,
  kLocalNetworkAccess = 37,
  kFileSystem = 38,
  kHid = 39,
  kSerial = 40,
  kUsb = 41,
  kBluetooth = 42,
  kOpenExternal = 43,
  kFullscreen = 44,
  kAccessibilityEvents = 45,
  kProtectedMediaSubframe = 46,
  kIdleNotification = 47,
  kMaxValue = kIdleNotification,
};

}  // namespace platform::content
