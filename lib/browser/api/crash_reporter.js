'use strict';
// The crash reporter: the native module's functions as they are.

module.exports = process._linkedBinding(names.crashReporterModule);
