// The select-file dialog pages' file inputs get: one request at a time,
// shown on a dialog thread of its own over the system's common item
// dialogs (platform/win/dialogs.h), answered to its listener on the thread
// that asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/win/dialogs.h"

namespace platform::ui {

// What the dialog offers to filter by: one entry per list of extensions
// (without dots), with its description (empty: the extensions themselves
// describe it), and an "every file" entry after them when asked for.
struct FileTypeInfo {
  std::vector<std::vector<std::string>> extensions;
  std::vector<std::u16string> extension_description_overrides;
  bool include_all_files = false;
};

class SelectFileDialog : public std::enable_shared_from_this<SelectFileDialog> {
 public:
  enum Type {
    SELECT_NONE,
    SELECT_FOLDER,
    SELECT_UPLOAD_FOLDER,
    SELECT_SAVEAS_FILE,
    SELECT_OPEN_FILE,
    SELECT_OPEN_MULTI_FILE,
  };

  class Listener {
   public:
    // `index` is the filter chosen, from 1.
    virtual void FileSelected(const base::FilePath& path, int index) = 0;
    virtual void MultiFilesSelected(const std::vector<base::FilePath>& paths) = 0;
    // Also when no dialog could be shown.
    virtual void FileSelectionCanceled() = 0;

   protected:
    virtual ~Listener() = default;
  };

  static std::shared_ptr<SelectFileDialog> Create(Listener* listener);
  explicit SelectFileDialog(Listener* listener);
  ~SelectFileDialog();

  // `default_path`: a folder (ending in a separator or existing as one)
  // opens there; otherwise its folder opens with its base name proposed.
  // `index` counts from 1 (0: the first). The answer comes later, on this
  // thread, unless ListenerDestroyed was called before.
  void SelectFile(Type type, const std::u16string& title, const base::FilePath& default_path,
                  const FileTypeInfo* file_types, int index, const std::string& default_extension,
                  win::HWND owner);
  bool IsRunning() const { return running_; }
  // The listener is going: no answer reaches it any more.
  void ListenerDestroyed() { listener_ = nullptr; }

 private:
  struct Answer;
  void Answered(Type type, Answer answer);

  Listener* listener_;
  bool running_ = false;
};

// The filter entries a FileTypeInfo gives the common item dialog.
std::vector<win::COMDLG_FILTERSPEC> FileTypeSpecs(const FileTypeInfo& info);

}  // namespace platform::ui
