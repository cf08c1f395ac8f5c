// The fixed texts of the runtime's state files (preferences, local state,
// the registry hive, jump lists, keys and the like).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::base {

// Past this size a state file is no state of ours: it is treated as
// unreadable rather than read into memory.
inline constexpr int64_t kMaxStateFileBytes = int64_t{64} << 20;

// What a malformed state file is renamed to (its name with this appended)
// before defaults are written in its place.
inline constexpr std::string_view kMalformedStateFileSuffix = ".bad";
static_assert(kMalformedStateFileSuffix.size() == 4);

// The one line on stderr for a state file that exists but cannot be read;
// followed by the path and the reason.
inline constexpr std::string_view kStateFileUnreadableNote =
    "cannot read a state file; running on defaults, the file is left as it is: ";
static_assert(kStateFileUnreadableNote.size() == 74);

// The one line on stderr for a malformed state file; followed by the path
// it was moved to.
inline constexpr std::string_view kStateFileMalformedNote =
    "a state file is malformed; defaults are used and it was moved aside to ";
static_assert(kStateFileMalformedNote.size() == 71);

// Reasons given after the path in the unreadable note (others are strerror).
inline constexpr std::string_view kStateFileNotRegularReason = "not a regular file";
static_assert(kStateFileNotRegularReason.size() == 18);
inline constexpr std::string_view kStateFileTooLargeReason = "larger than 64 MiB";
static_assert(kStateFileTooLargeReason.size() == 18);

// The one line, followed by the path, when the user-data folder (or a
// folder above it) is something other than a folder.
inline constexpr std::string_view kUserDataNotAFolderNote =
    "cannot use the user-data folder, this path is not a folder: ";
static_assert(kUserDataNotAFolderNote.size() == 60);

}  // namespace platform::base
