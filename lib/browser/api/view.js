'use strict';
// The view class: the native constructor itself, an event emitter.

module.exports = process._linkedBinding(names.viewModule)[names.viewExportKey];
