#include "common/archive/vesk_cache.h"

#include <stdlib.h>

#include <map>
#include <set>
#include <mutex>
#include <utility>

#include "common/archive/names.h"
#include "platform/base/file_util.h"
#include "platform/base/strings.h"

namespace brivanel {

using platform::base::FilePath;

namespace {

struct ArchiveCache {
  std::mutex lock;
  std::map<FilePath, std::shared_ptr<VeskArchive>> archives;
};

// Never destroyed: archives stay open for the whole process, and threads may
// still use them while it exits.
ArchiveCache& GetArchiveCache() {
  static ArchiveCache* cache = [] {
    auto* created = new ArchiveCache;
    // The copies made for consumers that need real files would otherwise
    // outlive the process in the temporary folder.
    atexit(&DeleteVeskTempCopies);
    return created;
  }();
  return *cache;
}

// Folders named like archives. Only "is a folder" answers are kept: a name
// that is no folder now may become one (a folder created after a path
// through it was first asked about), and must then be seen as one.
struct DirectoryCache {
  std::mutex lock;
  std::set<FilePath> folders;
};

bool IsExistingDirectory(const FilePath& path) {
  static DirectoryCache* cache = new DirectoryCache;
  std::lock_guard<std::mutex> hold(cache->lock);
  if (cache->folders.contains(path)) return true;
  if (!platform::base::DirectoryExists(path)) return false;
  cache->folders.insert(path);
  return true;
}

// An archive opened under this path stays the archive for it, as the cache
// keeps it open: paths through it need not ask the file system again.
bool IsOpenArchive(const FilePath& path) {
  ArchiveCache& cache = GetArchiveCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.archives.contains(path);
}

bool HasArchiveExtension(const FilePath& path) {
  return platform::base::ToLowerASCII(path.FinalExtension()) == vesk::kArchiveExtension;
}

}  // namespace

std::shared_ptr<VeskArchive> GetOrOpenVeskArchive(const FilePath& path, std::string* error) {
  ArchiveCache& cache = GetArchiveCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (auto it = cache.archives.find(path); it != cache.archives.end()) return it->second;
  auto archive = std::make_shared<VeskArchive>(path);
  if (!archive->Init()) {
    if (error) *error = archive->init_error();
    return nullptr;
  }
  cache.archives.emplace(path, archive);
  return archive;
}

void DeleteVeskTempCopies() {
  ArchiveCache& cache = GetArchiveCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  for (auto& [path, archive] : cache.archives) archive->DeleteExtractedCopies();
}

bool SplitVeskPath(const FilePath& full_path, FilePath* archive_path, FilePath* inner_path,
                   bool allow_root) {
  FilePath candidate = full_path;
  for (;;) {
    FilePath parent = candidate.DirName();
    if (HasArchiveExtension(candidate) &&
        (IsOpenArchive(candidate) || !IsExistingDirectory(candidate))) {
      break;
    }
    if (parent == candidate) return false;
    candidate = std::move(parent);
  }
  FilePath inner;
  if (allow_root && candidate == full_path) {
    // The archive itself.
  } else if (!candidate.AppendRelativePath(full_path, &inner)) {
    return false;
  }
  *archive_path = std::move(candidate);
  *inner_path = std::move(inner);
  return true;
}

bool ReadFileMaybeFromVesk(const FilePath& path, std::string* contents) {
  FilePath archive_path, inner_path;
  if (!SplitVeskPath(path, &archive_path, &inner_path, false)) {
    return platform::base::ReadFileToString(path, contents);
  }
  std::shared_ptr<VeskArchive> archive = GetOrOpenVeskArchive(archive_path);
  if (!archive) return false;
  VeskFileInfo info;
  if (!archive->GetFileInfo(inner_path, &info)) return false;
  if (info.unpacked) {
    FilePath real;
    return archive->CopyFileOut(inner_path, &real) &&
           platform::base::ReadFileToString(real, contents);
  }
  std::string bytes(info.size, '\0');
  if (!archive->ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()))) {
    return false;
  }
  *contents = std::move(bytes);
  return true;
}

}  // namespace brivanel
