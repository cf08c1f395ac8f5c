// The list of crash reports already uploaded, as the reporter's uploader
// records them in the report folder (kCrashUploadListFileName: one line per
// upload, "<seconds since the Unix epoch>,<upload id>", oldest first).
// Nothing uploads on this platform, so the file exists only where another
// program wrote it; without it the list is empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/time.h"

namespace platform::content {

struct CrashUpload {
  base::Time upload_time;
  std::string upload_id;
};

class CrashUploadList {
 public:
  // The list of the report folder `folder`; empty until loaded.
  explicit CrashUploadList(base::FilePath folder);

  // Reads the file, blocking. Lines that are not a time and a non-empty id
  // are skipped; a file larger than kMaxFileSize reads as no list.
  void Load();
  // At most `max_count` uploads, the newest first.
  std::vector<CrashUpload> GetUploads(size_t max_count) const;

  static constexpr size_t kMaxFileSize = size_t{4} << 20;

 private:
  base::FilePath folder_;
  std::vector<CrashUpload> uploads_;  // in file order
};

}  // namespace platform::content
