'use strict';
// The image module as the application sees it, in every process kind:
// require('brivanel').imageSource, the creators of image objects.

module.exports = process._linkedBinding(names.imageModule)[names.imageModuleExportKey];
