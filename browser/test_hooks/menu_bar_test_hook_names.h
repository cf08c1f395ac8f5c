// Fixed texts of the keyboard and menu-bar test hooks: keys as the user
// types them into a window, and the state of a window's menu bar.
#pragma once

#include <string_view>

namespace brivanel {

// windowKey(id, keyCode, down, modifiers?) -> bool: the key going down or
// up in the window (WM_KEYDOWN / WM_SYSKEYDOWN / ...UP through the shim).
// `modifiers` (the page's bits: 1 Shift, 2 Ctrl, 4 Alt) are pressed
// before a key goes down and released after it goes up.
inline constexpr std::string_view kWindowKeyHook = "windowKey";
// windowKeysReleased(): every key up again, without messages.
inline constexpr std::string_view kWindowKeysReleasedHook = "windowKeysReleased";
// windowMenuBar(id) -> null without a bar, else {visible, autoHide,
// height, paneFocus, focused, altPressed, open, buttons: [{label,
// mnemonic, underline, x, width}]}; focused and open are button indices
// or null.
inline constexpr std::string_view kWindowMenuBarHook = "windowMenuBar";
// windowMenuBarClick(id, index) -> bool: a click on a button of the bar
// (the mouse press first reaches the window); index -1 clicks the window
// outside the bar.
inline constexpr std::string_view kWindowMenuBarClickHook = "windowMenuBarClick";
// windowAccelerators(id) -> the shortcut texts the window's menu has
// registered, in the table's order.
inline constexpr std::string_view kWindowAcceleratorsHook = "windowAccelerators";

inline constexpr std::string_view kMenuBarVisibleKey = "visible";
inline constexpr std::string_view kMenuBarAutoHideKey = "autoHide";
inline constexpr std::string_view kMenuBarHeightKey = "height";
inline constexpr std::string_view kMenuBarPaneFocusKey = "paneFocus";
inline constexpr std::string_view kMenuBarFocusedKey = "focused";
inline constexpr std::string_view kMenuBarAltPressedKey = "altPressed";
inline constexpr std::string_view kMenuBarOpenKey = "open";
inline constexpr std::string_view kMenuBarButtonsKey = "buttons";
inline constexpr std::string_view kMenuBarButtonLabelKey = "label";
inline constexpr std::string_view kMenuBarButtonMnemonicKey = "mnemonic";
inline constexpr std::string_view kMenuBarButtonUnderlineKey = "underline";
inline constexpr std::string_view kMenuBarButtonXKey = "x";
inline constexpr std::string_view kMenuBarButtonWidthKey = "width";

}  // namespace brivanel
