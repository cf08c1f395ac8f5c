'use strict';
// The tracing module: the native module's functions as they are.

module.exports = process._linkedBinding(names.tracingModule);
