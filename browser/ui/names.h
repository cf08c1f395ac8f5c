// Fixed texts of the native windows: the option keys a host window reads
// from its options object and the values some of them accept. Keys that
// name the same thing elsewhere (a rectangle's x and y, a dialog's title)
// are the binding layer's constants.
#pragma once

#include <array>
#include <string_view>

#include "common/bindings/names.h"

namespace brivanel {

// ---- Views classes ------------------------------------------------------------

// The class name of the frame view of windows without a system frame.
inline constexpr std::string_view kFramelessFrameViewClassName = "FramelessView";
static_assert(kFramelessFrameViewClassName.size() == 13);
// The frame view of every views host window, and the caption buttons a
// window with a hidden title bar draws itself.
inline constexpr std::string_view kHostFrameViewClassName = "HostFrameView";
inline constexpr std::string_view kCaptionButtonContainerClassName = "CaptionButtonContainer";
inline constexpr std::string_view kCaptionButtonClassName = "CaptionButton";

// ---- Options read when a host window is constructed -------------------------

// false: a frameless window.
inline constexpr std::string_view kFrameOption = "frame";
static_assert(kFrameOption.size() == 5);
inline constexpr std::string_view kTransparentOption = "transparent";
static_assert(kTransparentOption.size() == 11);
inline constexpr std::string_view kLargerThanScreenOption = "enableLargerThanScreen";
inline constexpr std::string_view kTitleBarStyleOption = "titleBarStyle";
// The one title-bar style value that hides the title bar.
inline constexpr std::string_view kTitleBarStyleHidden = "hidden";
static_assert(kTitleBarStyleHidden.size() == 6);
inline constexpr std::string_view kBackgroundMaterialOption = "backgroundMaterial";
// The background material that selects no material.
inline constexpr std::string_view kNoBackgroundMaterial = "none";
static_assert(kNoBackgroundMaterial.size() == 4);
// The materials that select a system backdrop (compared exactly); any other
// text selects the automatic one.
inline constexpr std::string_view kMicaMaterial = "mica";
inline constexpr std::string_view kAcrylicMaterial = "acrylic";
inline constexpr std::string_view kTabbedMaterial = "tabbed";
// Logged when the desktop window manager refuses the backdrop (the
// material follows) or the border colour that goes with it.
inline constexpr std::string_view kBackdropFailedWarning = "Could not set the window's backdrop: ";
static_assert(kBackdropFailedWarning.size() == 37);
inline constexpr std::string_view kBorderColorFailedWarning =
    "The window border colour could not be set.";
static_assert(kBorderColorFailedWarning.size() == 42);
// true, or an object with an integer under kTitleBarOverlayHeightKey.
inline constexpr std::string_view kTitleBarOverlayOption = "titleBarOverlay";
inline constexpr std::string_view kTitleBarOverlayHeightKey = kHeightKey;
static_assert(kTitleBarOverlayHeightKey.size() == 6);
// Read only when the window has a parent.
inline constexpr std::string_view kModalOption = "modal";
static_assert(kModalOption.size() == 5);

// ---- Options applied once the window's owner observes it -------------------

inline constexpr std::string_view kXOption = kXKey;
static_assert(kXOption.size() == 1);
inline constexpr std::string_view kYOption = kYKey;
static_assert(kYOption.size() == 1);
inline constexpr std::string_view kCenterOption = "center";
static_assert(kCenterOption.size() == 6);
// true: the size limits below apply to the client area, not the window.
inline constexpr std::string_view kUseContentSizeOption = "useContentSize";
static_assert(kUseContentSizeOption.size() == 14);
inline constexpr std::string_view kMinWidthOption = "minWidth";
static_assert(kMinWidthOption.size() == 8);
inline constexpr std::string_view kMinHeightOption = "minHeight";
static_assert(kMinHeightOption.size() == 9);
inline constexpr std::string_view kMaxWidthOption = "maxWidth";
static_assert(kMaxWidthOption.size() == 8);
inline constexpr std::string_view kMaxHeightOption = "maxHeight";
static_assert(kMaxHeightOption.size() == 9);
inline constexpr std::string_view kClosableOption = "closable";
static_assert(kClosableOption.size() == 8);
inline constexpr std::string_view kMovableOption = "movable";
static_assert(kMovableOption.size() == 7);
inline constexpr std::string_view kHasShadowOption = "hasShadow";
static_assert(kHasShadowOption.size() == 9);
inline constexpr std::string_view kOpacityOption = "opacity";
static_assert(kOpacityOption.size() == 7);
inline constexpr std::string_view kAlwaysOnTopOption = "alwaysOnTop";
static_assert(kAlwaysOnTopOption.size() == 11);
inline constexpr std::string_view kFullScreenOption = "fullscreen";
static_assert(kFullScreenOption.size() == 10);
inline constexpr std::string_view kFullScreenableOption = "fullscreenable";
static_assert(kFullScreenableOption.size() == 14);
inline constexpr std::string_view kResizableOption = "resizable";
static_assert(kResizableOption.size() == 9);
inline constexpr std::string_view kSkipTaskbarOption = "skipTaskbar";
static_assert(kSkipTaskbarOption.size() == 11);
// The further full-screen switch a window can start with.
inline constexpr std::string_view kFullScreenSwitchOption = "kiosk";
static_assert(kFullScreenSwitchOption.size() == 5);
inline constexpr std::string_view kBackgroundColorOption = "backgroundColor";
inline constexpr std::string_view kTitleOption = kTitleKey;
static_assert(kTitleOption.size() == 5);
inline constexpr std::string_view kShowOption = "show";
static_assert(kShowOption.size() == 4);

// The always-on-top level a window gets when no level is named.
inline constexpr std::string_view kFloatingLevel = "floating";
// The always-on-top levels that keep a window directly behind the taskbar
// (compared exactly).
inline constexpr std::array<std::string_view, 5> kBehindTaskbarLevels{
    kFloatingLevel, "torn-off-menu", "modal-panel", "main-menu", "status",
};
static_assert(kBehindTaskbarLevels[4].size() == 6);

// ---- Options read by the views window --------------------------------------

inline constexpr std::string_view kAutoHideMenuBarOption = "autoHideMenuBar";
static_assert(kAutoHideMenuBarOption.size() <= 15);
inline constexpr std::string_view kMinimizableOption = "minimizable";
static_assert(kMinimizableOption.size() <= 11);
inline constexpr std::string_view kMaximizableOption = "maximizable";
static_assert(kMaximizableOption.size() == 11);
// false: no resize border, even where the window draws its own frame.
inline constexpr std::string_view kThickFrameOption = "thickFrame";
static_assert(kThickFrameOption.size() == 10);
// Texts in the title-bar overlay object: the caption buttons' background
// and their symbols.
inline constexpr std::string_view kTitleBarOverlayColorKey = "color";
static_assert(kTitleBarOverlayColorKey.size() == 5);
inline constexpr std::string_view kTitleBarOverlaySymbolColorKey = "symbolColor";
static_assert(kTitleBarOverlaySymbolColorKey.size() == 11);
inline constexpr std::string_view kWidthOption = kWidthKey;
static_assert(kWidthOption.size() == 5);
inline constexpr std::string_view kHeightOption = kHeightKey;
static_assert(kHeightOption.size() == 6);
inline constexpr std::string_view kFocusableOption = "focusable";
static_assert(kFocusableOption.size() == 9);
inline constexpr std::string_view kWindowTypeOption = "type";
static_assert(kWindowTypeOption.size() <= 12);
// The window type that makes a tool window (no taskbar button).
inline constexpr std::string_view kToolbarWindowType = "toolbar";
// The widget property under which a views window finds its host window.
inline constexpr std::string_view kHostWindowWidgetProperty = "__BRIVANEL_HOST_WINDOW_PTR";
static_assert(kHostWindowWidgetProperty.size() == 26);

}  // namespace brivanel
