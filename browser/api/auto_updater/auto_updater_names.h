// Fixed texts of the auto-updater script module: its name and export, the
// updater's type name, methods and events, the keys of a coded error, and
// the test hooks that drive the updater's delegate.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kAutoUpdaterModule = "brivanel_auto_updater";
inline constexpr std::string_view kAutoUpdaterExportKey = "autoUpdater";
static_assert(kAutoUpdaterExportKey.size() == 11);
inline constexpr std::string_view kAutoUpdaterTypeName = "AutoUpdater";
static_assert(kAutoUpdaterTypeName.size() == 11);

// The methods, in binding order: a check that does nothing (no update engine
// here), the feed URL (always empty here), setting the feed (does nothing),
// and quit-and-install.
inline constexpr std::string_view kCheckForUpdatesMethod = "checkForUpdates";
inline constexpr std::string_view kGetFeedUrlMethod = "getFeedURL";
inline constexpr std::string_view kSetFeedUrlMethod = "setFeedURL";
inline constexpr std::string_view kQuitAndInstallMethod = "quitAndInstall";

// The events. Both error forms share the error event, which carries no
// event object.
inline constexpr std::string_view kUpdaterErrorEvent = "error";
static_assert(kUpdaterErrorEvent.size() == 5);
inline constexpr std::string_view kCheckingForUpdateEvent = "checking-for-update";
static_assert(kCheckingForUpdateEvent.size() == 19);
inline constexpr std::string_view kUpdateAvailableEvent = "update-available";
static_assert(kUpdateAvailableEvent.size() == 16);
inline constexpr std::string_view kUpdateNotAvailableEvent = "update-not-available";
static_assert(kUpdateNotAvailableEvent.size() == 20);
// (event, release notes, release name, release date, update URL,
// quit-and-install function).
inline constexpr std::string_view kUpdateDownloadedEvent = "update-downloaded";
static_assert(kUpdateDownloadedEvent.size() == 17);
inline constexpr std::string_view kBeforeQuitForUpdateEvent = "before-quit-for-update";
static_assert(kBeforeQuitForUpdateEvent.size() == 22);

// The two further properties of an error reported with a code and domain.
inline constexpr std::string_view kUpdaterErrorCodeKey = "code";
inline constexpr std::string_view kUpdaterErrorDomainKey = "domain";

// Test hooks that play the update engine's part:
// autoUpdaterError(message, [code, domain]) reports an error;
// autoUpdaterNotify(which) with 0, 1, 2 the three notifications, in the
// events' order above -> whether a listener prevented the default;
// autoUpdaterReady(notes, name, date in ms, url) an update ready;
// autoUpdaterInstallSteps() -> how many times the install step ran.
inline constexpr std::string_view kAutoUpdaterErrorHook = "autoUpdaterError";
inline constexpr std::string_view kAutoUpdaterNotifyHook = "autoUpdaterNotify";
inline constexpr std::string_view kAutoUpdaterReadyHook = "autoUpdaterReady";
inline constexpr std::string_view kAutoUpdaterInstallStepsHook = "autoUpdaterInstallSteps";
// No updater exists (its module was never loaded, or it was collected).
inline constexpr std::string_view kNoAutoUpdaterError = "No auto-updater exists";

// The platform placeholder module of the browser's list: no code here.
inline constexpr std::string_view kPlatformStubModule = "brivanel_platform_stub";

}  // namespace brivanel
