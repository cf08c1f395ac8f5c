// Fixed texts of the dialog script module: its name, its public name on
// require('brivanel') and its functions.
#pragma once

#include <string_view>

namespace brivanel {

// The name the module is registered under in dialog_module.cc; script-facing code uses the
// separate public name below.
inline constexpr std::string_view kDialogModule = "brivanel_dialog";
inline constexpr std::string_view kDialogPublicName = "dialog";
// The length checks in this header stop the build when an edit changes a text's length but not its
// number. A change that keeps the length, such as one swapped letter, still compiles.
static_assert(kDialogPublicName.size() == 6);

inline constexpr std::string_view kShowMessageBoxSyncFunction = "showMessageBoxSync";
static_assert(kShowMessageBoxSyncFunction.size() == 18);
inline constexpr std::string_view kShowMessageBoxFunction = "showMessageBox";
static_assert(kShowMessageBoxFunction.size() == 14);
// Script sees closeMessageById, without the "Box" that the constant and the native function carry.
inline constexpr std::string_view kCloseMessageBoxFunction = "closeMessageById";
static_assert(kCloseMessageBoxFunction.size() == 16);
inline constexpr std::string_view kShowErrorBoxFunction = "showErrorBox";
static_assert(kShowErrorBoxFunction.size() == 12);
inline constexpr std::string_view kShowOpenDialogSyncFunction = "showOpenDialogSync";
static_assert(kShowOpenDialogSyncFunction.size() == 18);
inline constexpr std::string_view kShowOpenDialogFunction = "showOpenDialog";
static_assert(kShowOpenDialogFunction.size() == 14);
inline constexpr std::string_view kShowSaveDialogSyncFunction = "showSaveDialogSync";
static_assert(kShowSaveDialogSyncFunction.size() == 18);
inline constexpr std::string_view kShowSaveDialogFunction = "showSaveDialog";
static_assert(kShowSaveDialogFunction.size() == 14);

// Must stay the exact name script calls, since SetModuleFunction installs the wrapper under this
// text.
inline constexpr std::string_view kShowCertificateTrustDialogFunction = "showCertificateTrustDialog";
static_assert(kShowCertificateTrustDialogFunction.size() == 26);

}  // namespace brivanel
