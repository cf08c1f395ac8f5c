/*
 * Keeps download items in a map keyed by id and takes each new one along the same path: obtain an
 * id, refuse it if it is 0 or taken, store the item, announce it, and start it if it fetches. The
 * id may come after the call that asked for it, and observers may remove items while being told of
 * them, so items are looked up again after an announcement. The shut-down flag is tested before an
 * item is made, and again when a late id arrives.
 */
#include "platform/content/download/download_manager.h"

#include "platform/base/thread_pool.h"

namespace platform::content {

void DownloadManagerDelegate::NextDownloadId(base::OnceCallback<void(uint32_t)> callback) {
  // Runs the callback inside the call. Counting starts at 1 because 0 means that there is no id.
  std::move(callback).Run(next_id_++);
}

DownloadManager::DownloadManager(FactoryMaker factory_maker, base::FilePath default_folder,
                                 std::shared_ptr<base::SequencedTaskRunner> file_runner)
    : factory_maker_(std::move(factory_maker)),
      default_folder_(std::move(default_folder)),
      file_runner_(std::move(file_runner)) {}

const std::shared_ptr<base::SequencedTaskRunner>& DownloadManager::file_runner() {
  // Keeps a runner passed to the constructor; otherwise the first call makes one and later calls
  // return the same sequence.
  if (!file_runner_) file_runner_ = base::ThreadPool::Get()->CreateSequencedTaskRunner();
  return file_runner_;
}

DownloadManager::~DownloadManager() { Shutdown(); }

net::PendingRemote<net::URLLoaderFactory> DownloadManager::MakeFactory() const {
  return factory_maker_ ? factory_maker_() : net::PendingRemote<net::URLLoaderFactory>();
}

void DownloadManager::GetNextId(base::OnceCallback<void(uint32_t)> callback) {
  delegate_->NextDownloadId(std::move(callback));
}

void DownloadManager::DownloadUrl(DownloadItem::Request request) {
  if (shut_down_) return;
  // The callback holds a weak pointer because the delegate may answer after the manager is gone or
  // shut down, so the conditions are tested anew once the id is there.
  GetNextId(base::BindOnce(
      [](base::WeakPtr<DownloadManager> self, DownloadItem::Request request, uint32_t id) {
        if (!self || self->shut_down_ || id == kInvalidDownloadId || self->items_.count(id)) return;
        auto item = std::make_unique<DownloadItem>(self.get(), id, std::move(request));
        DownloadItem* raw = item.get();
        // Stored before the announcement, so that observers can already find the item by its id.
        self->items_[id] = std::move(item);
        self->Announce(raw);
        // An observer may have cancelled or removed it already.
        if (self && self->GetDownload(id) == raw && raw->GetState() == DownloadState::kInProgress)
          raw->StartRequest();
      },
      weak_factory_.GetWeakPtr(), std::move(request)));
}

void DownloadManager::DownloadFromResponse(DownloadItem::Request request,
                                           DownloadItem::StartedResponse response) {
  if (shut_down_) return;
  // Held until the id comes; dropped (the load with it) if nothing takes it.
  auto held = std::make_shared<DownloadItem::StartedResponse>(std::move(response));
  GetNextId(base::BindOnce(
      [](base::WeakPtr<DownloadManager> self, DownloadItem::Request request,
         std::shared_ptr<DownloadItem::StartedResponse> held, uint32_t id) {
        if (!self || self->shut_down_ || id == kInvalidDownloadId || self->items_.count(id)) return;
        auto item = std::make_unique<DownloadItem>(self.get(), id, std::move(request));
        DownloadItem* raw = item.get();
        self->items_[id] = std::move(item);
        self->Announce(raw);
        // An observer may have destroyed the manager, so self is tested first. A removed item is
        // freed, so raw is compared with the map's entry before it is dereferenced.
        if (self && self->GetDownload(id) == raw && raw->GetState() == DownloadState::kInProgress)
          raw->StartFromResponse(std::move(*held));
      },
      weak_factory_.GetWeakPtr(), std::move(request), std::move(held)));
}

DownloadItem* DownloadManager::CreateDownloadItem(DownloadItem::Record record) {
  if (shut_down_ || record.id == kInvalidDownloadId || items_.count(record.id)) return nullptr;
  // Copied out before the record is moved into the item.
  uint32_t id = record.id;
  auto item = std::make_unique<DownloadItem>(this, std::move(record));
  DownloadItem* raw = item.get();
  items_[id] = std::move(item);
  Announce(raw);
  // Null when an observer removed the item during the announcement.
  return GetDownload(id);
}

DownloadItem* DownloadManager::CreateSavePageItem(DownloadItem::Request request) {
  if (shut_down_ || request.forced_file_path.empty()) return nullptr;
  request.is_save_page = true;
  uint32_t id = kInvalidDownloadId;
  // Every delegate answers at once; one that did not gets no save item.
  GetNextId(base::BindOnce([](uint32_t* out, uint32_t value) { *out = value; }, &id));
  if (id == kInvalidDownloadId || items_.count(id)) return nullptr;
  auto item = std::make_unique<DownloadItem>(this, id, std::move(request));
  DownloadItem* raw = item.get();
  // The target is set before the announcement, so that observers see it from the start.
  raw->target_path_ = raw->request_.forced_file_path;
  raw->target_asked_ = true;
  items_[id] = std::move(item);
  Announce(raw);
  return GetDownload(id);
}

void DownloadManager::Announce(DownloadItem* item) {
  for (Observer& o : observers_) o.OnDownloadCreated(this, item);
}

DownloadItem* DownloadManager::GetDownload(uint32_t id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.get();
}

std::vector<DownloadItem*> DownloadManager::GetAllDownloads() const {
  std::vector<DownloadItem*> all;
  for (const auto& [id, item] : items_) all.push_back(item.get());
  return all;
}

size_t DownloadManager::InProgressCount() const {
  size_t count = 0;
  for (const auto& [id, item] : items_) count += item->GetState() == DownloadState::kInProgress;
  return count;
}

void DownloadManager::RemoveItem(DownloadItem* item) {
  auto it = items_.find(item->GetId());
  // An item that is not in the map, or whose id now belongs to another item, is left alone.
  if (it == items_.end() || it->second.get() != item) return;
  // Taken out of the map first: the item is destroyed when this function returns, and by then its
  // id is no longer found. The caller's pointer is dead afterwards.
  std::unique_ptr<DownloadItem> owned = std::move(it->second);
  items_.erase(it);
}

void DownloadManager::Shutdown() {
  if (shut_down_) return;
  // Set before anyone is told, so that an observer or an interrupted item calling back can neither
  // add a download nor enter Shutdown again.
  shut_down_ = true;
  for (Observer& o : observers_) o.ManagerGoingDown(this);
  for (DownloadItem* item : GetAllDownloads()) {
    if (item->GetState() == DownloadState::kInProgress) item->Interrupt(kInterruptUserShutdown);
  }
  delegate_->Shutdown();
  // The old delegate is not called after its Shutdown; the default one keeps delegate_ non-null
  // while the items are destroyed.
  delegate_ = &default_delegate_;
  // The items die in a local map, so a lookup made during their destruction finds items_ empty.
  std::map<uint32_t, std::unique_ptr<DownloadItem>> items = std::move(items_);
  items_.clear();
  items.clear();
  weak_factory_.InvalidateWeakPtrs();
}

}  // namespace platform::content
