'use strict';
// The global shortcut module: the one native object, as it is.

module.exports = process._linkedBinding(names.globalShortcutModule)[names.globalShortcutExportKey];
