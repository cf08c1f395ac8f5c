'use strict';
// The page-window class: the native constructor, whose prototype holds only
// the page members; linked to the top-level window's class so a page window
// has every window member and is an event emitter.

const BaseWindow = requireBuiltin('browser/api/top_level_window');
// The pages handed out here have the page class's script members too.
requireBuiltin('browser/api/web_page');
const PageWindow = process._linkedBinding(names.pageWindowModule)[names.pageWindowExportKey];

Object.setPrototypeOf(PageWindow.prototype, BaseWindow.prototype);
Object.setPrototypeOf(PageWindow, BaseWindow);

// The window a page opened by script shows in when nobody prevented its
// new-contents event: a page window at the asked bounds, a size below 1
// counting as not given. It is made once every listener has run, so a
// listener after this one can still prevent it.
function showChildPage(event, child, disposition, userGesture, x, y, width, height) {
  queueMicrotask(() => {
    if (event.defaultPrevented || child[names.isDestroyedMethod]()) return;
    const options = { [names.contentPageKey]: child, [names.windowShowOption]: true };
    if (Number.isFinite(x)) options[names.windowXOption] = x;
    if (Number.isFinite(y)) options[names.windowYOption] = y;
    if (width >= 1) options[names.windowWidthOption] = width;
    if (height >= 1) options[names.windowHeightOption] = height;
    new PageWindow(options); // eslint-disable-line no-new
  });
}

// A window page whose before-unload handler kept it stays, and with it
// the window.
function keepWhenKept(event, proceed) {
  if (!proceed) event.preventDefault();
}

// Runs as the native side binds a new window.
PageWindow.prototype[names.pageInitMethod] = function init() {
  const inherited = BaseWindow.prototype[names.pageInitMethod];
  if (typeof inherited === 'function') inherited.call(this);
  const page = this[names.contentPageKey];
  if (!page) return;
  page.on(names.pageBeforeUnloadAnswerEvent, keepWhenKept);
  page.on(names.pageNewContentsEvent, showChildPage);
};

module.exports = PageWindow;
