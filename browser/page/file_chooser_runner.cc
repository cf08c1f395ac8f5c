/*
 * Runs one file request from dialog to answer. Run builds a runner and Start shows the dialog; the
 * dialog's reply then goes either straight to ReturnChosenFiles or, for a folder, through a
 * listing on a worker thread and back to OnFolderListed. EnumerateDirectory enters at the listing
 * step, without a dialog. Every ending passes through EndRun, which cancels a listener that is
 * still held, so a path that has delivered files must have moved the listener out first. A
 * process-wide set of pages, shared by all runners, limits each page to one open chooser.
 */
#include "browser/page/file_chooser_runner.h"

#include <set>
#include <utility>

#include "browser/api/page/web_page.h"
#include "browser/names.h"
#include "browser/page/file_chooser_names.h"
#include "browser/session_context.h"
#include "browser/win/file_dialogs.h"
#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/base/thread_pool.h"
#include "platform/base/values.h"
#include "platform/net/mime_util.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace ui = platform::ui;

namespace {

using Mode = content::FileChooserParams::Mode;

ui::SelectFileDialog::Type DialogKindFor(Mode mode) {
  switch (mode) {
    case Mode::kOpenMultiple:
      return ui::SelectFileDialog::SELECT_OPEN_MULTI_FILE;
    case Mode::kUploadFolder:
      return ui::SelectFileDialog::SELECT_UPLOAD_FOLDER;
    case Mode::kSave:
      return ui::SelectFileDialog::SELECT_SAVEAS_FILE;
    default:
      return ui::SelectFileDialog::SELECT_OPEN_FILE;
  }
}

bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0x7F) return false;
  return true;
}

// Finds the session whose browser context is this page's by comparing addresses across the live
// sessions. Returns null when none matches, and callers then go without a remembered folder.
platform::prefs::PrefService* PrefsOf(content::WebContents* contents) {
  content::BrowserContext* context = contents->GetBrowserContext();
  if (!context) return nullptr;
  for (auto& [key, session] : SessionContext::GetContextMap())
    if (static_cast<content::BrowserContext*>(session.get()) == context) return session->prefs();
  return nullptr;
}

// The pages with a chooser open: one at a time per page.
std::set<const content::WebContents*>& PagesChoosing() {
  static auto* pages = new std::set<const content::WebContents*>;
  return *pages;
}

}  // namespace

// static
ui::FileTypeInfo FileChooserRunner::BuildFileTypeFilter(
    const std::vector<std::u16string>& accept_types) {
  ui::FileTypeInfo info;
  if (accept_types.empty()) return info;
  std::vector<std::string> extensions;
  std::u16string description;
  size_t valid = 0;
  for (const std::u16string& type : accept_types) {
    const size_t before = extensions.size();
    if (!type.empty() && type[0] == u'.') {
      // A lone "." names no extension and adds nothing, so it does not count as valid.
      if (type.size() > 1) extensions.push_back(base::UTF16ToUTF8(type.substr(1)));
    } else {
      if (!IsAscii(type)) continue;
      const std::string mime = base::ToLowerASCII(base::UTF16ToUTF8(type));
      platform::net::GetExtensionsForMimeType(mime, &extensions);
      if (mime == "image/*") description = base::UTF8ToUTF16(kImageFilesDescription);
      else if (mime == "audio/*") description = base::UTF8ToUTF16(kAudioFilesDescription);
      else if (mime == "video/*") description = base::UTF8ToUTF16(kVideoFilesDescription);
    }
    if (extensions.size() > before) ++valid;
  }
  // Nothing usable: the empty info makes Start pass no filter, rather than one that matches no
  // file.
  if (valid == 0) return info;
  if (valid > 1 || (description.empty() && extensions.size() > 1))
    description = base::UTF8ToUTF16(kCustomFilesDescription);
  info.extensions.push_back(std::move(extensions));
  if (!description.empty()) info.extension_description_overrides.push_back(std::move(description));
  info.include_all_files = true;
  return info;
}

// static
base::FilePath FileChooserRunner::DefaultPath(const base::FilePath& last_folder,
                                              const base::FilePath& suggested) {
  // Only a name: "../x" or "/etc/x" from a page must not move the dialog
  // out of the folder the user last used.
  std::string name = suggested.BaseName().value();
  // What BaseName can still return that is not a file name. With the last folder /home/u/docs, a
  // suggestion of "../x" opens at /home/u/docs/x, and ".." opens at the folder itself.
  if (name == "." || name == ".." || name == "/") name.clear();
  if (last_folder.empty()) return name.empty() ? base::FilePath() : base::FilePath(name);
  return name.empty() ? last_folder.AsEndingWithSeparator() : last_folder.Append(name);
}

// static
void FileChooserRunner::Run(content::RenderFrameHost* frame,
                            std::shared_ptr<content::FileSelectListener> listener,
                            const content::FileChooserParams& params) {
  // Must be owned by a shared_ptr before Start, which calls shared_from_this. This local reference
  // also keeps the runner alive to the end of Start when EndRun drops self_ early.
  auto runner = std::make_shared<FileChooserRunner>(frame->GetWebContents());
  runner->Start(frame, std::move(listener), params);
}

// static
void FileChooserRunner::EnumerateDirectory(content::WebContents* contents,
                                           std::shared_ptr<content::FileSelectListener> listener,
                                           const base::FilePath& path) {
  auto runner = std::make_shared<FileChooserRunner>(contents);
  // No dialog holds the runner here, so it holds itself until EndRun. The page's chooser slot is
  // not taken: choosing_ stays false, and a listing can run beside an open dialog.
  runner->self_ = runner;
  runner->frame_ = contents->GetPrimaryMainFrame();
  runner->listener_ = std::move(listener);
  runner->mode_ = Mode::kUploadFolder;
  runner->ListFolder(path, /*from_dialog=*/false);
}

FileChooserRunner::FileChooserRunner(content::WebContents* contents) : contents_(contents) {
  contents_->AddObserver(this);
}

FileChooserRunner::~FileChooserRunner() {
  if (contents_) contents_->RemoveObserver(this);
  // The dialog may outlive the runner through other references, so it is told to stop calling
  // back.
  if (dialog_) dialog_->ListenerDestroyed();
}

void FileChooserRunner::Start(content::RenderFrameHost* frame,
                              std::shared_ptr<content::FileSelectListener> listener,
                              const content::FileChooserParams& params) {
  // A deliberate reference cycle: the runner owns itself while the dialog is up, and EndRun breaks
  // it.
  self_ = shared_from_this();
  frame_ = frame;
  listener_ = std::move(listener);
  mode_ = params.mode;
  dialog_kind_ = DialogKindFor(params.mode);
  // A page asks once at a time; a renderer asking again while its dialog
  // is open hears "cancelled" (no pile of dialogs from a page).
  if (!PagesChoosing().insert(contents_).second) return EndRun();
  // Set only after the insert succeeded. A second request that was turned away ends with this
  // still false, so its EndRun does not free the slot the first request holds.
  choosing_ = true;

  // Without a live window to own it no dialog can be shown: the page hears
  // "cancelled" now instead of waiting until it goes.
  WebPage* page = WebPage::FromContents(contents_);
  HostWindow* owner = page ? page->owner_window() : nullptr;
  dialog_ = ui::SelectFileDialog::Create(this);
  if (!owner || !dialog_) return EndRun();

  platform::prefs::PrefService* prefs = PrefsOf(contents_);
  const base::FilePath last_folder(prefs ? prefs->GetString(kSelectFileFolderPreference)
                                         : std::string());
  const base::FilePath default_path = DefaultPath(last_folder, params.default_file_name);
  const ui::FileTypeInfo filter = BuildFileTypeFilter(params.accept_types);
  const bool has_filter = !filter.extensions.empty();
  dialog_->SelectFile(dialog_kind_, params.title, default_path, has_filter ? &filter : nullptr,
                      has_filter ? 1 : 0, std::string(), OwnerWindowHandle(owner));
}

void FileChooserRunner::FileSelected(const base::FilePath& path, int index) {
  // The frame or page can go while the dialog is up, leaving nobody to receive the files.
  if (!frame_ || !contents_) return EndRun();
  // For a folder upload the chosen folder itself is remembered, otherwise the folder that holds
  // the file: choosing /home/u/a.png stores /home/u.
  RememberFolder(dialog_kind_ == ui::SelectFileDialog::SELECT_UPLOAD_FOLDER ? path : path.DirName());
  if (dialog_kind_ == ui::SelectFileDialog::SELECT_UPLOAD_FOLDER)
    return ListFolder(path, /*from_dialog=*/true);
  ReturnChosenFiles({path});
}

void FileChooserRunner::MultiFilesSelected(const std::vector<base::FilePath>& paths) {
  if (!frame_ || !contents_) return EndRun();
  if (!paths.empty()) RememberFolder(paths.front().DirName());
  ReturnChosenFiles(paths);
}

void FileChooserRunner::FileSelectionCanceled() { EndRun(); }

void FileChooserRunner::RenderFrameDeleted(content::RenderFrameHost* frame) {
  // Only the pointer is cleared. The run stays open until the dialog or the listing reports back,
  // and that step sees the null frame and cancels.
  if (frame == frame_) frame_ = nullptr;
}

void FileChooserRunner::WebContentsDestroyed() {
  // The dialog may still be up; its answer then ends the run cancelled.
  StopChoosing();
  contents_->RemoveObserver(this);
  contents_ = nullptr;
  frame_ = nullptr;
}

void FileChooserRunner::RememberFolder(const base::FilePath& folder) {
  // A relative folder would mean something else under another working directory, so only absolute
  // ones are stored.
  if (!contents_ || folder.empty() || !folder.IsAbsolute()) return;
  if (platform::prefs::PrefService* prefs = PrefsOf(contents_))
    prefs->Set(kSelectFileFolderPreference, base::Value(folder.value()));
}

void FileChooserRunner::ListFolder(const base::FilePath& folder, bool from_dialog) {
  // Kept for OnFolderListed, which derives the relative names from it and passes it to the
  // listener. A plain file choice leaves it empty.
  base_dir_ = folder;
  // A big folder is listed off the UI thread.
  base::ThreadPool::Get()->PostTaskAndReplyWithResult(
      base::BindOnce(
          [](base::FilePath folder) {
            // The files found and an error number, 0 for success. The worker touches only its own
            // copy of the path, while the reply's shared reference keeps the runner alive until
            // the listing is back.
            std::pair<std::vector<base::FilePath>, int> found;
            if (!base::DirectoryExists(folder)) {
              // Tells a missing folder, which cancels the run, from an empty one, which is
              // answered as a selection of no files.
              found.second = ENOENT;
              return found;
            }
            base::FileEnumerator files(folder, /*recursive=*/true, base::FileEnumerator::FILES);
            for (base::FilePath path = files.Next(); !path.empty(); path = files.Next())
              found.first.push_back(std::move(path));
            found.second = files.GetError();
            return found;
          },
          folder),
      base::BindOnce(
          [](std::shared_ptr<FileChooserRunner> self, bool from_dialog,
             std::pair<std::vector<base::FilePath>, int> found) {
            self->OnFolderListed(std::move(found.first), from_dialog, found.second);
          },
          shared_from_this(), from_dialog));
}

void FileChooserRunner::OnFolderListed(std::vector<base::FilePath> files, bool from_dialog,
                                       int error) {
  // A listing that failed part-way is dropped whole, so the page never takes a partial folder for
  // a complete one.
  if (!contents_ || !frame_ || error != 0) return EndRun();
  // Each file is shown by its path below the folder's parent
  // ("photos/2024/a.png"), as folder uploads name them.
  const base::FilePath parent = base_dir_.DirName();
  std::vector<content::FileChooserFileInfo> entries;
  entries.reserve(files.size());
  for (base::FilePath& path : files) {
    base::FilePath relative;
    std::u16string shown;
    // Worked out before the path is moved into the entry below. Files from EnumerateDirectory keep
    // an empty display name.
    if (from_dialog && parent.AppendRelativePath(path, &relative)) shown = relative.AsUTF16Unsafe();
    entries.push_back({std::move(path), std::move(shown)});
  }
  // Taken out before the call, so that EndRun finds no listener and does not follow the answer
  // with a cancel.
  std::shared_ptr<content::FileSelectListener> listener = std::move(listener_);
  if (listener) listener->FileSelected(std::move(entries), base_dir_, Mode::kUploadFolder);
  EndRun();
}

void FileChooserRunner::ReturnChosenFiles(const std::vector<base::FilePath>& paths) {
  if (!frame_ || !contents_) return EndRun();
  std::vector<content::FileChooserFileInfo> entries;
  entries.reserve(paths.size());
  for (const base::FilePath& path : paths) entries.push_back({path, path.BaseName().AsUTF16Unsafe()});
  std::shared_ptr<content::FileSelectListener> listener = std::move(listener_);
  if (listener) listener->FileSelected(std::move(entries), base_dir_, mode_);
  EndRun();
}

void FileChooserRunner::StopChoosing() {
  // Only the run that took the slot gives it back, and choosing_ makes a repeated call harmless.
  if (choosing_ && contents_) PagesChoosing().erase(contents_);
  choosing_ = false;
}

void FileChooserRunner::EndRun() {
  StopChoosing();
  // Moving the listener out leaves listener_ null, so a second EndRun cannot answer twice.
  if (std::shared_ptr<content::FileSelectListener> listener = std::move(listener_))
    listener->FileSelectionCanceled();
  if (dialog_) dialog_->ListenerDestroyed();
  // The last reference may be this one: nothing of the runner is used after.
  std::shared_ptr<FileChooserRunner> self = std::move(self_);
}

}  // namespace brivanel
