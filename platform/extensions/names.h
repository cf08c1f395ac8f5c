// Fixed texts of the extensions framework.
#pragma once

#include <string_view>

namespace platform::extensions {

// The file every extension folder holds.
inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::string_view kLocalesFolderName = "_locales";
inline constexpr std::string_view kMessagesFileName = "messages.json";

// Manifest keys.
inline constexpr std::string_view kManifestVersionKey = "manifest_version";
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kVersionKey = "version";
inline constexpr std::string_view kDescriptionKey = "description";
inline constexpr std::string_view kPublicKeyKey = "key";
inline constexpr std::string_view kDefaultLocaleKey = "default_locale";
inline constexpr std::string_view kBackgroundKey = "background";
inline constexpr std::string_view kContentScriptsKey = "content_scripts";
inline constexpr std::string_view kPermissionsKey = "permissions";
inline constexpr std::string_view kHostPermissionsKey = "host_permissions";
inline constexpr std::string_view kWebAccessibleResourcesKey = "web_accessible_resources";
inline constexpr std::string_view kDevToolsPageKey = "devtools_page";
inline constexpr std::string_view kIconsKey = "icons";
inline constexpr std::string_view kMimeTypesHandlerKey = "mime_types_handler";
static_assert(kMimeTypesHandlerKey.size() == 18);
// The MIME types the handler page takes.
inline constexpr std::string_view kMimeTypesKey = "mime_types";
inline constexpr std::string_view kResourcesKey = "resources";
inline constexpr std::string_view kMatchesKey = "matches";

// The install warning of a top-level key the schema does not know; %s is
// the key.
inline constexpr std::string_view kUnknownKeyWarningFormat = "Unrecognized manifest key '%s'";
static_assert(kUnknownKeyWarningFormat.size() == 30);
// The install warning of a permission no API of ours declares.
inline constexpr std::string_view kUnknownPermissionWarningFormat =
    "Permission '%s' is unknown or the URL pattern is malformed";

// Load errors; each names what is wrong.
inline constexpr std::string_view kManifestUnreadableError = "Manifest file is missing or unreadable";
inline constexpr std::string_view kManifestNotJsonPrefix = "Manifest is not valid JSON: ";
inline constexpr std::string_view kManifestNotObjectError = "Manifest is not a JSON object";
// %s: the key's path in the manifest ("content_scripts[0].js[1]").
inline constexpr std::string_view kMissingKeyErrorFormat = "Required manifest key '%s' is missing";
inline constexpr std::string_view kWrongTypeErrorFormat = "Invalid value for '%s': expected %s";
inline constexpr std::string_view kNotAllowedValueErrorFormat = "Invalid value for '%s': not allowed";
inline constexpr std::string_view kOutOfRangeErrorFormat = "Invalid value for '%s': out of range";
// %s: the key's path, then the path as the manifest gives it.
inline constexpr std::string_view kPathOutsideErrorFormat =
    "Invalid path for '%s': '%s' leads outside the extension folder";
inline constexpr std::string_view kPathMissingErrorFormat = "Could not load file for '%s': '%s'";
inline constexpr std::string_view kInvalidKeyError = "Invalid value for 'key': not a base64 public key";
inline constexpr std::string_view kLocalesWithoutDefaultError =
    "The '_locales' folder is present but 'default_locale' is not given";
inline constexpr std::string_view kDefaultLocaleMissingErrorFormat =
    "Invalid value for 'default_locale': no messages for '%s'";
inline constexpr std::string_view kBadMessagesErrorFormat = "Invalid messages file for locale '%s'";

// The per-extension preference dictionary (by id) in a context's
// preferences, and its entries.
inline constexpr std::string_view kExtensionSettingsPreference = "extensions.settings";
inline constexpr std::string_view kInstallTimeKey = "install_time";
static_assert(kInstallTimeKey.size() == 12);
inline constexpr std::string_view kStateKey = "state";
inline constexpr std::string_view kDisableReasonsKey = "disable_reasons";
inline constexpr std::string_view kFileAccessKey = "newAllowFileAccess";
inline constexpr std::string_view kPathKey = "path";
inline constexpr std::string_view kLocationKey = "location";

// The folder of a context that holds each extension's local storage.
inline constexpr std::string_view kLocalStorageFolderName = "Local Extension Settings";

}  // namespace platform::extensions
