// The desktop's MIME types of file names and their icon names, from the
// shared MIME database that the desktop installs under each data folder
// ($XDG_DATA_HOME/mime, then each of $XDG_DATA_DIRS/mime): the globs2
// file for names, the icons and generic-icons files (or a type's own
// XML) for icons. Names only: a file's content is never read.
//
// This is the desktop's view of a file; what the web gives a file served
// to a page is platform/net/mime_util.h's.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::base {

// The type of a folder, and of a file no glob names.
inline constexpr std::string_view kDirectoryMimeType = "inode/directory";
inline constexpr std::string_view kUnknownMimeType = "application/octet-stream";

// "media/subtype" of the characters types are made of.
bool IsValidMimeType(std::string_view type);

class SharedMimeInfo {
 public:
  // `data_directories` in order of precedence, the first the strongest.
  explicit SharedMimeInfo(std::vector<base::FilePath> data_directories);
  SharedMimeInfo(const SharedMimeInfo&) = delete;
  SharedMimeInfo& operator=(const SharedMimeInfo&) = delete;

  // Adds the lines of one globs2 file ("weight:type:glob[:flags]"), as
  // from a folder weaker than those added before.
  void AddGlobs(std::string_view text);

  // The type of the file name `name` (a path's last part), empty when no
  // glob matches. A literal name beats a pattern; then the higher weight,
  // then the longer pattern; then the stronger folder. Patterns match
  // without regard to ASCII case unless marked "cs".
  std::string TypeForFileName(std::string_view name) const;

  // The icon names to try for `type`, best first: the database's own icon
  // for it, the type's name ("text/plain" -> "text-plain"), the generic
  // icon the database names, then the media's generic one
  // ("text-x-generic"). A folder also tries "folder". None for an invalid
  // type.
  std::vector<std::string> IconNamesForType(std::string_view type) const;

 private:
  struct Glob {
    int weight = 50;
    std::string type;
    std::string pattern;
    bool case_sensitive = false;
    bool literal = false;
    int order = 0;
  };
  // The value for `type` in a "type:icon" file of a data folder, first
  // folder first; empty when none.
  std::string LookupIconFile(std::string_view file_name, std::string_view type) const;
  std::string GenericIconFromXml(std::string_view type) const;

  std::vector<base::FilePath> data_directories_;
  std::vector<Glob> globs_;
  // Types a stronger folder said to take no globs from weaker ones.
  std::set<std::string> blocked_;
  int next_order_ = 0;
};

// The data folders of the desktop, strongest first: $XDG_DATA_HOME (else
// ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
std::vector<base::FilePath> DesktopDataDirectories();

// The process-wide database over those folders, read on first use. Any
// thread.
const SharedMimeInfo& GetSharedMimeInfo();

}  // namespace platform::base
