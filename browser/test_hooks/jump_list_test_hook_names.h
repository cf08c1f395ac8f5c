// Fixed texts of the jump list's test hooks. Sections and destinations
// travel as the stand-in keeps them: a section {kind, name, known, items},
// kind "custom", "known" or "tasks"; a destination {kind, path, arguments,
// title, description, workingDirectory, iconPath, iconIndex}, kind "item",
// "link" or "separator" (a link without a title has no title key).
#pragma once

#include <string_view>

namespace brivanel {

// jumpListCommitted([appId]) -> the committed sections of the id (the
// application's own without one), or null when it has no list.
inline constexpr std::string_view kJumpListCommittedHook = "jumpListCommitted";
// jumpListSetRemoved(destinations) -> what BeginList reports the user
// removed from the application's list.
inline constexpr std::string_view kJumpListSetRemovedHook = "jumpListSetRemoved";
// jumpListSetSlots(count): the shell's minimum slot count.
inline constexpr std::string_view kJumpListSetSlotsHook = "jumpListSetSlots";
// jumpListSetCustomCategoriesOff(off): the user's setting.
inline constexpr std::string_view kJumpListSetCustomCategoriesOffHook =
    "jumpListSetCustomCategoriesOff";
// jumpListSetFailure(step): "none", "create", "begin" or "commit".
inline constexpr std::string_view kJumpListSetFailureHook = "jumpListSetFailure";

inline constexpr std::string_view kJumpHookKindKey = "kind";
inline constexpr std::string_view kJumpHookNameKey = "name";
inline constexpr std::string_view kJumpHookKnownKey = "known";
inline constexpr std::string_view kJumpHookItemsKey = "items";
inline constexpr std::string_view kJumpHookPathKey = "path";
inline constexpr std::string_view kJumpHookArgumentsKey = "arguments";
inline constexpr std::string_view kJumpHookTitleKey = "title";
inline constexpr std::string_view kJumpHookDescriptionKey = "description";
inline constexpr std::string_view kJumpHookWorkingDirectoryKey = "workingDirectory";
inline constexpr std::string_view kJumpHookIconPathKey = "iconPath";
inline constexpr std::string_view kJumpHookIconIndexKey = "iconIndex";
inline constexpr std::string_view kJumpHookCustomSection = "custom";
inline constexpr std::string_view kJumpHookKnownSection = "known";
inline constexpr std::string_view kJumpHookTasksSection = "tasks";
inline constexpr std::string_view kJumpHookItemKind = "item";
inline constexpr std::string_view kJumpHookLinkKind = "link";
inline constexpr std::string_view kJumpHookSeparatorKind = "separator";
inline constexpr std::string_view kJumpHookFailureNone = "none";
inline constexpr std::string_view kJumpHookFailureCreate = "create";
inline constexpr std::string_view kJumpHookFailureBegin = "begin";
inline constexpr std::string_view kJumpHookFailureCommit = "commit";
inline constexpr std::string_view kJumpListHookArgumentError =
    "Expected destinations, a count, a boolean or a failing step as the hook says";

}  // namespace brivanel
