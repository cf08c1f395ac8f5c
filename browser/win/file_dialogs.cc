/*
 * Shows the open and save dialogs and delivers what the user chose. Each Run function creates a
 * dialog, maps option bits to flags, applies the options both kinds share, shows it and reads the
 * result. The Start functions hand that work to PostDialogTaskAndReply and pass the outcome to a
 * callback; their promise forms wrap the callback forms and build a script object. Cancelling and
 * failing look alike: both come out as false, and the promise then resolves as canceled.
 */
#include "browser/win/file_dialogs.h"

#include <sys/stat.h>

#include <string>

#include <v8.h>

#include "browser/ui/host_window.h"
#include "browser/win/dialog_names.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;

// A path the system would not hand back whole.
constexpr size_t kMaxPathUnits = 260;

// A default path names a folder when it is one; one that does not exist
// does when it ends with a separator.
bool NamesFolder(const base::FilePath& path) {
  struct stat info;
  // An existing path is judged by its type alone, whatever it ends with; the separator test below
  // serves paths stat cannot read, and an empty path is no folder.
  if (stat(path.value().c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string& value = path.value();
  return !value.empty() && (value.back() == '/' || value.back() == '\\');
}

// Joins the extensions into one pattern: png and jpg give "*.png;*.jpg", and an extension of "*"
// gives "*.*", the form ApplyFileDialogOptions takes for all files.
std::u16string PatternOf(const FileFilter& filter) {
  std::u16string pattern;
  for (const std::string& extension : filter.extensions) {
    if (!pattern.empty()) pattern += u';';
    pattern += u"*." + base::UTF8ToUTF16(extension);
  }
  return pattern;
}

struct OpenResult {
  bool ok = false;
  std::vector<base::FilePath> paths;
};
struct SaveResult {
  bool ok = false;
  base::FilePath path;
};

// Needs an open handle scope and an entered context, which the callers provide. A false `ok` is
// reported through the canceled key, not as a rejection.
void ResolveOnThisThread(PendingPromise promise, bool ok, v8::Local<v8::Value> paths,
                         std::string_view paths_key) {
  v8::Isolate* isolate = promise.isolate();
  v8::Local<v8::Object> result = ScriptObjectBuilder(isolate)
                                     .Set(kDialogCanceledKey, !ok)
                                     .SetValue(paths_key, paths)
                                     .Build();
  promise.ResolveWithConverted(v8::Local<v8::Value>(result));
}

}  // namespace

win::HWND OwnerWindowHandle(HostWindow* window) {
  return window ? window->GetAcceleratedWidget() : nullptr;
}

// If /home/me/a.txt is a file, it gives the name a.txt and the folder /home/me; if /home/me is a
// folder, it gives an empty name and itself as the folder. A relative default path sets no folder.
void ApplyFileDialogOptions(win::FileDialog* dialog, const FileDialogOptions& options) {
  const base::FilePath& default_path = options.default_path;
  const bool folder = NamesFolder(default_path);
  dialog->SetFileName(folder || default_path.empty()
                          ? std::u16string()
                          : base::UTF8ToUTF16(default_path.BaseName().value()));
  if (!options.title.empty()) dialog->SetTitle(base::UTF8ToUTF16(options.title));
  if (!options.button_label.empty()) dialog->SetOkButtonLabel(base::UTF8ToUTF16(options.button_label));

  std::vector<win::COMDLG_FILTERSPEC> types;
  types.reserve(options.filters.size());
  for (const FileFilter& filter : options.filters)
    types.push_back({base::UTF8ToUTF16(filter.name), PatternOf(filter)});
  if (types.empty())
    types.push_back({base::UTF8ToUTF16(kAllFilesChoiceName), u"*.*"});
  // Selects the first type that is not all files, counting from 1: with the patterns "*.*" and
  // "*.png;*.jpg" the index is 2. With "*.*" alone, neither the index nor the extension is set.
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i].pszSpec == u"*.*") continue;
    dialog->SetFileTypeIndex(static_cast<win::UINT>(i + 1));
    dialog->SetDefaultExtension(types[i].pszSpec);
    break;
  }
  // The list is moved away here, so the loop that reads its patterns has to run before this.
  dialog->SetFileTypes(std::move(types));

  if (default_path.IsAbsolute())
    dialog->SetFolder(folder ? default_path.value() : default_path.DirName().value());
}

bool RunOpenFileDialog(const FileDialogOptions& options, std::vector<base::FilePath>* paths) {
  auto dialog = win::CreateFileDialog(win::FileDialogKind::kOpen, win::CLSCTX_ALL);
  if (!dialog) return false;
  win::DWORD flags = win::FOS_FILEMUSTEXIST | win::FOS_FORCEFILESYSTEM;
  // The bits have the open dialog's meaning; RunSaveFileDialog reads the same field differently,
  // 0x10 being hidden files here and the recent list there. A value of 0x6 asks for folders and
  // allows several.
  const int32_t bits = options.properties;
  if (bits & 0x2) flags |= win::FOS_PICKFOLDERS;
  if (bits & 0x4) flags |= win::FOS_ALLOWMULTISELECT;
  if (bits & 0x10) flags |= win::FOS_FORCESHOWHIDDEN;
  if (bits & 0x20) flags |= win::FOS_CREATEPROMPT;
  if (bits & 0x100) flags |= win::FOS_DONTADDTORECENT;
  dialog->SetOptions(flags);
  ApplyFileDialogOptions(dialog.get(), options);
  if (dialog->Show(OwnerWindowHandle(options.parent_window)) != win::S_OK) return false;
  std::vector<std::string> chosen;
  if (dialog->GetResults(&chosen) != win::S_OK) return false;
  // All or nothing: a failure part way must not pass for a choice of the
  // paths read before it.
  std::vector<base::FilePath> read;
  read.reserve(chosen.size());
  for (const std::string& path : chosen) {
    // Counted in UTF-16 units, not bytes: 259 units pass, while 260 fail the whole choice and
    // leave `paths` as it was.
    if (base::UTF8ToUTF16(path).size() >= kMaxPathUnits) return false;
    read.emplace_back(path);
  }
  paths->insert(paths->end(), read.begin(), read.end());
  return true;
}

// Writes `path` only on success; after a false return it keeps the value it had.
bool RunSaveFileDialog(const FileDialogOptions& options, base::FilePath* path) {
  auto dialog = win::CreateFileDialog(win::FileDialogKind::kSave, win::CLSCTX_ALL);
  if (!dialog) return false;
  win::DWORD flags = win::FOS_OVERWRITEPROMPT | win::FOS_FORCEFILESYSTEM | win::FOS_PATHMUSTEXIST;
  if (options.properties & 0x2) flags |= win::FOS_FORCESHOWHIDDEN;
  if (options.properties & 0x10) flags |= win::FOS_DONTADDTORECENT;
  dialog->SetOptions(flags);
  ApplyFileDialogOptions(dialog.get(), options);
  if (dialog->Show(OwnerWindowHandle(options.parent_window)) != win::S_OK) return false;
  std::string chosen;
  if (dialog->GetResult(&chosen) != win::S_OK) return false;
  *path = base::FilePath(chosen);
  return true;
}

void StartOpenFileDialog(const FileDialogOptions& options,
                         base::OnceCallback<void(bool, std::vector<base::FilePath>)> done) {
  // The options are bound by value, so the task works on its own copy and the caller's object may
  // go once this returns.
  PostDialogTaskAndReply<OpenResult>(
      base::BindOnce(
          [](FileDialogOptions options) {
            OpenResult result;
            result.ok = RunOpenFileDialog(options, &result.paths);
            return result;
          },
          options),
      base::BindOnce(
          [](base::OnceCallback<void(bool, std::vector<base::FilePath>)> done, OpenResult result) {
            std::move(done).Run(result.ok, std::move(result.paths));
          },
          std::move(done)));
}

void StartSaveFileDialog(const FileDialogOptions& options,
                         base::OnceCallback<void(bool, base::FilePath)> done) {
  PostDialogTaskAndReply<SaveResult>(
      base::BindOnce(
          [](FileDialogOptions options) {
            SaveResult result;
            result.ok = RunSaveFileDialog(options, &result.path);
            return result;
          },
          options),
      base::BindOnce(
          [](base::OnceCallback<void(bool, base::FilePath)> done, SaveResult result) {
            std::move(done).Run(result.ok, std::move(result.path));
          },
          std::move(done)));
}

void StartOpenFileDialog(const FileDialogOptions& options, PendingPromise promise) {
  StartOpenFileDialog(
      options, base::BindOnce(
                   [](PendingPromise promise, bool ok, std::vector<base::FilePath> paths) {
                     if (promise.IsEmpty()) return;
                     v8::Isolate* isolate = promise.isolate();
                     // The reply runs as a task of its own, not inside a script call, so the new
                     // handles need a scope and the conversion a current context.
                     v8::HandleScope scope(isolate);
                     v8::Context::Scope context_scope(promise.GetContext());
                     ResolveOnThisThread(std::move(promise), ok,
                                         platform::binding::ConvertToV8(isolate, paths),
                                         kDialogFilePathsKey);
                   },
                   std::move(promise)));
}

void StartSaveFileDialog(const FileDialogOptions& options, PendingPromise promise) {
  StartSaveFileDialog(
      options, base::BindOnce(
                   [](PendingPromise promise, bool ok, base::FilePath path) {
                     if (promise.IsEmpty()) return;
                     // Taken before the promise is moved into ResolveOnThisThread, since the path
                     // conversion in that same call still needs the isolate.
                     v8::Isolate* isolate = promise.isolate();
                     v8::HandleScope scope(isolate);
                     v8::Context::Scope context_scope(promise.GetContext());
                     ResolveOnThisThread(std::move(promise), ok,
                                         platform::binding::ConvertToV8(isolate, path),
                                         kDialogFilePathKey);
                   },
                   std::move(promise)));
}

}  // namespace brivanel
