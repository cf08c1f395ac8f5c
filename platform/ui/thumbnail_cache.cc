#include "platform/base/md5.h"
#include "platform/ui/thumbnail_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/ui/image_file.h"
#include "platform/ui/image_ops.h"

namespace platform::ui {
namespace {

// The cache's folders and the longer side of the thumbnails in each.
struct CacheFolder {
  std::string_view name;
  int32_t side;
};
constexpr std::array<CacheFolder, 4> kCacheFolders = {{
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

constexpr std::string_view kUriKey = "Thumb::URI";
constexpr std::string_view kMTimeKey = "Thumb::MTime";

std::optional<Bitmap> DecodeImageBytes(const std::string& bytes) {
  std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (std::optional<Bitmap> png = DecodePng(data)) return png;
  return DecodeJpeg(data);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The two keys' texts of a PNG's uncompressed text chunks (tEXt, and iTXt
// without compression); every length is checked against what is left.
struct ThumbnailKeys {
  std::optional<std::string> uri;
  std::optional<std::string> mtime;
};

ThumbnailKeys ReadThumbnailKeys(std::string_view png) {
  static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  ThumbnailKeys keys;
  if (!png.starts_with(kSignature)) return keys;
  size_t at = kSignature.size();
  while (png.size() - at >= 12) {
    const uint32_t length = BigEndian32(reinterpret_cast<const uint8_t*>(png.data() + at));
    const std::string_view type = png.substr(at + 4, 4);
    if (length > png.size() - at - 12) break;
    std::string_view data = png.substr(at + 8, length);
    at += 12 + size_t{length};
    if (type == "IEND") break;
    const size_t nul = data.find('\0');
    if (nul == std::string_view::npos) continue;
    const std::string_view key = data.substr(0, nul);
    std::string_view text;
    if (type == "tEXt") {
      text = data.substr(nul + 1);
    } else if (type == "iTXt") {
      // Compression flag and method, then a language tag and a translated
      // keyword, each ended by NUL.
      std::string_view rest = data.substr(nul + 1);
      if (rest.size() < 2 || rest[0] != 0) continue;
      rest.remove_prefix(2);
      const size_t language_end = rest.find('\0');
      if (language_end == std::string_view::npos) continue;
      rest.remove_prefix(language_end + 1);
      const size_t translated_end = rest.find('\0');
      if (translated_end == std::string_view::npos) continue;
      text = rest.substr(translated_end + 1);
    } else {
      continue;
    }
    if (key == kUriKey && !keys.uri) keys.uri = std::string(text);
    if (key == kMTimeKey && !keys.mtime) keys.mtime = std::string(text);
  }
  return keys;
}

// A decimal text of exactly this number of seconds.
bool IsMTime(const std::string& text, int64_t seconds) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && seconds >= 0 && value == static_cast<unsigned long long>(seconds);
}

base::FilePath CacheRoot() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return base::FilePath(cache).Append("thumbnails");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return base::FilePath(home).Append(".cache").Append("thumbnails");
  return {};
}

// The folders to look in: the smallest whose thumbnails are at least as
// big as asked first, then the bigger ones, then the smaller, biggest
// first.
std::vector<CacheFolder> FoldersFor(int32_t size) {
  std::vector<CacheFolder> order;
  for (const CacheFolder& folder : kCacheFolders)
    if (folder.side >= size) order.push_back(folder);
  for (auto it = kCacheFolders.rbegin(); it != kCacheFolders.rend(); ++it)
    if (it->side < size) order.push_back(*it);
  return order;
}

std::optional<Bitmap> FromCache(const std::vector<std::string>& uris, int64_t mtime, int32_t size) {
  const base::FilePath root = CacheRoot();
  if (root.empty()) return std::nullopt;
  for (const std::string& uri : uris) {
    const std::string name = ThumbnailCacheNameOf(uri);
    for (const CacheFolder& folder : FoldersFor(size)) {
      const base::FilePath at = root.Append(folder.name).Append(name);
      // Only a regular file is read: a pipe there would never end.
      struct stat entry;
      if (::stat(at.value().c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) continue;
      std::optional<std::string> bytes = ReadImageFileBytes(at);
      if (!bytes) continue;
      // An entry made for another file (a hash collision, a file since
      // replaced) or for an older version of this one is no thumbnail of it.
      const ThumbnailKeys keys = ReadThumbnailKeys(*bytes);
      if (!keys.uri || *keys.uri != uri || !keys.mtime || !IsMTime(*keys.mtime, mtime)) continue;
      std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
      if (std::optional<Bitmap> bitmap = DecodePng(data)) return bitmap;
    }
  }
  return std::nullopt;
}

// `path` made absolute against the working folder, with "." and ".."
// steps and repeated separators dropped; symbolic links are kept.
std::string LexicallyAbsolute(const std::string& path) {
  std::string joined = path;
  if (joined.empty() || joined[0] != '/') {
    base::FilePath cwd;
    if (!base::GetCurrentDirectory(&cwd)) return {};
    joined = cwd.value() + "/" + joined;
  }
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) out.append("/").append(part);
  return out.empty() ? "/" : out;
}

}  // namespace

std::string ThumbnailUriOf(const std::string& absolute_path) {
  // Unreserved characters and those a path may hold as they are; every
  // other byte (non-ASCII ones too) as %XX.
  static constexpr std::string_view kKept = "-_.!~*'()/&=:@+$,";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : absolute_path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

std::string ThumbnailCacheNameOf(const std::string& uri) {
  const std::string digest = base::MD5HexDigest(uri);
  return digest.empty() ? std::string() : digest + ".png";
}

Thumbnail GetThumbnail(const base::FilePath& path, int32_t size) {
  Thumbnail result;
  struct stat info;
  if (path.empty() || size <= 0 || ::stat(path.value().c_str(), &info) != 0) {
    result.status = ThumbnailStatus::kNoItem;
    return result;
  }
  std::optional<Bitmap> source;
  if (S_ISREG(info.st_mode)) {
    if (std::optional<std::string> bytes = ReadImageFileBytes(path))
      source = DecodeImageBytes(*bytes);
  }
  if (!source) {
    // The cache names a file by the path it was reached by, or by its
    // canonical one.
    std::vector<std::string> uris;
    if (std::string absolute = LexicallyAbsolute(path.value()); !absolute.empty())
      uris.push_back(ThumbnailUriOf(absolute));
    const base::FilePath canonical = base::MakeAbsoluteFilePath(path);
    if (!canonical.empty()) {
      std::string uri = ThumbnailUriOf(canonical.value());
      if (std::find(uris.begin(), uris.end(), uri) == uris.end()) uris.push_back(std::move(uri));
    }
    source = FromCache(uris, static_cast<int64_t>(info.st_mtime), size);
  }
  if (!source || source->empty()) return result;
  const int64_t width = source->width(), height = source->height();
  const int64_t longer = std::max(width, height);
  const auto side = [&](int64_t of) {
    const double scaled = static_cast<double>(of) * size / static_cast<double>(longer);
    return static_cast<int32_t>(std::max<int64_t>(1, std::llround(scaled)));
  };
  const int32_t target_width = side(width), target_height = side(height);
  if (target_width == width && target_height == height) {
    result.bitmap = std::move(*source);
  } else {
    std::optional<Bitmap> scaled =
        ResizeBitmap(*source, target_width, target_height, ResizeQuality::kBest);
    if (!scaled) return result;
    scaled->set_opaque(source->opaque());
    result.bitmap = std::move(*scaled);
  }
  result.status = ThumbnailStatus::kOk;
  return result;
}

}  // namespace platform::ui
