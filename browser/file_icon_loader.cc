/*
 * Resolves a path to an icon bitmap in two stages: blocking work on a pool sequence, then a reply
 * that fills the cache and answers the caller. LoadIcon fixes the scale and pixel size, and its
 * task stats the path, derives a type and tries theme icons until one decodes, with a drawn icon
 * as the last resort. The reply stores the result before it looks at the tracker, so a cancelled
 * request still warms the cache. LookupIcon reads only that cache and never starts a load.
 */
#include "browser/file_icon_loader.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/thread_pool.h"
#include "platform/ui/icon_theme.h"
#include "platform/ui/image_file.h"
#include "platform/ui/image_ops.h"
#include "platform/base/shared_mime_info.h"

namespace brivanel {

namespace base = platform::base;
namespace ui = platform::ui;

namespace {

// No theme's icon file of 1024 pixels comes near this.
constexpr size_t kMaxIconFileBytes = 16 << 20;

// Carries both outputs from the pool task to its reply. The type stays empty when the path could
// not be examined.
struct LoadResult {
  std::string type;
  ui::Bitmap bitmap;
};

// Straight RGBA, painted into a square canvas.
class Canvas {
 public:
  // All bytes start at zero, so pixels never painted stay fully transparent.
  explicit Canvas(int32_t side) : side_(side), rgba_(size_t(side) * side * 4, 0) {}
  // Fills the rectangle of fractions of the side [x0, x1) x [y0, y1).
  void Fill(double x0, double y0, double x1, double y1, uint32_t rgba) {
    // Rectangles that share a fraction share the rounded pixel edge, so they meet without a gap or
    // an overlap.
    const int32_t left = Edge(x0), top = Edge(y0), right = Edge(x1), bottom = Edge(y1);
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) Set(x, y, rgba);
  }
  // Overwrites the pixel without blending, which is why writing 0 can cut a hole in what was
  // painted before.
  void Set(int32_t x, int32_t y, uint32_t rgba) {
    if (x < 0 || y < 0 || x >= side_ || y >= side_) return;
    uint8_t* p = &rgba_[(size_t(y) * side_ + x) * 4];
    p[0] = rgba >> 24;
    p[1] = rgba >> 16;
    p[2] = rgba >> 8;
    p[3] = rgba;
  }
  // Rounds to the nearest pixel boundary: at side 32, 0.81 gives 25.92 and so 26.
  int32_t Edge(double fraction) const {
    return std::clamp(static_cast<int32_t>(std::lround(fraction * side_)), 0, side_);
  }
  ui::Bitmap Take() {
    std::optional<ui::Bitmap> bitmap = ui::Bitmap::FromRgba(side_, side_, rgba_);
    return bitmap ? std::move(*bitmap) : ui::Bitmap();
  }

 private:
  const int32_t side_;
  std::vector<uint8_t> rgba_;
};

// Colours are 0xRRGGBBAA, the byte order Set unpacks.
constexpr uint32_t kOutline = 0x5f6368ff;
constexpr uint32_t kPaper = 0xffffffff;
constexpr uint32_t kFolderBack = 0xc9932eff;
constexpr uint32_t kFolderFront = 0xf2b84bff;

// Each failure returns an empty bitmap, which tells LoadFileIconBitmap to try the next icon name.
ui::Bitmap DecodeIconFile(const base::FilePath& file, int32_t pixel_size) {
  std::string bytes;
  if (!base::ReadFileToStringWithMaxSize(file, &bytes, kMaxIconFileBytes)) return {};
  std::optional<ui::Bitmap> bitmap = ui::DecodePng(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!bitmap) return {};
  if (bitmap->width() == uint32_t(pixel_size) && bitmap->height() == uint32_t(pixel_size))
    return std::move(*bitmap);
  // A theme without this size gave its closest one.
  std::optional<ui::Bitmap> sized =
      ui::ResizeBitmap(*bitmap, pixel_size, pixel_size, ui::ResizeQuality::kBest);
  return sized ? std::move(*sized) : ui::Bitmap();
}

}  // namespace

// The return at the end serves kNormal and also a value outside the enumeration.
int32_t FileIconPixelSize(FileIconSize size) {
  switch (size) {
    case FileIconSize::kSmall:
      return 16;
    case FileIconSize::kLarge:
      return 48;
    case FileIconSize::kNormal:
      break;
  }
  return 32;
}

ui::Bitmap BuiltInFileIcon(int32_t pixel_size, bool folder) {
  // Clamped first, because the side sizes the buffer and divides the line width below.
  pixel_size = std::clamp(pixel_size, ui::kMinIconPixelSize, ui::kMaxIconPixelSize);
  Canvas canvas(pixel_size);
  // The outline's width as a fraction of the side, at least one pixel: 32 gives 2 pixels (0.0625),
  // 8 gives 1 pixel (0.125).
  const double line = std::max(1.0, pixel_size / 16.0) / pixel_size;
  if (folder) {
    // The tab, then the body over it, each with an outline.
    canvas.Fill(0.06, 0.16, 0.46, 0.32, kOutline);
    // No inset at the bottom: the body, painted later from 0.26 down, covers the tab's lower edge.
    canvas.Fill(0.06 + line, 0.16 + line, 0.46 - line, 0.32, kFolderBack);
    canvas.Fill(0.06, 0.26, 0.94, 0.86, kOutline);
    canvas.Fill(0.06 + line, 0.26 + line, 0.94 - line, 0.86 - line, kFolderFront);
    return canvas.Take();
  }
  // A sheet with its top right corner folded down.
  canvas.Fill(0.19, 0.06, 0.81, 0.94, kOutline);
  canvas.Fill(0.19 + line, 0.06 + line, 0.81 - line, 0.94 - line, kPaper);
  // At 32 pixels the fold is 8, right 26 and top 2, so the corner covers x 18 to 25 and y 2 to 9.
  // Above the diagonal it is cleared; the diagonal, left column and bottom row become outline, and
  // the rest stays paper. It must follow the fills, which would paint over it.
  const int32_t fold = canvas.Edge(0.25);
  const int32_t right = canvas.Edge(0.81), top = canvas.Edge(0.06);
  for (int32_t dy = 0; dy < fold; ++dy)
    for (int32_t dx = 0; dx < fold; ++dx) {
      const int32_t x = right - fold + dx, y = top + dy;
      if (dx > dy)
        canvas.Set(x, y, 0);  // cut away
      else if (dx == dy || dx == 0 || dy == fold - 1)
        canvas.Set(x, y, kOutline);
    }
  return canvas.Take();
}

// `type` must not be null. It is left untouched when the path is missing, and is set before any
// icon is sought.
ui::Bitmap LoadFileIconBitmap(const base::FilePath& path, int32_t pixel_size, std::string* type) {
  base::FileInfo info;
  if (path.empty() || !base::GetFileInfo(path, &info)) return {};
  const base::SharedMimeInfo& database = base::GetSharedMimeInfo();
  if (info.is_directory) {
    *type = std::string(base::kDirectoryMimeType);
  } else {
    *type = database.TypeForFileName(path.BaseName().value());
    if (type->empty()) *type = std::string(base::kUnknownMimeType);
  }
  // A name without a theme file, or whose file does not decode, only moves the search to the next
  // name.
  for (const std::string& name : database.IconNamesForType(*type)) {
    std::optional<base::FilePath> file = ui::FindThemeIcon(name, pixel_size);
    if (!file) continue;
    ui::Bitmap bitmap = DecodeIconFile(*file, pixel_size);
    if (!bitmap.empty()) return bitmap;
  }
  return BuiltInFileIcon(pixel_size, info.is_directory);
}

FileIconLoader::FileIconLoader() = default;
FileIconLoader::~FileIconLoader() = default;

ui::Image FileIconLoader::LookupIcon(const base::FilePath& path, FileIconSize size,
                                     float scale) const {
  // Two steps: path to type, then type, size and scale to bitmap. The scale must equal the stored
  // one exactly.
  auto type = path_types_.find(path);
  if (type == path_types_.end()) return {};
  auto icon = icons_.find(CacheKey{type->second, FileIconPixelSize(size), scale});
  // A new image each time: images share their representations between
  // copies, and script may add to the one it gets.
  ui::Image image;
  if (icon != icons_.end()) image.AddRepresentation(icon->second, scale);
  return image;
}

void FileIconLoader::LoadIcon(const base::FilePath& path, FileIconSize size, float scale,
                              IconLoadTracker* tracker, IconCallback callback) {
  // The replacement scale is also the one used for the cache key and the reply's image.
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0f;
  // A normal icon at scale 1.5 is loaded at 48 pixels; a large one at 30 would be 1440 and is held
  // to the maximum.
  const int32_t pixels = static_cast<int32_t>(std::clamp<double>(
      std::lround(FileIconPixelSize(size) * double(scale)), ui::kMinIconPixelSize,
      ui::kMaxIconPixelSize));
  // Created on first use. Without a pool the callback runs before LoadIcon returns, and the next
  // call tries again.
  if (!sequence_) {
    base::ThreadPool* pool = base::ThreadPool::Get();
    if (!pool) {
      std::move(callback).Run(ui::Image());
      return;
    }
    sequence_ = pool->CreateSequencedTaskRunner();
  }
  base::WeakPtr<IconLoadTracker> tracker_ref = tracker ? tracker->GetWeakPtr() : nullptr;
  // Kept apart from the weak pointer, which is null both when no tracker was given and when the
  // tracker has gone.
  const bool tracked = tracker != nullptr;
  // The task uses only its own copies, so the loader may be destroyed meanwhile. The reply takes
  // the loader as a plain argument, so the callback still runs without it.
  sequence_->PostTaskAndReplyWithResult(
      base::BindOnce(
          [](base::FilePath path, int32_t pixels) {
            LoadResult result;
            result.bitmap = LoadFileIconBitmap(path, pixels, &result.type);
            return result;
          },
          path, pixels),
      base::BindOnce(
          [](base::WeakPtr<FileIconLoader> loader, base::FilePath path, FileIconSize size,
             float scale, base::WeakPtr<IconLoadTracker> tracker, bool tracked,
             IconCallback callback, LoadResult result) {
            // Must come before the bitmap is moved into the image below.
            if (loader)
              loader->Store(path, size, scale, result.type, result.bitmap);
            if (tracked && !tracker) return;
            ui::Image image;
            if (!result.bitmap.empty()) image.AddRepresentation(std::move(result.bitmap), scale);
            std::move(callback).Run(image);
          },
          weak_factory_.GetWeakPtr(), path, size, scale, tracker_ref, tracked,
          std::move(callback)));
}

void FileIconLoader::Store(const base::FilePath& path, FileIconSize size, float scale,
                           const std::string& type, const ui::Bitmap& bitmap) {
  // A path that was not there is not remembered: it may be made later.
  if (bitmap.empty()) return;
  // Overwrites, since a path may have changed type, for instance from a file to a folder.
  path_types_[path] = type;
  // An icon already cached under this key is kept. Normal at scale 1.5 and large at scale 1 are
  // both 48 pixels but have separate entries.
  icons_.emplace(CacheKey{type, FileIconPixelSize(size), scale}, bitmap);
}

}  // namespace brivanel
