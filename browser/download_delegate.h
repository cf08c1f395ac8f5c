// The session context's answers to the download manager: ids (one counter
// for the process), and where each download goes: a path the platform fixed,
// else the save path script put on the download's entry, else the save
// dialog, proposing the last folder saved to (while it exists) or the
// session's download folder, and a safe name from the response. The chosen
// path goes back to the entry; its folder is the next proposal's. UI thread;
// the proposal is made on the pool (it tests and creates folders).
#pragma once

#include <string>

#include "common/records/file_dialog_options.h"
#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/download/download_manager.h"

namespace platform::prefs {
class PrefService;
}

namespace brivanel {

class DownloadDelegate : public platform::content::DownloadManagerDelegate {
 public:
  DownloadDelegate(platform::content::DownloadManager* manager, platform::prefs::PrefService* prefs);
  ~DownloadDelegate() override;

  void Shutdown() override;
  void NextDownloadId(platform::base::OnceCallback<void(uint32_t)> callback) override;
  bool DetermineTarget(platform::content::DownloadItem* item,
                       platform::content::DownloadTargetCallback* callback) override;
  bool AllowOpen(platform::content::DownloadItem* item) override { return true; }

  // The proposed path: the generated name in the last folder when it
  // exists, else in the default folder (made when missing).
  static platform::base::FilePath GenerateDefaultFileName(
      const platform::base::Url& url, const std::string& disposition, const std::string& suggested_name,
      const std::string& mime_type, const platform::base::FilePath& last_folder,
      const platform::base::FilePath& default_folder);
  // The save dialog's filters for a proposed path: its type's description
  // with its extension, then all files; none without an extension.
  static std::vector<FileFilter> FiltersFor(const platform::base::FilePath& path);
  // The session's download folder: the preference when it is absolute,
  // else the platform's default.
  platform::base::FilePath DefaultFolder() const;

 private:
  void OnDownloadPathGenerated(uint32_t id, platform::content::DownloadTargetCallback callback,
                               platform::base::FilePath proposed);
  void OnSaveDialogDone(uint32_t id, platform::content::DownloadTargetCallback callback, bool chosen,
                        platform::base::FilePath path);

  platform::base::FilePath last_save_folder_;
  platform::content::DownloadManager* manager_;
  platform::prefs::PrefService* prefs_;
  platform::base::WeakPtrFactory<DownloadDelegate> weak_factory_{this};
};

}  // namespace brivanel
