'use strict';
// The clipboard module: the native module's functions as they are.

module.exports = process._linkedBinding(names.clipboardModule);
