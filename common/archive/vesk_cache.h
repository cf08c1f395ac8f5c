// File access that may pass through archives: where a path enters an
// archive, the process-wide cache of opened archives, and whole-file reads
// whether a path lies in an archive or not.
//
// Every archive opened through the cache stays open until the process ends;
// the temporary copies made from archives are deleted at exit.
#pragma once

#include <memory>
#include <string>

#include "common/archive/vesk_archive.h"
#include "platform/base/file_path.h"

namespace brivanel {

// The archive at `path` (exactly as given), opened and initialised once per
// process. nullptr when it cannot be opened, with the reason in `error` when
// given (VeskArchive::init_error); a later call tries again.
std::shared_ptr<VeskArchive> GetOrOpenVeskArchive(const platform::base::FilePath& path,
                                                  std::string* error = nullptr);

// Splits `full_path` into the archive it passes through and the path inside
// it. The innermost component with the archive extension (any case) that is
// not an existing folder is the archive, even if it does not exist. With
// `allow_root`, the archive itself splits into (archive, empty inner path);
// without it, that is false.
bool SplitVeskPath(const platform::base::FilePath& full_path,
                   platform::base::FilePath* archive_path, platform::base::FilePath* inner_path,
                   bool allow_root);

// The whole file at `path`, read from inside an archive when the path passes
// through one (its hash checked in a validated archive), else from the file
// system.
bool ReadFileMaybeFromVesk(const platform::base::FilePath& path, std::string* contents);

// Deletes every temporary copy made from the cached archives. Runs at exit
// by itself; a road that ends the process without running exit handlers
// calls it first.
void DeleteVeskTempCopies();

}  // namespace brivanel
