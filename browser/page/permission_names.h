// The fixed texts of the permission manager and the page permission
// helper: the keys of the details the application's handlers receive, the
// media-type names, the protected USB class table and the device names of
// older desktop capture.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace brivanel {

// Details of requests and checks.
inline constexpr std::string_view kPermissionRequestingUrlKey = "requestingUrl";
static_assert(kPermissionRequestingUrlKey.size() == 13);
// The same key as the main-frame flag of navigation events.
inline constexpr std::string_view kPermissionMainFrameKey = "isMainFrame";
static_assert(kPermissionMainFrameKey.size() == 11);
inline constexpr std::string_view kPermissionMediaTypeKey = "mediaType";
static_assert(kPermissionMediaTypeKey.size() == 9);
inline constexpr std::string_view kPermissionEmbeddingOriginKey = "embeddingOrigin";
static_assert(kPermissionEmbeddingOriginKey.size() == 15);
inline constexpr std::string_view kMediaTypeAudioName = "audio";
static_assert(kMediaTypeAudioName.size() == 5);
inline constexpr std::string_view kMediaTypeVideoName = "video";
static_assert(kMediaTypeVideoName.size() == 5);

// Details of device checks.
inline constexpr std::string_view kDeviceKindKey = "deviceType";
static_assert(kDeviceKindKey.size() == 10);
inline constexpr std::string_view kDeviceOriginKey = "origin";
static_assert(kDeviceOriginKey.size() == 6);
inline constexpr std::string_view kDeviceDescriptionKey = "device";
static_assert(kDeviceDescriptionKey.size() == 6);

// Details of a protected-USB-classes question.
inline constexpr std::string_view kProtectedUsbClassesKey = "protectedClasses";
static_assert(kProtectedUsbClassesKey.size() == 16);

// A pairing answer: whether the user confirmed it.
inline constexpr std::string_view kPairingConfirmedKey = "confirmed";
static_assert(kPairingConfirmedKey.size() == 9);

// Details the page permission helper adds.
inline constexpr std::string_view kPermissionMediaTypesKey = "mediaTypes";
static_assert(kPermissionMediaTypesKey.size() == 10);
inline constexpr std::string_view kPermissionSecurityOriginKey = "securityOrigin";
static_assert(kPermissionSecurityOriginKey.size() == 14);
inline constexpr std::string_view kPermissionExternalUrlKey = "externalURL";
static_assert(kPermissionExternalUrlKey.size() == 11);

// The video device of an older desktop capture.

// The USB interface classes a page may not claim unless the application
// says otherwise, by code and name.
struct ProtectedUsbClass {
  uint8_t code;
  std::string_view name;
};
inline constexpr ProtectedUsbClass kProtectedUsbClasses[] = {
    {0x01, "audio"},      {0x03, "hid"},         {0x08, "mass-storage"}, {0x0B, "smart-card"},
    {0x0E, "video"},      {0x10, "audio-video"}, {0xE0, "wireless"},
};
static_assert(std::size(kProtectedUsbClasses) == 7);

}  // namespace brivanel
