'use strict';
// The sleep blocker: the one native object, as it is.

module.exports = process._linkedBinding(names.sleepBlockerModule)[names.sleepBlockerExportKey];
