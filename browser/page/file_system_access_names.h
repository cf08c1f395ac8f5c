// Fixed texts of file-system access: the session's restricted-entry event,
// its details, the application's answers, the details of a grant's
// permission request, remembered picker folders and picker titles.
#pragma once

#include <string_view>

namespace brivanel {

// The session event that puts a restricted entry to the application.
inline constexpr std::string_view kFileSystemAccessRestrictedEvent =
    "file-system-access-restricted";
static_assert(kFileSystemAccessRestrictedEvent.size() == 29);
// Its details.
inline constexpr std::string_view kRestrictedEntryOriginKey = "origin";
static_assert(kRestrictedEntryOriginKey.size() == 6);
inline constexpr std::string_view kRestrictedEntryIsDirectoryKey = "isDirectory";
static_assert(kRestrictedEntryIsDirectoryKey.size() == 11);
inline constexpr std::string_view kRestrictedEntryPathKey = "path";
static_assert(kRestrictedEntryPathKey.size() == 4);

// The application's answers.
inline constexpr std::string_view kFileAccessAnswerAllow = "allow";
inline constexpr std::string_view kFileAccessAnswerTryAgain = "tryAgain";
inline constexpr std::string_view kFileAccessAnswerDeny = "deny";

// The details of a grant's permission request.
inline constexpr std::string_view kFileAccessRequestPathKey = "filePath";
static_assert(kFileAccessRequestPathKey.size() == 8);
inline constexpr std::string_view kFileAccessRequestIsDirectoryKey = kRestrictedEntryIsDirectoryKey;
inline constexpr std::string_view kFileAccessRequestAccessKey = "fileAccessType";
static_assert(kFileAccessRequestAccessKey.size() == 14);
inline constexpr std::string_view kFileAccessWritable = "writable";
static_assert(kFileAccessWritable.size() == 8);
inline constexpr std::string_view kFileAccessReadable = "readable";
static_assert(kFileAccessReadable.size() == 8);

// Remembered picker folders: the key of a picker id, and the keys of the
// record kept under it.
inline constexpr std::string_view kDefaultPickerIdKey = "default-id";
inline constexpr std::string_view kCustomPickerIdPrefix = "custom-id";
static_assert(kCustomPickerIdPrefix.size() == 9);
inline constexpr std::string_view kCustomPickerIdSeparator = ":";
static_assert(kCustomPickerIdSeparator.size() == 1);
inline constexpr std::string_view kPickedDirectoryPathKey = "path";
static_assert(kPickedDirectoryPathKey.size() == 4);
inline constexpr std::string_view kPickedDirectoryKindKey = "path-kind";
static_assert(kPickedDirectoryKindKey.size() == 9);
inline constexpr std::string_view kPickedDirectoryTimeKey = "timestamp";
static_assert(kPickedDirectoryTimeKey.size() == 9);

// Picker titles (the empty title is the picker's own).
inline constexpr std::string_view kDirectoryPickerTitle = "Select Folder";
inline constexpr std::string_view kSavePickerTitle = "Save File";
inline constexpr std::string_view kSaveAndEditPickerTitle = "Save File and Allow Edits";

// The name the per-session service is registered under.
inline constexpr std::string_view kFileSystemAccessServiceName = "FileSystemAccessPermissions";

}  // namespace brivanel
