// A page's request for files (a file input, a folder upload) or for the
// files of a folder: shown as the select-file dialog, owned by the page's
// window, and answered to the page's listener. One runner serves one
// request and keeps itself alive until it is answered; a request that
// cannot be shown (no dialog, no live window, the page gone) is answered
// cancelled, never left waiting. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/content/web_contents.h"
#include "platform/ui/select_file_dialog.h"

namespace brivanel {

class FileChooserRunner : public platform::ui::SelectFileDialog::Listener,
                          public platform::content::WebContentsObserver,
                          public std::enable_shared_from_this<FileChooserRunner> {
 public:
  static void Run(platform::content::RenderFrameHost* frame,
                  std::shared_ptr<platform::content::FileSelectListener> listener,
                  const platform::content::FileChooserParams& params);
  static void EnumerateDirectory(platform::content::WebContents* contents,
                                 std::shared_ptr<platform::content::FileSelectListener> listener,
                                 const platform::base::FilePath& path);

  // The dialog's filter for a page's accept list: one list of extensions
  // (".ext" entries, and what the system's MIME list knows for each ASCII
  // MIME type, "family/*" giving the family's), with every file offered
  // besides; empty when nothing in the list was usable.
  static platform::ui::FileTypeInfo BuildFileTypeFilter(
      const std::vector<std::u16string>& accept_types);
  // The path the dialog opens at: the last folder a chooser used, with
  // only the base name of the page's suggestion (a page names no folder).
  static platform::base::FilePath DefaultPath(const platform::base::FilePath& last_folder,
                                              const platform::base::FilePath& suggested);

  explicit FileChooserRunner(platform::content::WebContents* contents);
  ~FileChooserRunner() override;

 private:
  // SelectFileDialog::Listener
  void FileSelected(const platform::base::FilePath& path, int index) override;
  void MultiFilesSelected(const std::vector<platform::base::FilePath>& paths) override;
  void FileSelectionCanceled() override;
  // WebContentsObserver
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void WebContentsDestroyed() override;

  void Start(platform::content::RenderFrameHost* frame,
             std::shared_ptr<platform::content::FileSelectListener> listener,
             const platform::content::FileChooserParams& params);
  void ListFolder(const platform::base::FilePath& folder, bool from_dialog);
  void OnFolderListed(std::vector<platform::base::FilePath> files, bool from_dialog, int error);
  void ReturnChosenFiles(const std::vector<platform::base::FilePath>& paths);
  void RememberFolder(const platform::base::FilePath& folder);
  // Answers a listener still held cancelled, lets the dialog go, and drops
  // the run's own reference.
  void EndRun();
  // This page may ask again.
  void StopChoosing();

  platform::content::RenderFrameHost* frame_ = nullptr;
  platform::content::WebContents* contents_ = nullptr;
  std::shared_ptr<platform::content::FileSelectListener> listener_;
  std::shared_ptr<platform::ui::SelectFileDialog> dialog_;
  platform::ui::SelectFileDialog::Type dialog_kind_ = platform::ui::SelectFileDialog::SELECT_OPEN_FILE;
  platform::content::FileChooserParams::Mode mode_ = platform::content::FileChooserParams::kOpen;
  platform::base::FilePath base_dir_;
  // Whether this run holds its page's one chooser.
  bool choosing_ = false;
  std::shared_ptr<FileChooserRunner> self_;
};

}  // namespace brivanel
