#include "platform/content/browser_context.h"

#include "platform/base/logging.h"
#include "platform/content/names.h"
#include "platform/content/spare_renderer.h"

namespace platform::content {

StoragePartition::StoragePartition(base::FilePath path,
                                   std::unique_ptr<ZoomLevelDelegate> zoom_level_delegate)
    : path_(std::move(path)), zoom_level_delegate_(std::move(zoom_level_delegate)) {
  if (zoom_level_delegate_) zoom_level_delegate_->InitHostZoomMap(&host_zoom_map_);
}

StoragePartition::~StoragePartition() { zoom_level_delegate_.reset(); }

BrowserContext::BrowserContext() = default;

BrowserContext::~BrowserContext() {
  // The embedder's destructor has run: its zoom-level keepers cannot
  // outlive the preferences they write to.
  DCHECK(partitions_.empty()) << "storage partitions outlived their context's teardown";
  partitions_.clear();
  SpareRenderer::Get().DropForContext(this);
}

StoragePartition* BrowserContext::GetDefaultStoragePartition() { return GetStoragePartition({}); }

StoragePartition* BrowserContext::GetStoragePartition(std::string_view name) {
  auto it = partitions_.find(name);
  if (it != partitions_.end()) return it->second.get();
  if (being_destroyed_) return nullptr;
  base::FilePath path = GetPath();
  if (!name.empty()) path = path.Append(kStoragePartitionsFolderName).Append(name);
  std::unique_ptr<ZoomLevelDelegate> delegate = CreateZoomLevelDelegate(path);
  auto partition = std::make_unique<StoragePartition>(path, std::move(delegate));
  StoragePartition* raw = partition.get();
  partitions_.emplace(std::string(name), std::move(partition));
  return raw;
}

void BrowserContext::NotifyWillBeDestroyed() {
  being_destroyed_ = true;
  // A renderer started for this session must not outlive it.
  SpareRenderer::Get().DropForContext(this);
}

void BrowserContext::ShutdownStoragePartitions() { partitions_.clear(); }

}  // namespace platform::content
