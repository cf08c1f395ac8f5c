'use strict';
// The top-level window class: the native constructor itself, an event
// emitter.

module.exports = process._linkedBinding(names.topLevelWindowModule)[names.topLevelWindowExportKey];
