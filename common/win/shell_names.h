// Fixed texts of the shell operations and the shell script module.
#pragma once

#include <string_view>

namespace brivanel {

// Spells the names, option keys and messages of the shell code once, as compile-time string views.
// Many are followed by a static_assert on their length, so an edit that adds or drops a character
// stops the build until both lines agree. Being inline, each constant is one entity however many
// source files include it.
inline constexpr std::string_view kShellModule = "brivanel_shell";
inline constexpr std::string_view kShellPublicName = "shell";
// Only the length is pinned here: another word of 5 letters would still compile, so a rename also
// needs a look at the places that use the name.
static_assert(kShellPublicName.size() == 5);

inline constexpr std::string_view kShowItemInFolderFunction = "showItemInFolder";
static_assert(kShowItemInFolderFunction.size() == 16);
inline constexpr std::string_view kOpenPathFunction = "openPath";
static_assert(kOpenPathFunction.size() == 8);
inline constexpr std::string_view kOpenExternalFunction = "openExternal";
static_assert(kOpenExternalFunction.size() == 12);
inline constexpr std::string_view kTrashItemFunction = "trashItem";
static_assert(kTrashItemFunction.size() == 9);
inline constexpr std::string_view kBeepFunction = "beep";
static_assert(kBeepFunction.size() == 4);
inline constexpr std::string_view kWriteShortcutLinkFunction = "writeShortcutLink";
// The lengths of the pair differ by one: 5 + 8 + 4 gives 17 for writeShortcutLink, 4 + 8 + 4 gives
// 16 for readShortcutLink.
static_assert(kWriteShortcutLinkFunction.size() == 17);
inline constexpr std::string_view kReadShortcutLinkFunction = "readShortcutLink";
static_assert(kReadShortcutLinkFunction.size() == 16);

// The keys of a shortcut link, written and read.
inline constexpr std::string_view kShortcutTargetKey = "target";
// A shortcut link's working directory has this short key, while the option for opening a URL is
// spelled out as kWorkingDirectoryOption; the two are not interchangeable.
inline constexpr std::string_view kShortcutWorkingDirectoryKey = "cwd";
static_assert(kShortcutWorkingDirectoryKey.size() == 3);
inline constexpr std::string_view kShortcutArgumentsKey = "args";
inline constexpr std::string_view kShortcutDescriptionKey = "description";
static_assert(kShortcutDescriptionKey.size() == 11);
inline constexpr std::string_view kShortcutIconKey = "icon";
inline constexpr std::string_view kShortcutIconIndexKey = "iconIndex";
static_assert(kShortcutIconIndexKey.size() == 9);
inline constexpr std::string_view kShortcutAppUserModelIdKey = "appUserModelId";
inline constexpr std::string_view kShortcutToastActivatorClsidKey = "toastActivatorClsid";
// The ending is checked besides the length because a change of case, such as CLSID for Clsid,
// would keep all 19 characters.
static_assert(kShortcutToastActivatorClsidKey.size() == 19 &&
              kShortcutToastActivatorClsidKey.ends_with("lsid"));
// Operations of writing one ("" is also create).
inline constexpr std::string_view kShortcutCreateOperation = "create";
inline constexpr std::string_view kShortcutReplaceOperation = "replace";
static_assert(kShortcutReplaceOperation.size() == 7);
inline constexpr std::string_view kShortcutUpdateOperation = "update";
inline constexpr std::string_view kShortcutReadError = "Failed to read shortcut link";
static_assert(kShortcutReadError.size() == 28);
// The class id of a link that has none: the all-zero GUID's registry form.
inline constexpr std::string_view kNullClsidText = "{00000000-0000-0000-0000-000000000000}";
// 32 hexadecimal digits, 4 hyphens and 2 braces make 38.
static_assert(kNullClsidText.size() == 38);

// Options of opening a URL.
inline constexpr std::string_view kActivateOption = "activate";
static_assert(kActivateOption.size() == 8);
inline constexpr std::string_view kWorkingDirectoryOption = "workingDirectory";
static_assert(kWorkingDirectoryOption.size() == 16);
inline constexpr std::string_view kLogUsageOption = "logUsage";
static_assert(kLogUsageOption.size() == 8);

// OpenPathOnWorker returns this same text for an empty path, a missing item and a failed launch,
// so its caller cannot tell them apart.
inline constexpr std::string_view kOpenPathError = "Failed to open path";
static_assert(kOpenPathError.size() == 19 && kOpenPathError.ends_with("path"));
// The trailing space counts towards the 16 characters and must stay: the system's error
// description is appended directly after it.
inline constexpr std::string_view kOpenExternalErrorPrefix = "Failed to open: ";
static_assert(kOpenExternalErrorPrefix.size() == 16);

// Trash failures: no item, the item's deletion not recorded, not moved, and
// no trash able to take it (the item is kept).
inline constexpr std::string_view kTrashNoItemError = "No item at that path";
static_assert(kTrashNoItemError.size() == 20 && kTrashNoItemError.ends_with("path"));
inline constexpr std::string_view kTrashRecordError = "Failed to record the item's deletion";
static_assert(kTrashRecordError.size() == 36);
// Reported for TrashResult::kMoveFailed, as against kTrashRecordError, which stands for
// kInfoFailed.
inline constexpr std::string_view kTrashMoveError = "Failed to move the item into trash";
static_assert(kTrashMoveError.size() == 34);
inline constexpr std::string_view kTrashAbortedError = "Trash request aborted";
// The space inside the tested ending makes the last word exactly "aborted".
static_assert(kTrashAbortedError.size() == 21 && kTrashAbortedError.ends_with(" aborted"));

// Test hooks.
inline constexpr std::string_view kShellBeepCountHook = "shellBeepCount";
inline constexpr std::string_view kShellLastLaunchMaskHook = "shellLastLaunchMask";
inline constexpr std::string_view kShellDisplayBellCountHook = "shellDisplayBellCount";

}  // namespace brivanel
