// Fixed texts of the menu script object: its module and class, its bound
// methods in binding order, the methods of its own script object that the
// native menu calls, its events, its errors, and the names the built-in
// script of the module gives its items.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kMenuModule = "brivanel_menu";
inline constexpr std::string_view kMenuClassName = "Menu";
static_assert(kMenuClassName.size() == 4);
// The constructor's key on the module's exports and in the public API.
inline constexpr std::string_view kMenuExportKey = kMenuClassName;

// ---- Bound methods, in binding order ----------------------------------------------
inline constexpr std::string_view kInsertItemMember = "insertItem";
inline constexpr std::string_view kInsertCheckItemMember = "insertCheckItem";
inline constexpr std::string_view kInsertRadioItemMember = "insertRadioItem";
inline constexpr std::string_view kInsertSeparatorMember = "insertSeparator";
inline constexpr std::string_view kInsertSubMenuMember = "insertSubMenu";
inline constexpr std::string_view kSetIconMember = "setIcon";
// The three texts per command id: the line under the label, the tool tip
// (both read back) and a status text that is only stored.
inline constexpr std::string_view kSetSublabelMember = "setSublabel";
inline constexpr std::string_view kSetToolTipMember = "setToolTip";
inline constexpr std::string_view kSetStatusTextMember = "setStatusText";
inline constexpr std::string_view kClearMember = "clear";
inline constexpr std::string_view kGetIndexOfCommandIdMember = "getIndexOfCommandId";
inline constexpr std::string_view kGetItemCountMember = "getItemCount";
inline constexpr std::string_view kGetCommandIdAtMember = "getCommandIdAt";
inline constexpr std::string_view kGetLabelAtMember = "getLabelAt";
inline constexpr std::string_view kGetSublabelAtMember = "getSublabelAt";
inline constexpr std::string_view kGetToolTipAtMember = "getToolTipAt";
inline constexpr std::string_view kIsItemCheckedAtMember = "isItemCheckedAt";
inline constexpr std::string_view kIsEnabledAtMember = "isEnabledAt";
// Whether the item's accelerator keeps working while the item is hidden.
inline constexpr std::string_view kIsActiveWhileHiddenAtMember = "isActiveWhileHiddenAt";
inline constexpr std::string_view kIsVisibleAtMember = "isVisibleAt";
inline constexpr std::string_view kPopupAtMember = "popupAt";
inline constexpr std::string_view kClosePopupAtMember = "closePopupAt";
inline constexpr std::string_view kGetAcceleratorTextAtMember = "getAcceleratorTextAt";

// ---- Methods of the menu's own script object that the native menu calls ----------
// (command id) -> truthy: checked, enabled, visible.
inline constexpr std::string_view kIsCommandIdCheckedMethod = "_isCommandIdChecked";
static_assert(kIsCommandIdCheckedMethod.size() == 19);
inline constexpr std::string_view kIsCommandIdEnabledMethod = "_isCommandIdEnabled";
static_assert(kIsCommandIdEnabledMethod.size() == 19);
inline constexpr std::string_view kIsCommandIdVisibleMethod = "_isCommandIdVisible";
static_assert(kIsCommandIdVisibleMethod.size() == 19);
// (command id, use-default flag) -> an accelerator text, or nothing.
inline constexpr std::string_view kGetAcceleratorMethod = "_getAcceleratorForCommandId";
static_assert(kGetAcceleratorMethod.size() == 27);
// (command id) -> truthy: the window registers the item's accelerator.
inline constexpr std::string_view kShouldRegisterAcceleratorMethod =
    "_shouldRegisterAcceleratorForCommandId";
static_assert(kShouldRegisterAcceleratorMethod.size() == 38);
// (command id) -> truthy: the extra state, the accelerator of the item
// works while the item is hidden.
inline constexpr std::string_view kRunWhileHiddenMethod = "_shouldRunCommandIdWhileHidden";
static_assert(kRunWhileHiddenMethod.size() == 30);
// (event flags dictionary, command id): an item was chosen.
inline constexpr std::string_view kExecuteCommandMethod = "_executeCommand";
static_assert(kExecuteCommandMethod.size() == 15);
// (): the menu is about to show, before its showing event.
inline constexpr std::string_view kMenuWillShowMethod = "_menuWillShow";
static_assert(kMenuWillShowMethod.size() == 13);

// ---- Events ----------------------------------------------------------------------
inline constexpr std::string_view kMenuWillShowEvent = "menu-will-show";
static_assert(kMenuWillShowEvent.size() == 14);
inline constexpr std::string_view kMenuWillCloseEvent = "menu-will-close";
static_assert(kMenuWillCloseEvent.size() == 15);

// ---- Errors ----------------------------------------------------------------------
// RangeError: an index outside the item list (insertions take the count).
inline constexpr std::string_view kMenuIndexRangeError = "Menu item index out of range";
static_assert(kMenuIndexRangeError.size() == 28);
// TypeError: a menu inserted into itself or into one of its submenus.
inline constexpr std::string_view kMenuCycleError = "A menu cannot be its own submenu";
static_assert(kMenuCycleError.size() == 32);

// ---- The built-in script's items (lib/browser/api/menu.js) ------------------------
// What the insert methods return: the item of the command id, whose keys
// the script sets and the native menu's questions read.
inline constexpr std::string_view kItemCommandIdKey = "commandId";
inline constexpr std::string_view kItemLabelKey = "label";
inline constexpr std::string_view kItemTypeKey = "type";
inline constexpr std::string_view kItemGroupIdKey = "groupId";
inline constexpr std::string_view kItemCheckedKey = "checked";
inline constexpr std::string_view kItemEnabledKey = "enabled";
inline constexpr std::string_view kItemVisibleKey = "visible";
inline constexpr std::string_view kItemAcceleratorKey = "accelerator";
inline constexpr std::string_view kItemRegisterAcceleratorKey = "registerAccelerator";
inline constexpr std::string_view kItemActiveWhileHiddenKey = "activeWhileHidden";
// click(item, window, event flags): the window the menu last popped up
// over (its root menu's), null when none.
inline constexpr std::string_view kItemClickKey = "click";
inline constexpr std::string_view kItemSubmenuKey = "submenu";
// The item of a command id, undefined when the menu has none.
inline constexpr std::string_view kGetItemMember = "getItem";
// Item types, as items and the test hooks give them.
inline constexpr std::string_view kItemTypeNames[] = {
    "normal", "checkbox", "radio", "separator", "button", "submenu",
};
static_assert(std::size(kItemTypeNames) == 6);

// ---- Test hooks (built with test hooks only) --------------------------------------
// menuRuns() -> [{owner, anchor: {x, y}, sourceType, levels: [{highlighted,
// items: [{label, type, enabled, checked, visible, accelerator}]}]}]: every
// open popup, by menu and window id; owner is the window id.
inline constexpr std::string_view kMenuRunsHook = "menuRuns";
// menuClickItem(owner, depth, index, flags) -> bool: a click on an item of
// an open level of the popup over window `owner`, as the user's would be.
inline constexpr std::string_view kMenuClickItemHook = "menuClickItem";
// menuKey(owner, keyCode, flags) -> bool: a key pressed in the popup.
inline constexpr std::string_view kMenuKeyHook = "menuKey";
// menuCancel(owner) -> bool: the user dismissing the popup.
inline constexpr std::string_view kMenuCancelHook = "menuCancel";
// cursorSetPosition(x, y): the cursor, in screen pixels.
inline constexpr std::string_view kCursorSetPositionHook = "cursorSetPosition";
inline constexpr std::string_view kRunOwnerKey = "owner";
inline constexpr std::string_view kRunAnchorKey = "anchor";
inline constexpr std::string_view kRunSourceTypeKey = "sourceType";
inline constexpr std::string_view kRunLevelsKey = "levels";
inline constexpr std::string_view kRunHighlightedKey = "highlighted";
inline constexpr std::string_view kRunItemsKey = "items";

}  // namespace brivanel
