// The system's dialogs as the runtime calls them: the task dialog
// (TaskDialogIndirect) and the common item open and save dialogs, with
// Windows' numbers (FOS_*, TDF_*, TDCBF_*, button ids, TD_* icons, the
// created notification, WM_CLOSE).
//
// A shown dialog gets a shim window (class "#32770", owned by its owner's
// window, never shown), and its owner is disabled until it ends. The
// calling thread then blocks on the dialog's own message loop until the
// dialog is answered or its window gets WM_CLOSE, which answers it
// dismissed. Every dialog is recorded (DialogRecord) with what its caller
// set. Who answers, in this order:
//   1. the dialog driver, once a test has turned it on (EnableDialogDriver):
//      the next queued answer, else an answer by id while the dialog is
//      open; a dialog on the UI thread (a synchronous one, which blocks the
//      thread the answers would come from) meeting an empty queue is
//      answered dismissed at once;
//   2. zenity, when DISPLAY is set and zenity is on PATH: started with an
//      argument vector (never a shell), transient for the owner's X11
//      window (WindowBackend::ExternalWindowId), its answer mapped back to
//      the Windows results;
//   3. nobody: the dialog is dismissed.
//
// Threads: a dialog may be shown on any thread. Its window lives on the UI
// thread (created there, and a dialog thread waits for it); WM_CLOSE posted
// to it from any thread ends the dialog. Asynchronous dialogs run on a
// thread of their own (CreateDialogTaskRunner).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/win/types.h"

namespace platform::win {

// --- Numbers -----------------------------------------------------------------
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr HRESULT HRESULT_ERROR_CANCELLED = static_cast<HRESULT>(0x800704C7);

// File dialog options (IFileDialog::SetOptions).
constexpr DWORD FOS_OVERWRITEPROMPT = 0x2;
constexpr DWORD FOS_PICKFOLDERS = 0x20;
constexpr DWORD FOS_FORCEFILESYSTEM = 0x40;
constexpr DWORD FOS_ALLOWMULTISELECT = 0x200;
constexpr DWORD FOS_PATHMUSTEXIST = 0x800;
constexpr DWORD FOS_FILEMUSTEXIST = 0x1000;
constexpr DWORD FOS_CREATEPROMPT = 0x2000;
constexpr DWORD FOS_DONTADDTORECENT = 0x2000000;
constexpr DWORD FOS_FORCESHOWHIDDEN = 0x10000000;

// Task dialog flags, common buttons, button ids, icons, notifications.
constexpr DWORD TDF_USE_HICON_MAIN = 0x2;
constexpr DWORD TDF_ALLOW_DIALOG_CANCELLATION = 0x8;
constexpr DWORD TDF_USE_COMMAND_LINKS = 0x10;
constexpr DWORD TDF_VERIFICATION_FLAG_CHECKED = 0x100;
constexpr DWORD TDF_SIZE_TO_CONTENT = 0x1000000;
constexpr DWORD TDCBF_OK_BUTTON = 0x1;
constexpr DWORD TDCBF_YES_BUTTON = 0x2;
constexpr DWORD TDCBF_NO_BUTTON = 0x4;
constexpr DWORD TDCBF_CANCEL_BUTTON = 0x8;
constexpr DWORD TDCBF_RETRY_BUTTON = 0x10;
constexpr DWORD TDCBF_CLOSE_BUTTON = 0x20;
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;
constexpr int32_t IDCLOSE = 8;
constexpr uint16_t TD_WARNING_ICON = 0xFFFF;
constexpr uint16_t TD_ERROR_ICON = 0xFFFE;
constexpr uint16_t TD_INFORMATION_ICON = 0xFFFD;
constexpr UINT TDN_CREATED = 0;
// The window class of dialogs.
inline constexpr char16_t kDialogClassName[] = u"#32770";

// --- The task dialog -----------------------------------------------------------
struct TASKDIALOG_BUTTON {
  int32_t nButtonID;
  std::u16string pszButtonText;
};

// Called on the dialog's thread; answers an HRESULT (S_OK).
using PFTASKDIALOGCALLBACK = HRESULT (*)(HWND hwnd, UINT notification, WPARAM w_param,
                                         LPARAM l_param, LONG_PTR ref_data);

// TASKDIALOGCONFIG with the fields the runtime sets; texts are owned.
struct TASKDIALOGCONFIG {
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  DWORD dwFlags = 0;
  DWORD dwCommonButtons = 0;
  std::u16string pszWindowTitle;
  HICON hMainIcon = nullptr;
  uint16_t pszMainIcon = 0;  // a TD_* icon (MAKEINTRESOURCE), 0: none
  std::u16string pszMainInstruction;
  std::u16string pszContent;
  std::vector<TASKDIALOG_BUTTON> pButtons;
  int32_t nDefaultButton = 0;
  std::u16string pszVerificationText;
  PFTASKDIALOGCALLBACK pfCallback = nullptr;
  LONG_PTR lpCallbackData = 0;
};

// Shows the dialog modally for hwndParent and blocks until it ends. The
// pressed button's id goes to *button (0 when dismissed without one: the
// caller then answers its cancel choice), the check box's final state to
// *verification. E_INVALIDARG for a null config.
HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int32_t* button, int32_t* radio,
                           BOOL* verification);

// --- The common item dialogs -------------------------------------------------
struct COMDLG_FILTERSPEC {
  std::u16string pszName;
  std::u16string pszSpec;  // "*.png;*.jpg"
};

enum class FileDialogKind { kOpen, kSave };

// IFileOpenDialog / IFileSaveDialog: settings, then Show, then the result.
// Paths are UTF-8 file-system paths.
class FileDialog {
 public:
  explicit FileDialog(FileDialogKind kind) : kind_(kind) {}
  FileDialogKind kind() const { return kind_; }

  HRESULT SetOptions(DWORD options);
  HRESULT GetOptions(DWORD* options) const;
  HRESULT SetTitle(std::u16string title);
  HRESULT SetOkButtonLabel(std::u16string label);
  HRESULT SetFileName(std::u16string name);
  HRESULT SetFileTypes(std::vector<COMDLG_FILTERSPEC> types);
  // From 1, as Windows counts.
  HRESULT SetFileTypeIndex(UINT index);
  HRESULT SetDefaultExtension(std::u16string extension);
  // A folder path (the shell item parsed from its name): E_INVALIDARG for
  // a relative one.
  HRESULT SetFolder(const std::string& folder);
  // Blocks until the dialog ends; HRESULT_ERROR_CANCELLED when it was
  // dismissed.
  HRESULT Show(HWND owner);
  // IFileOpenDialog::GetResults / IFileSaveDialog::GetResult: E_FAIL before
  // an accepted Show.
  HRESULT GetResults(std::vector<std::string>* paths) const;
  HRESULT GetResult(std::string* path) const;

 private:
  friend struct DialogAccess;
  FileDialogKind kind_;
  DWORD options_ = 0;
  std::u16string title_;
  std::u16string ok_label_;
  std::u16string file_name_;
  std::vector<COMDLG_FILTERSPEC> types_;
  UINT type_index_ = 0;
  std::u16string default_extension_;
  std::string folder_;
  bool accepted_ = false;
  std::vector<std::string> results_;
};

// CoCreateInstance of the open or save dialog; null when creation fails
// (SetFileDialogCreationFailsForTesting).
std::unique_ptr<FileDialog> CreateFileDialog(FileDialogKind kind, DWORD class_context);

// --- The dialog thread -----------------------------------------------------------
// A new thread of its own for one asynchronous dialog; it ends when the last
// reference to the runner goes (not on the thread itself).
std::shared_ptr<base::SingleThreadTaskRunner> CreateDialogTaskRunner();

// Runs `task` on the UI thread while the calling thread waits (here when
// this is the UI thread or none is registered): for the shim state a dialog
// thread needs made or freed, such as a box's icon.
void RunOnUiThreadAndWait(std::function<void()> task);

// --- Records, answers and the driver -------------------------------------------------
enum class DialogKind { kTask, kOpen, kSave };

// What a dialog was shown with, in Windows' terms.
struct DialogRecord {
  int32_t id = 0;  // from 1, per process
  DialogKind kind = DialogKind::kTask;
  HWND owner = nullptr;
  HWND window = nullptr;  // the dialog's own shim window
  bool on_ui_thread = false;
  std::u16string title;
  // Task dialogs.
  DWORD flags = 0;
  DWORD common_buttons = 0;
  std::vector<TASKDIALOG_BUTTON> buttons;
  int32_t default_button = 0;
  uint16_t standard_icon = 0;
  bool custom_icon = false;
  std::u16string main_instruction;
  std::u16string content;
  std::u16string verification_text;
  // File dialogs.
  DWORD options = 0;
  std::u16string ok_label;
  std::u16string file_name;
  std::vector<COMDLG_FILTERSPEC> file_types;
  UINT file_type_index = 0;
  std::u16string default_extension;
  std::string folder;
};

struct DialogAnswer {
  bool dismissed = false;
  // Task dialogs: the pressed button's id and the check box's state (the
  // initial one when absent).
  int32_t button = 0;
  std::optional<bool> verification;
  // File dialogs: the chosen paths.
  std::vector<std::string> paths;
};

// The driver (test hooks only). Enabling it also clears its queue.
void EnableDialogDriver(bool enabled);
bool DialogDriverEnabled();
void QueueDialogAnswer(DialogAnswer answer);
// Answers the open dialog `id`; false when no such dialog is open.
bool AnswerDialog(int32_t id, DialogAnswer answer);
// Runs on the UI thread for each dialog shown from now on (null: none).
void SetDialogShownCallback(std::function<void(const DialogRecord&)> callback);
std::vector<DialogRecord> OpenDialogs();
void SetFileDialogCreationFailsForTesting(bool fails);

// The zenity command line for a dialog, and its output and exit code mapped
// back to a Windows answer; separate for tests. `attach` is the owner's X11
// window, 0 for none.
std::vector<std::string> ZenityArguments(const DialogRecord& record, bool initial_check,
                                         uint64_t attach);
DialogAnswer ZenityAnswer(const DialogRecord& record, bool initial_check, int exit_code,
                          const std::string& output);

}  // namespace platform::win
