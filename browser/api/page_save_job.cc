#include "browser/api/page_save_job.h"

#include <utility>

#include "browser/api/page_save_names.h"
#include "platform/base/task_runner.h"
#include "platform/content/browser_context.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace content = platform::content;
using platform::base::FilePath;

PageSaveJob::PageSaveJob(content::WebContents* contents, PendingPromise promise)
    : contents_(contents), promise_(std::move(promise)) {}

PageSaveJob::~PageSaveJob() {
  if (item_) item_->RemoveObserver(this);
}

FilePath PageSaveJob::ResourceFolderFor(const FilePath& path) {
  return path.DirName().Append(path.BaseName().RemoveExtension().value() +
                               std::string(kSaveResourceFolderSuffix));
}

bool PageSaveJob::Start(const FilePath& path, content::SavePageType type) {
  content::BrowserContext* context = contents_ ? contents_->GetBrowserContext() : nullptr;
  content::DownloadManager* manager = context ? context->GetDownloadManager() : nullptr;
  if (manager) manager->AddObserver(this);
  const bool started = manager && contents_->SavePage(path, ResourceFolderFor(path), type);
  if (manager) manager->RemoveObserver(this);
  if (!started) {
    // An item made before the refusal is not this job's to follow.
    if (item_) item_->RemoveObserver(this);
    item_ = nullptr;
    promise_.RejectWithErrorMessage(kSaveStartFailedError);
    delete this;
    return false;
  }
  // The item may have ended inside the call (cancelled by an observer).
  if (!item_ || item_->IsDone()) Settle(item_ && item_->GetState() == content::DownloadState::kComplete);
  return true;
}

void PageSaveJob::OnDownloadCreated(content::DownloadManager*, content::DownloadItem* item) {
  if (item_ || !item->IsSavePackageDownload()) return;
  item_ = item;
  item_->AddObserver(this);
}

void PageSaveJob::OnDownloadUpdated(content::DownloadItem* item) {
  if (!item->IsDone()) return;
  Settle(item->GetState() == content::DownloadState::kComplete);
}

void PageSaveJob::OnDownloadDestroyed(content::DownloadItem* item) {
  // Gone before it was done (removed, or its manager shut down): the save
  // did not happen.
  Settle(false);
}

void PageSaveJob::Settle(bool completed) {
  if (item_) item_->RemoveObserver(this);
  item_ = nullptr;
  // Item updates arrive inside platform work (a renderer's exit, a
  // manager's shutdown) that script must not re-enter: the promise settles
  // from a task of its own.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce(
                     [](PendingPromise promise, bool completed) {
                       if (completed)
                         promise.Resolve();
                       else
                         promise.RejectWithErrorMessage(kSaveNotFinishedError);
                     },
                     std::move(promise_), completed));
  delete this;
}

}  // namespace brivanel
