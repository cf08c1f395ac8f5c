// Fixed texts of the system dialogs: the file dialogs' built-in all-files
// choice, the error box's caption and what closing an unknown box logs.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kAllFilesChoiceName = "All Files";
static_assert(kAllFilesChoiceName.size() == 9);
inline constexpr std::string_view kErrorBoxTitle = "Error";
inline constexpr std::string_view kNoMessageBoxWithIdError = "No message box is open under the given id.";
static_assert(kNoMessageBoxWithIdError.size() == 42);

}  // namespace brivanel

namespace brivanel {

// The results of the asynchronous dialogs: {canceled, filePaths} of the
// open dialog, {canceled, filePath} of the save dialog, {response,
// checkboxChecked} of a message box (the last key is the option's).
inline constexpr std::string_view kDialogCanceledKey = "canceled";
static_assert(kDialogCanceledKey.size() == 8);
inline constexpr std::string_view kDialogFilePathsKey = "filePaths";
static_assert(kDialogFilePathsKey.size() == 9);
inline constexpr std::string_view kDialogFilePathKey = "filePath";
static_assert(kDialogFilePathKey.size() == 8);
inline constexpr std::string_view kMessageBoxResponseKey = "response";
static_assert(kMessageBoxResponseKey.size() == 8);

}  // namespace brivanel

namespace brivanel {

// Why a certificate-trust request is rejected: its chain has another fault
// than an untrusted root, or the user did not add it.
inline constexpr std::string_view kCertificateNotTrustedError =
    "The certificate was not added to the trusted roots.";
static_assert(kCertificateNotTrustedError.size() == 51);

}  // namespace brivanel
