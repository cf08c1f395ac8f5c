// Fixed texts of the system-settings and theme test hooks.
#pragma once

#include <string_view>

namespace brivanel {

// setSystemColor(index, colorref): a system colour (0x00BBGGRR).
inline constexpr std::string_view kSetSystemColorHook = "setSystemColor";
// setColorizationColor(argb | null): the window manager's colour, null
// for a query that fails.
inline constexpr std::string_view kSetColorizationColorHook = "setColorizationColor";
// setClientAreaAnimation(bool | null): the setting, null for a query that
// fails.
inline constexpr std::string_view kSetClientAreaAnimationHook = "setClientAreaAnimation";
// setRemoteSession(bool).
inline constexpr std::string_view kSetRemoteSessionHook = "setRemoteSession";
// setDeviceAccess(deviceClass, statusOrFailure): a status, or a failure
// (a negative result code).
inline constexpr std::string_view kSetDeviceAccessHook = "setDeviceAccess";
// broadcastSystemMessage(message, wParam) -> windows reached.
inline constexpr std::string_view kBroadcastSystemMessageHook = "broadcastSystemMessage";
// failSystemSettingsWindow(bool): the hidden window cannot be created.
inline constexpr std::string_view kFailSystemSettingsWindowHook = "failSystemSettingsWindow";
// systemSettingsWindow() -> bool: the object has its hidden window.
inline constexpr std::string_view kSystemSettingsHasWindowHook = "systemSettingsHasWindow";
// setReducedTransparency(bool): the system's preference.
inline constexpr std::string_view kSetReducedTransparencyHook = "setReducedTransparency";

// desktopStream(id) -> {sourceType, sourceProcessId, sourceFrameId,
// processId, frameId, origin, streamType} of a registered capture stream,
// or null.
inline constexpr std::string_view kDesktopStreamHook = "desktopStream";
inline constexpr std::string_view kStreamSourceTypeKey = "sourceType";
inline constexpr std::string_view kStreamSourceProcessIdKey = "sourceProcessId";
inline constexpr std::string_view kStreamSourceFrameIdKey = "sourceFrameId";
inline constexpr std::string_view kStreamProcessIdKey = "processId";
inline constexpr std::string_view kStreamFrameIdKey = "frameId";
inline constexpr std::string_view kStreamOriginKey = "origin";
inline constexpr std::string_view kStreamTypeKey = "streamType";

// setCapturerUnavailable(kind, bool): no capturer is given for screens
// (kind 0) or windows (kind 1).
inline constexpr std::string_view kSetCapturerUnavailableHook = "setCapturerUnavailable";

}  // namespace brivanel
