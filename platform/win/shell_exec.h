// Launching, revealing, trashing and the alert sound, with Windows' names.
//
// ShellExecuteExW hands lpFile to the desktop's handler, `xdg-open` found
// on PATH, as one argument of an argument vector: never through a shell, so
// no character of the file or URL can change what runs. lpDirectory (when
// given) is the child's working directory; the call waits for the handler
// to exit and maps its exit status to the thread's last error.
//
// SHOpenFolderAndSelectPath shows a folder with one item selected: over the
// session bus (org.freedesktop.FileManager1.ShowItems, by `dbus-send`) when
// one is set, else by opening the folder itself.
//
// MoveToTrash is the freedesktop trash: the home trash when the item lives
// on the home trash's device (a rename), else `$topdir/.Trash-$uid` of the
// item's mount (or `$topdir/.Trash/$uid` where an administrator made a
// shared `.Trash` there). The .trashinfo is made first and exclusively, so two items
// of one name get two names and nothing is half-recorded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace platform::win {

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int32_t nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  void* hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
static_assert(sizeof(SHELLEXECUTEINFOW) == 112);

constexpr DWORD SEE_MASK_DEFAULT = 0;
constexpr DWORD SEE_MASK_CLASSNAME = 0x1;
constexpr DWORD SEE_MASK_NOASYNC = 0x100;
constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x400;
constexpr DWORD SEE_MASK_FLAG_LOG_USAGE = 0x04000000;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// Validates cbSize, lpFile (present, no control characters) and the verb
// (none, "open" or "explore"); ERROR_INVALID_PARAMETER otherwise. Exit
// statuses of the handler: 0 success; 1 ERROR_INVALID_PARAMETER; 2
// ERROR_FILE_NOT_FOUND; 3, 4 and no handler on PATH ERROR_NO_ASSOCIATION;
// anything else ERROR_GEN_FAILURE.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// S_OK once the file manager or the handler took the request; E_FAIL when
// neither could be started or answered with a failure.
HRESULT SHOpenFolderAndSelectPath(LPCWSTR folder, LPCWSTR item, DWORD flags);

// The system's text for an error code (FormatMessageW's role): known codes
// by name, others "Error <n>".
std::string DescribeSystemError(DWORD error);

enum class TrashResult {
  kTrashed,
  kNoItem,        // the item does not exist
  kNoTrash,       // no trash folder can take the item
  kInfoFailed,    // the .trashinfo could not be written
  kMoveFailed,    // the rename into the trash failed
};
TrashResult MoveToTrash(const std::string& path);
// The trash folder of the mount whose top directory is `top`, made when
// missing: `top/.Trash/$uid` when `top/.Trash` is a folder (not a link)
// with the sticky bit, else `top/.Trash-$uid`; either must be a folder of
// ours. Empty when neither can be used.
std::string GetTopDirectoryTrash(const std::string& top);

// The alert sound: counted, and with a display set, the X server's bell
// (xcb_bell on a short-lived connection of its own).
BOOL MessageBeep(UINT type);

// --- The shim's own controls -------------------------------------------------
uint64_t GetBeepCountForTesting();
// The beeps the X server took (0 without a display).
uint64_t GetDisplayBellCountForTesting();
// The fMask of the last ShellExecuteExW call of the process (0 before any).
DWORD GetLastShellExecuteMaskForTesting();

}  // namespace platform::win
