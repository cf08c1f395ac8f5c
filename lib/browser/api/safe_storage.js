'use strict';
// The safe-storage module: the native module's functions as they are.

module.exports = process._linkedBinding(names.safeStorageModule);
