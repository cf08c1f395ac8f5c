/*
 * Ties a folder's lifetime to an object through path_, where an empty path means that nothing is
 * owned; moving from an object or calling Take() empties it, so it no longer deletes the folder.
 */
#include "platform/base/scoped_temp_dir.h"

#include <utility>

#include "platform/base/file_util.h"
#include "platform/base/logging.h"

namespace platform::base {

namespace {
constexpr std::string_view kTempDirPrefix = "brivanel.scoped.";
}  // namespace

ScopedTempDir::ScopedTempDir() = default;

ScopedTempDir::~ScopedTempDir() {
  if (IsValid() && !Delete()) LOG(WARNING) << "Could not remove temporary folder " << path_;
}

ScopedTempDir::ScopedTempDir(ScopedTempDir&& other) noexcept
    : path_(std::exchange(other.path_, FilePath())) {}

ScopedTempDir& ScopedTempDir::operator=(ScopedTempDir&& other) noexcept {
  if (this != &other) {
    // Must precede the assignment, which drops the old path even if the removal failed.
    if (IsValid() && !Delete()) LOG(WARNING) << "Could not remove temporary folder " << path_;
    path_ = std::exchange(other.path_, FilePath());
  }
  return *this;
}

bool ScopedTempDir::CreateUniqueTempDir() {
  FilePath base;
  return GetTempDir(&base) && CreateUniqueTempDirUnderPath(base);
}

bool ScopedTempDir::CreateUniqueTempDirUnderPath(const FilePath& base_path) {
  if (IsValid()) return false;
  FilePath created;
  if (!CreateTemporaryDirInDir(base_path, kTempDirPrefix, &created)) return false;
  FilePath resolved = MakeAbsoluteFilePath(created);
  // An empty path_ would mean no ownership and leave the new folder behind, so the unresolved path
  // is the fallback.
  path_ = resolved.empty() ? created : resolved;
  return true;
}

bool ScopedTempDir::Set(const FilePath& path) {
  if (IsValid() || path.empty()) return false;
  // An existing folder is adopted with its contents, which Delete() will remove too.
  if (!DirectoryExists(path) && !CreateDirectory(path)) return false;
  path_ = path;
  return true;
}

bool ScopedTempDir::Delete() {
  if (!IsValid()) return false;
  // Keeping path_ on failure lets the destructor try again.
  if (!DeletePathRecursively(path_)) return false;
  path_.clear();
  return true;
}

FilePath ScopedTempDir::Take() { return std::exchange(path_, FilePath()); }

}  // namespace platform::base
