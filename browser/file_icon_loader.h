// The icons of files as the desktop shows them: a file's MIME type from its
// name (a folder's is the folder type), then the first icon of the desktop's
// icon theme that the type names, else an icon of our own for a file or a
// folder. Loads run one after another on a pool sequence; their replies and
// the cache live on the UI thread.
//
// The cache is per type and size: after a first load, every path known to
// be of that type gets the icon at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/image.h"

namespace brivanel {

enum class FileIconSize : int32_t { kSmall = 0, kNormal = 1, kLarge = 2 };

// The pixel side of an icon of `size` at scale 1: 16, 32, 48.
int32_t FileIconPixelSize(FileIconSize size);

// Our own icons, drawn at `pixel_size` (1 to 1024 pixels): a sheet of paper
// or a folder.
platform::ui::Bitmap BuiltInFileIcon(int32_t pixel_size, bool folder);

// The icon for `path` at `pixel_size` as the loader finds it, off the UI
// thread; `type` gets the path's type. An empty bitmap when the path does
// not exist.
platform::ui::Bitmap LoadFileIconBitmap(const platform::base::FilePath& path, int32_t pixel_size,
                                        std::string* type);

// Replies of loads started with a tracker run only while it lives.
class IconLoadTracker {
 public:
  IconLoadTracker() = default;
  IconLoadTracker(const IconLoadTracker&) = delete;
  IconLoadTracker& operator=(const IconLoadTracker&) = delete;

  // Replies not yet run never run.
  void CancelAll() { weak_factory_.InvalidateWeakPtrs(); }
  platform::base::WeakPtr<IconLoadTracker> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  platform::base::WeakPtrFactory<IconLoadTracker> weak_factory_{this};
};

class FileIconLoader {
 public:
  // An empty image when no icon was found (a missing path).
  using IconCallback = platform::base::OnceCallback<void(platform::ui::Image)>;

  FileIconLoader();
  ~FileIconLoader();
  FileIconLoader(const FileIconLoader&) = delete;
  FileIconLoader& operator=(const FileIconLoader&) = delete;

  // The cached icon of `path`'s type at this size and scale; empty when
  // the path was not loaded before or its type's icon is not cached.
  platform::ui::Image LookupIcon(const platform::base::FilePath& path, FileIconSize size,
                                 float scale) const;

  // Finds the icon on the pool and calls `callback` on this thread with
  // it, unless `tracker` has gone by then. The icon is cached either way.
  void LoadIcon(const platform::base::FilePath& path, FileIconSize size, float scale,
                IconLoadTracker* tracker, IconCallback callback);

 private:
  using CacheKey = std::tuple<std::string, int32_t, float>;

  // Keeps a load's icon for its type, and the path's type.
  void Store(const platform::base::FilePath& path, FileIconSize size, float scale,
             const std::string& type, const platform::ui::Bitmap& bitmap);

  std::shared_ptr<platform::base::SequencedTaskRunner> sequence_;
  std::map<platform::base::FilePath, std::string> path_types_;
  std::map<CacheKey, platform::ui::Bitmap> icons_;
  platform::base::WeakPtrFactory<FileIconLoader> weak_factory_{this};
};

}  // namespace brivanel
