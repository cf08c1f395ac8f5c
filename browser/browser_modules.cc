#include "browser/browser_modules.h"

#include "browser/api/app/app.h"
#include "browser/api/net/browser_net_host.h"
#include "browser/test_hooks/net_module_test_hooks.h"
#include "common/api/net_module.h"
#include "browser/api/auto_updater/auto_updater.h"
#include "browser/api/auto_updater/auto_updater_names.h"
#include "browser/api/crash_reporter/crash_reporter_module.h"
#include "browser/api/crash_reporter/crash_reporter_names.h"
#include "browser/api/dialog/dialog_module.h"
#include "browser/api/dialog/dialog_names.h"
#include "browser/api/global_hotkeys.h"
#include "browser/api/global_hotkeys_names.h"
#include "browser/test_hooks/device_test_hooks.h"
#include "browser/test_hooks/global_hotkeys_test_hooks.h"
#include "browser/test_hooks/dialog_test_hooks.h"
#include "browser/test_hooks/permission_test_hooks.h"
#include "browser/test_hooks/page_notification_test_hooks.h"
#include "browser/test_hooks/save_page_test_hooks.h"
#include "browser/test_hooks/spellcheck_test_hooks.h"
#include "browser/test_hooks/app_network_test_hooks.h"
#include "browser/test_hooks/auto_updater_test_hooks.h"
#include "browser/api/page/frame_object.h"
#include "browser/api/page/guest_page_module.h"
#include "browser/api/page/guest_page_names.h"
#include "browser/api/page/frame_object_names.h"
#include "browser/api/menu.h"
#include "browser/api/menu_names.h"
#include "browser/test_hooks/menu_bar_test_hooks.h"
#include "browser/api/notification.h"
#include "browser/api/notification_names.h"
#include "browser/api/push_notifications.h"
#include "browser/test_hooks/notification_test_hooks.h"
#include "browser/test_hooks/menu_test_hooks.h"
#include "browser/api/tray.h"
#include "browser/api/tray_names.h"
#include "browser/test_hooks/tray_test_hooks.h"
#include "browser/api/view/image_view.h"
#include "browser/api/view/image_view_names.h"
#include "browser/test_hooks/image_view_test_hooks.h"
#include "browser/test_hooks/print_test_hooks.h"
#include "browser/test_hooks/page_test_hooks.h"
#include "browser/api/view/page_view.h"
#include "browser/api/window/page_window.h"
#include "browser/api/window/page_window_names.h"
#include "browser/test_hooks/page_preferences_test_hooks.h"
#include "browser/test_hooks/autofill_test_hooks.h"
#include "browser/test_hooks/page_rows_test_hooks.h"
#include "browser/test_hooks/page_zoom_test_hooks.h"
#include "browser/test_hooks/devtools_test_hooks.h"
#include "browser/test_hooks/page_window_test_hooks.h"
#include "browser/api/power/power_monitor.h"
#include "browser/api/power/power_monitor_names.h"
#include "browser/api/protocol/pipe_handle_holder.h"
#include "browser/api/screen/screen.h"
#include "browser/api/screen/screen_names.h"
#include "browser/test_hooks/screen_power_test_hooks.h"
#include "browser/api/protocol/protocol_module.h"
#include "browser/api/session/session.h"
#include "browser/api/system/capture_source_lister.h"
#include "browser/api/system/capture_source_lister_names.h"
#include "browser/api/system/color_scheme_watcher.h"
#include "browser/api/system/color_scheme_watcher_names.h"
#include "browser/api/system/printing_module.h"
#include "browser/api/tracing/tracing_module.h"
#include "browser/api/tracing/tracing_names.h"
#include "browser/api/system/printing_names.h"
#include "browser/api/system/safe_storage_module.h"
#include "browser/api/system/safe_storage_names.h"
#include "browser/api/system/sleep_blocker.h"
#include "browser/api/system/sleep_blocker_names.h"
#include "browser/test_hooks/secure_storage_power_test_hooks.h"
#include "browser/api/session/session_names.h"
#include "browser/api/window/top_level_window.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/api/utility/utility_process.h"
#include "browser/api/view/view.h"
#include "browser/api/view/view_names.h"
#include "browser/api/page/web_page_bindings.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "browser/api/page/web_page_find_names.h"
#include "browser/api/page/web_page_module_names.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/api/ipc/page_ipc_names.h"
#include "common/api/guest_page_request_names.h"
#include "browser/test_hooks/window_test_hooks.h"
#include "browser/test_hooks/app_shell_test_hooks.h"
#include "browser/ui/names.h"
#include "common/bindings/names.h"
#include "browser/names.h"
#include "browser/net/protocol_names.h"
#include "browser/test_hooks/protocol_test_hooks.h"
#include "browser/test_hooks/jump_list_test_hooks.h"
#include "browser/test_hooks/registry_test_hooks.h"
#include "browser/test_hooks/network_test_hooks.h"
#include "browser/test_hooks/session_network_test_hooks.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "browser/test_hooks/extension_test_hooks.h"
#include "browser/test_hooks/scripting_test_hooks.h"
#include "browser/test_hooks/file_system_access_test_hooks.h"
#include "browser/test_hooks/system_settings_test_hooks.h"
#include "common/api/event_emitter_module.h"
#include "common/api/image_test_hooks.h"
#include "common/api/clipboard_module.h"
#include "common/api/message_port.h"
#include "common/api/shell_module.h"
#include "common/api/system_settings.h"
#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"

namespace brivanel {
namespace {

// The fixed texts the browser's own scripts (lib/browser) read from
// `names`, besides those of every process.
constexpr ScriptName kBrowserScriptNames[] = {
    {"appExportKey", kAppExportKey},
    {"appModule", kAppModule},
    {"autoUpdaterExportKey", kAutoUpdaterExportKey},
    {"autoUpdaterModule", kAutoUpdaterModule},
    {"crashReporterModule", kCrashReporterModule},
    {"crashReporterPublicName", kCrashReporterPublicName},
    {"dialogModule", kDialogModule},
    {"dialogPublicName", kDialogPublicName},
    {"forkFunction", kForkFunction},
    {"globalShortcutExportKey", kGlobalShortcutExportKey},
    {"globalShortcutModule", kGlobalShortcutModule},
    {"imageViewExportKey", kImageViewExportKey},
    {"imageViewModule", kImageViewModule},
    {"menuModule", kMenuModule},
    {"setApplicationMenuFunction", kSetApplicationMenuFunction},
    {"getApplicationMenuFunction", kGetApplicationMenuFunction},
    {"menuExportKey", kMenuExportKey},
    {"menuInitMethod", kInitMethodKey},
    {"menuInsertItemMethod", kInsertItemMember},
    {"menuInsertCheckItemMethod", kInsertCheckItemMember},
    {"menuInsertRadioItemMethod", kInsertRadioItemMember},
    {"menuInsertSeparatorMethod", kInsertSeparatorMember},
    {"menuInsertSubMenuMethod", kInsertSubMenuMember},
    {"menuClearMethod", kClearMember},
    {"menuPopupAtMethod", kPopupAtMember},
    {"menuGetItemMethod", kGetItemMember},
    {"menuIsCommandIdCheckedMethod", kIsCommandIdCheckedMethod},
    {"menuIsCommandIdEnabledMethod", kIsCommandIdEnabledMethod},
    {"menuIsCommandIdVisibleMethod", kIsCommandIdVisibleMethod},
    {"menuGetAcceleratorMethod", kGetAcceleratorMethod},
    {"menuShouldRegisterAcceleratorMethod", kShouldRegisterAcceleratorMethod},
    {"menuRunWhileHiddenMethod", kRunWhileHiddenMethod},
    {"menuExecuteCommandMethod", kExecuteCommandMethod},
    {"menuWillShowMethod", kMenuWillShowMethod},
    {"menuItemCommandIdKey", kItemCommandIdKey},
    {"menuItemLabelKey", kItemLabelKey},
    {"menuItemTypeKey", kItemTypeKey},
    {"menuItemGroupIdKey", kItemGroupIdKey},
    {"menuItemCheckedKey", kItemCheckedKey},
    {"menuItemEnabledKey", kItemEnabledKey},
    {"menuItemVisibleKey", kItemVisibleKey},
    {"menuItemAcceleratorKey", kItemAcceleratorKey},
    {"menuItemRegisterAcceleratorKey", kItemRegisterAcceleratorKey},
    {"menuItemActiveWhileHiddenKey", kItemActiveWhileHiddenKey},
    {"menuItemClickKey", kItemClickKey},
    {"menuItemSubmenuKey", kItemSubmenuKey},
    {"menuTypeNormal", kItemTypeNames[0]},
    {"menuTypeCheckbox", kItemTypeNames[1]},
    {"menuTypeRadio", kItemTypeNames[2]},
    {"menuTypeSeparator", kItemTypeNames[3]},
    {"menuTypeSubmenu", kItemTypeNames[5]},
    {"trayModule", kTrayModule},
    {"notificationModule", kNotificationModule},
    {"notificationExportKey", kNotificationExportKey},
    {"notificationIsSupportedExport", kNotificationIsSupportedExport},
    {"pushNotificationsModule", kPushNotificationsModule},
    {"pushNotificationsExportKey", kPushNotificationsExportKey},
    {"trayExportKey", kTrayExportKey},
    {"forkModulePathError", kForkModulePathError},
    {"forkStdioError", kForkStdioError},
    {"defaultProtocolFunction", kDefaultProtocolFunction},
    {"getStandardSchemesFunction", kGetStandardSchemesFunction},
    {"protocolMemberNamesFunction", kProtocolMemberNamesFunction},
    {"protocolModule", kProtocolModule},
    {"protocolPublicName", kProtocolPublicName},
    {"registerSchemesAsPrivilegedFunction", kRegisterSchemesAsPrivilegedFunction},
    {"sessionModule", kSessionModule},
    {"sessionPublicName", kSessionPublicName},
    {"sessionTypeName", kSessionTypeName},
    {"sessionFromPartitionFunction", kFromPartitionFunction},
    {"sessionFromPathFunction", kFromPathFunction},
    {"defaultSessionProperty", kDefaultSessionProperty},
    {"setAppPathMethod", kSetAppPathMember},
    {"stderrEvent", kStderrEvent},
    {"stdioIgnore", kStdioIgnore},
    {"stdioInherit", kStdioInherit},
    {"stdioPipe", kStdioPipe},
    {"stdoutEvent", kStdoutEvent},
    {"topLevelWindowExportKey", kTopLevelWindowExportKey},
    {"topLevelWindowModule", kTopLevelWindowModule},
    {"utilityProcessModule", kUtilityProcessModule},
    {"utilityProcessPublicName", kUtilityProcessPublicName},
    {"viewExportKey", kViewExportKey},
    {"viewModule", kViewModule},
    {"pageViewExportKey", kPageViewExportKey},
    {"pageViewModule", kPageViewModule},
    {"pageWindowExportKey", kPageWindowExportKey},
    {"pageWindowModule", kPageWindowModule},
    {"pageInitMethod", kInitMethodKey},
    {"contentPageKey", kContentPageKey},
    {"pageBeforeUnloadAnswerEvent", kPageBeforeUnloadAnswerEvent},
    {"pageNewContentsEvent", kPageNewContentsEvent},
    {"isDestroyedMethod", kIsDestroyedMethodName},
    {"windowShowOption", kShowOption},
    {"windowParentOption", kParentOption},
    {"pageOwnerWindowMethod", kPageOwnerWindowMethod},
    {"dispositionBackgroundTab", kDispositionBackgroundTab},
    {"windowXOption", kXOption},
    {"windowYOption", kYOption},
    {"windowWidthOption", kWidthOption},
    {"windowHeightOption", kHeightOption},
    {"webPageExportKey", kWebPageExportKey},
    {"webPageModule", kWebPageModule},
    {"webviewModule", kGuestPagesModule},
    {"addGuestFunction", kAddGuestFunction},
    {"removeGuestFunction", kRemoveGuestFunction},
    {"guestAttachedEvent", kGuestAttachedEvent},
    {"setGuestRequestHandlerFunction", kSetGuestRequestHandlerFunction},
    {"guestHostMessageEvent", kGuestHostMessageEvent},
    {"guestTitleKey", kGuestTitleKey},
    {"guestExplicitSetKey", kGuestExplicitSetKey},
    {"guestChannelKey", kGuestChannelKey},
    {"guestArgsKey", kGuestArgsKey},
    {"guestLevelKey", kGuestLevelKey},
    {"guestMessageKey", kGuestMessageKey},
    {"guestLineKey", kGuestLineKey},
    {"guestSourceKey", kGuestSourceKey},
    {"guestDetailsKey", kGuestDetailsKey},
    {"guestResultKey", kGuestResultKey},
    {"guestWindowRequestEvent", kGuestWindowRequestEvent},
    {"guestFrameNameKey", kGuestFrameNameKey},
    {"guestDispositionKey", kGuestDispositionKey},
    {"guestAllowedKey", kGuestAllowedKey},
    {"guestChannelError", kGuestChannelError},
    {"guestAnswerError", kGuestAnswerError},
    {"setGuestSizeFunction", kSetGuestSizeFunction},
    {"setGuestPositionFunction", kSetGuestPositionFunction},
    {"pageChildWindowCheckEvent", kPageChildWindowCheckEvent},
    {"pageFoundInPageEvent", kPageFoundInPageEvent},
    {"frameSendMethod", kFrameSendMethod},
    {"guestUnknownError", kGuestUnknownError},
    {"guestMemberError", kGuestMemberError},
    {"pageKindOption", kPageKindOption},
    {"pageKindWebview", kPageKindWebview},
    {"pageEmbedderOption", kEmbedderOption},
    {"pagePartitionOption", kPartitionOption},
    {"pagePreloadPreference", kPreloadPreference},
    {"pageSandboxPreference", kSandboxPreference},
    {"pageContextIsolationPreference", kContextIsolationPreference},
    {"pageNodeIntegrationPreference", kNodeIntegrationPreference},
    {"pageDestroyedEvent", kPageDestroyedEvent},
    {"pageStartLoadingEvent", kPageStartLoadingEvent},
    {"pageStopLoadingEvent", kPageStopLoadingEvent},
    {"pageLoadFinishedEvent", kPageLoadFinishedEvent},
    {"pageDocumentReadyEvent", kPageDocumentReadyEvent},
    {"pageTitleEvent", kPageTitleEvent},
    {"pageNavigatedEvent", kPageNavigatedEvent},
    {"pageWebviewCommitEvent", kPageWebviewCommitEvent},
    {"pageConsoleEvent", kPageConsoleEvent},
    {"pageHostMessageEvent", kPageHostMessageEvent},
    {"pageRenderProcessGoneEvent", kPageRenderProcessGoneEvent},
    {"navigationUrlKey", kNavigationUrlKey},
    {"navigationMainFrameKey", kNavigationMainFrameKey},
    {"webPageNavigateMember", WebPageMemberAt(8)},
    {"webPageAttachMember", kWebPageAttachMember},
    {"webPageDetachMember", kWebPageDetachMember},
    {"webPageIdMember", kPageIdMember},
    {"webPageDestroyMember", WebPageMemberAt(1)},
    {"pageFrameClassName", kPageFrameClassName},
    {"pageFrameModule", kPageFrameModule},
    {"webPageMainFrameProperty", kWebPageMainFrameProperty},
    {"frameRunScriptMethod", kFrameRunScriptMethod},
    {"pagePrintNative", kPagePrintNative},
    {"pagePrintToPdfNative", kPagePrintToPdfNative},
    {"pagePrintMethod", kPagePrintMethod},
    {"pagePrintToPdfMethod", kPagePrintToPdfMethod},
    {"frameGoneError", kFrameGoneError},
    {"powerMonitorModule", kPowerMonitorModule},
    {"powerMonitorExportKey", kPowerMonitorExportKey},
    {"screenModule", kScreenModule},
    {"screenExportKey", kScreenExportKey},
    {"printingModule", kPrintingModule},
    {"printingPublicName", kPrintingPublicName},
    {"tracingModule", kTracingModule},
    {"tracingPublicName", kTracingPublicName},
    {"safeStorageModule", kSafeStorageModule},
    {"safeStoragePublicName", kSafeStoragePublicName},
    {"sleepBlockerModule", kSleepBlockerModule},
    {"sleepBlockerExportKey", kSleepBlockerExportKey},
    {"colorSchemeModule", kColorSchemeModule},
    {"colorSchemeExportKey", kColorSchemeExportKey},
    {"captureSourceModule", kCaptureSourceModule},
    {"createCaptureListerFunction", kCreateCaptureListerFunction},
    {"startListingMethod", kStartListingMethod},
    {"captureFinishedMethod", kCaptureFinishedMethod},
    {"captureErrorMethod", kCaptureErrorMethod},
    {"captureExportKey", kCaptureExportKey},
    {"getSourcesFunction", kGetSourcesFunction},
    {"captureTypesOption", kCaptureTypesOption},
    {"captureThumbnailSizeOption", kCaptureThumbnailSizeOption},
    {"captureFetchIconsOption", kCaptureFetchIconsOption},
    {"captureTypeScreen", kCaptureTypeScreen},
    {"captureTypeWindow", kCaptureTypeWindow},
    {"captureTypesError", kCaptureTypesError},
};

}  // namespace

void InstallBrowserModules() {
  SetBrowserModuleRegistration(&RegisterBrowserModules);
  InstallImageTestHooks();
  InstallClipboardTestHooks();
  InstallSessionTestHooks();
  InstallFileSystemAccessTestHooks();
  InstallExtensionTestHooks();
  InstallScriptingTestHooks();
  InstallNetworkTestHooks();
  InstallSessionNetworkTestHooks();
  InstallAppNetworkTestHooks();
  InstallImageViewTestHooks();
  InstallPrintTestHooks();
  InstallMenuTestHooks();
  InstallTrayTestHooks();
  InstallMenuBarTestHooks();
  InstallNotificationTestHooks();
  InstallProtocolTestHooks();
  InstallWindowTestHooks();
  InstallAppShellTestHooks();
  InstallPageTestHooks();
  InstallPageWindowTestHooks();
  InstallPagePreferencesTestHooks();
  InstallPageRowsTestHooks();
  InstallAutofillTestHooks();
  InstallPageZoomTestHooks();
  InstallDevToolsTestHooks();
  InstallAutoUpdaterTestHooks();
  InstallDialogTestHooks();
  InstallGlobalHotkeysTestHooks();
  InstallDeviceTestHooks();
  InstallPermissionTestHooks();
  InstallPageNotificationTestHooks();
  InstallSavePageTestHooks();
  InstallSpellcheckTestHooks();
  InstallRegistryTestHooks();
  InstallJumpListTestHooks();
  InstallSecureStoragePowerTestHooks();
  InstallNetModuleTestHooks();
  InstallNetModuleNames();
  InstallSystemSettingsModuleNames();
  InstallShellModuleNames();
  InstallShellTestHooks();
  InstallScreenPowerTestHooks();
  InstallSystemSettingsTestHooks();
  InstallClipboardModuleNames();
  InstallBrowserNetRequestHost();
  // Request dictionaries show data-pipe body elements through holders.
  PipeHandleHolder::InstallElementWrapper();
  // Details objects' frame entries read as frame objects.
  InstallFrameObjectResolver();
  AddScriptNames(kBrowserScriptNames);
}

// Each module takes its place as it joins the runtime; the comments hold
// the places of those still to come.
void RegisterBrowserModules() {
  RegisterAppModule();
  RegisterAutoUpdaterModule();
  RegisterTracingModule();
  RegisterCrashReporterModule();
  RegisterCaptureSourceListerModule();
  RegisterDialogModule();
  RegisterEventEmitterModule();
  RegisterGlobalHotkeysModule();
  RegisterImageViewModule();
  RegisterPlatformStubModule();
  RegisterMenuModule();
  RegisterMessagePortModule();
  RegisterColorSchemeWatcherModule();
  RegisterNotificationModule();
  RegisterPowerEventsModule();
  RegisterSleepBlockerModule();
  RegisterProtocolModule();
  RegisterPrintingModule();
  RegisterPushNotificationsModule();
  RegisterSafeStorageModule();
  RegisterSessionModule();
  RegisterScreenModule();
  RegisterSystemSettingsModule();
  RegisterTopLevelWindowModule();
  RegisterTrayModule();
  RegisterUtilityProcessModule();
  RegisterViewModule();
  RegisterWebPageModule();
  RegisterPageFrameModule();
  // page views and page windows
  RegisterPageViewModule();
  RegisterPageWindowModule();
  // guest pages
  RegisterWebviewModule();
  RegisterNetModule();
}

}  // namespace brivanel
