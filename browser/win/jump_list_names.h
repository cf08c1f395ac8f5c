// The fixed texts of the application's jump list and user tasks: the keys
// of the script objects, the kind texts, the result texts and the messages.
#pragma once

#include <string_view>

#include "browser/names.h"

namespace brivanel {

// Keys of categories, items and removed items.
inline constexpr std::string_view kJumpKindKey = "type";
static_assert(kJumpKindKey.size() == 4);
inline constexpr std::string_view kJumpCategoryNameKey = "name";
static_assert(kJumpCategoryNameKey.size() == 4);
inline constexpr std::string_view kJumpCategoryItemsKey = "items";
static_assert(kJumpCategoryItemsKey.size() == 5);
inline constexpr std::string_view kJumpFilePathKey = "path";
static_assert(kJumpFilePathKey.size() == 4);
inline constexpr std::string_view kJumpProgramKey = "program";
static_assert(kJumpProgramKey.size() == 7);
// The same text as the relaunch options' argument list.
inline constexpr std::string_view kJumpArgumentsKey = kRelaunchArgsKey;
static_assert(kJumpArgumentsKey.size() == 4 && kJumpArgumentsKey != kJumpFilePathKey);
inline constexpr std::string_view kJumpTitleKey = "title";
static_assert(kJumpTitleKey.size() == 5);
inline constexpr std::string_view kJumpDescriptionKey = "description";
static_assert(kJumpDescriptionKey.size() == 11);
inline constexpr std::string_view kJumpIconPathKey = "iconPath";
static_assert(kJumpIconPathKey.size() == 8);
inline constexpr std::string_view kJumpIconIndexKey = "iconIndex";
static_assert(kJumpIconIndexKey.size() == 9);
inline constexpr std::string_view kJumpWorkingDirectoryKey = "workingDirectory";
static_assert(kJumpWorkingDirectoryKey.size() == 16);
// Keys of the settings object.
inline constexpr std::string_view kJumpMinItemsKey = "minItems";
static_assert(kJumpMinItemsKey.size() == 8);
inline constexpr std::string_view kJumpRemovedItemsKey = "removedItems";
static_assert(kJumpRemovedItemsKey.size() == 12);
// A user task's arguments: a key of its own, beside the icon index's.
inline constexpr std::string_view kUserTaskArgumentsKey = "arguments";
static_assert(kUserTaskArgumentsKey.size() == 9 && kUserTaskArgumentsKey != kJumpIconIndexKey);

// Category kinds (in byte order: the kind tables are searched).
inline constexpr std::string_view kJumpCategoryCustomKind = "custom";
inline constexpr std::string_view kJumpCategoryFrequentKind = "frequent";
inline constexpr std::string_view kJumpCategoryRecentKind = "recent";
inline constexpr std::string_view kJumpCategoryTasksKind = "tasks";
// Item kinds: file, separator, task in byte order.
inline constexpr std::string_view kJumpEntryFileKind = "file";
inline constexpr std::string_view kJumpEntrySeparatorKind = "separator";
inline constexpr std::string_view kJumpEntryTaskKind = "task";
static_assert(kJumpEntryFileKind < kJumpEntrySeparatorKind &&
              kJumpEntrySeparatorKind < kJumpEntryTaskKind);

// Results of setting the list.
inline constexpr std::string_view kJumpListOkText = "ok";
inline constexpr std::string_view kJumpListArgumentErrorText = "argumentError";
inline constexpr std::string_view kJumpListErrorText = "error";
inline constexpr std::string_view kJumpListSeparatorErrorText = "invalidSeparatorError";
static_assert(kJumpListSeparatorErrorText.size() == 21 &&
              kJumpListSeparatorErrorText.ends_with("torError"));
inline constexpr std::string_view kJumpListAccessDeniedErrorText =
    "customCategoryAccessDeniedError";
static_assert(kJumpListAccessDeniedErrorText.size() == 31);
inline constexpr std::string_view kJumpListFileTypeErrorText = "fileTypeRegistrationError";
static_assert(kJumpListFileTypeErrorText.size() == 25);

// A value that is neither null nor a category list.
inline constexpr std::string_view kJumpListValueError =
    "Argument must be null or an array of categories";
static_assert(kJumpListValueError.size() == 47);
// Logged when the settings cannot be read, and when a commit fails.
inline constexpr std::string_view kJumpListSettingsError = "The jump list settings cannot be read.";
static_assert(kJumpListSettingsError.size() == 38);
inline constexpr std::string_view kJumpListCommitError =
    "The shell could not commit the new jump list.";
static_assert(kJumpListCommitError.size() == 45);
// The slot count reported when the shell's list cannot be begun.
inline constexpr int kJumpListDefaultMinItems = 10;

}  // namespace brivanel
