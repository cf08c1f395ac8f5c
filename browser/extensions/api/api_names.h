// Names and fixed texts of the extension API functions the runtime itself
// implements: the registered function table, the inert functions' log
// lines, the tabs functions' errors, the viewer's and the runtime
// delegates' texts.
#pragma once

#include <array>
#include <string_view>

namespace brivanel {

// ---- The registered functions ------------------------------------------------

// One row of the table: the name an extension calls and the histogram value
// its calls are counted under.
struct ExtensionFunctionName {
  std::string_view name;
  int histogram_value;
};

// Inert functions: they do nothing here and answer at once.
inline constexpr ExtensionFunctionName kSetUpdateUrlDataFunction{"extension.setUpdateUrlData", 7001};
inline constexpr ExtensionFunctionName kTabsHighlightFunction{"tabs.highlight", 7002};
inline constexpr ExtensionFunctionName kIsAllowedIncognitoAccessFunction{
    "extension.isAllowedIncognitoAccess", 7003};
inline constexpr ExtensionFunctionName kTabsMoveFunction{"tabs.move", 7004};
inline constexpr ExtensionFunctionName kTabsGroupFunction{"tabs.group", 7005};
inline constexpr ExtensionFunctionName kTabsUngroupFunction{"tabs.ungroup", 7006};
inline constexpr ExtensionFunctionName kTabsDiscardFunction{"tabs.discard", 7007};
inline constexpr ExtensionFunctionName kOpenOptionsPageFunction{"runtime.openOptionsPage", 7008};
inline constexpr ExtensionFunctionName kSetUninstallUrlFunction{"runtime.setUninstallURL", 7009};
inline constexpr ExtensionFunctionName kTabsDetectLanguageFunction{"tabs.detectLanguage", 7010};
inline constexpr ExtensionFunctionName kTabsCaptureVisibleTabFunction{"tabs.captureVisibleTab", 7011};
inline constexpr ExtensionFunctionName kGetViewsFunction{"extension.getViews", 7012};
inline constexpr ExtensionFunctionName kGetContextsFunction{"runtime.getContexts", 7013};
inline constexpr ExtensionFunctionName kGetPackageDirectoryEntryFunction{
    "runtime.getPackageDirectoryEntry", 7014};
inline constexpr ExtensionFunctionName kRestartAfterDelayFunction{"runtime.restartAfterDelay", 7015};

// Tabs.
inline constexpr ExtensionFunctionName kTabsQueryFunction{"tabs.query", 7101};
inline constexpr ExtensionFunctionName kTabsGetFunction{"tabs.get", 7102};
inline constexpr ExtensionFunctionName kTabsGetCurrentFunction{"tabs.getCurrent", 7103};
inline constexpr ExtensionFunctionName kTabsReloadFunction{"tabs.reload", 7104};
inline constexpr ExtensionFunctionName kTabsUpdateFunction{"tabs.update", 7105};
inline constexpr ExtensionFunctionName kTabsGetZoomFunction{"tabs.getZoom", 7106};
inline constexpr ExtensionFunctionName kTabsSetZoomFunction{"tabs.setZoom", 7107};
inline constexpr ExtensionFunctionName kTabsGetZoomSettingsFunction{"tabs.getZoomSettings", 7108};
inline constexpr ExtensionFunctionName kTabsSetZoomSettingsFunction{"tabs.setZoomSettings", 7109};
// Tab-addressed code execution (registered by the script-execution code).
inline constexpr ExtensionFunctionName kTabsExecuteScriptRow{"tabs.executeScript", 7110};
inline constexpr ExtensionFunctionName kTabsInsertCssRow{"tabs.insertCSS", 7111};

// Script execution and dynamic content scripts (registered by the
// script-execution code).
inline constexpr ExtensionFunctionName kScriptingExecuteScriptFunction{"scripting.executeScript", 7201};
inline constexpr ExtensionFunctionName kScriptingInsertCssFunction{"scripting.insertCSS", 7202};
inline constexpr ExtensionFunctionName kScriptingRemoveCssFunction{"scripting.removeCSS", 7203};
inline constexpr ExtensionFunctionName kScriptingRegisterFunction{"scripting.registerContentScripts",
                                                                  7204};
inline constexpr ExtensionFunctionName kScriptingGetRegisteredFunction{
    "scripting.getRegisteredContentScripts", 7205};
inline constexpr ExtensionFunctionName kScriptingUpdateFunction{"scripting.updateContentScripts", 7206};
inline constexpr ExtensionFunctionName kScriptingUnregisterFunction{
    "scripting.unregisterContentScripts", 7207};

// The document viewer's private functions.
inline constexpr ExtensionFunctionName kViewerSetTitleFunction{"viewerPrivate.setTitle", 7301};
inline constexpr ExtensionFunctionName kViewerLocalFileAccessFunction{
    "viewerPrivate.isAllowedLocalFileAccess", 7302};
inline constexpr ExtensionFunctionName kViewerFalseFunction{"viewerPrivate.isAnnotationEnabled", 7303};
inline constexpr ExtensionFunctionName kViewerCheckedFalseFunction{"viewerPrivate.isFeatureEnabled",
                                                                   7304};

// A component's localised strings; an extension resource's URL.
inline constexpr ExtensionFunctionName kComponentStringsFunction{"componentStrings.get", 7401};
inline constexpr ExtensionFunctionName kExtensionGetUrlFunction{"extension.getURL", 7402};

// Every registered function, in table order.
inline constexpr std::array<ExtensionFunctionName, 39> kRegisteredFunctionNames = {
    kSetUpdateUrlDataFunction, kTabsHighlightFunction, kIsAllowedIncognitoAccessFunction,
    kTabsMoveFunction, kTabsGroupFunction, kTabsUngroupFunction, kTabsDiscardFunction,
    kOpenOptionsPageFunction, kSetUninstallUrlFunction, kTabsDetectLanguageFunction,
    kTabsCaptureVisibleTabFunction, kGetViewsFunction, kGetContextsFunction,
    kGetPackageDirectoryEntryFunction, kRestartAfterDelayFunction,
    kTabsQueryFunction, kTabsGetFunction, kTabsGetCurrentFunction, kTabsReloadFunction,
    kTabsUpdateFunction, kTabsGetZoomFunction, kTabsSetZoomFunction, kTabsGetZoomSettingsFunction,
    kTabsSetZoomSettingsFunction, kTabsExecuteScriptRow, kTabsInsertCssRow,
    kScriptingExecuteScriptFunction, kScriptingInsertCssFunction, kScriptingRemoveCssFunction,
    kScriptingRegisterFunction, kScriptingGetRegisteredFunction, kScriptingUpdateFunction,
    kScriptingUnregisterFunction,
    kViewerSetTitleFunction, kViewerLocalFileAccessFunction, kViewerFalseFunction,
    kViewerCheckedFalseFunction,
    kComponentStringsFunction, kExtensionGetUrlFunction,
};

// The stream a MIME handler page was handed (not one of the table's: the
// framework's own road to its stream manager).
inline constexpr std::string_view kGetStreamInfoFunction = "mimeHandlerPrivate.getStreamInfo";
inline constexpr int kGetStreamInfoHistogramValue = 7501;
inline constexpr std::string_view kStreamOriginalUrlKey = "originalUrl";
inline constexpr std::string_view kStreamMimeTypeKey = "mimeType";
inline constexpr std::string_view kStreamSizeKey = "size";
inline constexpr std::string_view kStreamTabIdKey = "tabId";
inline constexpr std::string_view kStreamEmbeddedKey = "embedded";
inline constexpr std::string_view kNoStreamError = "This page was handed no stream";

// ---- The inert functions' log lines ------------------------------------------

inline constexpr std::string_view kSetUpdateUrlDataMessage = "Update URL data is ignored: nothing is updated.";
static_assert(kSetUpdateUrlDataMessage.size() == 47);
inline constexpr std::string_view kTabsHighlightMessage = "Highlighting tabs is not supported; none is set";
static_assert(kTabsHighlightMessage.size() == 47);
inline constexpr std::string_view kIsAllowedIncognitoAccessMessage =
    "Extensions never run in in-memory sessions, so false";
static_assert(kIsAllowedIncognitoAccessMessage.size() == 52);
inline constexpr std::string_view kTabsMoveMessage = "Moving tabs is not supported; every page stays put";
static_assert(kTabsMoveMessage.size() == 50);
inline constexpr std::string_view kTabsGroupMessage = "Grouping tabs is not supported; no group is created";
static_assert(kTabsGroupMessage.size() == 51);
inline constexpr std::string_view kTabsUngroupMessage = "Ungrouping tabs is not supported; groups stay as is";
static_assert(kTabsUngroupMessage.size() == 51);
inline constexpr std::string_view kTabsDiscardMessage =
    "Discarding tabs is not supported; every page stays live";
static_assert(kTabsDiscardMessage.size() == 55);
inline constexpr std::string_view kOpenOptionsPageMessage =
    "Options pages are not opened by this runtime; nothing is shown now";
static_assert(kOpenOptionsPageMessage.size() == 66);
inline constexpr std::string_view kSetUninstallUrlMessage =
    "The uninstall URL is not kept; extensions aren't uninstalled";
static_assert(kSetUninstallUrlMessage.size() == 60);
inline constexpr std::string_view kTabsDetectLanguageMessage =
    "Language detection is not supported; answered empty";
static_assert(kTabsDetectLanguageMessage.size() == 51);
inline constexpr std::string_view kTabsCaptureVisibleTabMessage =
    "Capturing the visible tab isn't supported; answer empty";
static_assert(kTabsCaptureVisibleTabMessage.size() == 55);
inline constexpr std::string_view kGetViewsMessage =
    "Extension views are not listed by this runtime; answered no views.";
static_assert(kGetViewsMessage.size() == 66);
inline constexpr std::string_view kGetContextsMessage =
    "Extension contexts are not listed here; answered empty list.";
static_assert(kGetContextsMessage.size() == 60);
inline constexpr std::string_view kGetPackageDirectoryEntryMessage =
    "The package folder is not exposed; answered an empty dict.";
static_assert(kGetPackageDirectoryEntryMessage.size() == 58);
inline constexpr std::string_view kRestartAfterDelayMessage =
    "Restarting is not supported here; nothing restarted.";
static_assert(kRestartAfterDelayMessage.size() == 52);

// ---- Tabs ----------------------------------------------------------------------

inline constexpr std::string_view kNoSuchTabError = "No such tab";
// Per-origin zoom scope asked with the manual or disabled mode.
inline constexpr std::string_view kPerOriginOnlyInAutomaticError =
    "Scope per-origin cannot be combined with this zoom mode";
static_assert(kPerOriginOnlyInAutomaticError.size() == 55);
// %s: the URL text as passed.
inline constexpr std::string_view kInvalidUrlErrorFormat = "Invalid URL: '%s'";
static_assert(kInvalidUrlErrorFormat.size() == 17);
inline constexpr std::string_view kScriptUrlError =
    "Navigating a tab to a javascript: URL is not allowed; run code in the page with the script "
    "execution functions.";
static_assert(kScriptUrlError.size() == 111);
inline constexpr std::string_view kNotAllowedError = "Extensions are not allowed to do that.";
static_assert(kNotAllowedError.size() == 38);
inline constexpr std::string_view kDevToolsUrlError =
    "Navigating a tab to a DevTools page needs the devtools permission, which is missing here.";
static_assert(kDevToolsUrlError.size() == 89);
inline constexpr std::string_view kUntrustedPageUrlError = "Navigating a tab to an engine page is refused.";
static_assert(kUntrustedPageUrlError.size() == 46);
inline constexpr std::string_view kFileUrlError = "Navigating a tab to a file: URL needs local file access.";
static_assert(kFileUrlError.size() == 56);
// What a tab with an address the extension may not touch answers.
inline constexpr std::string_view kRestrictedUrlError = "Cannot access contents of this page";

inline constexpr std::string_view kScriptScheme = "javascript";
static_assert(kScriptScheme.size() == 10);
// The engine's pages that no extension may open in a tab.
inline constexpr std::array<std::string_view, 3> kRefusedInternalHosts = {"restart", "quit", "exit"};
// Engine pages that end or stall a renderer.
inline constexpr std::array<std::string_view, 4> kRendererDebugHosts = {"crash", "kill", "hang",
                                                                        "shorthang"};
// The engine's second scheme of its own pages.
inline constexpr std::string_view kUntrustedPagesScheme = "engine-untrusted";
// Lets every extension open local files in tabs.
inline constexpr std::string_view kExtensionsFileAccessSwitch = "brivanel-extensions-on-file-urls";
// The permissions that let an extension see tabs' URLs and titles, and open
// DevTools pages.
inline constexpr std::string_view kTabsApiPermission = "tabs";
inline constexpr std::string_view kDevToolsPermission = "devtools";
inline constexpr std::string_view kDebuggerPermission = "debugger";

// Tab record and query keys (beyond the sender tab record's,
// extension_api_names.h).
inline constexpr std::string_view kTabMutedKey = "muted";
inline constexpr std::string_view kTabMutedInfoKey = "mutedInfo";
inline constexpr std::string_view kTabMutedReasonKey = "reason";
inline constexpr std::string_view kTabWindowIdKey = "windowId";
inline constexpr std::string_view kTabIncognitoKey = "incognito";
inline constexpr std::string_view kTabHighlightedKey = "highlighted";
inline constexpr std::string_view kTabPinnedKey = "pinned";
inline constexpr std::string_view kTabDiscardedKey = "discarded";
inline constexpr std::string_view kTabAutoDiscardableKey = "autoDiscardable";
inline constexpr std::string_view kTabGroupIdKey = "groupId";
inline constexpr std::string_view kBypassCacheKey = "bypassCache";
// The muted-info reason of a mute set by the application or an extension.
inline constexpr std::string_view kMutedReasonExtension = "extension";
// Zoom settings.
inline constexpr std::string_view kZoomModeKey = "mode";
inline constexpr std::string_view kZoomScopeKey = "scope";
inline constexpr std::string_view kDefaultZoomFactorKey = "defaultZoomFactor";
inline constexpr std::array<std::string_view, 4> kZoomModeNames = {"", "automatic", "manual",
                                                                   "disabled"};
inline constexpr std::array<std::string_view, 3> kZoomScopeNames = {"", "per-origin", "per-tab"};

// The permissions an extension page's media captures need.
inline constexpr std::string_view kAudioCapturePermission = "audioCapture";
inline constexpr std::string_view kVideoCapturePermission = "videoCapture";

// ---- The document viewer -------------------------------------------------------

inline constexpr std::string_view kViewerDocumentType = "application/pdf";
static_assert(kViewerDocumentType.size() == 15);
inline constexpr std::string_view kViewerNoPageError = "No page sent this call: no contents.";
static_assert(kViewerNoPageError.size() == 36);
inline constexpr std::string_view kViewerSecureScheme = "https";
static_assert(kViewerSecureScheme.size() == 5);
// What the functions' arguments failed on.
inline constexpr std::string_view kViewerWrongPageTypeText = "the calling page shows no document";
inline constexpr std::string_view kExpectedOneTextArgument = "expected one text argument";
inline constexpr std::string_view kExpectedTabIdArgument = "expected a tab id";
inline constexpr std::string_view kExpectedDictionaryArgument = "expected a dictionary";
inline constexpr std::string_view kExpectedNumberArgument = "expected a number";
inline constexpr std::string_view kExpectedComponentArgument = "expected a component number";
inline constexpr std::string_view kBadZoomSettingsText = "unknown zoom mode or scope";

// ---- The runtime delegate ------------------------------------------------------

inline constexpr std::string_view kUpdateCheckMessage =
    "Update checks are not supported: no check is started for them.";
static_assert(kUpdateCheckMessage.size() == 62);
inline constexpr std::string_view kUninstallUrlMessage = "Uninstall URLs are not opened by this runtime: none";
static_assert(kUninstallUrlMessage.size() == 51);
inline constexpr std::string_view kRestartDeviceError = "Restarting the device is unsupported";
static_assert(kRestartDeviceError.size() == 36);
// The names compared for platform information, each giving its value.
struct PlatformName {
  std::string_view name;
  int value;
};
inline constexpr std::array<PlatformName, 4> kPlatformOsNames = {
    {{"mac", 1}, {"win", 2}, {"linux", 5}, {"openbsd", 6}}};
inline constexpr std::array<PlatformName, 4> kPlatformArchNames = {
    {{"arm", 1}, {"arm64", 2}, {"x86-32", 3}, {"x86-64", 4}}};
inline constexpr std::array<PlatformName, 3> kPlatformNaclArchNames = {
    {{"arm", 1}, {"x86-32", 2}, {"x86-64", 3}}};
// What an unrecognised name is reported with.
inline constexpr std::string_view kUnknownPlatformNameMessage = "unrecognised platform name: ";

// ---- The management delegate ---------------------------------------------------

// Prefix, id, size, match, grayscale suffix.
inline constexpr std::string_view kIconUrlFormat = "%s%s/%d/%d%s";
static_assert(kIconUrlFormat.size() == 12);
inline constexpr std::string_view kIconUrlPrefix = "engine://extension-icon/";
inline constexpr std::string_view kIconUrlGrayscaleSuffix = "?grayscale=true";
// The launch kind an app launch is recorded with.
inline constexpr int kAppLaunchKind = 12;

}  // namespace brivanel
