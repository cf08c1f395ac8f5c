// Follows one page save to its end and settles the save method's promise.
// The platform carries a save out as a download, so the outcome is known
// when that item is done; the job owns itself and goes once it settled.
#pragma once

#include "common/bindings/pending_promise.h"
#include "platform/base/file_path.h"
#include "platform/content/download/download_item.h"
#include "platform/content/download/download_manager.h"
#include "platform/content/save_page_type.h"

namespace platform::content {
class WebContents;
}

namespace brivanel {

class PageSaveJob : public platform::content::DownloadManager::Observer,
                    public platform::content::DownloadItem::Observer {
 public:
  PageSaveJob(platform::content::WebContents* contents, PendingPromise promise);
  ~PageSaveJob() override;
  PageSaveJob(const PageSaveJob&) = delete;
  PageSaveJob& operator=(const PageSaveJob&) = delete;

  // Starts the save; false (the promise rejected, the job gone) when the
  // platform refused it.
  bool Start(const platform::base::FilePath& path, platform::content::SavePageType type);

  // The folder the complete format puts resources in, beside `path`.
  static platform::base::FilePath ResourceFolderFor(const platform::base::FilePath& path);

 private:
  // DownloadManager::Observer, only during the platform call.
  void OnDownloadCreated(platform::content::DownloadManager* manager,
                         platform::content::DownloadItem* item) override;
  // DownloadItem::Observer.
  void OnDownloadUpdated(platform::content::DownloadItem* item) override;
  void OnDownloadDestroyed(platform::content::DownloadItem* item) override;

  void Settle(bool completed);

  platform::content::WebContents* contents_;
  PendingPromise promise_;
  platform::content::DownloadItem* item_ = nullptr;
};

}  // namespace brivanel
