// Reading and writing the runtime's own state files under the user-data
// folder.
//
// A state file that exists but cannot be read is never written over: the
// caller runs on defaults in memory and leaves the file for the user (a
// mode they set, a disk error, something that is not a file at all). Only a
// file that was read and turned out malformed is replaced, after it has
// been moved aside. Either case is said in one line on stderr whether or
// not logging is on, since the user otherwise learns of it only when their
// settings are gone.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/file_path.h"
#include "platform/base/state_file_names.h"

namespace platform::base {

enum class StateFileRead { kRead, kMissing, kUnreadable };

// Reads a state file whole. Opens without blocking (a FIFO or a device in
// its place never stalls the caller) and accepts regular files only, of at
// most kMaxStateFileBytes. On kUnreadable `*reason` (if given) says why.
StateFileRead ReadStateFile(const FilePath& path, std::string* contents,
                            std::string* reason = nullptr);

// The one stderr line for a state file that could not be read.
void ReportUnreadableStateFile(const FilePath& path, std::string_view reason);

// Moves a malformed state file aside (its name with the `.bad` suffix,
// replacing an older one) and says so on stderr. False when it could not
// be moved: the caller must then not write over it either.
bool SetAsideMalformedStateFile(const FilePath& path);

// Opens a state file for reading without blocking; -1 (errno set, ENOENT
// for a missing file, EINVAL for one that is no regular file) unless it is
// a regular file. The descriptor is close-on-exec and blocking again.
int OpenStateFileForReading(const FilePath& path);

// Creates the folder and its missing parents as the user's alone: mode
// exactly 0700 whatever the umask. Folders that exist keep their modes.
bool CreatePrivateDirectory(const FilePath& path);

// WriteFileAtomically for a state file: the file is mode exactly 0600
// whatever the umask, and so is its folder if it has to be made.
bool WritePrivateFileAtomically(const FilePath& path, std::string_view data);

// The first of `path` and the folders above it that exists and is no
// folder (following links); empty when there is none.
FilePath FindNonFolderAncestor(const FilePath& path);

// When `user_data` cannot be a folder because it, or a folder above it, is
// something else: says which path in one line on stderr and ends the
// process with status 1. Nothing can be kept without the folder, and
// going on would only fail later and less clearly.
void ExitIfUserDataFolderIsBlocked(const FilePath& user_data);

}  // namespace platform::base
