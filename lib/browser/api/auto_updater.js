'use strict';
// The auto-updater: the native object itself, an event emitter.

module.exports = process._linkedBinding(names.autoUpdaterModule)[names.autoUpdaterExportKey];
