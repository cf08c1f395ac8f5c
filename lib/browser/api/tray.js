'use strict';
// The tray class: the native constructor, whose objects are event emitters
// that keep themselves alive until destroyed.

module.exports = process._linkedBinding(names.trayModule)[names.trayExportKey];
