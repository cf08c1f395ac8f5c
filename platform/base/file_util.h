// Files and folders on the real file system.
//
// Every function reports failure through its result (false, an empty path,
// an empty optional) and never crashes on a bad path or a failing system
// call. The errno of the most recent failure on the calling thread is kept
// for GetLastFileError(); calls that succeed leave it as it was.
//
// Every descriptor opened here is close-on-exec, so none leaks into child
// processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/scoped_fd.h"

namespace platform::base {

// errno of the last failed call of this file's functions on this thread.
int GetLastFileError();

// ---- Tests on paths ---------------------------------------------------------

// Both follow symbolic links: a dangling link does not exist.
bool PathExists(const FilePath& path);
bool DirectoryExists(const FilePath& path);
// True for a folder with no entries; false if it has some or cannot be read.
bool IsDirectoryEmpty(const FilePath& path);
bool IsLink(const FilePath& path);
// The first regular, executable file called `name` in the folders of PATH
// (an empty entry is the working folder); empty when there is none. For
// starting a helper program by its full path, never through a shell.
std::string FindExecutableOnPath(std::string_view name);

// The canonical absolute form: symbolic links, "." and ".." resolved
// (realpath). Empty if the path does not exist or cannot be resolved.
FilePath MakeAbsoluteFilePath(const FilePath& path);

// An anonymous memory file (close-on-exec) holding `bytes`, its offset at
// the end; invalid when it cannot be made or written whole. `name` shows
// in /proc only.
ScopedFd CreateMemoryFile(const char* name, std::string_view bytes);

// ---- Reading and writing ----------------------------------------------------

// Reads the whole file. Works for files whose size the system does not know
// in advance (/proc). `contents` may be null to only test that the file can
// be read; it is cleared first.
bool ReadFileToString(const FilePath& path, std::string* contents);
// As ReadFileToString, but a file longer than `max_size` gives false, with
// the first `max_size` bytes in *contents.
bool ReadFileToStringWithMaxSize(const FilePath& path, std::string* contents,
                                 size_t max_size);
std::optional<std::vector<uint8_t>> ReadFileToBytes(const FilePath& path);
// Reads up to buffer.size() bytes from the start of the file; the number of
// bytes read, or nullopt on failure.
// Reads exactly `size` bytes at `offset` of an open descriptor, retrying
// short reads and interruptions. False (errno EIO for an early end of file)
// when fewer bytes could be read.
bool ReadFromFdAtOffset(int fd, void* buffer, size_t size, uint64_t offset);

std::optional<size_t> ReadFile(const FilePath& path, std::span<uint8_t> buffer);
std::optional<size_t> ReadFile(const FilePath& path, std::span<char> buffer);

// Creates or truncates the file and writes all of `data`. True only if every
// byte was written. A failure may leave a partly written file: where readers
// must never see that, use WriteFileAtomically.
bool WriteFile(const FilePath& path, std::span<const uint8_t> data);
bool WriteFile(const FilePath& path, std::string_view data);
// Appends all of `data`, creating the file if it is missing.
bool AppendToFile(const FilePath& path, std::span<const uint8_t> data);
bool AppendToFile(const FilePath& path, std::string_view data);

// Replaces the file as a whole: the data goes to a new file in the same
// folder, is flushed to the disk, and is then renamed over `path`. Readers
// see either the old content or the new one, also after a crash or a power
// loss. On failure the temporary file is removed and the old file is left
// as it was. An existing file keeps its permission bits; a new one gets
// `new_file_mode` less the umask.
bool WriteFileAtomically(const FilePath& path, std::string_view data,
                         mode_t new_file_mode = 0666);
bool WriteFileAtomically(const FilePath& path, std::span<const uint8_t> data,
                         mode_t new_file_mode = 0666);

// ---- Folders and whole files ------------------------------------------------

// Creates the folder and any missing parents, each with `mode` less the
// umask; folders that exist keep their modes. True if the folder exists
// afterwards, also when it existed before.
bool CreateDirectory(const FilePath& path, mode_t mode = 0777);

// The modes of what is the user's alone (the runtime's data folders and the
// files it keeps there): nobody else may list, read or write it.
inline constexpr mode_t kPrivateDirectoryMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Removes a file, a symbolic link (not its target) or an empty folder. A
// path that does not exist counts as removed.
bool DeleteFile(const FilePath& path);
// Removes the path and, for a folder, everything below it. Symbolic links
// are removed, never followed. Goes on past entries it cannot remove and
// then returns false. A path that does not exist counts as removed.
bool DeletePathRecursively(const FilePath& path);

// Renames `from` to `to`, replacing a file at `to` (as rename(2) does). When
// the two lie on different file systems, copies and then removes the
// source; a file is copied to a temporary file beside `to` and renamed into
// place, so `to` is never seen half written.
bool Move(const FilePath& from, const FilePath& to);

// Copies the content of a file, replacing `to` if it exists; a new `to` gets
// the permission bits of `from` (less the umask). Copying a file onto
// itself fails and leaves it untouched.
bool CopyFile(const FilePath& from, const FilePath& to);
// Copies the folder `from` as `to` (created if missing) with its files, and
// with its subfolders if `recursive`. Symbolic links are copied as links.
// Copying a folder into itself fails.
bool CopyDirectory(const FilePath& from, const FilePath& to, bool recursive);

bool CreateSymbolicLink(const FilePath& target, const FilePath& symlink);
bool ReadSymbolicLink(const FilePath& symlink, FilePath* target);

// ---- Facts about a file -----------------------------------------------------

struct FileInfo {
  int64_t size = 0;
  bool is_directory = false;
  // The path itself is a symbolic link; the other fields describe its target.
  bool is_symbolic_link = false;
  std::chrono::system_clock::time_point last_modified;
  std::chrono::system_clock::time_point last_accessed;
};

// Follows symbolic links.
bool GetFileInfo(const FilePath& path, FileInfo* info);
std::optional<int64_t> GetFileSize(const FilePath& path);
bool TouchFile(const FilePath& path,
               std::chrono::system_clock::time_point last_accessed,
               std::chrono::system_clock::time_point last_modified);

// ---- Temporary files and folders --------------------------------------------

// $TMPDIR if it is set and not empty, else /tmp. Always succeeds on Linux.
bool GetTempDir(FilePath* path);

// Create a new empty file with a unique name (mode 0600).
bool CreateTemporaryFile(FilePath* path);
bool CreateTemporaryFileInDir(const FilePath& dir, FilePath* path);
// As CreateTemporaryFileInDir, and returns the open descriptor (read-write,
// close-on-exec), which the caller closes; -1 on failure.
int CreateAndOpenTemporaryFileInDir(const FilePath& dir, FilePath* path);

// Create a new empty folder with a unique name starting with `prefix`
// (mode 0700).
bool CreateNewTempDirectory(std::string_view prefix, FilePath* new_dir);
bool CreateTemporaryDirInDir(const FilePath& base_dir, std::string_view prefix,
                             FilePath* new_dir);

// ---- The process ------------------------------------------------------------

bool GetCurrentDirectory(FilePath* path);
bool SetCurrentDirectory(const FilePath& path);
// The running executable (/proc/self/exe); empty on failure.
FilePath ExecutablePath();

// ---- Listing folders --------------------------------------------------------

// Lists the entries below a folder. Within one folder, entries come in
// byte order of their names; with `recursive`, subfolders are listed after
// the folder that holds them (breadth first). "." and ".." are never
// returned. An entry's type is that of what it points to, so a link to a
// folder is listed as a folder, but recursion never enters a linked folder
// (that could loop). The pattern (fnmatch(3) on the base name) only filters
// what is returned; recursion enters every subfolder.
class FileEnumerator {
 public:
  enum FileType {
    FILES = 1 << 0,
    DIRECTORIES = 1 << 1,
  };

  class FileInfo {
   public:
    const FilePath& path() const { return path_; }
    FilePath GetName() const { return path_.BaseName(); }
    bool IsDirectory() const { return is_directory_; }
    int64_t GetSize() const { return size_; }
    std::chrono::system_clock::time_point GetLastModifiedTime() const {
      return last_modified_;
    }

   private:
    friend class FileEnumerator;
    FilePath path_;
    bool is_directory_ = false;
    int64_t size_ = 0;
    std::chrono::system_clock::time_point last_modified_;
  };

  // `file_type` is a mask of FileType.
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type);
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type,
                 std::string_view pattern);
  FileEnumerator(const FileEnumerator&) = delete;
  FileEnumerator& operator=(const FileEnumerator&) = delete;

  // The next entry's full path; empty when there are no more.
  FilePath Next();
  // The entry last returned by Next().
  const FileInfo& GetInfo() const;
  // errno of the last folder that could not be read, or 0.
  int GetError() const { return error_; }

 private:
  void ReadDirectory(const FilePath& dir);

  bool recursive_;
  int file_type_;
  std::string pattern_;
  std::deque<FilePath> pending_;
  std::vector<FileInfo> current_;
  size_t next_index_ = 0;
  int error_ = 0;
};

}  // namespace platform::base
