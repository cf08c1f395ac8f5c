'use strict';
// The system settings: the one native object, as it is.

module.exports = process._linkedBinding(names.systemSettingsModule)[names.systemSettingsExportKey];
