/*
 * Opens one archive, turns its header into a lookup tree, reads entries and owns the temporary
 * files made for those needed on disk. The constructor only acquires descriptors; Init fills
 * header_, which stays empty on failure, so the lookups then answer false. A caller looks an entry
 * up first and passes the resulting VeskFileInfo to ReadEntry, ReadEntryRange or OpenReader.
 * Temporary copies are kept in extracted_ under lock_, and each file goes when its VeskTempFile is
 * destroyed.
 */
#include "common/archive/vesk_archive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "common/fuses.h"
#include "common/archive/names.h"
#include "common/archive/vesk_block_reader.h"
#include "common/archive/vesk_integrity.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"

namespace brivanel {

using platform::base::FilePath;

namespace {


// Loops because write may accept only part of the data. An interrupted call is retried; a return
// of zero counts as failure, so the loop cannot spin without progress.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// ---- VeskArchive --------------------------------------------------------------

VeskArchive::VeskArchive(const FilePath& path) : path_(path) {
  // Script gets this descriptor, and the process starts children:
  // close-on-exec keeps it from leaking into them.
  fd_ = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    open_error_ = errno;
    return;
  }
  // Either both descriptors are open or neither is: if the duplicate fails, fd_ is closed as well,
  // GetFd answers -1 and Init reports the errno kept here.
  read_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (read_fd_ < 0) {
    open_error_ = errno;
    close(fd_);
    fd_ = -1;
  }
}

VeskArchive::~VeskArchive() {
  extracted_.clear();
  if (read_fd_ >= 0) close(read_fd_);
  if (fd_ >= 0) close(fd_);
}

// The order matters: each length is checked before it is used, and a header that must be checked
// is hashed before ParseJson sees it. header_ is set last, so an early return leaves no
// half-opened archive.
bool VeskArchive::Init() {
  CHECK(!initialized_) << "an archive is initialised once";
  initialized_ = true;

  // Each failure keeps its reason for the user and logs it with the path.
  auto fail = [this](std::string_view reason, int system_error = 0) {
    init_error_ = std::string(reason);
    if (system_error != 0) init_error_ += std::string(": ") + strerror(system_error);
    LOG(ERROR) << "cannot open archive " << path_ << ": " << init_error_;
    return false;
  };
  if (read_fd_ < 0) {
    if (open_error_ == ENOENT) {
      // A missing archive is an answer, not a fault: nothing is logged.
      init_error_ = std::string(vesk::kArchiveMissingReason);
      return false;
    }
    return fail(vesk::kArchiveCannotOpenReason, open_error_);
  }
  struct stat info;
  if (fstat(read_fd_, &info) != 0) return fail(vesk::kArchiveCannotOpenReason, errno);
  if (!S_ISREG(info.st_mode)) return fail(vesk::kArchiveNotAFileReason);
  file_length_ = static_cast<uint64_t>(info.st_size);

  uint8_t size_pickle[vesk::kSizePickleLength];
  // This also keeps the subtraction in the header length check below from wrapping, as the file is
  // now known to hold at least the size pickle.
  if (file_length_ < sizeof(size_pickle)) return fail(vesk::kArchiveTooShortReason);
  if (!platform::base::ReadFromFdAtOffset(read_fd_, size_pickle, sizeof(size_pickle), 0)) {
    return fail(vesk::kArchiveCannotReadReason, errno);
  }
  std::optional<uint32_t> pickle_length = vesk::ParseSizePickle(size_pickle);
  if (!pickle_length) return fail(vesk::kArchiveBadSizeReason);
  // The header must fit in the file before any of it is allocated.
  if (*pickle_length > file_length_ - vesk::kSizePickleLength) {
    return fail(vesk::kArchiveHeaderTooLargeReason);
  }
  std::vector<uint8_t> pickle(*pickle_length);
  if (!platform::base::ReadFromFdAtOffset(read_fd_, pickle.data(), pickle.size(),
                                          vesk::kSizePickleLength)) {
    return fail(vesk::kArchiveCannotReadReason, errno);
  }
  std::optional<std::string_view> header_text = vesk::ParseHeaderPickle(pickle);
  if (!header_text) return fail(vesk::kArchiveBadHeaderReason);

  if (IsArchiveIntegrityCheckEnabled()) {
    VeskIntegrityScope scope = GetVeskPathForIntegrity(path_, read_fd_);
    if (scope.must_check) {
      CheckHeaderIntegrityOrDie(*header_text, scope, path_);
      header_validated_ = true;
    }
  }

  std::optional<platform::base::Value::Dict> root = vesk::HeaderTree::ParseJson(*header_text);
  if (!root) return fail(vesk::kArchiveHeaderNotJsonReason);
  // Counts the size pickle too, so this is the distance from the start of the file to the first
  // byte after the header.
  header_size_ = static_cast<uint64_t>(*pickle_length) + vesk::kSizePickleLength;
  header_.emplace(std::move(*root), header_size_, file_length_,
                  header_validated_ && IsArchiveIntegrityCheckEnabled());
  return true;
}

bool VeskArchive::GetFileInfo(const FilePath& inner_path, VeskFileInfo* info) const {
  return header_ && header_->GetFileInfo(inner_path.AsUTF8Unsafe(), info);
}

bool VeskArchive::Stat(const FilePath& inner_path, VeskStat* stat) const {
  return header_ && header_->Stat(inner_path.AsUTF8Unsafe(), &stat->kind, &stat->info);
}

// Names are appended to whatever the caller's vector already holds, and nothing is added on
// failure.
bool VeskArchive::ReadDirectory(const FilePath& inner_path, std::vector<FilePath>* names) const {
  if (!header_) return false;
  std::vector<std::string> list;
  if (!header_->ReadDirectory(inner_path.AsUTF8Unsafe(), &list)) return false;
  for (std::string& name : list) names->push_back(FilePath::FromUTF8Unsafe(name));
  return true;
}

bool VeskArchive::Realpath(const FilePath& inner_path, FilePath* target) const {
  if (!header_) return false;
  std::string text;
  if (!header_->Realpath(inner_path.AsUTF8Unsafe(), &text)) return false;
  *target = FilePath::FromUTF8Unsafe(text);
  return true;
}

FilePath VeskArchive::UnpackedDirectory() const {
  return FilePath(path_.value() + "." + std::string(vesk::kUnpackedDirExtension));
}

// The lock is held through the copying, so two threads asking for the same path get one file. The
// map is keyed by the path as asked, not as resolved: a link and its target each get their own
// copy. Unpacked entries are resolved afresh on each call and never stored.
bool VeskArchive::CopyFileOut(const FilePath& inner_path, FilePath* out) {
  if (!header_) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (auto it = extracted_.find(inner_path); it != extracted_.end()) {
    *out = it->second->path();
    return true;
  }
  VeskFileInfo info;
  std::vector<std::string> resolved;
  if (!header_->GetFileInfo(inner_path.AsUTF8Unsafe(), &info, &resolved)) return false;
  if (info.unpacked) {
    // The entry as the header resolves it, every component a plain name, so
    // the result stays inside the side folder.
    FilePath real = UnpackedDirectory();
    for (const std::string& component : resolved) real = real.Append(component);
    *out = real;
    return true;
  }
  auto copy = std::make_unique<VeskTempFile>();
  // On failure the local object is destroyed on return, which also deletes a partly written file.
  // Nothing is stored, so a later call tries again.
  if (!copy->InitFromArchive(read_fd_, inner_path.FinalExtension(), info.offset, info.size,
                             info.integrity)) {
    return false;
  }
  *out = copy->path();
  extracted_.emplace(inner_path, std::move(copy));
  return true;
}

// The bytes reach the caller's buffer before the hash is checked, but the caller never gets to use
// bad ones, since a mismatch does not return.
bool VeskArchive::ReadEntry(const VeskFileInfo& info, std::span<uint8_t> out) const {
  if (read_fd_ < 0 || info.unpacked || out.size() != info.size) return false;
  if (!platform::base::ReadFromFdAtOffset(read_fd_, out.data(), out.size(), info.offset)) return false;
  if (info.integrity) ValidateIntegrityOrDie(out, *info.integrity);
  return true;
}

// The reader lives for this call only, so two small reads in the same block read and hash that
// block twice.
bool VeskArchive::ReadEntryRange(const VeskFileInfo& info, uint64_t position,
                                 std::span<uint8_t> out) const {
  std::unique_ptr<VeskBlockReader> reader = OpenReader(info);
  return reader && reader->Read(position, out);
}

// The duplicate belongs to the reader, which closes it, so the reader stays usable after the
// archive itself is destroyed.
std::unique_ptr<VeskBlockReader> VeskArchive::OpenReader(const VeskFileInfo& info) const {
  if (read_fd_ < 0 || info.unpacked) return nullptr;
  const int own = fcntl(read_fd_, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  return std::make_unique<VeskBlockReader>(own, info.offset, info.size, info.integrity);
}

// Paths that CopyFileOut handed out for packed entries stop existing here; a later call for the
// same entry makes a new file.
void VeskArchive::DeleteExtractedCopies() {
  std::lock_guard<std::mutex> hold(lock_);
  extracted_.clear();
}

// ---- VeskTempFile -------------------------------------------------------------

VeskTempFile::VeskTempFile() = default;

// path_ is set only once a file has been created, so an object whose Init failed deletes nothing.
VeskTempFile::~VeskTempFile() {
  if (fd_ >= 0) close(fd_);
  if (!path_.empty()) unlink(path_.value().c_str());
}

bool VeskTempFile::Init(std::string_view extension) {
  if (!path_.empty()) return true;
  FilePath dir;
  if (!platform::base::GetTempDir(&dir)) return false;
  std::string suffix(extension);
  if (!suffix.empty() && suffix[0] != '.') suffix.insert(0, ".");
  // The name is made with its extension in one step, so no rename can
  // replace a file that happens to carry the final name.
  std::string name = dir.Append("brivanel-vesk-XXXXXX").value() + suffix;
  // mkostemps replaces the six X's in place and must be told how many characters follow them: the
  // extension "node" becomes ".node", a suffix length of 5.
  int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = FilePath(name);
  return true;
}

// The entry is read whole into memory and its hash checked before the first byte is written, so
// the file never holds unchecked data.
bool VeskTempFile::InitFromArchive(int descriptor, std::string_view extension, uint64_t offset,
                                   uint32_t size, const std::optional<VeskIntegrity>& integrity) {
  if (descriptor < 0 || !Init(extension)) return false;
  std::vector<uint8_t> bytes(size);
  if (!platform::base::ReadFromFdAtOffset(descriptor, bytes.data(), bytes.size(), offset)) return false;
  if (integrity) ValidateIntegrityOrDie(bytes, *integrity);
  bool written = WriteAll(fd_, bytes.data(), bytes.size());
  // close stands first so that it runs even after a failed write, and its own error counts as a
  // failed copy. Clearing fd_ keeps the destructor from closing the number again.
  written = close(fd_) == 0 && written;
  fd_ = -1;
  return written;
}

}  // namespace brivanel
