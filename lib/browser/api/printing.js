'use strict';
// The printing module: the native module's function as it is.

module.exports = process._linkedBinding(names.printingModule);
