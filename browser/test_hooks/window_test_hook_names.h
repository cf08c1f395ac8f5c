// Fixed texts of the window test hooks: the functions through which
// end-to-end tests act as the user on a window (by its id) and read what
// the Win32 stand-in holds for it.
#pragma once

#include <string_view>

namespace brivanel {

// windowResize(id, edge, [rect...]) -> bool: a drag of a sizing border
// (edge 1 to 8, the WMSZ_ values) through screen rectangles in pixels.
inline constexpr std::string_view kWindowResizeHook = "windowResize";
// windowMove(id, [rect...]) -> bool: a drag of the caption.
inline constexpr std::string_view kWindowMoveHook = "windowMove";
// windowSystemCommand(id, command) -> bool: SC_CLOSE, SC_MINIMIZE, ...
inline constexpr std::string_view kWindowSystemCommandHook = "windowSystemCommand";
// windowActivate(id) -> bool: a click on the window; id 0 is another
// application taking the activation.
inline constexpr std::string_view kWindowActivateHook = "windowActivate";
// windowEndSession() -> bool: the user logging off.
inline constexpr std::string_view kWindowEndSessionHook = "windowEndSession";
// windowRightClick(id, x, y) -> bool, at a client point.
inline constexpr std::string_view kWindowRightClickHook = "windowRightClick";
// windowContextMenuKey(id) -> bool.
inline constexpr std::string_view kWindowContextMenuKeyHook = "windowContextMenuKey";
// windowAppCommand(id, command) -> bool: a media key.
inline constexpr std::string_view kWindowAppCommandHook = "windowAppCommand";
// windowSendMessage(id, message, wParam, lParam) -> the result: any
// message, sent as Windows would; the parameters are numbers or bigints.
inline constexpr std::string_view kWindowSendMessageHook = "windowSendMessage";
// windowTimeMessages(id, message, count) -> nanoseconds per message: the
// message sent `count` times (l_param a point moving along a row), timed
// here so that no script runs between two of them. For benchmarks.
inline constexpr std::string_view kWindowTimeMessagesHook = "windowTimeMessages";
// windowNativeState(id) -> the record below.
inline constexpr std::string_view kWindowNativeStateHook = "windowNativeState";
// windowSetWindowsVersion(build): the system the stand-in reports becomes
// Windows 10.0 with that build number.
inline constexpr std::string_view kWindowSetWindowsVersionHook = "windowSetWindowsVersion";

// Keys of the native state record.
inline constexpr std::string_view kNativeHandleKey = "handle";
// The owner's handle; 0 without one.
inline constexpr std::string_view kNativeOwnerKey = "owner";
inline constexpr std::string_view kNativeStyleKey = "style";
inline constexpr std::string_view kNativeExStyleKey = "exStyle";
inline constexpr std::string_view kNativeEnabledKey = "enabled";
inline constexpr std::string_view kNativeVisibleKey = "visible";
inline constexpr std::string_view kNativeIconicKey = "iconic";
inline constexpr std::string_view kNativeZoomedKey = "zoomed";
// The window rectangle, screen pixels.
inline constexpr std::string_view kNativeRectKey = "rect";
// The work area of the window's monitor, screen pixels.
inline constexpr std::string_view kNativeWorkAreaKey = "workArea";
// The widths of the icons WM_SETICON gave the window; 0 without one.
inline constexpr std::string_view kNativeSmallIconKey = "smallIcon";
inline constexpr std::string_view kNativeBigIconKey = "bigIcon";
// The DWM backdrop type and border colour.
inline constexpr std::string_view kNativeBackdropKey = "backdrop";
inline constexpr std::string_view kNativeDarkModeKey = "darkMode";
inline constexpr std::string_view kNativeBorderColorKey = "borderColor";
// The taskbar button: whether it has a tab (null while neither added nor
// deleted), its TBPF_ progress state and its thumbnail clip (null: none).
inline constexpr std::string_view kNativeTabKey = "tab";
inline constexpr std::string_view kNativeProgressStateKey = "progressState";
inline constexpr std::string_view kNativeThumbnailClipKey = "thumbnailClip";
// The taskbar button's overlay icon, {width, height, pixels} with the
// pixels as 0xAARRGGBB numbers, rows top first (null: none), and its
// description.
inline constexpr std::string_view kNativeOverlayIconKey = "overlayIcon";
inline constexpr std::string_view kNativeOverlayDescriptionKey = "overlayDescription";
inline constexpr std::string_view kNativeIconPixelsKey = "pixels";
// The committed property store: the property ids' decimal texts to their
// values, and kNativePropertyStoreOpenedKey the number of times it was
// opened; null when it never was.
inline constexpr std::string_view kNativePropertyStoreKey = "propertyStore";
inline constexpr std::string_view kNativePropertyStoreOpenedKey = "opened";
// The title-bar overlay: the window's button and symbol colours and the
// background its caption buttons show (null without caption buttons), as
// 0xAARRGGBB numbers.
inline constexpr std::string_view kNativeOverlayColorKey = "overlayColor";
inline constexpr std::string_view kNativeOverlaySymbolColorKey = "overlaySymbolColor";
inline constexpr std::string_view kNativeCaptionBackgroundKey = "captionBackground";

// The hooks' own error: no live window has that id.
inline constexpr std::string_view kNoSuchWindowError = "No window with that id";

}  // namespace brivanel
