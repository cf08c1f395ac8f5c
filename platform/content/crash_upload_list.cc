/*
 * Parses the list of uploaded reports into memory and hands out copies of its tail in reverse.
 * Load comes first and replaces what an earlier call kept; GetUploads then works from memory alone
 * and sees no later change to the file.
 */
#include "platform/content/crash_upload_list.h"

#include <algorithm>
#include <cmath>

#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace platform::content {

CrashUploadList::CrashUploadList(base::FilePath folder) : folder_(std::move(folder)) {}

void CrashUploadList::Load() {
  uploads_.clear();
  if (folder_.empty()) return;
  std::string contents;
  // Read without blocking (a FIFO in its place), regular files only.
  if (base::ReadStateFile(folder_.Append(kCrashUploadListFileName), &contents) !=
          base::StateFileRead::kRead ||
      contents.size() > kMaxFileSize)
    return;
  for (const std::string& line : base::SplitString(contents, "\n", base::TRIM_WHITESPACE,
                                                   base::SPLIT_WANT_NONEMPTY)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    double seconds = 0;
    // Infinity and NaN parse as doubles but name no moment, so such lines go too.
    if (!base::StringToDouble(std::string_view(line).substr(0, comma), &seconds) ||
        !std::isfinite(seconds))
      continue;
    // Further fields (a local id, say) are the uploader's own.
    std::string id = line.substr(comma + 1);
    // Without a second comma find gives npos and the whole rest stays: "1700,ab,7" and "1700,ab"
    // both give "ab".
    id = id.substr(0, id.find(','));
    if (id.empty()) continue;
    uploads_.push_back({base::Time::FromSecondsSinceUnixEpoch(seconds), std::move(id)});
  }
}

std::vector<CrashUpload> CrashUploadList::GetUploads(size_t max_count) const {
  // Lines A, B, C with a max_count of 2 give C, B.
  std::vector<CrashUpload> newest_first(uploads_.rbegin(), uploads_.rend());
  if (newest_first.size() > max_count) newest_first.resize(max_count);
  return newest_first;
}

}  // namespace platform::content
