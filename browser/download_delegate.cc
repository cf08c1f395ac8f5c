/*
 * Chooses where a download is saved, by a path already known or by asking the user in a save
 * dialog. DetermineTarget answers at once when the item has a forced or stored path; otherwise a
 * thread-pool task proposes a name, OnDownloadPathGenerated opens the dialog with it and
 * OnSaveDialogDone reports the choice. Between these steps a download travels as its id and is
 * looked up again, since it may be gone by then. The last folder chosen is remembered and feeds
 * the next proposal.
 */
#include "browser/download_delegate.h"

#include <atomic>

#include "browser/api/download_entry.h"
#include "browser/api/download_names.h"
#include "browser/api/page/web_page.h"
#include "browser/names.h"
#include "browser/win/file_dialogs.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/thread_pool.h"
#include "platform/content/content_paths.h"
#include "platform/content/web_contents.h"
#include "platform/net/filename_util.h"
#include "platform/net/mime_util.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

namespace base = platform::base;
using platform::content::DownloadItem;
using platform::content::DownloadTargetCallback;
using platform::content::DownloadTargetInfo;
using platform::content::TargetDisposition;

namespace {

// Where the shared MIME database describes each type.
constexpr std::string_view kMimeDatabaseFolder = "/usr/share/mime";

// The untranslated comment of a MIME type in the shared database; empty
// when the database does not have it.
std::string MimeDescription(const std::string& mime_type) {
  // The type becomes part of a file path, so one containing ".." is refused: it could lead out of
  // the database folder.
  if (mime_type.empty() || mime_type.find("..") != std::string::npos) return {};
  std::string xml;
  // "image/png" is read from /usr/share/mime/image/png.xml. The read is capped at 1 MiB (1 << 20
  // bytes).
  if (!base::ReadFileToStringWithMaxSize(base::FilePath(std::string(kMimeDatabaseFolder)).Append(mime_type + ".xml"),
                                         &xml, 1 << 20))
    return {};
  // Only the bare tag matches; translated comments carry a language attribute inside theirs and
  // are passed over.
  size_t start = xml.find("<comment>");
  if (start == std::string::npos) return {};
  // 9 is the length of "<comment>", so `start` now points at the text itself.
  start += 9;
  size_t end = xml.find("</comment>", start);
  if (end == std::string::npos) return {};
  return xml.substr(start, end - start);
}

}  // namespace

DownloadDelegate::DownloadDelegate(platform::content::DownloadManager* manager,
                                   platform::prefs::PrefService* prefs)
    : manager_(manager), prefs_(prefs) {}

// The manager is told to forget this delegate so that it keeps no pointer to a destroyed object.
// After Shutdown `manager_` is null and the manager is not touched.
DownloadDelegate::~DownloadDelegate() {
  if (manager_) manager_->SetDelegate(nullptr);
  weak_factory_.InvalidateWeakPtrs();
}

// Invalidating the weak pointers drops replies still due from the thread pool or a save dialog;
// clearing `manager_` keeps the destructor from calling it.
void DownloadDelegate::Shutdown() {
  weak_factory_.InvalidateWeakPtrs();
  manager_ = nullptr;
}

// Runs the callback before returning. The first id handed out is kInvalidDownloadId + 1, so
// counting starts just past the invalid value.
void DownloadDelegate::NextDownloadId(base::OnceCallback<void(uint32_t)> callback) {
  // One counter for every context, so ids never repeat across sessions.
  static std::atomic<uint32_t> next{platform::content::kInvalidDownloadId + 1};
  std::move(callback).Run(next++);
}

base::FilePath DownloadDelegate::DefaultFolder() const {
  base::FilePath folder;
  if (prefs_) folder = base::FilePath(prefs_->GetString(kDownloadFolderPreference));
  // A relative or empty stored folder would land downloads wherever the
  // process happens to run: the platform's folder instead.
  if (folder.empty() || !folder.IsAbsolute())
    base::PathService::Get(platform::content::DIR_DEFAULT_DOWNLOADS, &folder);
  return folder;
}

// Returns true on every path: the callback has either run already or moved into the pending reply.
// A forced path wins over one stored on the entry.
bool DownloadDelegate::DetermineTarget(DownloadItem* item, DownloadTargetCallback* callback) {
  auto answer_now = [&](const base::FilePath& path) {
    DownloadTargetInfo info;
    info.target_path = path;
    info.intermediate_path = path;
    std::move(*callback).Run(std::move(info));
    return true;
  };
  if (!item->GetForcedFilePath().empty()) return answer_now(item->GetForcedFilePath());
  if (DownloadEntry* entry = DownloadEntry::FromItem(item); entry && !entry->StoredSavePath().empty())
    return answer_now(entry->StoredSavePath());
  // The folders are read here, before the task is posted, so the pool works on its bound arguments
  // and never on the delegate's members. The name is made there because it involves disk checks.
  base::ThreadPool::Get()->PostTaskAndReplyWithResult(
      base::BindOnce(&DownloadDelegate::GenerateDefaultFileName, item->GetURL(), item->GetContentDisposition(),
                     item->GetSuggestedFilename(), item->GetMimeType(), last_save_folder_, DefaultFolder()),
      base::BindOnce(&DownloadDelegate::OnDownloadPathGenerated, weak_factory_.GetWeakPtr(), item->GetId(),
                     std::move(*callback)));
  return true;
}

// Prefers the last folder the user saved to, if it still exists; otherwise uses the default
// folder, creating it when missing. "download" is the fallback name.
base::FilePath DownloadDelegate::GenerateDefaultFileName(const base::Url& url, const std::string& disposition,
                                                         const std::string& suggested_name,
                                                         const std::string& mime_type,
                                                         const base::FilePath& last_folder,
                                                         const base::FilePath& default_folder) {
  base::FilePath name =
      platform::net::GenerateFileName(url, disposition, "", suggested_name, mime_type, "download");
  base::FilePath folder;
  if (!last_folder.empty() && base::DirectoryExists(last_folder)) {
    folder = last_folder;
  } else {
    folder = default_folder;
    if (!base::DirectoryExists(folder)) base::CreateDirectory(folder);
  }
  return folder.Append(name.value());
}

// For "/tmp/a.pdf" the bare extension is "pdf", giving a "pdf" filter followed by one for all
// files. Without an extension the list is empty.
std::vector<FileFilter> DownloadDelegate::FiltersFor(const base::FilePath& path) {
  std::string extension = path.BaseName().FinalExtension();
  std::string bare(base::TrimString(extension, ".", base::TRIM_LEADING));
  if (bare.empty()) return {};
  std::string mime;
  std::string description;
  if (platform::net::GetMimeTypeFromExtension(bare, &mime)) description = MimeDescription(mime);
  if (description.empty()) {
    description = std::string(kFileTypeLabelFormat);
    // With no description found, "xyz" becomes "XYZ" in place of the label's first "%s".
    base::ReplaceFirstSubstringAfterOffset(&description, 0, "%s", base::ToUpperASCII(bare));
  }
  return {FileFilter{description, {bare}}, FileFilter{std::string(kAllFilesFilterLabel), {"*"}}};
}

void DownloadDelegate::OnDownloadPathGenerated(uint32_t id, DownloadTargetCallback callback,
                                               base::FilePath proposed) {
  if (!manager_) return;
  DownloadItem* item = manager_->GetDownload(id);
  if (!item) return;
  DownloadEntry* entry = DownloadEntry::FromItem(item);
  // Moves the callback out, so it can be used once and the caller must return afterwards.
  auto answer = [&](const base::FilePath& path, int reason) {
    DownloadTargetInfo info;
    info.target_path = path;
    info.intermediate_path = path;
    info.disposition = TargetDisposition::kPrompt;
    info.danger_type = item->GetDangerType();
    info.interrupt_reason = reason;
    std::move(callback).Run(std::move(info));
  };
  // Script may have set the path while the proposal was being made.
  if (entry && !entry->StoredSavePath().empty()) {
    answer(entry->StoredSavePath(), platform::content::kInterruptNone);
    return;
  }
  // Options stored on the entry take precedence; the lines below fill only what was left blank.
  FileDialogOptions options = entry ? entry->StoredDialogOptions() : FileDialogOptions();
  if (options.title.empty()) options.title = item->GetURL().possibly_invalid_spec();
  if (options.default_path.empty()) options.default_path = proposed;
  // A page's download asks over the page's window, while both live.
  if (!options.parent_window && item->GetPageId() > 0) {
    if (WebPage* page =
            WebPage::FromContents(platform::content::WebContents::FromPageId(item->GetPageId())))
      options.parent_window = page->owner_window();
  }
  // Must follow the filling of `default_path`, from whose extension the filters are derived.
  if (options.filters.empty()) options.filters = FiltersFor(options.default_path);
  StartSaveFileDialog(options, base::BindOnce(&DownloadDelegate::OnSaveDialogDone, weak_factory_.GetWeakPtr(),
                                              id, std::move(callback)));
}

void DownloadDelegate::OnSaveDialogDone(uint32_t id, DownloadTargetCallback callback, bool chosen,
                                        base::FilePath path) {
  if (!manager_) return;
  DownloadItem* item = manager_->GetDownload(id);
  if (!item) return;
  if (!chosen || path.empty()) {
    // Cancelling is reported as an empty path with kInterruptUserCanceled; the remembered folder
    // stays unchanged.
    path = base::FilePath();
  } else {
    // Saving to "/data/a.pdf" makes "/data" the folder proposed for the next download.
    last_save_folder_ = path.DirName();
    if (DownloadEntry* entry = DownloadEntry::FromItem(item)) entry->StoreSavePath(path);
  }
  DownloadTargetInfo info;
  info.target_path = path;
  info.intermediate_path = path;
  info.disposition = TargetDisposition::kPrompt;
  info.danger_type = item->GetDangerType();
  info.interrupt_reason =
      path.empty() ? platform::content::kInterruptUserCanceled : platform::content::kInterruptNone;
  std::move(callback).Run(std::move(info));
}

}  // namespace brivanel
