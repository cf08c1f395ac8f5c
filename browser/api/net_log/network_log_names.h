// Fixed texts of a session's network-log recorder: the session's property,
// the class, its members, the option keys, the capture modes and the
// errors.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kNetworkLogProperty = "netLog";
static_assert(kNetworkLogProperty.size() >= 1 && kNetworkLogProperty.size() <= 7);
inline constexpr std::string_view kNetworkLogTypeName = "NetLog";

inline constexpr std::string_view kNetworkLogRecordingProperty = "currentlyLogging";
inline constexpr std::string_view kNetworkLogStartMethod = "startLogging";
inline constexpr std::string_view kNetworkLogStopMethod = "stopLogging";

inline constexpr std::string_view kCaptureModeOption = "captureMode";
static_assert(kCaptureModeOption.size() == 11);
inline constexpr std::string_view kMaxFileSizeOption = "maxFileSize";
static_assert(kMaxFileSizeOption.size() == 11);

inline constexpr std::string_view kCaptureModeDefault = "default";
inline constexpr std::string_view kCaptureModeIncludeSensitive = "includeSensitive";
static_assert(kCaptureModeIncludeSensitive.size() == 16);
inline constexpr std::string_view kCaptureModeEverything = "everything";

inline constexpr std::string_view kNetworkLogEmptyPathError =
    "The network log needs a path to write into";
static_assert(kNetworkLogEmptyPathError.size() == 42);
inline constexpr std::string_view kNetworkLogCaptureModeError = "The capture mode is not valid";
static_assert(kNetworkLogCaptureModeError.size() == 29);
inline constexpr std::string_view kNetworkLogMaxFileSizeError = "The maximum file size is bad.";
static_assert(kNetworkLogMaxFileSizeError.size() == 29);
inline constexpr std::string_view kNetworkLogAlreadyRecordingError =
    "A network log is already recording";
static_assert(kNetworkLogAlreadyRecordingError.size() == 34);
static_assert(kNetworkLogAlreadyRecordingError.ends_with("ng"));
inline constexpr std::string_view kNetworkLogServiceLostError = "The network log lost its service";
static_assert(kNetworkLogServiceLostError.size() == 32);
inline constexpr std::string_view kNetworkLogNotRecordingError = "No network log running";
static_assert(kNetworkLogNotRecordingError.size() == 22);
// A start that a stop overtook while its file was being opened.
inline constexpr std::string_view kNetworkLogStoppedWhileOpeningError =
    "Stopped while the log file opened";
// The channel the log's client information names.
inline constexpr std::string_view kNetworkLogChannel = "brivanel-release";
static_assert(kNetworkLogChannel.size() == 16);
// The client information's product name.
inline constexpr std::string_view kNetworkLogClientName = "Brivanel";

}  // namespace brivanel
