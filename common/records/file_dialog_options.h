// The settings of an open or save file dialog, as the dialog module and a
// download's save dialog hand them to the file dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/file_path.h"

namespace brivanel {

// The browser's native window; opaque at this layer.
class HostWindow;

struct FileFilter {
  std::string name;
  // As given, without dots or wildcards added.
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  // Owns the dialog; not owned, may be null.
  HostWindow* parent_window = nullptr;
  std::string title;
  // Not shown by every dialog.
  std::string message;
  std::string button_label;
  std::string name_field_label;
  platform::base::FilePath default_path;
  std::vector<FileFilter> filters;
  // Behaviour bits (pick folders, multiple selection, show hidden files,
  // create prompt, leave out of the recent list), handed on unchanged.
  int32_t properties = 0;
  // Carried through for the application; the dialogs ignore them.
  bool shows_tag_field = false;
  bool security_scoped_bookmarks = false;
};

}  // namespace brivanel
