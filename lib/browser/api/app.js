'use strict';
// The application object: the native object itself, an event emitter.

module.exports = process._linkedBinding(names.appModule)[names.appExportKey];
