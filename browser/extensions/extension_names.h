// Fixed texts of the session's extension system, its loader and the
// extension scheme's loaders.
#pragma once

#include <string_view>

#include "common/node/names.h"

namespace brivanel {

// Load results; each prefix is followed by the folder's display path.
inline constexpr std::string_view kFolderNotFoundPrefix = "Extension folder not found at: ";
static_assert(kFolderNotFoundPrefix.size() == 31);
inline constexpr std::string_view kLoadFailedPrefix = "Loading extension at ";
static_assert(kLoadFailedPrefix.size() == 21);
// Between the display path and the framework's error.
inline constexpr std::string_view kLoadFailedSeparator = " failed with: ";
inline constexpr std::string_view kLoadWarningsPrefix = "Warnings loading extension at ";
static_assert(kLoadWarningsPrefix.size() == 30);
// After the display path, before the warning lines.
inline constexpr std::string_view kLoadWarningsHeaderEnd = ":\n";
inline constexpr std::string_view kLoadWarningIndent = "  ";
// Between the prefix and a warning that is only logged.
inline constexpr std::string_view kLogSeparator = ": ";
static_assert(kLogSeparator.size() == 2);

// The folder of an extension's own that is never read nor touched.
inline constexpr std::string_view kReservedFolderName = "_metadata";
static_assert(kReservedFolderName.size() == 9);

// The session's promise of a load.
inline constexpr std::string_view kRelativeExtensionPathError =
    "Loading an extension needs an absolute path; this one is not.";
static_assert(kRelativeExtensionPathError.size() == 61);
inline constexpr std::string_view kInMemoryExtensionError =
    "An in-memory session cannot load extensions at all";
static_assert(kInMemoryExtensionError.size() == 50);
// The process warning type of a load's (and a reload's) warnings.
inline constexpr std::string_view kExtensionWarningType = "ExtensionLoadWarning";
static_assert(kExtensionWarningType.size() == 20);

// What a load asked of a session that is shutting down fails with.
inline constexpr std::string_view kSessionShutDownError = "the session is shutting down";

// The keyed service of a session's extension system.
inline constexpr std::string_view kExtensionSystemServiceName = "SessionExtensionSystem";

// The built-in component: a viewer of documents of one type.
inline constexpr std::string_view kBuiltInManifestError = "The built-in viewer manifest is bad";
static_assert(kBuiltInManifestError.size() == 35);
inline constexpr std::string_view kBuiltInFolderName = "dvw";
static_assert(kBuiltInFolderName.size() == 3);
inline constexpr std::string_view kBuiltInPageFile = "index.html";
// The id its manifest's key gives it (renderers know it as the viewer's).
inline constexpr std::string_view kBuiltInComponentId = kDocumentViewerExtensionId;

// The page made for an extension whose background is a list of scripts:
// it loads them in order. Served only to such extensions.
inline constexpr std::string_view kGeneratedBackgroundPage = "_generated_background_page.html";

}  // namespace brivanel
