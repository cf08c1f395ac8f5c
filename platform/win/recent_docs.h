// The shell's recent documents, kept where the desktop keeps them: the
// freedesktop recently-used list (`recently-used.xbel` in $XDG_DATA_HOME,
// else ~/.local/share), which file choosers and file managers read too.
//
// SHAddToRecentDocs adds a file as a bookmark whose href is its file URI,
// with its MIME type (from the shared-mime-info globs, when one matches)
// and an application entry named by the application user model id (counted
// up on every further addition). Called without data it forgets what the
// process's application added and keeps every other program's entries.
//
// The list is read with libxml2 and written whole to a temporary file that
// is renamed over it, so readers see the old list or the new one, never a
// half-written one. A list that cannot be parsed (or is past the size
// bound) is left exactly as it is: the call changes nothing and logs why.
#pragma once

#include <atomic>
#include <string>

#include "platform/base/file_path.h"
#include "platform/win/types.h"

namespace platform::win {

constexpr HRESULT HRESULT_FROM_WIN32_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);

// A file-system item of the shell. Reference counted like its COM form:
// made with a count of 1, freed by the last Release.
class IShellItem {
 public:
  DWORD AddRef();
  DWORD Release();
  // The item's absolute path.
  const base::FilePath& path() const { return path_; }
  // An item for a path the shell already keeps (a destination a user
  // removed from a jump list), whether or not the file still exists.
  static IShellItem* ForKeptPath(base::FilePath path) { return new IShellItem(std::move(path)); }

 private:
  friend HRESULT SHCreateItemFromParsingName(LPCWSTR, void*, IShellItem**);
  explicit IShellItem(base::FilePath path) : path_(std::move(path)) {}
  ~IShellItem() = default;

  std::atomic<DWORD> references_{1};
  const base::FilePath path_;
};

// The item for an absolute path that exists: S_OK and `*item` (the caller
// releases it). A missing file gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
// a relative or empty path E_INVALIDARG; `*item` is then null. The bind
// context is not used (no other kind of parsing name is known here).
HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bind_context, IShellItem** item);

constexpr UINT SHARD_PATHW = 3;
constexpr UINT SHARD_APPIDINFO = 4;

// The application-id form's data: an item and the id to file it under.
struct SHARDAPPIDINFO {
  IShellItem* psi;
  LPCWSTR pszAppID;
};

// SHARD_APPIDINFO with an SHARDAPPIDINFO: the item under that id.
// SHARD_PATHW with an absolute path (UTF-16): that file under the process's
// explicit application user model id. Any flag with null data: clears the
// entries of the process's explicit id (nothing when it has none). Other
// flags are logged and ignored, as are items that are gone.
void SHAddToRecentDocs(UINT flags, const void* data);

// --- The shim's own controls -------------------------------------------------

// The list's file for the current environment (tests point XDG_DATA_HOME
// at a folder of their own).
base::FilePath RecentDocumentsFilePath();

}  // namespace platform::win
