'use strict';
// The system theme: the one native object, as it is.

module.exports = process._linkedBinding(names.colorSchemeModule)[names.colorSchemeExportKey];
