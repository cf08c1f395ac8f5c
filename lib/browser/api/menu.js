'use strict';
// The menu class: the native constructor, whose objects answer the native
// menu's questions from their items. An item is a plain object kept by
// command id (what the insert methods return): script sets its checked,
// enabled and visible flags, its accelerator and its click handler, and the
// native menu reads them. Choosing a check item toggles it, choosing a
// radio item checks it and unchecks the rest of its group, then the item's
// click handler runs with the item, the window the menu (or the menu it is
// a submenu of) last popped up over, and the event flags.

const Menu = process._linkedBinding(names.menuModule)[names.menuExportKey];
const proto = Menu.prototype;

const kItems = Symbol('items');
const kParent = Symbol('parent');
const kWindow = Symbol('window');

const K = {
  commandId: names.menuItemCommandIdKey,
  label: names.menuItemLabelKey,
  type: names.menuItemTypeKey,
  groupId: names.menuItemGroupIdKey,
  checked: names.menuItemCheckedKey,
  enabled: names.menuItemEnabledKey,
  visible: names.menuItemVisibleKey,
  accelerator: names.menuItemAcceleratorKey,
  registerAccelerator: names.menuItemRegisterAcceleratorKey,
  activeWhileHidden: names.menuItemActiveWhileHiddenKey,
  click: names.menuItemClickKey,
  submenu: names.menuItemSubmenuKey,
};

// The bound methods the script ones below go through.
const native = {
  insertItem: proto[names.menuInsertItemMethod],
  insertCheckItem: proto[names.menuInsertCheckItemMethod],
  insertRadioItem: proto[names.menuInsertRadioItemMethod],
  insertSubMenu: proto[names.menuInsertSubMenuMethod],
  clear: proto[names.menuClearMethod],
  popupAt: proto[names.menuPopupAtMethod],
};

function itemsOf(menu) {
  if (!menu[kItems]) menu[kItems] = new Map();
  return menu[kItems];
}

// What a new item starts as; items are copies of it, so that they share
// one shape however the key texts were made.
const kNewItem = {
  [K.commandId]: 0,
  [K.label]: '',
  [K.type]: names.menuTypeNormal,
  [K.checked]: false,
  [K.enabled]: true,
  [K.visible]: true,
  [K.accelerator]: null,
  [K.registerAccelerator]: true,
  [K.activeWhileHidden]: true,
  [K.click]: null,
};

// The item of the command id; items that share a command id share it.
function itemFor(menu, commandId, label, type) {
  const items = itemsOf(menu);
  let item = items.get(commandId);
  if (!item) {
    item = { ...kNewItem };
    item[K.commandId] = commandId;
    item[K.label] = label;
    item[K.type] = type;
    items.set(commandId, item);
  }
  return item;
}

function windowOf(menu) {
  const seen = new Set();
  while (menu[kParent] && !seen.has(menu)) {
    seen.add(menu);
    menu = menu[kParent];
  }
  return menu[kWindow] || null;
}

proto[names.menuInitMethod] = function init() {
  this[kItems] = new Map();
};

// The insertions take what the bound methods take; an insertion that
// throws records nothing.
proto[names.menuInsertItemMethod] = function insertItem(index, commandId, label) {
  native.insertItem.call(this, index, commandId, label);
  return itemFor(this, commandId, label, names.menuTypeNormal);
};

proto[names.menuInsertCheckItemMethod] = function insertCheckItem(index, commandId, label) {
  native.insertCheckItem.call(this, index, commandId, label);
  return itemFor(this, commandId, label, names.menuTypeCheckbox);
};

proto[names.menuInsertRadioItemMethod] = function insertRadioItem(index, commandId, label, groupId) {
  native.insertRadioItem.call(this, index, commandId, label, groupId);
  const item = itemFor(this, commandId, label, names.menuTypeRadio);
  item[K.groupId] = groupId;
  return item;
};

proto[names.menuInsertSubMenuMethod] = function insertSubMenu(index, commandId, label, submenu) {
  native.insertSubMenu.call(this, index, commandId, label, submenu);
  submenu[kParent] = this;
  const item = itemFor(this, commandId, label, names.menuTypeSubmenu);
  item[K.submenu] = submenu;
  return item;
};

proto[names.menuClearMethod] = function clear() {
  native.clear.call(this);
  itemsOf(this).clear();
};

// The window is known before the menu shows: its showing listeners may
// already choose an item.
proto[names.menuPopupAtMethod] = function popupAt(window, x, y, item, sourceType, callback) {
  const previous = this[kWindow];
  this[kWindow] = window;
  try {
    native.popupAt.call(this, window, x, y, item, sourceType, callback);
  } catch (error) {
    this[kWindow] = previous;
    throw error;
  }
};

proto[names.menuGetItemMethod] = function getItem(commandId) {
  return itemsOf(this).get(commandId);
};

// ---- What the native menu asks ---------------------------------------------

proto[names.menuIsCommandIdCheckedMethod] = function isChecked(commandId) {
  const item = itemsOf(this).get(commandId);
  return !!item && !!item[K.checked];
};

proto[names.menuIsCommandIdEnabledMethod] = function isEnabled(commandId) {
  const item = itemsOf(this).get(commandId);
  return !!item && item[K.enabled] !== false;
};

proto[names.menuIsCommandIdVisibleMethod] = function isVisible(commandId) {
  const item = itemsOf(this).get(commandId);
  return !!item && item[K.visible] !== false;
};

proto[names.menuGetAcceleratorMethod] = function getAccelerator(commandId) {
  const item = itemsOf(this).get(commandId);
  const accelerator = item && item[K.accelerator];
  return typeof accelerator === 'string' && accelerator ? accelerator : undefined;
};

proto[names.menuShouldRegisterAcceleratorMethod] = function shouldRegister(commandId) {
  const item = itemsOf(this).get(commandId);
  return !!item && item[K.registerAccelerator] !== false;
};

proto[names.menuRunWhileHiddenMethod] = function runsWhileHidden(commandId) {
  const item = itemsOf(this).get(commandId);
  return !!item && item[K.activeWhileHidden] !== false;
};

// `win`: the window whose menu bar or accelerator ran the item, if one did.
proto[names.menuExecuteCommandMethod] = function executeCommand(flags, commandId, win) {
  const items = itemsOf(this);
  const item = items.get(commandId);
  if (!item) return;
  if (item[K.type] === names.menuTypeCheckbox) {
    item[K.checked] = !item[K.checked];
  } else if (item[K.type] === names.menuTypeRadio) {
    for (const other of items.values()) {
      if (other[K.type] === names.menuTypeRadio && other[K.groupId] === item[K.groupId]) {
        other[K.checked] = false;
      }
    }
    item[K.checked] = true;
  }
  // A handler that throws goes the way of every uncaught exception; the
  // menu stays as it is.
  if (typeof item[K.click] === 'function') item[K.click](item, win || windowOf(this), flags);
};

proto[names.menuWillShowMethod] = function menuWillShow() {};

// The application menu: a menu or null; every framed window without a
// menu of its own shows it, windows made later too.
const windowBinding = process._linkedBinding(names.topLevelWindowModule);
Menu[names.setApplicationMenuFunction] = windowBinding[names.setApplicationMenuFunction];
Menu[names.getApplicationMenuFunction] = windowBinding[names.getApplicationMenuFunction];

module.exports = Menu;
