/*
 * Carries out shell requests on a freedesktop system: it opens files and folders through helper
 * programs, moves items into a trash directory and rings the X display's bell. Helpers run as
 * child processes that are waited for, so those calls block until the child exits, and its status
 * becomes the Win32 error or HRESULT. Trashing finds a directory on the item's own device, claims
 * a name by creating the record exclusively, and only then renames the item into place.
 */
#include "platform/win/shell_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "platform/base/file_util.h"
#include "platform/base/spawn.h"
#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

std::atomic<uint64_t> g_beeps{0};
std::atomic<uint64_t> g_display_bells{0};
std::atomic<DWORD> g_last_mask{0};

std::string Narrow(LPCWSTR text) {
  if (!text) return {};
  return base::UTF16ToUTF8(std::u16string_view(text));
}

// Refuses tab, newline, NUL and DEL, among others; a space (0x20) passes, and so does everything
// from 0x80 up.
bool HasControlCharacter(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Runs argv (argv[0] a full path) with `cwd` (empty: ours), standard
// streams on /dev/null, and waits for it. -1 when it could not be started.
int RunAndWait(const std::vector<std::string>& argv, const std::string& cwd) {
  base::SpawnOptions options;
  options.working_directory = cwd;
  const pid_t pid = base::SpawnProcess(argv, options);
  if (pid < 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, so EINTR is retried; giving up there would leave the child
  // unreaped and its status unknown.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal has no exit status; 128 falls to the default case of
  // ErrorForExitStatus.
  return 128;
}

// Statuses 1 to 4 follow xdg-open's exit codes. Those not listed become ERROR_GEN_FAILURE.
DWORD ErrorForExitStatus(int status) {
  switch (status) {
    case 0: return ERROR_SUCCESS;
    case 1: return ERROR_INVALID_PARAMETER;
    case 2: return ERROR_FILE_NOT_FOUND;
    case 3:
    case 4: return ERROR_NO_ASSOCIATION;
    case 126: return ERROR_PATH_NOT_FOUND;  // the working directory is unusable
    default: return ERROR_GEN_FAILURE;
  }
}

char Hex(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

// `path` percent-encoded for a file URI or a .trashinfo Path= value: only
// unreserved characters and '/' stay as they are.
std::string EscapePath(std::string_view path) {
  std::string out;
  // Works byte by byte on UTF-8: a space becomes %20, a comma %2C and the two bytes of é become
  // %C3%A9. A newline becomes %0A, which keeps a .trashinfo value on one line.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += Hex(c >> 4);
      out += Hex(c);
    }
  }
  return out;
}

std::string Hex32(DWORD value) {
  // The longest result, 0xFFFFFFFF, needs 11 bytes with its terminator.
  char text[16];
  snprintf(text, sizeof(text), "0x%X", value);
  return text;
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile) {
    internal::LogCall("ShellExecuteExW", "invalid");
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stored before the file and verb are checked, so a call refused for either still leaves its
  // mask to be read; one with a bad structure does not.
  g_last_mask.store(info->fMask, std::memory_order_relaxed);
  std::u16string_view file(info->lpFile);
  std::string verb = Narrow(info->lpVerb);
  internal::LogCall("ShellExecuteExW", Hex32(info->fMask) + ", " + (verb.empty() ? "-" : verb));
  // A missing verb, "open" and "explore" all lead to the same xdg-open call; other verbs are
  // refused before anything is started.
  if (file.empty() || HasControlCharacter(file) ||
      !(verb.empty() || verb == "open" || verb == "explore")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string opener = base::FindExecutableOnPath("xdg-open");
  if (opener.empty()) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }
  // The file is a single argv element, so spaces and quotes in it need no escaping.
  int status = RunAndWait({opener, base::UTF16ToUTF8(file)}, Narrow(info->lpDirectory));
  DWORD error = status < 0 ? ERROR_NO_ASSOCIATION : ErrorForExitStatus(status);
  // Set on success too, so the last error then reads ERROR_SUCCESS rather than a leftover value.
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

HRESULT SHOpenFolderAndSelectPath(LPCWSTR folder, LPCWSTR item, DWORD flags) {
  std::string folder_path = Narrow(folder);
  std::string item_path = Narrow(item);
  internal::LogCall("SHOpenFolderAndSelectItems", Hex32(flags));
  if (folder_path.empty() || item_path.empty() || item_path.front() != '/')
    return E_INVALIDARG;
  const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without a session bus address there is no file manager to ask, so the search for dbus-send is
  // skipped.
  std::string dbus_send = bus && *bus ? base::FindExecutableOnPath("dbus-send") : std::string();
  if (!dbus_send.empty()) {
    // The URI is fully escaped, so no ',' can split dbus-send's array.
    int status = RunAndWait({dbus_send, "--session", "--print-reply",
                             "--dest=org.freedesktop.FileManager1", "--type=method_call",
                             "/org/freedesktop/FileManager1",
                             "org.freedesktop.FileManager1.ShowItems",
                             "array:string:file://" + EscapePath(item_path), "string:"},
                            {});
    // With --print-reply dbus-send waits for the answer, so status 0 means the call was accepted.
    // Any other result falls through to opening the folder with nothing selected.
    if (status == 0) return S_OK;
  }
  std::string opener = base::FindExecutableOnPath("xdg-open");
  if (opener.empty()) return E_FAIL;
  return RunAndWait({opener, folder_path}, {}) == 0 ? S_OK : E_FAIL;
}

std::string DescribeSystemError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_NO_ASSOCIATION:
      return "No application is associated with the specified file for this operation.";
    default: return "Error " + std::to_string(error);
  }
}

namespace {

std::string HomeTrash() {
  const char* data = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored in favour of HOME. An empty result means there is no home
  // trash, and MoveToTrash then turns to the item's own mount.
  if (data && *data == '/') return std::string(data) + "/Trash";
  const char* home = getenv("HOME");
  if (!home || *home != '/') return {};
  return std::string(home) + "/.local/share/Trash";
}

bool MakeDirs(const std::string& path) {
  // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b". EEXIST is accepted for
  // anything at that path, so the lstat at the end confirms that the last part is a real directory
  // and not a link.
  size_t pos = 1;
  while (true) {
    size_t next = path.find('/', pos);
    std::string part = path.substr(0, next);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mount point holding `path` (a directory): the highest ancestor on
// the same device.
std::string TopDirectory(const std::string& path, dev_t device) {
  std::string top = path;
  // From "/mnt/usb/docs" with "/mnt" on another device, the climb reaches "/mnt/usb" and stops. A
  // parent that cannot be read ends it as well.
  while (top.size() > 1) {
    std::string parent = top.substr(0, top.rfind('/'));
    if (parent.empty()) parent = "/";
    struct stat info;
    if (stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
    top = parent;
  }
  return top;
}

std::string DeletionDate() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  // Local time without a zone suffix, 19 characters long.
  strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    // Short writes advance `done` and go round again. A return of 0 counts as failure, which keeps
    // the loop from spinning.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A folder of ours, made now if missing; a link or anything else in its
// place does not do.
bool MakeOwnFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  // The owner is checked because EEXIST was accepted above: a folder another user made under this
  // name is turned down.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

}  // namespace

std::string GetTopDirectoryTrash(const std::string& top) {
  // Emptied for the root so that the paths below start with one slash, not two.
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(getuid());
  // The shared trash an administrator made: a real folder (not a link,
  // which could lead anywhere) with the sticky bit, so no user can remove
  // another's folder in it.
  const std::string shared = base + "/.Trash";
  struct stat info;
  if (lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
    const std::string own = shared + "/" + uid;
    // For user 1000 on "/mnt/usb" this tries "/mnt/usb/.Trash/1000"; if that cannot be had,
    // "/mnt/usb/.Trash-1000" is next.
    if (MakeOwnFolder(own)) return own;
  }
  const std::string own = base + "/.Trash-" + uid;
  return MakeOwnFolder(own) ? own : std::string();
}

TrashResult MoveToTrash(const std::string& input) {
  internal::LogCall("IFileOperation::DeleteItem", "FOFX_RECYCLEONDELETE");
  if (input.empty()) return TrashResult::kNoItem;
  // An absolute path whose parent is resolved; the item itself is not
  // followed, so a symbolic link is trashed as the link.
  std::string path = input;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "/a/b" splits into "/a" and "b", "/b" into "/" and "b", and a bare "b" gets "." as its parent.
  // "/" leaves an empty name and is refused.
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (name.empty() || name == "." || name == "..") return TrashResult::kNoItem;
  char* resolved = realpath(parent.c_str(), nullptr);
  if (!resolved) return TrashResult::kNoItem;
  std::string folder = resolved;
  free(resolved);
  std::string full = (folder == "/" ? "" : folder) + "/" + name;
  struct stat item;
  if (lstat(full.c_str(), &item) != 0) return TrashResult::kNoItem;

  std::string trash;
  std::string recorded_path = full;
  std::string home_trash = HomeTrash();
  struct stat home_info;
  // The trash must share the item's device because rename cannot cross file systems.
  if (!home_trash.empty() && MakeDirs(home_trash) && stat(home_trash.c_str(), &home_info) == 0 &&
      home_info.st_dev == item.st_dev) {
    trash = home_trash;
  } else {
    // For "/mnt/usb/docs/a.txt" the top is "/mnt/usb" and the recorded path becomes "docs/a.txt";
    // the home trash records the absolute path instead.
    std::string top = TopDirectory(folder, item.st_dev);
    trash = GetTopDirectoryTrash(top);
    if (trash.empty()) return TrashResult::kNoTrash;
    // Relative to the top directory, as the trash of a mount records it.
    recorded_path = top == "/" ? full.substr(1) : full.substr(top.size() + 1);
  }
  std::string files = trash + "/files";
  std::string info = trash + "/info";
  if (!MakeDirs(files) || !MakeDirs(info)) return TrashResult::kNoTrash;
  struct stat files_info;
  // The files folder is the real rename target and may already exist on a different device from
  // the trash above it, so it is checked by itself.
  if (stat(files.c_str(), &files_info) != 0 || files_info.st_dev != item.st_dev)
    return TrashResult::kNoTrash;

  std::string record = "[Trash Info]\nPath=" + EscapePath(recorded_path) +
                       "\nDeletionDate=" + DeletionDate() + "\n";
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = name;
    if (n > 1) {
      // The number goes before the extension: "a.txt" becomes "a.2.txt". Names without one, dot
      // files and directories get it at the end, as in "notes.2", ".profile.2" or "v1.5.2".
      size_t dot = name.rfind('.');
      if (dot == std::string::npos || dot == 0 || S_ISDIR(item.st_mode))
        candidate = name + "." + std::to_string(n);
      else
        candidate = name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
    }
    std::string info_path = info + "/" + candidate + ".trashinfo";
    // O_EXCL makes creating the record the claim on the name: of two processes trashing the same
    // name, one gets EEXIST and moves on to the next number.
    int fd = open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return TrashResult::kInfoFailed;
    }
    std::string target = files + "/" + candidate;
    struct stat existing;
    // Checked because rename would silently replace a file already there.
    if (lstat(target.c_str(), &existing) == 0) {
      // A file without its record: keep it, take the next name.
      close(fd);
      unlink(info_path.c_str());
      continue;
    }
    // The record is flushed before the item moves, so an item is not put in the trash ahead of the
    // note of where it came from.
    bool written = WriteAll(fd, record) && fsync(fd) == 0;
    // close stands first so that it runs even when writing failed; its own failure counts as well.
    written = close(fd) == 0 && written;
    if (!written) {
      unlink(info_path.c_str());
      return TrashResult::kInfoFailed;
    }
    if (rename(full.c_str(), target.c_str()) != 0) {
      // The item is still in its old place, so its record must not stay behind.
      unlink(info_path.c_str());
      return TrashResult::kMoveFailed;
    }
    return TrashResult::kTrashed;
  }
  // Reached when all 9999 candidate names were taken.
  return TrashResult::kInfoFailed;
}

namespace {

// The display's bell at its default volume, on a connection of its own
// (the sound is rare; a window back end may not exist in this process).
// True once the server has taken the request.
bool RingDisplayBell() {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  bool rung = false;
  // xcb_connect returns an object even when it fails, so the error is asked for here and the
  // disconnect below runs in both cases.
  if (!xcb_connection_has_error(connection)) {
    // The check waits for the server's answer and returns null when the bell request succeeded.
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_bell_checked(connection, 0));
    rung = error == nullptr;
    free(error);
  }
  xcb_disconnect(connection);
  return rung;
}

}  // namespace

BOOL MessageBeep(UINT type) {
  internal::LogCall("MessageBeep", Hex32(type));
  g_beeps.fetch_add(1, std::memory_order_relaxed);
  // Counts only bells the server accepted, whereas g_beeps counts each call. The caller gets TRUE
  // even when no display could be reached.
  if (RingDisplayBell()) g_display_bells.fetch_add(1, std::memory_order_relaxed);
  return TRUE;
}

uint64_t GetBeepCountForTesting() { return g_beeps.load(std::memory_order_relaxed); }
uint64_t GetDisplayBellCountForTesting() { return g_display_bells.load(std::memory_order_relaxed); }
DWORD GetLastShellExecuteMaskForTesting() { return g_last_mask.load(std::memory_order_relaxed); }

}  // namespace platform::win
