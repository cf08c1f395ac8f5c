// Fixed texts of the tray object: its module and class, its methods, its
// events, the keys of a balloon's options, the balloon icon kinds, its
// errors and its test hooks.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace brivanel {

inline constexpr std::string_view kTrayModule = "brivanel_tray";
inline constexpr std::string_view kTrayClassName = "Tray";
static_assert(kTrayClassName.size() == 4);
// The constructor's key on the module's exports and in the public API.
inline constexpr std::string_view kTrayExportKey = kTrayClassName;

// ---- Methods, in binding order ------------------------------------------------------
inline constexpr std::string_view kTrayDestroyMember = "destroy";
inline constexpr std::string_view kTrayIsDestroyedMember = "isDestroyed";
inline constexpr std::string_view kTraySetImageMember = "setImage";
inline constexpr std::string_view kTraySetPressedImageMember = "setPressedImage";
inline constexpr std::string_view kTraySetToolTipMember = "setToolTip";
// Four members that only check the tray is alive: a title beside the
// icon and the choice to ignore double clicks have no place in the
// notification area.
inline constexpr std::string_view kTraySetTitleMember = "setTitle";
inline constexpr std::string_view kTrayGetTitleMember = "getTitle";
inline constexpr std::string_view kTraySetIgnoreDoubleClickMember = "setIgnoreDoubleClickEvents";
inline constexpr std::string_view kTrayGetIgnoreDoubleClickMember = "getIgnoreDoubleClickEvents";
inline constexpr std::string_view kTrayDisplayBalloonMember = "displayBalloon";
inline constexpr std::string_view kTrayRemoveBalloonMember = "removeBalloon";
inline constexpr std::string_view kTrayFocusMember = "focus";
inline constexpr std::string_view kTrayPopUpContextMenuMember = "popUpContextMenu";
inline constexpr std::string_view kTrayCloseContextMenuMember = "closeContextMenu";
inline constexpr std::string_view kTraySetContextMenuMember = "setContextMenu";
inline constexpr std::string_view kTrayGetBoundsMember = "getBounds";

// ---- Events -------------------------------------------------------------------------------
inline constexpr std::string_view kTrayClickEvent = "click";
static_assert(kTrayClickEvent.size() == 5);
inline constexpr std::string_view kTrayDoubleClickEvent = "double-click";
static_assert(kTrayDoubleClickEvent.size() == 12);
inline constexpr std::string_view kTrayRightClickEvent = "right-click";
static_assert(kTrayRightClickEvent.size() == 11);
inline constexpr std::string_view kTrayMiddleClickEvent = "middle-click";
static_assert(kTrayMiddleClickEvent.size() == 12);
inline constexpr std::string_view kTrayBalloonShowEvent = "balloon-show";
static_assert(kTrayBalloonShowEvent.size() == 12);
inline constexpr std::string_view kTrayBalloonClickEvent = "balloon-click";
static_assert(kTrayBalloonClickEvent.size() == 13);
inline constexpr std::string_view kTrayBalloonClosedEvent = "balloon-closed";
static_assert(kTrayBalloonClosedEvent.size() == 14);
inline constexpr std::string_view kTrayMouseEnterEvent = "mouse-enter";
static_assert(kTrayMouseEnterEvent.size() == 11);
inline constexpr std::string_view kTrayMouseLeaveEvent = "mouse-leave";
static_assert(kTrayMouseLeaveEvent.size() == 11);
inline constexpr std::string_view kTrayMouseMoveEvent = "mouse-move";
static_assert(kTrayMouseMoveEvent.size() == 10);

// ---- Balloon options ----------------------------------------------------------------------
inline constexpr std::string_view kBalloonTitleKey = "title";
static_assert(kBalloonTitleKey.size() == 5);
inline constexpr std::string_view kBalloonContentKey = "content";
static_assert(kBalloonContentKey.size() == 7);
inline constexpr std::string_view kBalloonIconKey = "icon";
static_assert(kBalloonIconKey.size() == 4);
inline constexpr std::string_view kBalloonIconKindKey = "iconType";
static_assert(kBalloonIconKindKey.size() == 8);
inline constexpr std::string_view kBalloonLargeIconKey = "largeIcon";
static_assert(kBalloonLargeIconKey.size() == 9);
inline constexpr std::string_view kBalloonNoSoundKey = "noSound";
static_assert(kBalloonNoSoundKey.size() == 7);
inline constexpr std::string_view kBalloonRespectQuietTimeKey = "respectQuietTime";
static_assert(kBalloonRespectQuietTimeKey.size() == 16);

// The names of the balloon icon kinds, by kind value (none, information,
// warning, error, custom icon).
inline constexpr std::string_view kBalloonIconKindNames[] = {
    "none", "info", "warning", "error", "custom",
};
static_assert(std::size(kBalloonIconKindNames) == 5);

// ---- Errors -------------------------------------------------------------------------------
inline constexpr std::string_view kTrayBeforeReadyError = "Cannot create Tray before app is ready";
static_assert(kTrayBeforeReadyError.size() == 38);
inline constexpr std::string_view kTrayGuidError = "Invalid GUID format";
static_assert(kTrayGuidError.size() == 19);
inline constexpr std::string_view kTrayDestroyedError = "Tray is destroyed";
static_assert(kTrayDestroyedError.size() == 17);
inline constexpr std::string_view kTrayBalloonOptionsError = "A balloon needs a title and a content";
static_assert(kTrayBalloonOptionsError.size() == 37);
inline constexpr std::string_view kTrayContextMenuError = "Menu or null expected.";
static_assert(kTrayContextMenuError.size() == 22);

// ---- Test hooks (built with test hooks only) --------------------------------------
// trayIcons() -> [{id, guid, tip, image: {width, height} | null, balloon:
// {title, text, flags, icon} | null, focused, bounds: {x, y, width,
// height}}]: the notification area as the shell keeps it, oldest first;
// guid is null for an icon without one, bounds are screen pixels (all zero
// when the shell cannot tell).
inline constexpr std::string_view kTrayIconsHook = "trayIcons";
// trayEvent(id, message, modifiers, cursor): the shell's callback message
// for icon `id` with the mouse or balloon message, the modifier keys (the
// event-flag bits) held and the cursor {x, y} in screen pixels, posted as
// the shell posts it. False when no tray window exists.
inline constexpr std::string_view kTrayEventHook = "trayEvent";
// traySetBounds(id, rect | null) -> bool: where the shell says the icon
// is, in screen pixels; null: the shell cannot tell.
inline constexpr std::string_view kTraySetBoundsHook = "traySetBounds";
// trayTaskbarCreated(): the shell made its taskbar anew (the area is
// empty, the broadcast goes out).
inline constexpr std::string_view kTrayTaskbarCreatedHook = "trayTaskbarCreated";
// trayMenu(id) -> {anchor: {x, y}, labels: [...]} | null: the context menu
// open for the icon.
inline constexpr std::string_view kTrayMenuHook = "trayMenu";
// trayMenuClick(id, index) -> bool: a click on an item of that menu.
inline constexpr std::string_view kTrayMenuClickHook = "trayMenuClick";
inline constexpr std::string_view kTrayIconIdKey = "id";
inline constexpr std::string_view kTrayIconGuidKey = "guid";
inline constexpr std::string_view kTrayIconTipKey = "tip";
inline constexpr std::string_view kTrayIconImageKey = "image";
inline constexpr std::string_view kTrayIconBalloonKey = "balloon";
inline constexpr std::string_view kTrayIconFocusedKey = "focused";
inline constexpr std::string_view kTrayIconBoundsKey = "bounds";
inline constexpr std::string_view kTrayBalloonTextKey = "text";
inline constexpr std::string_view kTrayBalloonFlagsKey = "flags";
inline constexpr std::string_view kTrayMenuAnchorKey = "anchor";
inline constexpr std::string_view kTrayMenuLabelsKey = "labels";

}  // namespace brivanel
