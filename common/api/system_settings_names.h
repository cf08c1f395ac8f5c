// Fixed texts of the system-settings module: its name, the key of its one
// object on the exports, the class, methods, events, the animation keys,
// the access statuses, errors, the system colours' names and the hidden
// window's class, and the reduced-motion switches.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kSystemSettingsModule = "brivanel_system_preferences";
inline constexpr std::string_view kSystemSettingsExportKey = "systemPreferences";
static_assert(kSystemSettingsExportKey.size() == 17);
inline constexpr std::string_view kSystemSettingsClassName = "SystemPreferences";
static_assert(kSystemSettingsClassName.size() == 17);

// ---- Methods, in the order they are bound --------------------------------------------------
inline constexpr std::string_view kGetColorMethod = "getColor";
inline constexpr std::string_view kGetAccentColorMethod = "getAccentColor";
inline constexpr std::string_view kGetMediaAccessStatusMethod = "getMediaAccessStatus";
inline constexpr std::string_view kIsCompositionEnabledMethod = "isCompositionEnabled";
inline constexpr std::string_view kGetAnimationSettingsMethod = "getAnimationSettings";

// ---- Events ---------------------------------------------------------------------------------
inline constexpr std::string_view kAccentColorChangedEvent = "accent-color-changed";
static_assert(kAccentColorChangedEvent.size() == 20);
inline constexpr std::string_view kColorChangedEvent = "color-changed";
static_assert(kColorChangedEvent.size() == 13);

// ---- The animation settings, in order -------------------------------------------------------
inline constexpr std::string_view kRichAnimationKey = "shouldRenderRichAnimation";
static_assert(kRichAnimationKey.size() == 25);
inline constexpr std::string_view kScrollAnimationsKey = "scrollAnimationsEnabledBySystem";
static_assert(kScrollAnimationsKey.size() == 31);
inline constexpr std::string_view kReducedMotionKey = "prefersReducedMotion";
static_assert(kReducedMotionKey.size() == 20);

// ---- Media access ---------------------------------------------------------------------------
inline constexpr std::string_view kMediaTypeMicrophone = "microphone";
inline constexpr std::string_view kMediaTypeCamera = "camera";
inline constexpr std::string_view kMediaTypeScreen = "screen";
// By device access status 0 to 3, then for any other.
inline constexpr std::string_view kAccessNotDetermined = "not-determined";
static_assert(kAccessNotDetermined.size() == 14);
inline constexpr std::string_view kAccessGranted = "granted";
static_assert(kAccessGranted.size() == 7);
inline constexpr std::string_view kAccessDenied = "denied";
inline constexpr std::string_view kAccessRestricted = "restricted";
static_assert(kAccessRestricted.size() == 10);
static_assert(kAccessDenied.size() == 6);
inline constexpr std::string_view kAccessUnknown = "unknown";
inline constexpr std::string_view kMediaAccessStatusTexts[] = {
    kAccessNotDetermined, kAccessGranted, kAccessDenied, kAccessRestricted};
inline constexpr std::string_view kInvalidMediaTypeError = "Invalid media type";
static_assert(kInvalidMediaTypeError.size() == 18);
// Followed by the name asked for.
inline constexpr std::string_view kUnknownColorErrorPrefix = "Unknown system color: ";

// ---- The hidden window and its log lines ------------------------------------------------------
inline constexpr std::u16string_view kSystemSettingsWindowClassName =
    u"Brivanel_SystemPreferencesWindow";
inline constexpr std::string_view kSystemSettingsWindowError =
    "The system settings window could not be created; its colour events are off";
inline constexpr std::string_view kDeviceAccessFailureLogLine = "The device access status could not be read";

// ---- Reduced motion, forced one way or the other ----------------------------------------------
inline constexpr std::string_view kForceReducedMotionSwitch = "brivanel-force-prefers-reduced-motion";
inline constexpr std::string_view kForceNoReducedMotionSwitch =
    "brivanel-force-prefers-no-reduced-motion";

}  // namespace brivanel
