// Fixed texts of the screen module: its name and export, the creator
// function, the object's class, methods and events, its errors and its
// test hooks.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kScreenModule = "brivanel_screen";
// The module's key in the public API.
inline constexpr std::string_view kScreenExportKey = "screen";
inline constexpr std::string_view kScreenClassName = "Screen";
static_assert(kScreenClassName.size() == 6);
inline constexpr std::string_view kCreateScreenFunction = "createScreen";
static_assert(kCreateScreenFunction.size() == 12);

// ---- Methods, in binding order ------------------------------------------------------
inline constexpr std::string_view kGetCursorScreenPointMethod = "getCursorScreenPoint";
inline constexpr std::string_view kGetPrimaryDisplayMethod = "getPrimaryDisplay";
inline constexpr std::string_view kGetAllDisplaysMethod = "getAllDisplays";
inline constexpr std::string_view kGetDisplayNearestPointMethod = "getDisplayNearestPoint";
inline constexpr std::string_view kScreenToDipPointMethod = "screenToDipPoint";
inline constexpr std::string_view kDipToScreenPointMethod = "dipToScreenPoint";
inline constexpr std::string_view kScreenToDipRectMethod = "screenToDipRect";
inline constexpr std::string_view kDipToScreenRectMethod = "dipToScreenRect";
inline constexpr std::string_view kGetDisplayMatchingMethod = "getDisplayMatching";

// ---- Events ---------------------------------------------------------------------------
inline constexpr std::string_view kDisplayAddedEvent = "display-added";
static_assert(kDisplayAddedEvent.size() == 13);
inline constexpr std::string_view kDisplayRemovedEvent = "display-removed";
static_assert(kDisplayRemovedEvent.size() == 15);
inline constexpr std::string_view kDisplayMetricsChangedEvent = "display-metrics-changed";
static_assert(kDisplayMetricsChangedEvent.size() == 23);

// ---- Errors -----------------------------------------------------------------------------
inline constexpr std::string_view kScreenBeforeReadyError =
    "The screen module cannot be used before the app is ready event";
static_assert(kScreenBeforeReadyError.size() == 62);
inline constexpr std::string_view kNoScreenError = "No screen is available to query.";
static_assert(kNoScreenError.size() == 32);

// ---- Test hooks -------------------------------------------------------------------------
// screenSetDisplays([{id, bounds, workArea?, scaleFactor?, rotation?,
// colorDepth?}]) sets the headless screen's displays (the first is the
// primary; an empty list: the default display); the screen then tells
// its observers what was added, removed and changed.
inline constexpr std::string_view kScreenSetDisplaysHook = "screenSetDisplays";
// screenSetCursor(x, y) moves the shim's cursor.
inline constexpr std::string_view kScreenSetCursorHook = "screenSetCursor";
// screenUsesX11() -> whether the X11 back end feeds the screen.
inline constexpr std::string_view kScreenUsesX11Hook = "screenUsesX11";

}  // namespace brivanel
