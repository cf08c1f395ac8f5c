/*
 * Wraps POSIX file calls for the runtime: whole-file reads and writes, copying, moving, deleting,
 * temporary files and folder listing. Most failing paths go through Fail(), which stores errno in
 * a per-thread variable that GetLastFileError() hands out; the lookup in PATH, IsLink() and the
 * two descriptor helpers at the end do not use it. Larger operations are built from smaller ones:
 * Move() falls back to copying and deleting when a rename cannot cross file systems, and atomic
 * writes fill a temporary file beside the target and rename it into place. FileEnumerator walks
 * folders level by level, holding one folder's entries at a time and a queue of folders still to
 * read.
 */
#include "platform/base/file_util.h"

#include <dirent.h>
#include <sys/mman.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/base/scoped_fd.h"

namespace platform::base {

namespace {

// Set on failure and not cleared on success, so it means something only right after a call on the
// same thread has failed. A successful CreateDirectory(), for example, may leave ENOENT here from
// probing for the folder.
thread_local int g_last_error = 0;

// Records errno of the failure being reported and returns false, so that
// failing paths read `return Fail();`.
bool Fail() {
  // Must run before any other call that could change errno. Paths that clean up first save errno
  // in a local and use the overload below.
  g_last_error = errno;
  return false;
}
// For errors found by our own checks, or saved before cleanup. It sets errno too, so that both
// places hold the same error.
bool Fail(int error) {
  g_last_error = error;
  errno = error;
  return false;
}

// Repeats a call that a signal interrupted before it did anything. Suits calls that report failure
// as -1 with errno set; other results, including 0, are returned as they are.
template <typename F>
auto RetryOnEintr(F f) {
  decltype(f()) result;
  do {
    result = f();
  } while (result == -1 && errno == EINTR);
  return result;
}

// `mode` matters only with O_CREAT and is still reduced by the umask. O_CLOEXEC keeps the
// descriptor from leaking into a program started by another thread.
int OpenFile(const FilePath& path, int flags, mode_t mode = 0) {
  return RetryOnEintr([&] { return ::open(path.value().c_str(), flags | O_CLOEXEC, mode); });
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write() may accept fewer bytes than asked, so the loop moves on by what was taken. On
    // failure, part of the data may already be in the file.
    ssize_t n = RetryOnEintr([&] { return ::write(fd, p, size); });
    if (n < 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies everything from the current position of `in` to `out`.
bool CopyContents(int in, int out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = RetryOnEintr([&] { return ::read(in, buffer.data(), buffer.size()); });
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

std::chrono::system_clock::time_point ToTimePoint(const struct timespec& ts) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

// The inverse of ToTimePoint(). Division truncates towards zero, so times before 1970 need a
// correction, as tv_nsec must lie in 0..999999999: -1.5 s gives -1 and -500000000, which becomes
// -2 and 500000000.
struct timespec ToTimespec(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000;
    ts.tv_sec -= 1;
  }
  return ts;
}

// The umask, read without changing it: umask(2) can only be read by
// setting it, which would race with other threads creating files.
mode_t CurrentUmask() {
  std::string status;
  if (ReadFileToString(FilePath("/proc/self/status"), &status)) {
    size_t pos = status.find("\nUmask:");
    if (pos != std::string::npos) {
      // Skips the 7 characters of "\nUmask:"; strtoul then passes over the blank before the digits
      // and reads them as octal, so "0022" gives 022.
      return static_cast<mode_t>(strtoul(status.c_str() + pos + 7, nullptr, 8)) & 0777;
    }
  }
  return 022;
}

// Name pattern of the temporary files and folders we create.
constexpr std::string_view kTempFileTemplate = ".brivanel.XXXXXX";
// mkdtemp() needs the name to end in exactly these six characters, which it replaces, so this must
// be appended last.
constexpr std::string_view kTempDirSuffix = "XXXXXX";
constexpr std::string_view kDefaultTempDirPrefix = "brivanel.";

// Copies a file to a new temporary file in the folder of `to` and renames it
// over `to`. The temporary never outlives a failure.
bool CopyFileAtomically(const FilePath& from, const FilePath& to) {
  ScopedFd in(OpenFile(from, O_RDONLY));
  if (!in.is_valid()) return Fail();
  struct stat st;
  if (fstat(in.get(), &st) != 0) return Fail();
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  FilePath temp;
  // The temporary sits in the target's folder because rename() works only within one file system.
  // If creating it fails, the error is already recorded, hence the plain `return false` below.
  ScopedFd out(CreateAndOpenTemporaryFileInDir(to.DirName(), &temp));
  if (!out.is_valid()) return false;
  // mkostemp() creates the file with mode 0600, so the source's permission bits have to be set
  // explicitly.
  bool ok = CopyContents(in.get(), out.get()) && fchmod(out.get(), st.st_mode & 07777) == 0;
  // Closing comes before the rename, so that an error reported only at close still leaves the old
  // `to` in place. The && chain stops at the first failure, which keeps its errno.
  ok = ok && out.Close() && ::rename(temp.value().c_str(), to.value().c_str()) == 0;
  if (!ok) {
    // Saved because unlink() may overwrite errno.
    int error = errno;
    ::unlink(temp.value().c_str());
    return Fail(error);
  }
  return true;
}

// Whether `inner` is `outer` or lies below it, on the disk (links resolved).
bool IsSameOrBelow(const FilePath& outer, const FilePath& inner) {
  FilePath real_outer = MakeAbsoluteFilePath(outer);
  if (real_outer.empty()) return false;
  // `inner` may not exist yet: resolve its nearest existing ancestor.
  FilePath existing = inner;
  // Collected from the innermost name outwards and put back in reverse. With only "/x" existing,
  // "/x/new/sub" collects "sub", "new", then rebuilds "/x/new" and "/x/new/sub".
  std::vector<std::string> missing;
  FilePath real_inner;
  for (;;) {
    real_inner = MakeAbsoluteFilePath(existing);
    if (!real_inner.empty()) break;
    FilePath parent = existing.DirName();
    // DirName() of "/" and of "." is the path itself, so this ends the climb when nothing more can
    // be stripped.
    if (parent == existing) return false;
    missing.push_back(existing.BaseName().value());
    existing = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    real_inner = real_inner.Append(*it);
  }
  return real_outer == real_inner || real_outer.IsParent(real_inner);
}

// Copies into `to`, merging with a folder that is already there. A failing entry does not stop its
// siblings: the copy goes on and the result is false at the end. The caller must have made sure
// that `to` is not inside `from`.
bool CopyTree(const FilePath& from, const FilePath& to, bool recursive) {
  struct stat from_st;
  if (stat(from.value().c_str(), &from_st) != 0) return Fail();
  if (!S_ISDIR(from_st.st_mode)) return Fail(ENOTDIR);
  if (!DirectoryExists(to) && mkdir(to.value().c_str(), from_st.st_mode & 07777) != 0) {
    return Fail();
  }
  DIR* dir = opendir(from.value().c_str());
  if (!dir) return Fail();
  // The names are read in full and the folder closed before any copying, so a deep tree does not
  // hold one open folder per level.
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);

  bool ok = true;
  for (const std::string& name : names) {
    FilePath source = from.Append(name);
    FilePath target = to.Append(name);
    struct stat st;
    // lstat() rather than stat(), so that links are recreated as links with the same target text
    // instead of being followed. That also keeps a link to a parent folder from causing endless
    // recursion.
    if (lstat(source.value().c_str(), &st) != 0) {
      ok = Fail();
    } else if (S_ISLNK(st.st_mode)) {
      FilePath link_target;
      if (!ReadSymbolicLink(source, &link_target) || !CreateSymbolicLink(link_target, target)) {
        ok = false;
      }
    } else if (S_ISDIR(st.st_mode)) {
      // Without `recursive`, subfolders are skipped silently and do not count as a failure.
      if (recursive && !CopyTree(source, target, true)) ok = false;
    } else if (!CopyFile(source, target)) {
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int GetLastFileError() { return g_last_error; }

bool PathExists(const FilePath& path) {
  if (path.empty()) return Fail(ENOENT);
  return access(path.value().c_str(), F_OK) == 0 || Fail();
}

// Follows links, so a link to a folder counts as a folder. A path that exists but is something
// else gives ENOTDIR, a missing one ENOENT.
bool DirectoryExists(const FilePath& path) {
  struct stat st;
  if (path.empty() || stat(path.value().c_str(), &st) != 0) return Fail(path.empty() ? ENOENT : errno);
  return S_ISDIR(st.st_mode) || Fail(ENOTDIR);
}

bool IsDirectoryEmpty(const FilePath& path) {
  DIR* dir = opendir(path.value().c_str());
  if (!dir) return Fail();
  bool empty = true;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

bool IsLink(const FilePath& path) {
  struct stat st;
  return lstat(path.value().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string FindExecutableOnPath(std::string_view name) {
  const char* path = getenv("PATH");
  if (!path) return {};
  const std::string_view list = path;
  size_t start = 0;
  // `<=` lets an empty last entry be seen, and an empty entry means the current folder. For
  // "/bin:" the first round leaves start at 5, the size of the list, and the second round tries
  // "./" plus the name.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    std::string folder(list.substr(start, end - start));
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + std::string(name);
    struct stat info;
    // Folders usually have the execute bit as well, so access() alone would accept a folder of
    // that name.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// realpath() resolves links, "." and ".." on the disk, so the path must exist; otherwise the
// result is empty. The buffer it allocates is freed here.
FilePath MakeAbsoluteFilePath(const FilePath& path) {
  if (path.empty()) {
    Fail(ENOENT);
    return FilePath();
  }
  char* resolved = realpath(path.value().c_str(), nullptr);
  if (!resolved) {
    Fail();
    return FilePath();
  }
  FilePath result(resolved);
  free(resolved);
  return result;
}

bool ReadFileToStringWithMaxSize(const FilePath& path, std::string* contents,
                                 size_t max_size) {
  if (contents) contents->clear();
  ScopedFd fd(OpenFile(path, O_RDONLY));
  if (!fd.is_valid()) return Fail();

  constexpr size_t kChunk = 64 * 1024;
  // Without `contents` the data is read into a scratch buffer and dropped.
  std::vector<char> scratch(contents ? 0 : kChunk);
  struct stat st;
  // The size is only a hint for reserving memory. Files under /proc report 0, and a file may grow
  // while it is read, so the loop below relies on read() returning 0 to find the end.
  if (contents && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    contents->reserve(std::min(static_cast<size_t>(st.st_size), max_size));
  }
  size_t total = 0;
  for (;;) {
    // With a limit of 10 and a file of 11 bytes, the first read brings total to 10 and the probe
    // then finds one more byte: the call fails with EFBIG and `contents` keeps the first 10.
    if (total >= max_size) {
      // At the limit: the file fits only if nothing follows.
      char probe;
      ssize_t n = RetryOnEintr([&] { return ::read(fd.get(), &probe, 1); });
      if (n < 0) return Fail();
      return n == 0 || Fail(EFBIG);
    }
    size_t want = std::min(kChunk, max_size - total);
    char* dest = scratch.data();
    if (contents) {
      // Grown before the read to give it room, then cut back to the bytes that really arrived, so
      // `contents` never ends in padding.
      contents->resize(total + want);
      dest = contents->data() + total;
    }
    ssize_t n = RetryOnEintr([&] { return ::read(fd.get(), dest, want); });
    if (n < 0) {
      int error = errno;
      if (contents) contents->resize(total);
      return Fail(error);
    }
    total += static_cast<size_t>(n);
    if (contents) contents->resize(total);
    if (n == 0) return true;
  }
}

bool ReadFileToString(const FilePath& path, std::string* contents) {
  return ReadFileToStringWithMaxSize(path, contents, std::numeric_limits<size_t>::max());
}

std::optional<std::vector<uint8_t>> ReadFileToBytes(const FilePath& path) {
  std::string data;
  if (!ReadFileToString(path, &data)) return std::nullopt;
  return std::vector<uint8_t>(data.begin(), data.end());
}

// Returns the number of bytes read, less than the buffer's size if the file ends early. A full
// buffer does not tell whether the file goes on.
std::optional<size_t> ReadFile(const FilePath& path, std::span<uint8_t> buffer) {
  ScopedFd fd(OpenFile(path, O_RDONLY));
  if (!fd.is_valid()) {
    Fail();
    return std::nullopt;
  }
  size_t total = 0;
  while (total < buffer.size()) {
    ssize_t n = RetryOnEintr(
        [&] { return ::read(fd.get(), buffer.data() + total, buffer.size() - total); });
    if (n < 0) {
      Fail();
      return std::nullopt;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

std::optional<size_t> ReadFile(const FilePath& path, std::span<char> buffer) {
  return ReadFile(path, std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer.data()),
                                           buffer.size()));
}

bool WriteFile(const FilePath& path, std::span<const uint8_t> data) {
  // O_TRUNC empties an existing file at once, so a later failure leaves it short.
  // WriteFileAtomically() keeps the old content in that case.
  ScopedFd fd(OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!fd.is_valid()) return Fail();
  if (!WriteAll(fd.get(), data.data(), data.size())) return Fail();
  return fd.Close() || Fail();
}

bool WriteFile(const FilePath& path, std::string_view data) {
  return WriteFile(path, std::span<const uint8_t>(
                             reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool AppendToFile(const FilePath& path, std::span<const uint8_t> data) {
  // O_APPEND makes the system place each write at the current end of the file, even if others are
  // appending too.
  ScopedFd fd(OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0666));
  if (!fd.is_valid()) return Fail();
  if (!WriteAll(fd.get(), data.data(), data.size())) return Fail();
  return fd.Close() || Fail();
}

bool AppendToFile(const FilePath& path, std::string_view data) {
  return AppendToFile(path, std::span<const uint8_t>(
                                reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool WriteFileAtomically(const FilePath& path, std::span<const uint8_t> data,
                         mode_t new_file_mode) {
  FilePath base = path.BaseName();
  // These names cannot be replaced by a regular file: they stand for a folder or for nothing.
  if (base.empty() || base.value() == "/" || base.value() == "." || base.value() == "..") {
    return Fail(EINVAL);
  }
  // fchmod() ignores the umask, so it is applied by hand for a new file: 0666 with a umask of 022
  // gives 0644. An existing regular file keeps its own mode instead.
  mode_t mode = new_file_mode & 07777 & ~CurrentUmask();
  struct stat st;
  if (stat(path.value().c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

  FilePath dir = path.DirName();
  FilePath temp;
  ScopedFd fd(CreateAndOpenTemporaryFileInDir(dir, &temp));
  if (!fd.is_valid()) return false;
  // The data is flushed before the rename; otherwise a crash could leave the new name on disk
  // pointing at content that never got there.
  bool ok = WriteAll(fd.get(), data.data(), data.size()) && fchmod(fd.get(), mode) == 0 &&
            fsync(fd.get()) == 0;
  ok = ok && fd.Close() && ::rename(temp.value().c_str(), path.value().c_str()) == 0;
  if (!ok) {
    int error = errno;
    ::unlink(temp.value().c_str());
    return Fail(error);
  }
  // The rename itself reaches the disk only with the folder's entry; a
  // failure here no longer endangers the content, so it is not reported.
  ScopedFd dir_fd(OpenFile(dir, O_RDONLY | O_DIRECTORY));
  if (dir_fd.is_valid()) fsync(dir_fd.get());
  return true;
}

bool WriteFileAtomically(const FilePath& path, std::string_view data, mode_t new_file_mode) {
  return WriteFileAtomically(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
      new_file_mode);
}

bool CreateDirectory(const FilePath& path, mode_t mode) {
  if (path.empty()) return Fail(ENOENT);
  std::vector<FilePath> missing;
  // Climbs until a folder exists, then creates the missing ones from the outermost inwards. For
  // "a/b" with neither present, it collects "a/b" and "a", stops at "." and makes "a" first.
  for (FilePath current = path; !DirectoryExists(current);) {
    if (PathExists(current)) return Fail(ENOTDIR);
    missing.push_back(current);
    FilePath parent = current.DirName();
    if (parent == current) break;
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->value().c_str(), mode & 07777) != 0) {
      // Someone else may have created it meanwhile, which is just as good.
      int error = errno;
      if (error != EEXIST || !DirectoryExists(*it)) return Fail(error);
    }
  }
  return true;
}

bool DeleteFile(const FilePath& path) {
  struct stat st;
  // A path that is already gone counts as deleted, here and after the removal itself. Since
  // lstat() does not follow links, a link to a folder is unlinked and its target left alone; a
  // real folder must be empty for rmdir().
  if (lstat(path.value().c_str(), &st) != 0) return errno == ENOENT || Fail();
  int result = S_ISDIR(st.st_mode) ? rmdir(path.value().c_str()) : unlink(path.value().c_str());
  return result == 0 || errno == ENOENT || Fail();
}

bool DeletePathRecursively(const FilePath& path) {
  struct stat st;
  if (lstat(path.value().c_str(), &st) != 0) return errno == ENOENT || Fail();
  // Links end here as well, so the recursion never leaves the tree through one.
  if (!S_ISDIR(st.st_mode)) return unlink(path.value().c_str()) == 0 || errno == ENOENT || Fail();

  bool ok = true;
  DIR* dir = opendir(path.value().c_str());
  if (!dir) return Fail();
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  // Goes on after a failure, so as much as possible is removed. The folder itself comes last
  // because rmdir() needs it empty.
  for (const std::string& name : names) {
    if (!DeletePathRecursively(path.Append(name))) ok = false;
  }
  if (rmdir(path.value().c_str()) != 0 && errno != ENOENT) ok = Fail();
  return ok;
}

bool Move(const FilePath& from, const FilePath& to) {
  if (::rename(from.value().c_str(), to.value().c_str()) == 0) return true;
  // EXDEV means that the two paths are on different file systems, the one case where copying
  // helps. Other errors are final.
  if (errno != EXDEV) return Fail();

  struct stat st;
  if (lstat(from.value().c_str(), &st) != 0) return Fail();
  if (S_ISDIR(st.st_mode)) {
    bool existed = PathExists(to);
    if (!CopyDirectory(from, to, true)) {
      // The cleanup may record an error of its own, so the copy's error is kept and put back. Only
      // a target that was not there before is removed, so that a folder's earlier contents are not
      // deleted with it.
      int error = g_last_error;
      if (!existed) DeletePathRecursively(to);
      return Fail(error);
    }
    return DeletePathRecursively(from);
  }
  if (S_ISLNK(st.st_mode)) {
    FilePath target;
    if (!ReadSymbolicLink(from, &target)) return false;
    // symlink() does not replace an existing name, so the way has to be cleared first.
    DeleteFile(to);
    if (!CreateSymbolicLink(target, to)) return false;
  } else if (!CopyFileAtomically(from, to)) {
    return false;
  }
  // The source goes only after the copy is complete, so a failure up to here leaves it in place.
  return unlink(from.value().c_str()) == 0 || Fail();
}

bool CopyFile(const FilePath& from, const FilePath& to) {
  ScopedFd in(OpenFile(from, O_RDONLY));
  if (!in.is_valid()) return Fail();
  struct stat in_st;
  if (fstat(in.get(), &in_st) != 0) return Fail();
  if (S_ISDIR(in_st.st_mode)) return Fail(EISDIR);

  // Opened without O_TRUNC: when `to` is `from` under another name,
  // truncating would destroy the data before it is read.
  ScopedFd out(OpenFile(to, O_WRONLY | O_CREAT, in_st.st_mode & 0777));
  if (!out.is_valid()) return Fail();
  struct stat out_st;
  if (fstat(out.get(), &out_st) != 0) return Fail();
  // The same device and inode mean the same file, whether by path, link or hard link. This must be
  // checked before the ftruncate() below.
  if (out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) return Fail(EINVAL);
  if (ftruncate(out.get(), 0) != 0) return Fail();
  if (!CopyContents(in.get(), out.get())) return Fail();
  return out.Close() || Fail();
}

bool CopyDirectory(const FilePath& from, const FilePath& to, bool recursive) {
  if (!DirectoryExists(from)) return false;
  // CopyTree() creates the target before it lists the source, so a target inside the source would
  // show up in the listing and be copied into itself without end.
  if (IsSameOrBelow(from, to)) return Fail(EINVAL);
  return CopyTree(from, to, recursive);
}

bool CreateSymbolicLink(const FilePath& target, const FilePath& symlink) {
  return ::symlink(target.value().c_str(), symlink.value().c_str()) == 0 || Fail();
}

bool ReadSymbolicLink(const FilePath& symlink, FilePath* target) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(symlink.value().c_str(), buffer.data(), buffer.size());
    if (n < 0) return Fail();
    // readlink() adds no NUL and cuts long targets without an error, so a full buffer may hold
    // only part of the text. A target of 256 bytes fills the first buffer and is read again with
    // 512.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      *target = FilePath(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool GetFileInfo(const FilePath& path, FileInfo* info) {
  struct stat st;
  // Size, times and is_directory describe what a link points to, so a dangling link fails here.
  // The lstat() below only tells whether the path itself is a link; both flags can be true
  // together.
  if (stat(path.value().c_str(), &st) != 0) return Fail();
  struct stat lst;
  info->size = st.st_size;
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_symbolic_link = lstat(path.value().c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  info->last_modified = ToTimePoint(st.st_mtim);
  info->last_accessed = ToTimePoint(st.st_atim);
  return true;
}

std::optional<int64_t> GetFileSize(const FilePath& path) {
  FileInfo info;
  if (!GetFileInfo(path, &info)) return std::nullopt;
  return info.size;
}

bool TouchFile(const FilePath& path, std::chrono::system_clock::time_point last_accessed,
               std::chrono::system_clock::time_point last_modified) {
  // utimensat() expects the access time first, then the modification time.
  struct timespec times[2] = {ToTimespec(last_accessed), ToTimespec(last_modified)};
  return utimensat(AT_FDCWD, path.value().c_str(), times, 0) == 0 || Fail();
}

// Does not check that the folder exists; a bad TMPDIR shows up when something is created in it. An
// empty TMPDIR counts as unset.
bool GetTempDir(FilePath* path) {
  std::optional<std::string> tmpdir = GetEnvVar("TMPDIR");
  if (tmpdir && !tmpdir->empty()) {
    *path = FilePath(*tmpdir).StripTrailingSeparators();
  } else {
    *path = FilePath("/tmp");
  }
  return true;
}

// The caller owns the returned descriptor and the file, and must close the one and delete the
// other. -1 means failure, with the error recorded and *path unchanged.
int CreateAndOpenTemporaryFileInDir(const FilePath& dir, FilePath* path) {
  // A writable copy, because mkostemp() replaces the X characters in place; the real name is known
  // only afterwards.
  std::string name = dir.Append(kTempFileTemplate).value();
  int fd = RetryOnEintr([&] { return mkostemp(name.data(), O_CLOEXEC); });
  if (fd < 0) {
    Fail();
    return -1;
  }
  *path = FilePath(name);
  return fd;
}

bool CreateTemporaryFileInDir(const FilePath& dir, FilePath* path) {
  // Closes the descriptor on return; the empty file stays and keeps the name reserved.
  ScopedFd fd(CreateAndOpenTemporaryFileInDir(dir, path));
  return fd.is_valid();
}

bool CreateTemporaryFile(FilePath* path) {
  FilePath dir;
  return GetTempDir(&dir) && CreateTemporaryFileInDir(dir, path);
}

bool CreateTemporaryDirInDir(const FilePath& base_dir, std::string_view prefix,
                             FilePath* new_dir) {
  // `prefix` must be relative, as Append() checks for that. "job." gives a name such as
  // "job.a1B2c3" in `base_dir`, and mkdtemp() creates the folder with mode 0700.
  std::string name = base_dir.Append(prefix.empty() ? kDefaultTempDirPrefix : prefix).value();
  name.append(kTempDirSuffix);
  if (!mkdtemp(name.data())) return Fail();
  *new_dir = FilePath(name);
  return true;
}

bool CreateNewTempDirectory(std::string_view prefix, FilePath* new_dir) {
  FilePath dir;
  return GetTempDir(&dir) && CreateTemporaryDirInDir(dir, prefix, new_dir);
}

bool GetCurrentDirectory(FilePath* path) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) {
      buffer.resize(strlen(buffer.c_str()));
      *path = FilePath(buffer);
      return true;
    }
    // ERANGE means that the buffer was too small, so it is doubled and tried again.
    if (errno != ERANGE) return Fail();
    buffer.resize(buffer.size() * 2);
  }
}

// The current folder belongs to the whole process, so this changes how relative paths resolve on
// other threads too.
bool SetCurrentDirectory(const FilePath& path) {
  return chdir(path.value().c_str()) == 0 || Fail();
}

FilePath ExecutablePath() {
  FilePath path;
  if (!ReadSymbolicLink(FilePath("/proc/self/exe"), &path)) return FilePath();
  return path;
}

// ---- FileEnumerator ---------------------------------------------------------

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive, int file_type)
    : FileEnumerator(root_path, recursive, file_type, std::string_view()) {}

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive, int file_type,
                               std::string_view pattern)
    : recursive_(recursive), file_type_(file_type), pattern_(pattern) {
  pending_.push_back(root_path);
}

// An empty path marks the end. The loop, rather than a single read, is needed because a folder may
// be empty, unreadable or have no matching entry. Taking folders from the front and adding them at
// the back lists a whole level before the next: root/a, root/b, then root/a/c.
FilePath FileEnumerator::Next() {
  while (next_index_ >= current_.size()) {
    if (pending_.empty()) return FilePath();
    FilePath dir = std::move(pending_.front());
    pending_.pop_front();
    ReadDirectory(dir);
  }
  return current_[next_index_++].path_;
}

// Describes the entry that Next() returned last. The reference points into current_, which is
// cleared when a later Next() reads another folder, so copy what must last longer.
const FileEnumerator::FileInfo& FileEnumerator::GetInfo() const {
  CHECK(next_index_ > 0 && next_index_ <= current_.size())
      << "GetInfo() called before Next() returned an entry";
  return current_[next_index_ - 1];
}

void FileEnumerator::ReadDirectory(const FilePath& dir_path) {
  current_.clear();
  next_index_ = 0;
  DIR* dir = opendir(dir_path.value().c_str());
  if (!dir) {
    // An unreadable folder does not end the walk: current_ stays empty and Next() goes on to the
    // next pending folder.
    error_ = errno;
    Fail();
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  // readdir() has no defined order; sorting makes the listing repeatable within a folder.
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    FileInfo info;
    info.path_ = dir_path.Append(name);
    struct stat lst;
    if (lstat(info.path_.value().c_str(), &lst) != 0) continue;  // gone meanwhile
    struct stat st;
    // A dangling link is listed as what it is: a non-folder entry.
    if (!S_ISLNK(lst.st_mode) || stat(info.path_.value().c_str(), &st) != 0) st = lst;
    info.is_directory_ = S_ISDIR(st.st_mode);
    info.size_ = st.st_size;
    info.last_modified_ = ToTimePoint(st.st_mtim);

    // Queued before the filters, so folders that `file_type` or the pattern hides are still
    // searched. The test uses `lst`, not `st`: a link to a folder is listed as a folder but not
    // entered, which avoids loops.
    if (recursive_ && S_ISDIR(lst.st_mode)) pending_.push_back(info.path_);
    if (!(file_type_ & (info.is_directory_ ? DIRECTORIES : FILES))) continue;
    // The pattern is matched against the name alone, not the whole path.
    if (!pattern_.empty() && fnmatch(pattern_.c_str(), name.c_str(), 0) != 0) continue;
    current_.push_back(std::move(info));
  }
}

// Reads exactly `size` bytes or fails. pread() leaves the descriptor's position alone, so threads
// can share it. Errors are left in errno only; GetLastFileError() does not see them.
bool ReadFromFdAtOffset(int fd, void* buffer, size_t size, uint64_t offset) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // The file ended early.
      return false;
    }
    out += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The file exists only in memory and goes away with its last descriptor or mapping. `name` is just
// a label and need not be unique. An empty ScopedFd means failure. The position is left after the
// last byte written, so read with an offset or seek back first.
ScopedFd CreateMemoryFile(const char* name, std::string_view bytes) {
  ScopedFd fd(memfd_create(name, MFD_CLOEXEC));
  if (!fd.is_valid()) return {};
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    written += static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace platform::base
