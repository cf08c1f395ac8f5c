/*
 * Shows task dialogs and file dialogs by running zenity, or takes their answers from a driver.
 * TaskDialogIndirect and FileDialog::Show fill a DialogRecord and hand it to ShowDialog, which
 * makes a window on the UI thread, registers the dialog and blocks the calling thread in RunLoop
 * until there is an answer, a WM_CLOSE or the end of the child. ZenityArguments and ZenityAnswer
 * form a pair: the second decodes what the first asked for. State shared between threads sits in
 * DriverState under one mutex, which is released before callbacks, window calls and waits.
 */
#include "platform/win/dialogs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/spawn.h"
#include "platform/base/strings.h"
#include "platform/base/thread.h"
#include "platform/base/waitable_event.h"
#include "platform/win/backend.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {

// Reads the settings out of a FileDialog. The owner comes from Show, and the id and the window
// from ShowDialog.
struct DialogAccess {
  static void Fill(const FileDialog& dialog, DialogRecord* record) {
    record->kind = dialog.kind_ == FileDialogKind::kOpen ? DialogKind::kOpen : DialogKind::kSave;
    record->title = dialog.title_;
    record->options = dialog.options_;
    record->ok_label = dialog.ok_label_;
    record->file_name = dialog.file_name_;
    record->file_types = dialog.types_;
    record->file_type_index = dialog.type_index_;
    record->default_extension = dialog.default_extension_;
    record->folder = dialog.folder_;
  }
};

namespace {

using base::UTF16ToUTF8;
using base::UTF8ToUTF16;

// One dialog between its show and its end. The showing thread waits on
// `wake` (an eventfd, so that a zenity child's output can be polled with it).
struct OpenDialog {
  // Set before the dialog is entered in the maps and not changed afterwards, so other threads can
  // copy it while it is listed.
  DialogRecord record;
  bool initial_check = false;
  int wake = -1;
  // Under g_mutex.
  std::optional<DialogAnswer> answer;
  bool closed = false;

  // The descriptor closes with the last shared_ptr. AnswerDialog and DialogWindowProc hold one
  // while they call Wake, so the write cannot hit a closed descriptor even if ShowDialog has
  // returned by then.
  ~OpenDialog() {
    if (wake >= 0) close(wake);
  }
  // An eventfd adds up its writes, so a wake sent before the loop polls is not lost, and one read
  // clears several.
  void Wake() {
    uint64_t one = 1;
    (void)!write(wake, &one, sizeof(one));
  }
};

// All fields other than the mutex itself are read and written with `mutex` held.
struct DriverState {
  std::mutex mutex;
  bool enabled = false;
  std::deque<DialogAnswer> queue;
  // The same dialogs under two keys: by id for AnswerDialog, by window for WM_CLOSE. ShowDialog
  // adds and removes both.
  std::map<int32_t, std::shared_ptr<OpenDialog>> open;
  std::map<HWND, std::shared_ptr<OpenDialog>> by_window;
  // How many open dialogs each owner has: the owner is enabled again only
  // when its last one ends.
  std::map<HWND, int> disabled_owners;
  std::function<void(const DialogRecord&)> shown;
  bool creation_fails = false;
};

DriverState& D() {
  // Never deleted, so dialog threads that still run while the process exits can go on using it.
  static DriverState* state = new DriverState;
  return *state;
}

// Atomic because dialogs may start on several threads at once.
std::atomic<int32_t> g_next_id{1};

// Runs `task` on the UI thread (the shim's), here when this is it or no UI
// thread is registered, else there while this thread waits. A task that
// never runs (the UI thread going away) still releases the wait.
void RunOnUiThread(std::function<void()> task) {
  auto ui = base::GetThreadTaskRunner(base::ThreadId::kUI);
  if (!ui || ui->RunsTasksInCurrentSequence()) {
    task();
    return;
  }
  auto done = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::kManual,
                                                    base::WaitableEvent::InitialState::kNotSignaled);
  // Signals from its destructor, so the event fires both when the task has run and when the queue
  // drops it unrun.
  struct SignalOnDestruction {
    std::shared_ptr<base::WaitableEvent> event;
    ~SignalOnDestruction() {
      if (event) event->Signal();
    }
  };
  auto guard = std::make_shared<SignalOnDestruction>();
  guard->event = done;
  // When the post is refused, the task has not run and the caller's variables keep the values they
  // had. Tasks may capture locals by reference, because this function does not return while a
  // posted task can still run.
  if (!ui->PostTask(base::BindOnce(
          [](std::function<void()> task, std::shared_ptr<SignalOnDestruction> guard) { task(); },
          std::move(task), std::move(guard)))) {
    return;
  }
  // From here the posted task alone keeps the guard alive.
  guard.reset();
  done->Wait();
}

// Returning 0 for WM_CLOSE keeps the default handling from destroying the window here; ShowDialog
// still has to give the owner back and destroy it. A window that is not in by_window is left
// alone.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_CLOSE) {
    // Ends the dialog as dismissed; its thread destroys the window.
    std::shared_ptr<OpenDialog> dialog;
    {
      std::lock_guard lock(D().mutex);
      auto it = D().by_window.find(hwnd);
      if (it != D().by_window.end()) {
        dialog = it->second;
        dialog->closed = true;
      }
    }
    if (dialog) dialog->Wake();
    return 0;
  }
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

// UI thread.
HWND CreateDialogWindow(HWND owner, const std::u16string& title) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &DialogWindowProc;
  window_class.lpszClassName = kDialogClassName;
  // Already registered after the first dialog: that is fine.
  RegisterClassExW(&window_class);
  // A stale owner is dropped, so the dialog still opens, without an owner.
  if (owner && !IsWindow(owner)) owner = nullptr;
  HWND hwnd = CreateWindowExW(0, kDialogClassName, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
  if (hwnd && owner) {
    bool first;
    {
      std::lock_guard lock(D().mutex);
      first = D().disabled_owners[owner]++ == 0;
    }
    // Called after the lock is released, since enabling a window can send messages to window
    // procedures, and DialogWindowProc takes the same mutex.
    if (first) EnableWindow(owner, FALSE);
  }
  return hwnd;
}

// UI thread.
void DestroyDialogWindow(HWND hwnd, HWND owner) {
  if (owner) {
    bool last = false;
    {
      std::lock_guard lock(D().mutex);
      auto it = D().disabled_owners.find(owner);
      // With two dialogs on one owner the count goes 2, 1, 0, and only the step to 0 enables the
      // owner. An owner that was never counted is not found and stays as it is.
      if (it != D().disabled_owners.end() && --it->second == 0) {
        D().disabled_owners.erase(it);
        last = true;
      }
    }
    // The owner is enabled before the dialog's window goes, so that it can be activated again;
    // Windows does not activate a disabled window.
    if (last && IsWindow(owner)) EnableWindow(owner, TRUE);
  }
  if (hwnd) DestroyWindow(hwnd);
}

// Both fields are -1 when no child runs, and RunLoop tests them for that.
struct ZenityChild {
  pid_t pid = -1;
  int output = -1;
};

// Starts zenity with `argv` (argv[0] its path): no shell, output on a pipe,
// standard input and error on /dev/null, killed when this thread ends.
ZenityChild StartZenity(const std::vector<std::string>& argv) {
  ZenityChild child;
  int pipe_fds[2];
  // Close-on-exec keeps children started elsewhere from inheriting the write end, which would hold
  // back the end of file.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return child;
  base::SpawnOptions options;
  options.stdout_fd = pipe_fds[1];
  options.parent_death_signal = SIGTERM;
  const pid_t pid = base::SpawnProcess(argv, options);
  // The parent must drop its copy of the write end, or the read in RunLoop would not reach end of
  // file when zenity exits.
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return child;
  }
  child.pid = pid;
  child.output = pipe_fds[0];
  return child;
}

// Gives the exit code, or 128 plus the signal number: a child ended by SIGTERM, 15, gives 143.
// ZenityAnswer acts on 0 and 1, so such a code counts as dismissed. An interrupted wait is tried
// again.
int WaitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

DialogAnswer Dismissed() {
  DialogAnswer answer;
  answer.dismissed = true;
  return answer;
}

// The dialog's message loop: until an answer, WM_CLOSE, or the zenity
// child's end.
DialogAnswer RunLoop(const std::shared_ptr<OpenDialog>& dialog, const std::string& zenity,
                     uint64_t attach) {
  ZenityChild child;
  std::string output;
  if (!zenity.empty()) {
    // ZenityArguments puts the plain name first; it is replaced by the path found on PATH.
    std::vector<std::string> argv = ZenityArguments(dialog->record, dialog->initial_check, attach);
    argv[0] = zenity;
    child = StartZenity(argv);
    if (child.pid < 0) {
      LOG(WARNING) << "Cannot start " << zenity << ": " << std::strerror(errno);
      return Dismissed();
    }
  }
  // Once set, the child's output no longer matters: the answer given from outside, or a dismissal,
  // is the result.
  bool killed = false;
  while (true) {
    {
      std::lock_guard lock(D().mutex);
      if (dialog->answer || dialog->closed) {
        // Without a child the loop can end at once. With one, it sends SIGTERM and goes on polling
        // until the pipe closes, so the child is reaped before the return. An answer counts even
        // if WM_CLOSE came after it.
        if (child.pid < 0) return dialog->answer ? *dialog->answer : Dismissed();
        if (!killed) {
          kill(child.pid, SIGTERM);
          killed = true;
        }
      }
    }
    // Rebuilt on every turn, so revents are zero when poll is interrupted and the checks below
    // then do nothing.
    pollfd fds[2] = {{dialog->wake, POLLIN, 0}, {child.output, POLLIN, 0}};
    int count = child.output >= 0 ? 2 : 1;
    if (poll(fds, count, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t value;
      (void)!read(dialog->wake, &value, sizeof(value));
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      ssize_t n = read(child.output, buffer, sizeof(buffer));
      if (n > 0) {
        output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file, or a read error other than an interruption. The child is waited for before
        // its exit code is used, and both fields go back to -1.
        close(child.output);
        child.output = -1;
        int code = WaitForChild(child.pid);
        child.pid = -1;
        std::lock_guard lock(D().mutex);
        if (killed) return dialog->answer ? *dialog->answer : Dismissed();
        return ZenityAnswer(dialog->record, dialog->initial_check, code, output);
      }
    }
  }
  // Reached only when poll itself fails; the child must still be stopped and reaped.
  if (child.output >= 0) close(child.output);
  if (child.pid >= 0) {
    kill(child.pid, SIGTERM);
    WaitForChild(child.pid);
  }
  return Dismissed();
}

// Shows a recorded dialog and blocks until it ends. `created` runs on this
// thread once the dialog's window exists (the created notification).
DialogAnswer ShowDialog(DialogRecord record, bool initial_check,
                        const std::function<void(HWND)>& created) {
  auto dialog = std::make_shared<OpenDialog>();
  dialog->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  auto ui = base::GetThreadTaskRunner(base::ThreadId::kUI);
  // Stored because a dialog shown on the UI thread blocks that thread, which changes how the
  // driver treats it below.
  record.on_ui_thread = !ui || ui->RunsTasksInCurrentSequence();
  record.id = g_next_id++;
  uint64_t attach = 0;
  // The window has to belong to the UI thread. The lambda fills `record` and `attach` by
  // reference, which works because RunOnUiThread waits.
  RunOnUiThread([&] {
    record.window = CreateDialogWindow(record.owner, record.title);
    if (record.owner && IsWindow(record.owner))
      attach = GetWindowBackend()->ExternalWindowId(record.owner);
  });
  dialog->record = record;
  dialog->initial_check = initial_check;
  std::function<void(const DialogRecord&)> shown;
  bool driver;
  {
    std::lock_guard lock(D().mutex);
    // Registered before the shown callback and `created` run, so that both can already answer or
    // close the dialog.
    D().open[record.id] = dialog;
    if (record.window) D().by_window[record.window] = dialog;
    // Copied under the lock and called after it, since the callback may call AnswerDialog, which
    // takes the same mutex.
    shown = D().shown;
    driver = D().enabled;
  }
  if (shown) {
    // With a UI thread registered the callback is always posted, so for a dialog shown on that
    // thread it runs only after the dialog has ended.
    if (ui)
      ui->PostTask(base::BindOnce([](std::function<void(const DialogRecord&)> shown,
                                     DialogRecord record) { shown(record); },
                                  shown, record));
    else
      shown(record);
  }
  if (created && record.window) created(record.window);

  std::string zenity;
  DialogAnswer answer;
  bool decided = false;
  // Driver mode, as read when the dialog was registered. A queued answer is used first. Off the UI
  // thread with an empty queue, RunLoop waits for AnswerDialog or WM_CLOSE.
  if (driver) {
    std::lock_guard lock(D().mutex);
    // A dialog already closed (WM_CLOSE on creation) leaves the queue to
    // the next one.
    if (!dialog->closed && !D().queue.empty()) {
      dialog->answer = std::move(D().queue.front());
      D().queue.pop_front();
    } else if (!dialog->closed && record.on_ui_thread) {
      // Nothing on the UI thread could answer it while it blocks.
      dialog->answer = Dismissed();
    }
  } else {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) zenity = base::FindExecutableOnPath("zenity");
    // Without a display or zenity nobody could see the dialog, so it ends as dismissed instead of
    // waiting.
    if (zenity.empty()) {
      answer = Dismissed();
      decided = true;
    }
  }
  if (!decided) answer = RunLoop(dialog, zenity, attach);
  {
    std::lock_guard lock(D().mutex);
    // Taken out of the maps before the window is destroyed, so a late AnswerDialog returns false.
    D().open.erase(record.id);
    if (record.window) D().by_window.erase(record.window);
  }
  RunOnUiThread([&] { DestroyDialogWindow(record.window, record.owner); });
  return answer;
}

// The order of the rows is the order of the buttons, whatever the order of the flags. The labels
// are also what ZenityAnswer matches zenity's output against.
const struct {
  DWORD flag;
  int32_t id;
  const char* label;
} kCommonButtons[] = {
    {TDCBF_OK_BUTTON, IDOK, "OK"},          {TDCBF_YES_BUTTON, IDYES, "Yes"},
    {TDCBF_NO_BUTTON, IDNO, "No"},          {TDCBF_CANCEL_BUTTON, IDCANCEL, "Cancel"},
    {TDCBF_RETRY_BUTTON, IDRETRY, "Retry"}, {TDCBF_CLOSE_BUTTON, IDCLOSE, "Close"},
};

struct ShownButton {
  int32_t id;
  std::string label;
};

// The buttons of a task dialog as Windows shows them: its own first, then
// the common ones.
std::vector<ShownButton> ButtonsOf(const DialogRecord& record) {
  std::vector<ShownButton> buttons;
  for (const TASKDIALOG_BUTTON& button : record.buttons)
    buttons.push_back({button.nButtonID, UTF16ToUTF8(button.pszButtonText)});
  for (const auto& common : kCommonButtons)
    if (record.common_buttons & common.flag) buttons.push_back({common.id, common.label});
  return buttons;
}

// The instruction and the content are joined by a blank line; with only one of them there is no
// gap.
std::string TextOf(const DialogRecord& record) {
  std::string text = UTF16ToUTF8(record.main_instruction);
  if (!record.content.empty()) {
    if (!text.empty()) text += "\n\n";
    text += UTF16ToUTF8(record.content);
  }
  return text;
}

// Empty for any other icon, including the 0 that TaskDialogIndirect stores for a custom one; the
// caller then leaves the option out.
std::string IconNameOf(const DialogRecord& record) {
  switch (record.standard_icon) {
    case TD_INFORMATION_ICON:
      return "dialog-information";
    case TD_WARNING_ICON:
      return "dialog-warning";
    case TD_ERROR_ICON:
      return "dialog-error";
    default:
      return {};
  }
}

// The zenity buttons of a box with a check box: the default as OK, the
// Cancel button (or zenity's own, which dismisses) as Cancel, the rest extra.
struct ListButtons {
  std::optional<ShownButton> ok;
  std::optional<ShownButton> cancel;
  std::vector<ShownButton> extra;
};

// With Yes, No and Cancel and No as the default, OK is No, Cancel is Cancel and Yes is an extra
// button.
ListButtons ListButtonsOf(const DialogRecord& record) {
  ListButtons out;
  std::vector<ShownButton> buttons = ButtonsOf(record);
  for (const ShownButton& button : buttons)
    if (button.id == IDCANCEL && !out.cancel) out.cancel = button;
  for (const ShownButton& button : buttons)
    if (button.id == record.default_button && button.id != IDCANCEL) out.ok = button;
  for (const ShownButton& button : buttons) {
    // Without a usable default the first button other than Cancel becomes OK. After that `ok` is
    // set for every button that is not Cancel, so the branch below can read its id.
    if (!out.ok && button.id != IDCANCEL) out.ok = button;
    else if (button.id != IDCANCEL && button.id != out.ok->id) out.extra.push_back(button);
  }
  return out;
}

// Default first: with --switch zenity sets no default, and the first
// button has the focus, which Return presses.
std::vector<ShownButton> SwitchButtonsOf(const DialogRecord& record) {
  std::vector<ShownButton> buttons = ButtonsOf(record);
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].id == record.default_button) {
      // A copy, because the erase shifts the elements.
      ShownButton chosen = buttons[i];
      buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(i));
      buttons.insert(buttons.begin(), chosen);
      break;
    }
  }
  return buttons;
}

// zenity ends its output with a newline, which would keep a label from matching.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// "*.png;*.jpg" as zenity's "NAME | *.png *.jpg".
std::string ZenityFilter(const COMDLG_FILTERSPEC& type) {
  std::string patterns;
  for (const std::string& pattern : base::SplitString(UTF16ToUTF8(type.pszSpec), ";", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    if (pattern.empty()) continue;
    if (!patterns.empty()) patterns += ' ';
    // As a glob "*.*" would miss names without a dot, while on Windows it means all files.
    patterns += pattern == "*.*" ? "*" : pattern;
  }
  return UTF16ToUTF8(type.pszName) + " | " + patterns;
}

// Given to zenity as its separator and used by ZenityAnswer to split the paths, so both sides must
// use this constant.
constexpr char kPathSeparator[] = "\n";

}  // namespace

// --- zenity ------------------------------------------------------------------------

std::vector<std::string> ZenityArguments(const DialogRecord& record, bool initial_check,
                                         uint64_t attach) {
  std::vector<std::string> argv = {"zenity"};
  auto add = [&](const std::string& arg) { argv.push_back(arg); };
  // A task dialog takes one of three forms: a check list when there is a verification text, a
  // plain message box when there are no buttons, else a question made of extra buttons.
  // ZenityAnswer tests the same conditions in the same order, so a change here needs one there.
  if (record.kind == DialogKind::kTask) {
    std::vector<ShownButton> buttons = ButtonsOf(record);
    if (!record.verification_text.empty()) {
      ListButtons list = ListButtonsOf(record);
      add("--list");
      add("--checklist");
      add("--hide-header");
      add("--text=" + TextOf(record));
      if (list.ok) add("--ok-label=" + list.ok->label);
      add("--cancel-label=" + (list.cancel ? list.cancel->label : std::string("Cancel")));
      for (const ShownButton& button : list.extra) add("--extra-button=" + button.label);
      add("--column=");
      add("--column=");
      // The check box is the only row of the list: its state in the first column, its text in the
      // second.
      add(initial_check ? "TRUE" : "FALSE");
      add(UTF16ToUTF8(record.verification_text));
    } else if (buttons.empty()) {
      // The system's single OK button.
      add(record.standard_icon == TD_ERROR_ICON     ? "--error"
          : record.standard_icon == TD_WARNING_ICON ? "--warning"
                                                    : "--info");
      add("--no-markup");
      add("--text=" + TextOf(record));
    } else {
      // With --switch the box has only the extra buttons. Each of them exits with 1 and prints its
      // label, which is how the pressed one is known.
      add("--question");
      add("--switch");
      add("--no-markup");
      add("--text=" + TextOf(record));
      for (const ShownButton& button : SwitchButtonsOf(record))
        add("--extra-button=" + button.label);
      std::string icon = IconNameOf(record);
      if (!icon.empty()) add("--icon-name=" + icon);
    }
  } else {
    add("--file-selection");
    const bool open = record.kind == DialogKind::kOpen;
    if (open && (record.options & FOS_PICKFOLDERS)) add("--directory");
    if (open && (record.options & FOS_ALLOWMULTISELECT)) {
      add("--multiple");
      add(std::string("--separator=") + kPathSeparator);
    }
    if (!open) {
      add("--save");
      if (record.options & FOS_OVERWRITEPROMPT) add("--confirm-overwrite");
    }
    std::string name = UTF16ToUTF8(record.file_name);
    if (!record.folder.empty()) {
      std::string start = record.folder;
      // The slash makes zenity open the folder itself when there is no name: /home/a gives
      // /home/a/, and with x.txt /home/a/x.txt.
      if (start.back() != '/') start += '/';
      add("--filename=" + start + name);
    } else if (!name.empty()) {
      add("--filename=" + name);
    }
    // zenity selects its first filter: the chosen type goes first.
    std::vector<COMDLG_FILTERSPEC> types = record.file_types;
    // The index counts from 1: of A, B, C, index 3 gives C, A, B. An index of 0, 1 or past the end
    // leaves the order as it is.
    if (record.file_type_index > 1 && record.file_type_index <= types.size()) {
      COMDLG_FILTERSPEC chosen = types[record.file_type_index - 1];
      types.erase(types.begin() + (record.file_type_index - 1));
      types.insert(types.begin(), chosen);
    }
    for (const COMDLG_FILTERSPEC& type : types) add("--file-filter=" + ZenityFilter(type));
  }
  add("--title=" + UTF16ToUTF8(record.title));
  // 0 means that the owner has no outside window to attach to.
  if (attach) {
    add("--modal");
    add("--attach=" + std::to_string(attach));
  }
  return argv;
}

// Turns zenity's exit code and output into an answer. Code 0 is OK, code 1 with text is an extra
// button's label, and everything else is a dismissal.
DialogAnswer ZenityAnswer(const DialogRecord& record, bool initial_check, int exit_code,
                          const std::string& output) {
  const std::string text = Trimmed(output);
  DialogAnswer answer;
  if (record.kind != DialogKind::kTask) {
    // Success without a path is treated as a cancel, so an accepted answer has at least one path.
    if (exit_code != 0 || text.empty()) return Dismissed();
    for (std::string& path : base::SplitString(text, kPathSeparator, base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY))
      if (!path.empty()) answer.paths.push_back(std::move(path));
    return answer;
  }
  std::vector<ShownButton> buttons = ButtonsOf(record);
  if (!record.verification_text.empty()) {
    ListButtons list = ListButtonsOf(record);
    if (exit_code == 0 && list.ok) {
      answer.button = list.ok->id;
      // On OK zenity prints the checked rows, and there is only one row, so any text means that
      // the box is checked.
      answer.verification = !text.empty();
      return answer;
    }
    // After an extra button the output is the label and says nothing about the check box, so the
    // initial state is reported.
    answer.verification = initial_check;
  } else if (buttons.empty()) {
    if (exit_code == 0) {
      answer.button = IDOK;
      return answer;
    }
  }
  if (exit_code == 1 && !text.empty()) {
    for (const ShownButton& button : buttons) {
      if (button.label == text) {
        answer.button = button.id;
        return answer;
      }
    }
  }
  // Escape, the window's close button, zenity's own Cancel.
  answer.dismissed = true;
  return answer;
}

// --- The task dialog ---------------------------------------------------------------

HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int32_t* button, int32_t* radio,
                           BOOL* verification) {
  internal::LogCall("TaskDialogIndirect", "");
  // The results are cleared before the config is checked, so the caller finds defined values on
  // failure too. `radio` stays 0.
  if (button) *button = 0;
  if (radio) *radio = 0;
  if (verification) *verification = FALSE;
  if (!config) return E_INVALIDARG;
  DialogRecord record;
  record.kind = DialogKind::kTask;
  record.owner = config->hwndParent;
  record.title = config->pszWindowTitle;
  record.flags = config->dwFlags;
  record.common_buttons = config->dwCommonButtons;
  record.buttons = config->pButtons;
  record.default_button = config->nDefaultButton;
  // A custom icon needs both the flag and a handle; with the flag alone the standard icon is used.
  record.custom_icon = (config->dwFlags & TDF_USE_HICON_MAIN) && config->hMainIcon;
  record.standard_icon = record.custom_icon ? 0 : config->pszMainIcon;
  record.main_instruction = config->pszMainInstruction;
  record.content = config->pszContent;
  record.verification_text = config->pszVerificationText;
  const bool checked = (config->dwFlags & TDF_VERIFICATION_FLAG_CHECKED) != 0;
  const bool has_check = !record.verification_text.empty();
  DialogAnswer answer =
      ShowDialog(record, has_check && checked, [config](HWND hwnd) {
        if (config->pfCallback) config->pfCallback(hwnd, TDN_CREATED, 0, 0, config->lpCallbackData);
      });
  // Dismissal answers IDCANCEL, as a task dialog that allows cancellation
  // does.
  const int32_t pressed = answer.dismissed ? IDCANCEL : answer.button;
  if (button) *button = pressed;
  // FALSE for a dialog without a check box. An answer that carries no state reports the initial
  // one.
  if (verification) *verification = has_check && answer.verification.value_or(checked);
  return S_OK;
}

// --- The common item dialogs -------------------------------------------------------

HRESULT FileDialog::SetOptions(DWORD options) {
  // Replaces the whole set, so a caller that wants to add a flag reads the options first.
  options_ = options;
  return S_OK;
}
HRESULT FileDialog::GetOptions(DWORD* options) const {
  if (!options) return E_INVALIDARG;
  *options = options_;
  return S_OK;
}
HRESULT FileDialog::SetTitle(std::u16string title) {
  title_ = std::move(title);
  return S_OK;
}
HRESULT FileDialog::SetOkButtonLabel(std::u16string label) {
  ok_label_ = std::move(label);
  return S_OK;
}
HRESULT FileDialog::SetFileName(std::u16string name) {
  file_name_ = std::move(name);
  return S_OK;
}
HRESULT FileDialog::SetFileTypes(std::vector<COMDLG_FILTERSPEC> types) {
  // An empty list is refused and the earlier types stay.
  if (types.empty()) return E_INVALIDARG;
  types_ = std::move(types);
  return S_OK;
}
HRESULT FileDialog::SetFileTypeIndex(UINT index) {
  // Not checked against the types, which may be set later; ZenityArguments ignores an index out of
  // range.
  type_index_ = index;
  return S_OK;
}
HRESULT FileDialog::SetDefaultExtension(std::u16string extension) {
  default_extension_ = std::move(extension);
  return S_OK;
}
HRESULT FileDialog::SetFolder(const std::string& folder) {
  // Only absolute paths are taken; a refused one leaves the earlier folder in place.
  if (folder.empty() || folder[0] != '/') return E_INVALIDARG;
  folder_ = folder;
  return S_OK;
}

HRESULT FileDialog::Show(HWND owner) {
  internal::LogCall("IFileDialog::Show", HandleText(owner));
  // Results of an earlier Show are dropped first, so that after a cancel GetResult fails instead
  // of returning old paths.
  accepted_ = false;
  results_.clear();
  DialogRecord record;
  record.owner = owner;
  DialogAccess::Fill(*this, &record);
  DialogAnswer answer = ShowDialog(record, false, nullptr);
  if (answer.dismissed || answer.paths.empty()) return HRESULT_ERROR_CANCELLED;
  // The line above has ruled out an empty list, so this can only shorten it. A driver's answer may
  // hold more paths than the dialog allows.
  if (kind_ == FileDialogKind::kSave || !(options_ & FOS_ALLOWMULTISELECT)) answer.paths.resize(1);
  accepted_ = true;
  results_ = std::move(answer.paths);
  return S_OK;
}

HRESULT FileDialog::GetResults(std::vector<std::string>* paths) const {
  // Fails until a Show has been accepted, and again after a later one is cancelled.
  if (!accepted_ || !paths) return E_FAIL;
  *paths = results_;
  return S_OK;
}

HRESULT FileDialog::GetResult(std::string* path) const {
  if (!accepted_ || !path || results_.empty()) return E_FAIL;
  *path = results_.front();
  return S_OK;
}

std::unique_ptr<FileDialog> CreateFileDialog(FileDialogKind kind, DWORD class_context) {
  {
    std::lock_guard lock(D().mutex);
    // Null also when the class context has none of the CLSCTX_ALL bits.
    if (D().creation_fails || !(class_context & CLSCTX_ALL)) return nullptr;
  }
  return std::make_unique<FileDialog>(kind);
}

// --- The dialog thread ---------------------------------------------------------------

std::shared_ptr<base::SingleThreadTaskRunner> CreateDialogTaskRunner() {
  // Owns the thread on behalf of the returned runner, so the thread lasts as long as any copy of
  // that pointer.
  struct Holder {
    base::Thread thread{"Dialog"};
  };
  auto holder = std::shared_ptr<Holder>(new Holder, [](Holder* holder) {
    // The last reference may go on the dialog thread itself, which cannot
    // join itself.
    if (holder->thread.task_runner() && holder->thread.task_runner()->RunsTasksInCurrentSequence())
      std::thread([holder] { delete holder; }).detach();
    else
      delete holder;
  });
  holder->thread.Start();
  base::SingleThreadTaskRunner* runner = holder->thread.task_runner().get();
  // An aliasing pointer: it points at the runner but counts references to the holder, so letting
  // go of the last copy runs the deleter above.
  return std::shared_ptr<base::SingleThreadTaskRunner>(holder, runner);
}

void RunOnUiThreadAndWait(std::function<void()> task) { RunOnUiThread(std::move(task)); }

// --- The driver ---------------------------------------------------------------------

void EnableDialogDriver(bool enabled) {
  std::lock_guard lock(D().mutex);
  D().enabled = enabled;
  D().queue.clear();
}

bool DialogDriverEnabled() {
  std::lock_guard lock(D().mutex);
  return D().enabled;
}

// Answers are used in the order queued, one for each dialog as it opens. A dialog that is already
// waiting does not look at the queue again; use AnswerDialog for it.
void QueueDialogAnswer(DialogAnswer answer) {
  std::lock_guard lock(D().mutex);
  D().queue.push_back(std::move(answer));
}

// The first answer wins: false when the id is unknown or the dialog has ended, been answered or
// been closed.
bool AnswerDialog(int32_t id, DialogAnswer answer) {
  std::shared_ptr<OpenDialog> dialog;
  {
    std::lock_guard lock(D().mutex);
    auto it = D().open.find(id);
    if (it == D().open.end() || it->second->answer || it->second->closed) return false;
    dialog = it->second;
    dialog->answer = std::move(answer);
  }
  // The answer is stored before the wake, so the loop finds it when it checks again.
  dialog->Wake();
  return true;
}

// Applies to dialogs registered from now on; ShowDialog takes its copy at that moment.
void SetDialogShownCallback(std::function<void(const DialogRecord&)> callback) {
  std::lock_guard lock(D().mutex);
  D().shown = std::move(callback);
}

// A snapshot in order of id; a dialog in it may have ended by the time the caller acts on it, and
// AnswerDialog then returns false.
std::vector<DialogRecord> OpenDialogs() {
  std::lock_guard lock(D().mutex);
  std::vector<DialogRecord> records;
  for (const auto& [id, dialog] : D().open) records.push_back(dialog->record);
  return records;
}

void SetFileDialogCreationFailsForTesting(bool fails) {
  std::lock_guard lock(D().mutex);
  D().creation_fails = fails;
}

}  // namespace platform::win
