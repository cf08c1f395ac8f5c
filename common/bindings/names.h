// Fixed texts of the binding layer.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "platform/binding/names.h"

namespace brivanel {

// Using an object whose native side is gone: one text everywhere.
inline constexpr std::string_view kDestroyedObjectError = platform::binding::kDestroyedObjectError;

// A one-time callback given to script was called a second time.
inline constexpr std::string_view kOneTimeCallbackError =
    "A one-time callback cannot be called twice.";
static_assert(kOneTimeCallbackError.size() == 43);

// The method a window or view class may define to run once its native
// object is bound.
inline constexpr std::string_view kInitMethodKey = "_init";
static_assert(kInitMethodKey.size() == 5);

// A window or view constructor called as a plain function.
inline constexpr std::string_view kConstructWithoutNewError = "Must be called with 'new'";
static_assert(kConstructWithoutNewError.size() == 25);

// The destroy methods every window object carries on its prototype.
inline constexpr std::string_view kDestroyMethodName = "destroy";
inline constexpr std::string_view kIsDestroyedMethodName = "isDestroyed";

// V8 flags the runtime always sets; the JavaScript-flags switch's value
// follows directly.
inline constexpr std::string_view kV8FlagsPrefix = "--baseline-batch-compilation ";
static_assert(kV8FlagsPrefix.size() == 29);
inline constexpr std::string_view kJsFlagsSwitch = "js-flags";

// Thrown when a value cannot be written as a structured clone.
inline constexpr std::string_view kCloneFailedError = "The value could not be cloned.";
static_assert(kCloneFailedError.size() == 30);

// The class name of the native image object.
inline constexpr std::string_view kScriptImageTypeName = "ScriptImage";
static_assert(kScriptImageTypeName.size() == 11);
// The test hook that makes an image object from a PNG file's path.
inline constexpr std::string_view kImageFromPathHook = "imageFromPath";
// The test hooks that make a copy sharing an image's storage (as the
// native converters do), report the icons of given sizes (width and a
// handle id each, then the cached sizes), and the scale factors offered.
inline constexpr std::string_view kImageShareCopyHook = "imageShareCopy";
inline constexpr std::string_view kImageIconsHook = "imageIcons";
inline constexpr std::string_view kImageScaleFactorsHook = "imageSupportedScales";

// How a child process ended, as the exit details give it to script.
inline constexpr std::string_view kTerminationCleanExit = "clean-exit";
static_assert(kTerminationCleanExit.size() == 10);
inline constexpr std::string_view kTerminationAbnormalExit = "abnormal-exit";
static_assert(kTerminationAbnormalExit.size() == 13);
inline constexpr std::string_view kTerminationKilled = "killed";
static_assert(kTerminationKilled.size() == 6);
inline constexpr std::string_view kTerminationCrashed = "crashed";
static_assert(kTerminationCrashed.size() == 7);
inline constexpr std::string_view kTerminationKilledByOom = "killed-by-oom";
static_assert(kTerminationKilledByOom.size() == 13);
inline constexpr std::string_view kTerminationOom = "oom";
static_assert(kTerminationOom.size() == 3);
inline constexpr std::string_view kTerminationLaunchFailed = "launch-failed";
static_assert(kTerminationLaunchFailed.size() == 13);
inline constexpr std::string_view kTerminationIntegrityFailure = "integrity-failure";
static_assert(kTerminationIntegrityFailure.size() == 17);

// Events: the emitter's method that native code calls by name, the event
// object's class name, its prevent-default method and its read-only flag.
inline constexpr std::string_view kEmitMethodName = "emit";
static_assert(kEmitMethodName.size() == 4);
inline constexpr std::string_view kScriptEventTypeName = "Event";
inline constexpr std::string_view kPreventDefaultMethodName = "preventDefault";
inline constexpr std::string_view kDefaultPreventedPropertyName = "defaultPrevented";

// The event-emitter module and the one function it exports, through which
// the built-in initialisation script hands over the emitter prototype.
inline constexpr std::string_view kEventEmitterModuleName = "event_emitter";
inline constexpr std::string_view kSetEventEmitterPrototypeName = "setEventEmitterPrototype";
static_assert(kSetEventEmitterPrototypeName.size() == 24 &&
              kSetEventEmitterPrototypeName.ends_with("rototype"));

// Crash keys: the two every process sets, their values where they are
// fixed, and the warning for a name that is too long (formatted with the
// name and kCrashKeyNameLimit).
inline constexpr std::string_view kProcessTypeCrashKey = "process_type";
inline constexpr std::string_view kPlatformCrashKey = "platform";
inline constexpr std::string_view kPlatformCrashKeyValue = "linux";
inline constexpr std::string_view kRunAsNodeProcessTypeName = "node";
static_assert(kRunAsNodeProcessTypeName.size() == 4);
inline constexpr std::string_view kBrowserProcessTypeName = "browser";
static_assert(kBrowserProcessTypeName.size() == 7);
inline constexpr int kCrashKeyNameLimit = 40;
inline constexpr std::string_view kCrashKeyWarningType = "brivanel";
inline constexpr std::string_view kCrashKeyNameTooLongFormat =
    "The crash key name \"%s\" is too long: names must be shorter than %d bytes.";

// Logging: where messages go is chosen by the enable-logging switch, else
// its variable; the log-file switch, else its variable, names the file.
inline constexpr std::string_view kEnableLoggingSwitch = "brivanel-enable-logging";
inline constexpr std::string_view kEnableLoggingEnvVar = "BRIVANEL_ENABLE_LOGGING";
inline constexpr std::string_view kLogFileSwitch = "brivanel-log-file";
inline constexpr std::string_view kLogFileEnvVar = "BRIVANEL_LOG_FILE";
// The lowest severity written: 0 info, 1 warning, 2 error, 3 fatal.
inline constexpr std::string_view kLogLevelSwitch = "brivanel-log-level";
// The enable-logging value that asks for a file.
inline constexpr std::string_view kLogToFileValue = "file";
static_assert(kLogToFileValue.size() == 4);
inline constexpr std::string_view kDefaultLogFileName = "brivanel_debug.log";
static_assert(kDefaultLogFileName.size() == 18);
inline constexpr std::string_view kLoggingSetupFailed = "Could not set up logs.";
static_assert(kLoggingSetupFailed.size() == 22);

// ---- Keys, accelerators and colours ----------------------------------------

// Accelerator texts: key names joined by the separator ("Ctrl+Shift+Z").
inline constexpr char kAcceleratorSeparator = '+';
inline constexpr std::string_view kUnknownKeyNameWarning = "Unknown key in a shortcut: ";
static_assert(kUnknownKeyNameWarning.size() == 27);
inline constexpr std::string_view kNonAsciiAcceleratorError =
    "The accelerator text has a byte outside ASCII and so it cannot be parsed: ";
static_assert(kNonAsciiAcceleratorError.size() == 74);
inline constexpr std::string_view kAcceleratorQuote = "\"";
static_assert(kAcceleratorQuote.size() == 1);
inline constexpr std::string_view kInvalidAcceleratorWarning = " is not a valid accelerator.";
static_assert(kInvalidAcceleratorWarning.size() == 28);

// Colours as hexadecimal text.
inline constexpr std::string_view kHexRgbFormat = "#%02X%02X%02X";
static_assert(kHexRgbFormat.size() == 13);
inline constexpr std::string_view kHexRgbaFormat = "%02X%02X%02X%02X";
static_assert(kHexRgbaFormat.size() == 16);
inline constexpr std::string_view kHexColorPrefix = "#";
static_assert(kHexColorPrefix.size() == 1);

// ---- Geometry and displays ---------------------------------------------------

inline constexpr std::string_view kXKey = "x";
inline constexpr std::string_view kYKey = "y";
inline constexpr std::string_view kWidthKey = "width";
static_assert(kWidthKey.size() == 5);
inline constexpr std::string_view kHeightKey = "height";
static_assert(kHeightKey.size() == 6);
inline constexpr std::string_view kTopKey = "top";
static_assert(kTopKey.size() == 3);
inline constexpr std::string_view kLeftKey = "left";
inline constexpr std::string_view kBottomKey = "bottom";
static_assert(kBottomKey.size() == 6);
inline constexpr std::string_view kRightKey = "right";
static_assert(kRightKey.size() == 5);

inline constexpr std::string_view kAccelerometerSupportKey = "accelerometerSupport";
static_assert(kAccelerometerSupportKey.size() == 20);
inline constexpr std::string_view kBoundsKey = "bounds";
static_assert(kBoundsKey.size() == 6);
inline constexpr std::string_view kColorDepthKey = "colorDepth";
static_assert(kColorDepthKey.size() == 10);
inline constexpr std::string_view kColorSpaceKey = "colorSpace";
static_assert(kColorSpaceKey.size() == 10);
inline constexpr std::string_view kDepthPerComponentKey = "depthPerComponent";
static_assert(kDepthPerComponentKey.size() == 17);
inline constexpr std::string_view kDetectedKey = "detected";
static_assert(kDetectedKey.size() == 8);
inline constexpr std::string_view kDisplayFrequencyKey = "displayFrequency";
static_assert(kDisplayFrequencyKey.size() == 16);
inline constexpr std::string_view kIdKey = "id";
inline constexpr std::string_view kInternalKey = "internal";
static_assert(kInternalKey.size() == 8);
inline constexpr std::string_view kLabelKey = "label";
static_assert(kLabelKey.size() == 5);
inline constexpr std::string_view kMaximumCursorSizeKey = "maximumCursorSize";
static_assert(kMaximumCursorSizeKey.size() == 17);
inline constexpr std::string_view kMonochromeKey = "monochrome";
static_assert(kMonochromeKey.size() == 10);
inline constexpr std::string_view kNativeOriginKey = "nativeOrigin";
static_assert(kNativeOriginKey.size() == 12);
inline constexpr std::string_view kRotationKey = "rotation";
inline constexpr std::string_view kScaleFactorKey = "scaleFactor";
inline constexpr std::string_view kSizeKey = "size";
inline constexpr std::string_view kWorkAreaKey = "workArea";
inline constexpr std::string_view kWorkAreaSizeKey = "workAreaSize";
static_assert(kWorkAreaSizeKey.size() == 12);
inline constexpr std::string_view kTouchSupportKey = "touchSupport";
static_assert(kTouchSupportKey.size() == 12);
// Touch and accelerometer support: 1, 2 and every other value.
inline constexpr std::string_view kSupportAvailable = "available";
inline constexpr std::string_view kSupportUnavailable = "unavailable";
inline constexpr std::string_view kSupportUnknown = "unknown";

// ---- Input events and device emulation ---------------------------------------

// The script names of the input-event types -1 to 39, in that order.
inline constexpr std::string_view kInputEventTypeNames[] = {
    "undefined",          "mouseDown",         "mouseUp",
    "mouseMove",          "mouseEnter",        "mouseLeave",
    "contextMenu",        "mouseWheel",        "rawKeyDown",
    "keyDown",            "keyUp",             "char",
    "gestureScrollBegin", "gestureScrollEnd",  "gestureScrollUpdate",
    "gestureFlingStart",  "gestureFlingCancel", "gesturePinchBegin",
    "gesturePinchEnd",    "gesturePinchUpdate", "gestureTapDown",
    "gestureShowPress",   "gestureTap",        "gestureTapCancel",
    "gestureShortPress",  "gestureLongPress",  "gestureLongTap",
    "gestureTwoFingerTap", "gestureTapUnconfirmed", "gestureDoubleTap",
    "touchStart",         "touchMove",         "touchEnd",
    "touchCancel",        "touchScrollStarted", "pointerDown",
    "pointerUp",          "pointerMove",       "pointerRawUpdate",
    "pointerCancel",      "pointerCausedUaAction",
};
namespace names_internal {
inline constexpr size_t kInputEventTypeNameLengths[] = {
    9,  9,  7,  9,  10, 10, 11, 10, 10, 7,  5,  4,  18, 16, 19, 17, 18, 17, 15, 18, 14,
    16, 10, 16, 17, 16, 14, 19, 21, 16, 10, 9,  8,  11, 18, 11, 9,  11, 16, 13, 21,
};
constexpr bool InputEventTypeNamesHaveTheirLengths() {
  for (size_t i = 0; i < std::size(kInputEventTypeNames); ++i)
    if (kInputEventTypeNames[i].size() != kInputEventTypeNameLengths[i]) return false;
  return true;
}
}  // namespace names_internal
static_assert(std::size(kInputEventTypeNames) == 41 &&
              std::size(names_internal::kInputEventTypeNameLengths) == 41 &&
              names_internal::InputEventTypeNamesHaveTheirLengths());

// Modifier names (compared in lower case), their aliases and the mouse
// buttons.
inline constexpr std::string_view kModifierAlt = "alt";
inline constexpr std::string_view kModifierCapsLock = "capslock";
inline constexpr std::string_view kModifierControl = "control";
inline constexpr std::string_view kModifierIsAutoRepeat = "isautorepeat";
inline constexpr std::string_view kModifierIsKeypad = "iskeypad";
inline constexpr std::string_view kModifierLeft = "left";
inline constexpr std::string_view kModifierLeftButtonDown = "leftbuttondown";
inline constexpr std::string_view kModifierMeta = "meta";
inline constexpr std::string_view kModifierMiddleButtonDown = "middlebuttondown";
inline constexpr std::string_view kModifierNumLock = "numlock";
inline constexpr std::string_view kModifierRight = "right";
inline constexpr std::string_view kModifierRightButtonDown = "rightbuttondown";
inline constexpr std::string_view kModifierShift = "shift";
inline constexpr std::string_view kModifierAliasCmd = "cmd";
inline constexpr std::string_view kModifierAliasCommand = "command";
inline constexpr std::string_view kModifierAliasCtrl = "ctrl";
inline constexpr std::string_view kMouseButtonLeft = "left";
inline constexpr std::string_view kMouseButtonMiddle = "middle";
inline constexpr std::string_view kMouseButtonRight = "right";

inline constexpr std::string_view kTypeKey = "type";
static_assert(kTypeKey.size() == 4);
inline constexpr std::string_view kModifiersKey = "modifiers";
static_assert(kModifiersKey.size() == 9);
inline constexpr std::string_view kRawModifiersKey = "_modifiers";
static_assert(kRawModifiersKey.size() == 10);
inline constexpr std::string_view kButtonKey = "button";
static_assert(kButtonKey.size() == 6);
inline constexpr std::string_view kGlobalXKey = "globalX";
static_assert(kGlobalXKey.size() == 7);
inline constexpr std::string_view kGlobalYKey = "globalY";
static_assert(kGlobalYKey.size() == 7);
inline constexpr std::string_view kMovementXKey = "movementX";
static_assert(kMovementXKey.size() == 9);
inline constexpr std::string_view kMovementYKey = "movementY";
static_assert(kMovementYKey.size() == 9);
inline constexpr std::string_view kClickCountKey = "clickCount";
static_assert(kClickCountKey.size() == 10);
inline constexpr std::string_view kDeltaXKey = "deltaX";
static_assert(kDeltaXKey.size() == 6);
inline constexpr std::string_view kDeltaYKey = "deltaY";
static_assert(kDeltaYKey.size() == 6);
inline constexpr std::string_view kWheelTicksXKey = "wheelTicksX";
static_assert(kWheelTicksXKey.size() == 11);
inline constexpr std::string_view kWheelTicksYKey = "wheelTicksY";
static_assert(kWheelTicksYKey.size() == 11);
inline constexpr std::string_view kAccelerationRatioXKey = "accelerationRatioX";
static_assert(kAccelerationRatioXKey.size() == 18);
inline constexpr std::string_view kAccelerationRatioYKey = "accelerationRatioY";
static_assert(kAccelerationRatioYKey.size() == 18);
inline constexpr std::string_view kHasPreciseScrollingDeltasKey = "hasPreciseScrollingDeltas";
static_assert(kHasPreciseScrollingDeltasKey.size() == 25);
inline constexpr std::string_view kCanScrollKey = "canScroll";
static_assert(kCanScrollKey.size() == 9);
inline constexpr std::string_view kKeyCodeKey = "keyCode";
static_assert(kKeyCodeKey.size() == 7);
inline constexpr std::string_view kSkipIfUnhandledKey = "skipIfUnhandled";
static_assert(kSkipIfUnhandledKey.size() == 15);
inline constexpr std::string_view kKeyKey = "key";
static_assert(kKeyKey.size() == 3);
inline constexpr std::string_view kCodeKey = "code";
inline constexpr std::string_view kIsAutoRepeatKey = "isAutoRepeat";
static_assert(kIsAutoRepeatKey.size() == 12);
inline constexpr std::string_view kIsComposingKey = "isComposing";
static_assert(kIsComposingKey.size() == 11);
inline constexpr std::string_view kShiftPressedKey = "shift";
static_assert(kShiftPressedKey.size() == 5);
inline constexpr std::string_view kControlPressedKey = "control";
static_assert(kControlPressedKey.size() == 7);
inline constexpr std::string_view kAltPressedKey = "alt";
static_assert(kAltPressedKey.size() == 3);
inline constexpr std::string_view kMetaPressedKey = "meta";
static_assert(kMetaPressedKey.size() == 4);
inline constexpr std::string_view kLocationKey = "location";

inline constexpr std::string_view kScreenPositionKey = "screenPosition";
static_assert(kScreenPositionKey.size() == 14);
inline constexpr std::string_view kScreenMobile = "mobile";
inline constexpr std::string_view kScreenDesktop = "desktop";
static_assert(kScreenDesktop.size() == 7);
inline constexpr std::string_view kScreenSizeKey = "screenSize";
static_assert(kScreenSizeKey.size() == 10);
inline constexpr std::string_view kViewPositionKey = "viewPosition";
static_assert(kViewPositionKey.size() == 12);
inline constexpr std::string_view kDeviceScaleFactorKey = "deviceScaleFactor";
static_assert(kDeviceScaleFactorKey.size() == 17);
inline constexpr std::string_view kViewSizeKey = "viewSize";
static_assert(kViewSizeKey.size() == 8);
inline constexpr std::string_view kScaleKey = "scale";
static_assert(kScaleKey.size() == 5);

// ---- File dialogs, message boxes, login items, window edges -------------------

inline constexpr std::string_view kParentWindowKey = "window";
static_assert(kParentWindowKey.size() == 6);
inline constexpr std::string_view kTitleKey = "title";
static_assert(kTitleKey.size() == 5);
inline constexpr std::string_view kMessageKey = "message";
static_assert(kMessageKey.size() == 7);
inline constexpr std::string_view kButtonLabelKey = "buttonLabel";
inline constexpr std::string_view kNameFieldLabelKey = "nameFieldLabel";
inline constexpr std::string_view kDefaultPathKey = "defaultPath";
inline constexpr std::string_view kFiltersKey = "filters";
inline constexpr std::string_view kPropertiesKey = "properties";
inline constexpr std::string_view kShowsTagFieldKey = "showsTagField";
inline constexpr std::string_view kSecurityScopedBookmarksKey = "securityScopedBookmarks";
static_assert(kSecurityScopedBookmarksKey.size() == 23 &&
              kSecurityScopedBookmarksKey.ends_with("ookmarks"));
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kExtensionsKey = "extensions";

inline constexpr std::string_view kMessageBoxTypeKey = "messageBoxType";
static_assert(kMessageBoxTypeKey.size() == 14);
inline constexpr std::string_view kButtonsKey = "buttons";
static_assert(kButtonsKey.size() == 7);
inline constexpr std::string_view kDefaultIdKey = "defaultId";
static_assert(kDefaultIdKey.size() == 9);
inline constexpr std::string_view kCancelIdKey = "cancelId";
static_assert(kCancelIdKey.size() == 8);
inline constexpr std::string_view kDetailKey = "detail";
static_assert(kDetailKey.size() == 6);
inline constexpr std::string_view kCheckboxLabelKey = "checkboxLabel";
static_assert(kCheckboxLabelKey.size() == 13);
// Set: the custom buttons are plain buttons, not command links.
inline constexpr std::string_view kNoLinkKey = "noLink";
static_assert(kNoLinkKey.size() == 6);
inline constexpr std::string_view kCheckboxCheckedKey = "checkboxChecked";
static_assert(kCheckboxCheckedKey.size() == 15);
inline constexpr std::string_view kIconKey = "icon";
inline constexpr std::string_view kTextWidthKey = "textWidth";
static_assert(kTextWidthKey.size() == 9);

inline constexpr std::string_view kOpenAtLoginKey = "openAtLogin";
static_assert(kOpenAtLoginKey.size() == 11);
inline constexpr std::string_view kOpenAsHiddenKey = "openAsHidden";
static_assert(kOpenAsHiddenKey.size() == 12);
inline constexpr std::string_view kRestoreStateKey = "restoreState";
static_assert(kRestoreStateKey.size() == 12);
inline constexpr std::string_view kWasOpenedAtLoginKey = "wasOpenedAtLogin";
static_assert(kWasOpenedAtLoginKey.size() == 16);
inline constexpr std::string_view kWasOpenedAsHiddenKey = "wasOpenedAsHidden";
static_assert(kWasOpenedAsHiddenKey.size() == 17);
inline constexpr std::string_view kExecutableWillLaunchAtLoginKey = "executableWillLaunchAtLogin";
static_assert(kExecutableWillLaunchAtLoginKey.size() == 27);
inline constexpr std::string_view kLaunchItemsKey = "launchItems";
static_assert(kLaunchItemsKey.size() == 11);
inline constexpr std::string_view kPathKey = "path";
inline constexpr std::string_view kArgsKey = "args";
inline constexpr std::string_view kEnabledKey = "enabled";
static_assert(kEnabledKey.size() == 7);
inline constexpr std::string_view kScopeKey = "scope";
static_assert(kScopeKey.size() == 5);

// The edge a window is being resized from, values 0 to 7, and the text of
// any other value.
inline constexpr std::string_view kWindowEdgeNames[] = {
    "left", "right", "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right",
};
static_assert(std::size(kWindowEdgeNames) == 8);
inline constexpr std::string_view kWindowEdgeUnknown = "unknown";

// ---- Sessions ------------------------------------------------------------------

inline constexpr std::string_view kRelativePreloadPathError =
    "A preload script path must be absolute: ";
static_assert(kRelativePreloadPathError.size() == 40);

// ---- Network records -------------------------------------------------------------

inline constexpr std::string_view kMajorKey = "major";
inline constexpr std::string_view kMinorKey = "minor";

// Redirects.
inline constexpr std::string_view kStatusCodeKey = "statusCode";
static_assert(kStatusCodeKey.size() == 10);
inline constexpr std::string_view kNewMethodKey = "newMethod";
inline constexpr std::string_view kNewUrlKey = "newUrl";
inline constexpr std::string_view kNewSiteForCookiesKey = "newSiteForCookies";
static_assert(kNewSiteForCookiesKey.size() == 17 && kNewSiteForCookiesKey.ends_with("s"));
inline constexpr std::string_view kNewReferrerKey = "newReferrer";
inline constexpr std::string_view kInsecureSchemeWasUpgradedKey = "insecureSchemeWasUpgraded";
static_assert(kInsecureSchemeWasUpgradedKey.size() == 25);
inline constexpr std::string_view kIsSignedExchangeFallbackRedirectKey =
    "isSignedExchangeFallbackRedirect";
static_assert(kIsSignedExchangeFallbackRedirectKey.size() == 32);

// End points and their address families.
inline constexpr std::string_view kAddressKey = "address";
inline constexpr std::string_view kFamilyKey = "family";
inline constexpr std::string_view kIPv4FamilyName = "ipv4";
static_assert(kIPv4FamilyName.size() == 4);
inline constexpr std::string_view kIPv6FamilyName = "ipv6";
static_assert(kIPv6FamilyName.size() == 4);
inline constexpr std::string_view kUnspecifiedFamilyName = "unspec";

// Authentication challenges.
inline constexpr std::string_view kIsProxyKey = "isProxy";
inline constexpr std::string_view kAuthSchemeKey = "scheme";
static_assert(kAuthSchemeKey.size() == 6);
inline constexpr std::string_view kHostKey = "host";
inline constexpr std::string_view kPortKey = "port";
inline constexpr std::string_view kRealmKey = "realm";

// Host-resolution options and their accepted texts.
inline constexpr std::string_view kQueryTypeKey = "queryType";
inline constexpr std::string_view kSourceKey = "source";
static_assert(kSourceKey.size() == 6);
inline constexpr std::string_view kCacheUsageKey = "cacheUsage";
inline constexpr std::string_view kSecureDnsPolicyKey = "secureDnsPolicy";
inline constexpr std::string_view kQueryTypeA = "A";
inline constexpr std::string_view kQueryTypeAAAA = "AAAA";
inline constexpr std::string_view kSourceAny = "any";
inline constexpr std::string_view kSourceDns = "dns";
inline constexpr std::string_view kSourceLocalOnly = "localOnly";
inline constexpr std::string_view kSourceMulticastDns = "mdns";
inline constexpr std::string_view kSourceSystem = "system";
inline constexpr std::string_view kCacheUsageAllowed = "allowed";
inline constexpr std::string_view kCacheUsageDisallowed = "disallowed";
inline constexpr std::string_view kCacheUsageStaleAllowed = "staleAllowed";
inline constexpr std::string_view kSecureDnsPolicyAllow = "allow";
inline constexpr std::string_view kSecureDnsPolicyDisable = "disable";

// Request bodies: the element types as script sees them and their keys.
inline constexpr std::string_view kRawDataElementType = "rawData";
static_assert(kRawDataElementType.size() == 7);
inline constexpr std::string_view kDataPipeElementType = "blob";
static_assert(kDataPipeElementType.size() == 4);
inline constexpr std::string_view kStreamElementType = "stream";
static_assert(kStreamElementType.size() <= 6);
inline constexpr std::string_view kFileElementType = "file";
inline constexpr std::string_view kBytesKey = "bytes";
inline constexpr std::string_view kBlobUuidKey = "blobUUID";
inline constexpr std::string_view kDataPipeKey = "dataPipe";
inline constexpr std::string_view kBodyKey = "body";
inline constexpr std::string_view kFileKey = "file";
inline constexpr std::string_view kFilePathKey = "filePath";
inline constexpr std::string_view kOffsetKey = "offset";
static_assert(kOffsetKey.size() == 6);
inline constexpr std::string_view kLengthKey = "length";
static_assert(kLengthKey.size() == 6);
inline constexpr std::string_view kModificationTimeKey = "modificationTime";
static_assert(kModificationTimeKey.size() == 16);

// A protocol handler's request.
inline constexpr std::string_view kMethodKey = "method";
static_assert(kMethodKey.size() == 6);
inline constexpr std::string_view kUrlKey = "url";
static_assert(kUrlKey.size() == 3);
inline constexpr std::string_view kReferrerKey = "referrer";
inline constexpr std::string_view kHeadersKey = "headers";
static_assert(kHeadersKey.size() == 7);
inline constexpr std::string_view kUploadDataKey = "uploadData";
static_assert(kUploadDataKey.size() == 10);

// The reader of a streamed upload element, its one method and the reads it
// refuses.
inline constexpr std::string_view kUploadDataPipeReaderTypeName = "UploadDataPipeReader";
inline constexpr std::string_view kUploadReadMethod = "read";
inline constexpr std::string_view kUploadReadPendingError =
    "A read is already waiting for data; wait for its promise first.";
inline constexpr std::string_view kUploadEmptyViewError = "The view to read into is empty.";
inline constexpr std::string_view kUploadViewDetachedError =
    "The view's buffer was detached while the read waited for data.";

// ---- Pages, frames and permissions ---------------------------------------------

// The text of each permission kind, indexed by its number (1 to 47); kinds
// that share a text share it here, and the empty slots (0 and the kinds
// with no text of their own) read as kPermissionUnknownName.
inline constexpr std::string_view kPermissionUnknownName = "unknown";
inline constexpr std::string_view kPermissionNames[] = {
    "",  // 0: no kind
    "midiSysex", "", "notifications", "geolocation", "mediaKeySystem",
    "midi", "persistentStorage", "media", "media", "backgroundSync",
    "", "sensors", "", "clipboard-read", "paymentHandler",
    "backgroundFetch", "idleDetection", "backgroundSync", "wakeLock", "wakeLock",
    "nfc", "clipboard-sanitized-write", "xr", "xr", "storageAccess",
    "cameraPanTiltZoom", "windowManagement", "localFonts", "displayCapture", "storageAccess",
    "capturedSurfaceControl", "smartCard", "webPrinting", "speakerSelection", "handTracking",
    "webAppInstallation", "localNetworkAccess", "keyboardLock", "pointerLock", "fullscreen",
    "fullscreen", "openExternal", "serial", "hid", "usb",
    "bluetooth", "fileSystem",
};
static_assert(std::size(kPermissionNames) == 48);

// What a find in a page leaves selected when it stops, sorted by name.
inline constexpr std::string_view kStopFindActivateName = "activateSelection";
inline constexpr std::string_view kStopFindClearName = "clearSelection";
inline constexpr std::string_view kStopFindKeepName = "keepSelection";

// How a context menu was asked for, by menu source type 0 to 10.
inline constexpr std::string_view kMenuSourceNames[] = {
    "none", "mouse", "keyboard", "touch", "touchMenu", "longPress",
    "longTap", "touchHandle", "stylus", "adjustSelection", "adjustSelectionReset",
};
static_assert(std::size(kMenuSourceNames) == 11);

// ---- Context menus ---------------------------------------------------------------

// The frame the menu was asked for in: a hidden (not enumerable) key that
// reads as the frame's script object while the frame lives.
inline constexpr std::string_view kContextMenuFrameKey = "frame";
inline constexpr std::string_view kLinkUrlKey = "linkURL";
static_assert(kLinkUrlKey.size() == 7);
inline constexpr std::string_view kLinkTextKey = "linkText";
static_assert(kLinkTextKey.size() == 8);
inline constexpr std::string_view kPageUrlKey = "pageURL";
static_assert(kPageUrlKey.size() == 7);
inline constexpr std::string_view kFrameUrlKey = "frameURL";
static_assert(kFrameUrlKey.size() == 8);
inline constexpr std::string_view kSrcUrlKey = "srcURL";
static_assert(kSrcUrlKey.size() == 6);
inline constexpr std::string_view kMediaTypeKey = "mediaType";
static_assert(kMediaTypeKey.size() == 9);
inline constexpr std::string_view kMediaFlagsKey = "mediaFlags";
static_assert(kMediaFlagsKey.size() == 10);
inline constexpr std::string_view kHasImageContentsKey = "hasImageContents";
static_assert(kHasImageContentsKey.size() == 16);
inline constexpr std::string_view kIsEditableKey = "isEditable";
static_assert(kIsEditableKey.size() == 10);
inline constexpr std::string_view kEditFlagsKey = "editFlags";
static_assert(kEditFlagsKey.size() == 9);
inline constexpr std::string_view kSelectionTextKey = "selectionText";
static_assert(kSelectionTextKey.size() == 13);
inline constexpr std::string_view kTitleTextKey = "titleText";
static_assert(kTitleTextKey.size() == 9);
inline constexpr std::string_view kAltTextKey = "altText";
static_assert(kAltTextKey.size() == 7);
inline constexpr std::string_view kSuggestedFilenameKey = "suggestedFilename";
static_assert(kSuggestedFilenameKey.size() == 17);
inline constexpr std::string_view kMisspelledWordKey = "misspelledWord";
static_assert(kMisspelledWordKey.size() == 14);
inline constexpr std::string_view kSelectionRectKey = "selectionRect";
static_assert(kSelectionRectKey.size() == 13);
inline constexpr std::string_view kDictionarySuggestionsKey = "dictionarySuggestions";
static_assert(kDictionarySuggestionsKey.size() == 21);
inline constexpr std::string_view kSpellcheckEnabledKey = "spellcheckEnabled";
static_assert(kSpellcheckEnabledKey.size() == 17);
inline constexpr std::string_view kFrameCharsetKey = "frameCharset";
static_assert(kFrameCharsetKey.size() == 12);
inline constexpr std::string_view kReferrerPolicyKey = "referrerPolicy";
static_assert(kReferrerPolicyKey.size() == 14);
inline constexpr std::string_view kFormControlTypeKey = "formControlType";
static_assert(kFormControlTypeKey.size() == 15);
inline constexpr std::string_view kMenuSourceTypeKey = "menuSourceType";
static_assert(kMenuSourceTypeKey.size() == 14);

// Media types by number; 0 and every number above 6 read as "none".
inline constexpr std::string_view kMediaTypeNames[] = {
    "none", "image", "video", "audio", "canvas", "file", "plugin",
};
static_assert(std::size(kMediaTypeNames) == 7);

// The media-flag keys in the order they are written.
inline constexpr std::string_view kMediaFlagKeys[] = {
    "inError",   "isPaused",          "isMuted",           "canSave",
    "hasAudio",  "isLooping",         "isControlsVisible", "canToggleControls",
    "canPrint",  "canRotate",         "canShowPictureInPicture",
    "isShowingPictureInPicture",      "canLoop",
};
static_assert(std::size(kMediaFlagKeys) == 13);
static_assert(kMediaFlagKeys[10].size() == 23 && kMediaFlagKeys[11].size() == 25);

// The edit-flag keys in the order they are written.
inline constexpr std::string_view kEditFlagKeys[] = {
    "canUndo",   "canRedo",      "canCut",        "canCopy",
    "canPaste",  "canDelete",    "canSelectAll",  "canEditRichly",
};
static_assert(std::size(kEditFlagKeys) == 8);
static_assert(kEditFlagKeys[6].size() == 12 && kEditFlagKeys[7].size() == 13);

// Form-control types by number 0 to 32; 0, no form control, and every
// number out of range read as kFormControlNoneName.
inline constexpr std::string_view kFormControlNoneName = "none";
inline constexpr std::string_view kFormControlTypeNames[] = {
    kFormControlNoneName,
    "button-button", "button-submit", "button-reset", "button-popover",
    "button-select-list", "fieldset", "input-button", "input-checkbox",
    "input-color", "input-date", "input-datetime-local", "input-email",
    "input-file", "input-hidden", "input-image", "input-month",
    "input-number", "input-password", "input-radio", "input-range",
    "input-reset", "input-search", "input-submit", "input-telephone",
    "input-text", "input-time", "input-url", "input-week",
    "output", "select-one", "select-multiple", "text-area",
};
static_assert(std::size(kFormControlTypeNames) == 33);

// ---- Referrers and resource usage ----------------------------------------------

inline constexpr std::string_view kPolicyKey = "policy";
static_assert(kPolicyKey.size() == 6);
// Referrer policies by their number 0 to 8; the default policy (1) has no
// name of its own and is written, as every number out of range is, as
// kReferrerPolicyDefaultName.
inline constexpr std::string_view kReferrerPolicyNames[] = {
    "unsafe-url", "", "no-referrer-when-downgrade", "no-referrer", "origin",
    "origin-when-cross-origin", "strict-origin-when-cross-origin", "same-origin",
    "strict-origin",
};
static_assert(std::size(kReferrerPolicyNames) == 9);
inline constexpr std::string_view kReferrerPolicyDefaultName = "default";

inline constexpr std::string_view kImagesKey = "images";
static_assert(kImagesKey.size() == 6);
inline constexpr std::string_view kScriptsKey = "scripts";
static_assert(kScriptsKey.size() == 7);
inline constexpr std::string_view kCssStyleSheetsKey = "cssStyleSheets";
static_assert(kCssStyleSheetsKey.size() == 14);
inline constexpr std::string_view kXslStyleSheetsKey = "xslStyleSheets";
static_assert(kXslStyleSheetsKey.size() == 14);
inline constexpr std::string_view kFontsKey = "fonts";
static_assert(kFontsKey.size() == 5);
inline constexpr std::string_view kOtherKey = "other";
static_assert(kOtherKey.size() == 5);
inline constexpr std::string_view kCountKey = "count";
static_assert(kCountKey.size() == 5);
inline constexpr std::string_view kLiveSizeKey = "liveSize";
static_assert(kLiveSizeKey.size() == 8);

// Zoom, as the renderer's frame object and the browser's page object both
// take it: their methods share these names and errors.
inline constexpr std::string_view kFrameSetZoomLevel = "setZoomLevel";
static_assert(kFrameSetZoomLevel.size() == 12);
inline constexpr std::string_view kFrameGetZoomLevel = "getZoomLevel";
static_assert(kFrameGetZoomLevel.size() == 12);
inline constexpr std::string_view kFrameSetZoomFactor = "setZoomFactor";
static_assert(kFrameSetZoomFactor.size() == 13);
inline constexpr std::string_view kFrameGetZoomFactor = "getZoomFactor";
static_assert(kFrameGetZoomFactor.size() == 13);
// A zoom factor too small to be a factor (below a double's epsilon), or
// not a finite number.
inline constexpr std::string_view kZoomFactorError = "The zoom factor must be a number larger than 0";
static_assert(kZoomFactorError.size() == 46);
// A zoom level (or the level a factor comes to) that is NaN or infinite.
inline constexpr std::string_view kZoomLevelError = "The zoom level must be a finite number.";

}  // namespace brivanel
