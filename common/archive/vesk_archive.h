// One opened "vesk" archive: its file, its parsed header, the lookups on it,
// checked reads of its entries and the real files made for entries that a
// consumer needs on disk.
//
// Archives are opened and shared through the process-wide cache
// (vesk_cache.h); this class is the archive itself. After Init the header is
// immutable, so lookups may run on any thread without a lock; copying out
// serialises on the archive's own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/archive/vesk_format.h"
#include "platform/base/file_path.h"

namespace brivanel {

class VeskBlockReader;
class VeskTempFile;

// What Stat reports: the entry's kind and, for files, their information.
struct VeskStat {
  VeskEntryKind kind = VeskEntryKind::kFile;
  VeskFileInfo info;
};

class VeskArchive {
 public:
  // Opens the file for reading (close-on-exec); a failure is kept for Init.
  explicit VeskArchive(const platform::base::FilePath& path);
  ~VeskArchive();
  VeskArchive(const VeskArchive&) = delete;
  VeskArchive& operator=(const VeskArchive&) = delete;

  // Reads and parses the header; with the archive-integrity fuse on, checks
  // it against the executable's table (which ends the process on a
  // mismatch). Call exactly once. Every lookup answers false until it has
  // succeeded.
  bool Init();
  // Why Init failed, for the user: one of the reasons in names.h, with the
  // system's text where a system call failed. Empty until then.
  const std::string& init_error() const { return init_error_; }

  bool GetFileInfo(const platform::base::FilePath& inner_path, VeskFileInfo* info) const;
  bool Stat(const platform::base::FilePath& inner_path, VeskStat* stat) const;
  bool ReadDirectory(const platform::base::FilePath& inner_path,
                     std::vector<platform::base::FilePath>* names) const;
  bool Realpath(const platform::base::FilePath& inner_path,
                platform::base::FilePath* target) const;

  // A real file with the entry's bytes: for a packed entry a temporary copy
  // (made once per inner path, deleted with the archive or at exit), for an
  // unpacked one its file in the side folder.
  bool CopyFileOut(const platform::base::FilePath& inner_path, platform::base::FilePath* out);

  // The whole of a packed entry into `out` (which must hold exactly
  // info.size bytes), its hash checked when it carries integrity.
  bool ReadEntry(const VeskFileInfo& info, std::span<uint8_t> out) const;
  // out.size() bytes of a packed entry from `position` on; when the entry
  // carries integrity, every block the range touches is read whole and
  // checked. The range must lie within the entry. For one read; a reader
  // that goes through an entry in pieces keeps a VeskBlockReader instead.
  bool ReadEntryRange(const VeskFileInfo& info, uint64_t position,
                      std::span<uint8_t> out) const;
  // A reader of a packed entry with a descriptor of its own, which checks
  // each block once however the entry is read; nullptr for an unpacked
  // entry or when no descriptor is left.
  std::unique_ptr<VeskBlockReader> OpenReader(const VeskFileInfo& info) const;

  // The descriptor handed to script; -1 when the file is not open.
  int GetFd() const { return fd_; }

  const platform::base::FilePath& path() const { return path_; }
  // The folder that holds this archive's unpacked entries.
  platform::base::FilePath UnpackedDirectory() const;
  bool header_validated() const { return header_validated_; }
  uint64_t header_size() const { return header_size_; }

  // Deletes every temporary copy made so far (at exit).
  void DeleteExtractedCopies();

 private:
  bool initialized_ = false;
  bool header_validated_ = false;
  platform::base::FilePath path_;
  int open_error_ = 0;
  std::string init_error_;
  // Handed to script, which may close or move it; the reader keeps its own.
  int fd_ = -1;
  int read_fd_ = -1;
  uint64_t file_length_ = 0;
  uint64_t header_size_ = 0;
  std::optional<vesk::HeaderTree> header_;
  std::mutex lock_;
  std::unordered_map<platform::base::FilePath, std::unique_ptr<VeskTempFile>> extracted_;
};

// A temporary file owned by its object: destroying the object deletes the
// file.
class VeskTempFile {
 public:
  VeskTempFile();
  ~VeskTempFile();
  VeskTempFile(const VeskTempFile&) = delete;
  VeskTempFile& operator=(const VeskTempFile&) = delete;

  // A new empty file in the system's temporary folder whose name ends in
  // `extension` (with its dot, or empty).
  bool Init(std::string_view extension);
  // The file with `size` bytes of `descriptor` from `offset`, checked
  // against `integrity` when given.
  bool InitFromArchive(int descriptor, std::string_view extension, uint64_t offset, uint32_t size,
                       const std::optional<VeskIntegrity>& integrity);

  const platform::base::FilePath& path() const { return path_; }

 private:
  platform::base::FilePath path_;
  int fd_ = -1;
};

}  // namespace brivanel
