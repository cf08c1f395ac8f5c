'use strict';
// The page class: the native constructor, an event emitter, with the
// module's lookups as its static functions.

const binding = process._linkedBinding(names.webPageModule);
const WebPage = binding[names.webPageExportKey];

for (const [key, value] of Object.entries(binding)) {
  if (key !== names.webPageExportKey) WebPage[key] = value;
}

// Script run in the page's main frame, with the frame method's arguments
// as given (a missing user-gesture flag stays missing). A page with no
// main frame yet rejects as a frame whose renderer is gone does.
WebPage.prototype[names.frameRunScriptMethod] = function (...args) {
  const frame = this[names.webPageMainFrameProperty];
  if (!frame) return Promise.reject(new Error(names.frameGoneError));
  return frame[names.frameRunScriptMethod](...args);
};

// Printing: the options default to none; the callback goes to the native
// method only when one is given (it takes one only as a second argument).
WebPage.prototype[names.pagePrintMethod] = function (options = {}, callback) {
  if (typeof callback === 'function') return this[names.pagePrintNative](options ?? {}, callback);
  return this[names.pagePrintNative](options ?? {});
};
WebPage.prototype[names.pagePrintToPdfMethod] = function (options = {}) {
  return this[names.pagePrintToPdfNative](options ?? {});
};

module.exports = WebPage;
