/*
 * Runs the system's file dialog on a thread of its own and brings the answer back to the thread
 * that asked. SelectFile works out options, start folder and filters first, then posts a task that
 * holds its own copies of them, so the dialog thread touches no member of the object. Once Show
 * returns, that task posts Answered to the caller's runner, where running_ and listener_ are used
 * without a lock; ListenerDestroyed therefore belongs on that thread too.
 */
#include "platform/ui/select_file_dialog.h"

#include <utility>

#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/ui/select_file_dialog_names.h"

namespace platform::ui {

using win::DWORD;
using win::UINT;

namespace {

// Joins the extensions into one filter pattern: {"png", "jpg"} gives "*.png;*.jpg". An empty list
// gives an empty pattern, so FileTypeSpecs skips such lists first.
std::u16string PatternOf(const std::vector<std::string>& extensions) {
  std::u16string pattern;
  for (const std::string& extension : extensions) {
    if (!pattern.empty()) pattern += u";";
    pattern += u"*." + base::UTF8ToUTF16(extension);
  }
  return pattern;
}

}  // namespace

// Carries the outcome from the dialog thread to Answered. Left at its defaults it means cancelled,
// which also covers a dialog that could not be created.
struct SelectFileDialog::Answer {
  bool accepted = false;
  std::vector<base::FilePath> paths;
  int index = 1;
};

std::vector<win::COMDLG_FILTERSPEC> FileTypeSpecs(const FileTypeInfo& info) {
  std::vector<win::COMDLG_FILTERSPEC> specs;
  for (size_t i = 0; i < info.extensions.size(); ++i) {
    if (info.extensions[i].empty()) continue;
    std::u16string pattern = PatternOf(info.extensions[i]);
    // The descriptions may be fewer than the extension lists, so the index is checked before use.
    // Without a description the pattern is copied as the name, which leaves it intact for the move
    // below.
    std::u16string name = i < info.extension_description_overrides.size() &&
                                  !info.extension_description_overrides[i].empty()
                              ? info.extension_description_overrides[i]
                              : pattern;
    specs.push_back({std::move(name), std::move(pattern)});
  }
  // Added only behind other filters: with none, the list stays empty and SelectFile sets no file
  // types at all.
  if (info.include_all_files && !specs.empty())
    specs.push_back({base::UTF8ToUTF16(kAllFilesFilterName), u"*"});
  return specs;
}

std::shared_ptr<SelectFileDialog> SelectFileDialog::Create(Listener* listener) {
  return std::make_shared<SelectFileDialog>(listener);
}

SelectFileDialog::SelectFileDialog(Listener* listener) : listener_(listener) {}
SelectFileDialog::~SelectFileDialog() = default;

void SelectFileDialog::SelectFile(Type type, const std::u16string& title,
                                  const base::FilePath& default_path,
                                  const FileTypeInfo* file_types, int index,
                                  const std::string& default_extension, win::HWND owner) {
  running_ = true;
  const bool save = type == SELECT_SAVEAS_FILE;
  DWORD options = win::FOS_FORCEFILESYSTEM;
  switch (type) {
    case SELECT_FOLDER:
    case SELECT_UPLOAD_FOLDER:
      options |= win::FOS_PICKFOLDERS | win::FOS_PATHMUSTEXIST;
      break;
    case SELECT_SAVEAS_FILE:
      options |= win::FOS_OVERWRITEPROMPT | win::FOS_PATHMUSTEXIST;
      break;
    case SELECT_OPEN_MULTI_FILE:
      options |= win::FOS_ALLOWMULTISELECT | win::FOS_FILEMUSTEXIST | win::FOS_PATHMUSTEXIST;
      break;
    default:
      options |= win::FOS_FILEMUSTEXIST | win::FOS_PATHMUSTEXIST;
      break;
  }
  // A folder opens there; a file path opens its folder with its name
  // proposed. Only an absolute folder can be opened.
  std::string folder;
  std::u16string name;
  if (!default_path.empty()) {
    // "/home/u/a.txt" gives folder "/home/u" and name "a.txt", unless a folder of that name
    // exists; then it opens there and no name is proposed.
    if (default_path.EndsWithSeparator() || base::DirectoryExists(default_path)) {
      folder = default_path.value();
    } else {
      folder = default_path.DirName().value();
      name = base::UTF8ToUTF16(default_path.BaseName().value());
    }
    while (folder.size() > 1 && base::FilePath::IsSeparator(folder.back())) folder.pop_back();
    // A relative path loses its folder here but keeps its proposed name: "a.txt" still proposes
    // "a.txt".
    if (!base::FilePath(folder).IsAbsolute()) folder.clear();
  }
  std::vector<win::COMDLG_FILTERSPEC> specs =
      file_types ? FileTypeSpecs(*file_types) : std::vector<win::COMDLG_FILTERSPEC>();
  // Filters count from 1, so an index of 0 or less becomes 1. The 0 for an empty list is never
  // passed on, as the index is set only along with filters.
  const UINT type_index = specs.empty() ? 0 : static_cast<UINT>(index > 0 ? index : 1);

  // Must be taken here, on the caller's thread: inside the task the current runner would be the
  // dialog thread's.
  auto origin = base::SingleThreadTaskRunner::GetCurrentDefault();
  auto runner = win::CreateDialogTaskRunner();
  // The shared reference keeps this object alive until the answer is delivered, so the object must
  // already be owned by a shared_ptr. The runner travels along to keep the dialog thread going
  // meanwhile.
  runner->PostTask(base::BindOnce(
      [](std::shared_ptr<SelectFileDialog> self, Type type, bool save, DWORD options,
         std::u16string title, std::string folder, std::u16string name,
         std::vector<win::COMDLG_FILTERSPEC> specs, UINT type_index, std::string extension,
         win::HWND owner, std::shared_ptr<base::SingleThreadTaskRunner> runner,
         std::shared_ptr<base::SingleThreadTaskRunner> origin) {
        Answer answer;
        std::unique_ptr<win::FileDialog> dialog = win::CreateFileDialog(
            save ? win::FileDialogKind::kSave : win::FileDialogKind::kOpen, win::CLSCTX_ALL);
        if (dialog) {
          dialog->SetOptions(options);
          if (!title.empty()) dialog->SetTitle(std::move(title));
          if (!folder.empty()) dialog->SetFolder(folder);
          if (!name.empty()) dialog->SetFileName(std::move(name));
          if (!specs.empty()) {
            dialog->SetFileTypes(std::move(specs));
            dialog->SetFileTypeIndex(type_index);
          }
          if (!extension.empty()) dialog->SetDefaultExtension(base::UTF8ToUTF16(extension));
          if (dialog->Show(owner) == win::S_OK) {
            std::vector<std::string> paths;
            if (save) {
              std::string path;
              if (dialog->GetResult(&path) == win::S_OK) paths.push_back(std::move(path));
            } else {
              dialog->GetResults(&paths);
            }
            for (std::string& path : paths) answer.paths.emplace_back(path);
            // Show may succeed and still yield no path; that counts as cancelled, and Answered can
            // then rely on a first path.
            answer.accepted = !answer.paths.empty();
          }
        }
        // Posted on every outcome, even without a dialog, so that running_ is cleared and the
        // listener hears back.
        origin->PostTask(base::BindOnce(
            [](std::shared_ptr<SelectFileDialog> self, Type type, Answer answer,
               std::shared_ptr<base::SingleThreadTaskRunner> runner) {
              self->Answered(type, std::move(answer));
              // The dialog thread ends with its last reference, here.
              runner.reset();
            },
            std::move(self), type, std::move(answer), std::move(runner)));
      },
      shared_from_this(), type, save, options, title, std::move(folder), std::move(name),
      std::move(specs), type_index, default_extension, owner, runner, origin));
}

void SelectFileDialog::Answered(Type type, Answer answer) {
  // Cleared before the listener is called, so that IsRunning is already false inside its
  // callbacks.
  running_ = false;
  Listener* listener = listener_;
  if (!listener) return;
  if (!answer.accepted) return listener->FileSelectionCanceled();
  if (type == SELECT_OPEN_MULTI_FILE) return listener->MultiFilesSelected(answer.paths);
  listener->FileSelected(answer.paths.front(), answer.index);
}

}  // namespace platform::ui
