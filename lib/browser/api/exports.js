'use strict';
// The public API object: require('brivanel') in the browser process. Each
// script module adds its export here, read when first used.

const modules = [
  // [exported name, built-in script id]
  [names.appExportKey, 'browser/api/app'],
  [names.autoUpdaterExportKey, 'browser/api/auto_updater'],
  [names.clipboardPublicName, 'browser/api/clipboard'],
  [names.crashReporterPublicName, 'browser/api/crash_reporter'],
  [names.captureExportKey, 'browser/api/desktop_capturer'],
  [names.dialogPublicName, 'browser/api/dialog'],
  [names.globalShortcutExportKey, 'browser/api/global_shortcut'],
  [names.imageViewExportKey, 'browser/api/image_view'],
  [names.imageModuleExportKey, 'common/image'],
  [names.menuExportKey, 'browser/api/menu'],
  [names.messageChannelPublicName, 'browser/api/message_channel'],
  [names.notificationExportKey, 'browser/api/notification'],
  [names.netPublicName, 'common/net'],
  [names.colorSchemeExportKey, 'browser/api/native_theme'],
  [names.pageViewExportKey, 'browser/api/page_view'],
  [names.pageWindowExportKey, 'browser/api/page_window'],
  [names.powerMonitorExportKey, 'browser/api/power_monitor'],
  [names.printingPublicName, 'browser/api/printing'],
  [names.protocolPublicName, 'browser/api/protocol'],
  [names.pushNotificationsExportKey, 'browser/api/push_notifications'],
  [names.safeStoragePublicName, 'browser/api/safe_storage'],
  [names.screenExportKey, 'browser/api/screen'],
  [names.sleepBlockerExportKey, 'browser/api/power_save_blocker'],
  [names.sessionPublicName, 'browser/api/session'],
  [names.shellPublicName, 'browser/api/shell'],
  [names.systemSettingsExportKey, 'common/system_preferences'],
  [names.topLevelWindowExportKey, 'browser/api/top_level_window'],
  [names.tracingPublicName, 'browser/api/tracing'],
  [names.trayExportKey, 'browser/api/tray'],
  [names.utilityProcessPublicName, 'browser/api/utility_process'],
  [names.viewExportKey, 'browser/api/view'],
  [names.webPageExportKey, 'browser/api/web_page'],
  [names.pageFrameClassName, 'browser/api/frame_object'],
];

for (const [name, id] of modules) {
  let value;
  let loaded = false;
  Object.defineProperty(module.exports, name, {
    enumerable: true,
    get() {
      if (!loaded) {
        value = requireBuiltin(id);
        loaded = true;
      }
      return value;
    },
  });
}
