// The system's thumbnail of a file, as the shell's thumbnail cache gives
// it: a PNG or JPEG file is its own image; any other file has the
// thumbnail the desktop's freedesktop.org cache holds for it
// ($XDG_CACHE_HOME/thumbnails/<size>/<MD5 of the file's URI>.png), when the
// entry names the file's URI and its modification time; else none. The
// image is scaled so that its longer side is the size asked for, up or
// down, its aspect kept.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/file_path.h"
#include "platform/ui/image.h"

namespace platform::ui {

enum class ThumbnailStatus {
  kOk,
  kNoItem,       // nothing at the path
  kNoThumbnail,  // neither an image nor a valid cache entry
};

struct Thumbnail {
  ThumbnailStatus status = ThumbnailStatus::kNoThumbnail;
  Bitmap bitmap;
};

// `size` is the longer side wanted, above 0; a square of it must be within
// the bitmap limits (the caller checks).
Thumbnail GetThumbnail(const base::FilePath& path, int32_t size);

// The file: URI of an absolute path as the cache names files (the path's
// bytes escaped as GLib escapes them), and the cache's file name for it.
std::string ThumbnailUriOf(const std::string& absolute_path);
std::string ThumbnailCacheNameOf(const std::string& uri);

}  // namespace platform::ui
