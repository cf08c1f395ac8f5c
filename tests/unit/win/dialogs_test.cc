/*
 * Tests the Windows-style task and file dialogs, and their translation to and from the zenity
 * command line. The fixture runs on a headless window backend with a real owner window, and a
 * driver answers dialogs from a queue while a callback records what was shown. An answer must
 * therefore be queued before the blocking call that uses it; with an empty queue the dialog is
 * dismissed. The zenity tests need no windows: they feed dialog records into one function and exit
 * codes with output into another, and compare the results against tables.
 */
#include "platform/win/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

constexpr char16_t kOwnerClass[] = u"DialogOwner";

class WinDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // State is reset and the backend installed before the class and the owner window are created,
    // since those calls go through the backend.
    ResetForTesting();
    SetWindowBackend(std::make_unique<HeadlessBackend>());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = kOwnerClass;
    RegisterClassExW(&wc);
    owner_ = CreateWindowExW(0, kOwnerClass, u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    EnableDialogDriver(true);
    // Runs while the dialog is still up, which is the one moment when the disabled owner and the
    // live dialog window can be seen.
    SetDialogShownCallback([this](const DialogRecord& record) {
      records_.push_back(record);
      owner_enabled_while_shown_ = IsWindowEnabled(owner_);
      dialog_window_alive_ = IsWindow(record.window) && GetWindow(record.window, GW_OWNER) == owner_;
    });
  }
  void TearDown() override {
    // The callback captures this fixture, so it must be gone before the fixture is destroyed.
    SetDialogShownCallback(nullptr);
    EnableDialogDriver(false);
  }

  HWND owner_ = nullptr;
  std::vector<DialogRecord> records_;
  // Starts at the value the test does not expect, so a callback that never ran cannot pass for a
  // disabled owner. `dialog_window_alive_` starts at false for the same reason.
  BOOL owner_enabled_while_shown_ = TRUE;
  bool dialog_window_alive_ = false;
};

TEST_F(WinDialogsTest, ATaskDialogOwnsAWindowDisablesItsOwnerAndTakesTheQueuedAnswer) {
  TASKDIALOGCONFIG config;
  config.hwndParent = owner_;
  config.pButtons = {{100, u"Go"}};
  config.pszVerificationText = u"Remember";
  // Names the custom button by its id and ticks the box; both come back through the out
  // parameters.
  QueueDialogAnswer({.button = 100, .verification = true});
  int32_t button = -1;
  BOOL checked = FALSE;
  ASSERT_EQ(TaskDialogIndirect(&config, &button, nullptr, &checked), S_OK);
  EXPECT_EQ(button, 100);
  EXPECT_TRUE(checked);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_TRUE(dialog_window_alive_);
  EXPECT_FALSE(owner_enabled_while_shown_);
  // By the time the call returns, the owner is enabled again and the recorded window no longer
  // exists.
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_FALSE(IsWindow(records_[0].window));
  EXPECT_TRUE(records_[0].on_ui_thread);

  // Nothing queued on the blocking thread: dismissed at once, as Escape
  // does (IDCANCEL), the check box at its initial state.
  config.dwFlags = TDF_VERIFICATION_FLAG_CHECKED;
  ASSERT_EQ(TaskDialogIndirect(&config, &button, nullptr, &checked), S_OK);
  EXPECT_EQ(button, IDCANCEL);
  EXPECT_TRUE(checked);
  // A check state without a check box reports none.
  config.pszVerificationText.clear();
  TaskDialogIndirect(&config, &button, nullptr, &checked);
  EXPECT_FALSE(checked);
  EXPECT_EQ(TaskDialogIndirect(nullptr, &button, nullptr, &checked), E_INVALIDARG);
}

TEST_F(WinDialogsTest, TheCreatedNotificationNamesTheDialogWindow) {
  // Static because a lambda with captures does not convert to a plain function pointer. The call
  // counter shows the other way in, through lpCallbackData.
  static HWND notified = nullptr;
  // Starts at a value other than the expected TDN_CREATED, so a match proves that the callback
  // wrote it.
  static UINT code = 99;
  TASKDIALOGCONFIG config;
  config.pfCallback = [](HWND hwnd, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
    notified = hwnd;
    code = notification;
    *reinterpret_cast<int*>(data) += 1;
    return S_OK;
  };
  int calls = 0;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&calls);
  int32_t button = 0;
  TaskDialogIndirect(&config, &button, nullptr, nullptr);
  // One call in total: creation is the sole notification sent during this dialog.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, TDN_CREATED);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(notified, records_[0].window);
}

TEST_F(WinDialogsTest, FileDialogsAnswerCancelledOrTheChosenPaths) {
  auto dialog = CreateFileDialog(FileDialogKind::kOpen, CLSCTX_ALL);
  ASSERT_TRUE(dialog);
  std::vector<std::string> paths;
  EXPECT_EQ(dialog->Show(owner_), HRESULT_ERROR_CANCELLED);
  // A cancelled Show() leaves no results, so asking for them fails instead of returning an empty
  // list.
  EXPECT_EQ(dialog->GetResults(&paths), E_FAIL);
  QueueDialogAnswer({.paths = {"/a", "/b"}});
  EXPECT_EQ(dialog->Show(owner_), S_OK);
  ASSERT_EQ(dialog->GetResults(&paths), S_OK);
  // One path unless several may be chosen.
  EXPECT_EQ(paths, std::vector<std::string>{"/a"});
  dialog->SetOptions(FOS_ALLOWMULTISELECT);
  QueueDialogAnswer({.paths = {"/a", "/b"}});
  dialog->Show(nullptr);
  dialog->GetResults(&paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(dialog->SetFolder("relative"), E_INVALIDARG);
  SetFileDialogCreationFailsForTesting(true);
  EXPECT_FALSE(CreateFileDialog(FileDialogKind::kSave, CLSCTX_ALL));
  // Switched back so that dialogs created later do not fail as well.
  SetFileDialogCreationFailsForTesting(false);
}

// Builds a task dialog record with fixed texts, so the tables below differ only in buttons,
// default and the fields a case sets afterwards.
DialogRecord Box(std::vector<TASKDIALOG_BUTTON> buttons, DWORD common, int32_t default_button) {
  DialogRecord record;
  record.kind = DialogKind::kTask;
  record.title = u"T";
  record.main_instruction = u"Message";
  record.content = u"Detail";
  record.buttons = std::move(buttons);
  record.common_buttons = common;
  record.default_button = default_button;
  return record;
}

TEST(ZenityTest, MessageBoxesBecomeQuestionInfoOrListDialogs) {
  // Each row pairs a record with its exact argument list. Extra buttons put the default first, so
  // with 101 as default "Discard" precedes "Save", and the standard "Cancel" follows the custom
  // ones. The name is printed on a mismatch.
  struct Case {
    const char* name;
    DialogRecord record;
    bool checked;
    uint64_t attach;
    std::vector<std::string> argv;
  } cases[] = {
      {"default first, standard buttons after the custom ones",
       Box({{100, u"Save"}, {101, u"Discard"}}, TDCBF_CANCEL_BUTTON, 101), false, 0,
       {"zenity", "--question", "--switch", "--no-markup", "--text=Message\n\nDetail",
        "--extra-button=Discard", "--extra-button=Save", "--extra-button=Cancel", "--title=T"}},
      {"no buttons: the system's single OK, the icon's kind; transient for the owner",
       [] {
         // The error icon selects --error, and with no buttons given no button arguments appear.
         // The window id 0x400007 is passed on in decimal, 4194311.
         DialogRecord r = Box({}, 0, 0);
         r.standard_icon = TD_ERROR_ICON;
         return r;
       }(),
       false, 0x400007,
       {"zenity", "--error", "--no-markup", "--text=Message\n\nDetail", "--title=T", "--modal",
        "--attach=4194311"}},
      {"a check box: a check list with the default as OK",
       [] {
         // The check list has its own OK and Cancel, so default "B" and "Cancel" become their
         // labels and "A" remains as an extra button. The initial tick is passed as "TRUE" before
         // the label.
         DialogRecord r = Box({{100, u"A"}, {101, u"B"}}, TDCBF_CANCEL_BUTTON, 101);
         r.verification_text = u"Again";
         return r;
       }(),
       true, 0,
       {"zenity", "--list", "--checklist", "--hide-header", "--text=Message\n\nDetail",
        "--ok-label=B", "--cancel-label=Cancel", "--extra-button=A", "--column=", "--column=",
        "TRUE", "Again", "--title=T"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZenityArguments(c.record, c.checked, c.attach), c.argv) << c.name;
}

TEST(ZenityTest, FileDialogsWithFiltersFolderModeMultipleSelectionAndStartPath) {
  DialogRecord open;
  open.kind = DialogKind::kOpen;
  open.title = u"Pick";
  open.options = FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT;
  // Folder and file name are joined into one --filename of /home/u/x.txt. The save record below
  // has no folder, so its name stands alone.
  open.folder = "/home/u";
  open.file_name = u"x.txt";
  open.file_types = {{u"Images", u"*.png;*.jpg"}, {u"Text", u"*.txt"}, {u"All", u"*.*"}};
  // The index counts from one, so 2 selects "Text", which moves to the front while the others keep
  // their order. Patterns switch from semicolons to spaces, and *.* becomes *.
  open.file_type_index = 2;
  EXPECT_EQ(ZenityArguments(open, false, 0),
            (std::vector<std::string>{"zenity", "--file-selection", "--directory", "--multiple",
                                      "--separator=\n", "--filename=/home/u/x.txt",
                                      "--file-filter=Text | *.txt",
                                      "--file-filter=Images | *.png *.jpg",
                                      "--file-filter=All | *", "--title=Pick"}));
  DialogRecord save;
  save.kind = DialogKind::kSave;
  save.options = FOS_OVERWRITEPROMPT;
  save.file_name = u"name";
  EXPECT_EQ(ZenityArguments(save, false, 0),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                      "--filename=name", "--title="}));
}

TEST(ZenityTest, AnswersMapBackToWindowsResults) {
  // No default is given, so the first custom button, 100, is the one behind OK in the check list
  // cases.
  DialogRecord plain = Box({{100, u"Save"}, {101, u"Discard"}}, TDCBF_CANCEL_BUTTON, 0);
  DialogRecord check = plain;
  check.verification_text = u"Again";
  DialogRecord none = Box({}, 0, 0);
  DialogRecord open;
  open.kind = DialogKind::kOpen;
  // Exit code 1 is shared by extra buttons and Escape; the output tells them apart, since a
  // pressed button prints its label and Escape prints nothing. `checked` is empty where the row
  // makes no claim about the box.
  struct Case {
    const char* name;
    const DialogRecord* record;
    int code;
    std::string output;
    bool dismissed;
    int32_t button;
    std::optional<bool> checked;
    std::vector<std::string> paths;
  } cases[] = {
      {"an extra button by its label", &plain, 1, "Discard\n", false, 101, {}, {}},
      {"a standard button by its label", &plain, 1, "Cancel\n", false, IDCANCEL, {}, {}},
      {"Escape", &plain, 1, "", true, 0, {}, {}},
      {"killed", &plain, 143, "", true, 0, {}, {}},
      {"OK of the check list with the box ticked", &check, 0, "Again\n", false, 100, true, {}},
      {"OK of the check list with the box clear", &check, 0, "", false, 100, false, {}},
      {"an extra button of the check list keeps the initial state", &check, 1, "Discard\n", false,
       101, true, {}},
      {"the single OK", &none, 0, "", false, IDOK, {}, {}},
      {"paths, one a line", &open, 0, "/a b\n/c\n", false, 0, {}, {"/a b", "/c"}},
      {"a cancelled file dialog", &open, 1, "", true, 0, {}, {}},
  };
  for (const Case& c : cases) {
    // The second argument is the initial check state. An extra button's output says nothing about
    // the box, so that row expects this true to survive, while OK with empty output means the box
    // was cleared.
    DialogAnswer answer = ZenityAnswer(*c.record, true, c.code, c.output);
    EXPECT_EQ(answer.dismissed, c.dismissed) << c.name;
    // A dismissed answer carries no meaningful button, so the comparison is skipped for it.
    if (!c.dismissed) EXPECT_EQ(answer.button, c.button) << c.name;
    // Tests whether an expectation is present, not its value, so a row that expects false is still
    // compared.
    if (c.checked) EXPECT_EQ(answer.verification, c.checked) << c.name;
    EXPECT_EQ(answer.paths, c.paths) << c.name;
  }
}

}  // namespace
}  // namespace platform::win
