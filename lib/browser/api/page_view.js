'use strict';
// The page-view class: the native constructor, whose prototype holds only
// the background colour and the page; linked to the view class so a page
// view has the view's members and is an event emitter.

const View = requireBuiltin('browser/api/view');
// The pages handed out here have the page class's script members too.
requireBuiltin('browser/api/web_page');
const PageView = process._linkedBinding(names.pageViewModule)[names.pageViewExportKey];

Object.setPrototypeOf(PageView.prototype, View.prototype);
Object.setPrototypeOf(PageView, View);

module.exports = PageView;
