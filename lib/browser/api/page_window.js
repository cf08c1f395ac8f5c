'use strict';
// The page-window class: the native constructor, whose prototype holds only
// the page members; linked to the top-level window's class so a page window
// has every window member and is an event emitter.

const BaseWindow = requireBuiltin('browser/api/top_level_window');
const PageWindow = process._linkedBinding(names.pageWindowModule)[names.pageWindowExportKey];

Object.setPrototypeOf(PageWindow.prototype, BaseWindow.prototype);
Object.setPrototypeOf(PageWindow, BaseWindow);

// Runs as the native side binds a new window.
PageWindow.prototype[names.pageInitMethod] = function init() {
  const inherited = BaseWindow.prototype[names.pageInitMethod];
  if (typeof inherited === 'function') inherited.call(this);
};

module.exports = PageWindow;
