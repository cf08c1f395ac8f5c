#include "platform/base/state_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/scoped_fd.h"

namespace platform::base {

namespace {

// Straight to descriptor 2 in one write, so that the line is whole and is
// there with logging off too.
void WriteStderrLine(std::string line) {
  line += '\n';
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int OpenStateFileForReading(const FilePath& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer; O_NOCTTY: a terminal in its place must not become ours.
  int fd;
  do {
    fd = ::open(path.value().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  const bool is_stat = fstat(fd, &st) == 0;
  if (!is_stat || !S_ISREG(st.st_mode)) {
    const int error = is_stat ? EINVAL : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

StateFileRead ReadStateFile(const FilePath& path, std::string* contents, std::string* reason) {
  if (contents) contents->clear();
  auto unreadable = [&](std::string_view why) {
    if (reason) *reason = std::string(why);
    if (contents) contents->clear();
    return StateFileRead::kUnreadable;
  };
  ScopedFd fd(OpenStateFileForReading(path));
  if (!fd.is_valid()) {
    if (errno == ENOENT) {
      // A dangling link is a missing file; a path through something that
      // is no folder is not.
      return StateFileRead::kMissing;
    }
    if (errno == EINVAL) return unreadable(kStateFileNotRegularReason);
    return unreadable(strerror(errno));
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return unreadable(strerror(errno));
  if (st.st_size > kMaxStateFileBytes) return unreadable(kStateFileTooLargeReason);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  // The file may grow while it is read: never past the limit.
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(strerror(errno));
    if (n == 0) break;
    if (static_cast<int64_t>(data.size()) + n > kMaxStateFileBytes)
      return unreadable(kStateFileTooLargeReason);
    data.append(chunk.data(), static_cast<size_t>(n));
  }
  if (contents) *contents = std::move(data);
  return StateFileRead::kRead;
}

void ReportUnreadableStateFile(const FilePath& path, std::string_view reason) {
  std::string line(kStateFileUnreadableNote);
  line += path.value();
  line += " (";
  line += reason;
  line += ')';
  WriteStderrLine(std::move(line));
}

bool SetAsideMalformedStateFile(const FilePath& path) {
  const FilePath aside(path.value() + std::string(kMalformedStateFileSuffix));
  if (::rename(path.value().c_str(), aside.value().c_str()) != 0) {
    ReportUnreadableStateFile(path, strerror(errno));
    return false;
  }
  WriteStderrLine(std::string(kStateFileMalformedNote) + aside.value());
  return true;
}

bool CreatePrivateDirectory(const FilePath& path) {
  if (path.empty()) return false;
  std::vector<FilePath> missing;
  for (FilePath current = path; !DirectoryExists(current);) {
    if (PathExists(current)) {
      errno = ENOTDIR;
      return false;
    }
    missing.push_back(current);
    FilePath parent = current.DirName();
    if (parent == current) break;
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->value().c_str(), kPrivateDirectoryMode) != 0) {
      // Someone else may have made it meanwhile: theirs keeps its mode.
      if (errno != EEXIST || !DirectoryExists(*it)) return false;
      continue;
    }
    // mkdir's mode is less the umask; this one is not.
    if (::chmod(it->value().c_str(), kPrivateDirectoryMode) != 0) return false;
  }
  return true;
}

bool WritePrivateFileAtomically(const FilePath& path, std::string_view data) {
  if (!CreatePrivateDirectory(path.DirName())) return false;
  if (!WriteFileAtomically(path, data, kPrivateFileMode)) return false;
  // WriteFileAtomically keeps an old file's mode and takes the umask off a
  // new one's: a state file is the user's alone either way.
  return ::chmod(path.value().c_str(), kPrivateFileMode) == 0;
}

FilePath FindNonFolderAncestor(const FilePath& path) {
  std::vector<FilePath> chain;
  for (FilePath current = path;;) {
    chain.push_back(current);
    FilePath parent = current.DirName();
    if (parent == current) break;
    current = parent;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    struct stat st;
    if (::stat(it->value().c_str(), &st) != 0) return FilePath();
    if (!S_ISDIR(st.st_mode)) return *it;
  }
  return FilePath();
}

void ExitIfUserDataFolderIsBlocked(const FilePath& user_data) {
  if (user_data.empty()) return;
  const FilePath blocking = FindNonFolderAncestor(user_data);
  if (blocking.empty()) return;
  WriteStderrLine(std::string(kUserDataNotAFolderNote) + blocking.value());
  // No exit handlers: other threads may already run, and nothing of this
  // run is worth keeping.
  ::_exit(1);
}

}  // namespace platform::base
