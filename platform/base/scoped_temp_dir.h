// A folder that is removed, with everything in it, when the owner goes away.
#pragma once

#include <string_view>

#include "platform/base/file_path.h"

namespace platform::base {

class ScopedTempDir {
 public:
  ScopedTempDir();
  // Removes the folder if it still owns one; a failure is logged.
  ~ScopedTempDir();
  ScopedTempDir(ScopedTempDir&& other) noexcept;
  ScopedTempDir& operator=(ScopedTempDir&& other) noexcept;
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // Each creates a new folder with a unique name (mode 0700) and owns it;
  // the path is absolute with links resolved. They fail if this object owns
  // a folder already.
  [[nodiscard]] bool CreateUniqueTempDir();
  [[nodiscard]] bool CreateUniqueTempDirUnderPath(const FilePath& base_path);
  // Takes ownership of `path`, creating it if it is missing.
  [[nodiscard]] bool Set(const FilePath& path);

  // Removes the folder now. True if it is gone; on failure this object still
  // owns it.
  [[nodiscard]] bool Delete();
  // Gives up ownership; the folder stays.
  [[nodiscard]] FilePath Take();

  // Empty if no folder is owned.
  const FilePath& GetPath() const { return path_; }
  bool IsValid() const { return !path_.empty(); }

 private:
  FilePath path_;
};

}  // namespace platform::base
