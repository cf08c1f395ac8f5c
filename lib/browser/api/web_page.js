'use strict';
// The page class: the native constructor, an event emitter, with the
// module's lookups as its static functions.

const binding = process._linkedBinding(names.webPageModule);
const WebPage = binding[names.webPageExportKey];

for (const [key, value] of Object.entries(binding)) {
  if (key !== names.webPageExportKey) WebPage[key] = value;
}

module.exports = WebPage;
