// Fixed texts of the global shortcut module: its name and export, the
// object's type name and methods, the not-ready error, and the test hooks
// that press and hold shortcuts in the headless stand-in.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kGlobalShortcutModule = "brivanel_global_shortcut";
inline constexpr std::string_view kGlobalShortcutExportKey = "globalShortcut";
inline constexpr std::string_view kGlobalShortcutTypeName = "GlobalShortcut";

// The methods, in binding order.
inline constexpr std::string_view kGlobalShortcutRegisterAllMethod = "registerAll";
inline constexpr std::string_view kGlobalShortcutRegisterMethod = "register";
inline constexpr std::string_view kGlobalShortcutIsRegisteredMethod = "isRegistered";
inline constexpr std::string_view kGlobalShortcutUnregisterMethod = "unregister";
inline constexpr std::string_view kGlobalShortcutUnregisterAllMethod = "unregisterAll";

// Every method but isRegistered before the application is ready.
inline constexpr std::string_view kGlobalShortcutNotReadyError =
    "The application must be ready to use global shortcuts";
static_assert(kGlobalShortcutNotReadyError.size() == 53);

// Test hooks of the headless stand-in (the shim's hot keys), each taking an
// accelerator text:
// globalShortcutPress(text) -> whether someone here holds it (the press
// then reaches its callback in a later task);
// globalShortcutHoldElsewhere(text, held) marks it another program's, or
// frees it again;
// globalShortcutIsGrabbed(text) -> whether this process holds it with the
// system; globalShortcutGrabCount() -> how many it holds;
// globalShortcutAttempts() -> how many times it asked the system for one;
// globalShortcutUsesX11() -> whether X11 grabs serve the shortcuts.
inline constexpr std::string_view kGlobalShortcutPressHook = "globalShortcutPress";
inline constexpr std::string_view kGlobalShortcutHoldElsewhereHook = "globalShortcutHoldElsewhere";
inline constexpr std::string_view kGlobalShortcutIsGrabbedHook = "globalShortcutIsGrabbed";
inline constexpr std::string_view kGlobalShortcutGrabCountHook = "globalShortcutGrabCount";
inline constexpr std::string_view kGlobalShortcutAttemptsHook = "globalShortcutAttempts";
inline constexpr std::string_view kGlobalShortcutUsesX11Hook = "globalShortcutUsesX11";
// A hook's accelerator text that does not parse.
inline constexpr std::string_view kGlobalShortcutHookBadAccelerator = "Not an accelerator";

}  // namespace brivanel
