/*
 * Runs the message box, the error box and the file dialogs against a driver that answers in the
 * user's place, and checks both what a dialog was asked to show and how its outcome becomes a
 * result. The fixture switches the driver on and keeps a record of each dialog shown. A test
 * queues an answer if it wants one, calls the function, then reads the last record. With nothing
 * queued the dialog counts as dismissed, which is enough for tests that look only at the record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/win/dialog_names.h"
#include "browser/win/file_dialogs.h"
#include "browser/win/message_box.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/win/dialogs.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::base::FilePath;

// Every dialog answered by the driver; what each was shown with is kept.
class SystemDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::EnableDialogDriver(true);
    win::SetDialogShownCallback([this](const win::DialogRecord& r) { records_.push_back(r); });
  }
  void TearDown() override {
    // The callback captures the fixture, so it is removed before the fixture is destroyed.
    win::SetDialogShownCallback(nullptr);
    win::EnableDialogDriver(false);
  }
  // At least one dialog must have been shown, since back() on an empty vector is undefined. The
  // reference holds only until the next dialog, whose push_back may move the records.
  const win::DialogRecord& Last() const { return records_.back(); }

  std::vector<win::DialogRecord> records_;
};

// Covers the custom buttons only; standard ones appear as bits in common_buttons.
std::vector<int32_t> IdsOf(const win::DialogRecord& record) {
  std::vector<int32_t> ids;
  for (const auto& button : record.buttons) ids.push_back(button.nButtonID);
  return ids;
}

TEST_F(SystemDialogsTest, MessageBoxButtonsDefaultsAndDismissal) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    bool no_link;
    int32_t default_id;
    int32_t cancel_id;
    win::DWORD common;
    // A custom button's id is 100 plus its index in the labels: Save and Discard get 100 and 101,
    // while Cancel becomes a standard button and needs no id. With links off Cancel stays custom
    // and gets 102.
    std::vector<int32_t> ids;
    bool links;
    // The default is named by button id, so index 2 becomes 102. Both -1 and 0 leave the field at
    // 0.
    int32_t default_button;
    // A Cancel label that became a standard button answers with its own index, 2 in the second
    // row, although cancel_id is 0 there. Otherwise cancel_id is the answer, as with links off,
    // where it is 1.
    int32_t dismissal;
  } cases[] = {
      {"two standard labels", {"OK", "cancel"}, false, -1, 0, win::TDCBF_OK_BUTTON | win::TDCBF_CANCEL_BUTTON, {}, false, 0, 1},
      {"the last one cancel", {"Save", "Discard", "Cancel"}, false, -1, 0, win::TDCBF_CANCEL_BUTTON, {100, 101}, true, 0, 2},
      {"links off", {"Save", "Discard", "Cancel"}, true, -1, 1, 0, {100, 101, 102}, false, 0, 1},
      {"default 2", {"a", "b", "c"}, false, 2, 0, 0, {100, 101, 102}, true, 102, 0},
      {"default 0 leaves the system's choice", {"a", "b"}, false, 0, 0, 0, {100, 101}, true, 0, 0},
      {"no buttons", {}, false, -1, 0, 0, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    MessageBoxOptions options;
    options.buttons = c.labels;
    options.no_link = c.no_link;
    options.default_id = c.default_id;
    options.cancel_id = c.cancel_id;
    // Nothing queued: dismissed.
    MessageBoxResult result = ShowMessageBoxSync(options);
    EXPECT_EQ(result.button, c.dismissal) << c.name;
    const win::DialogRecord& r = Last();
    EXPECT_EQ(r.common_buttons, c.common) << c.name;
    EXPECT_EQ(IdsOf(r), c.ids) << c.name;
    // Command links need at least one custom button: a box with only OK and Cancel, or with no
    // buttons, goes without them even though no_link is false.
    EXPECT_EQ((r.flags & win::TDF_USE_COMMAND_LINKS) != 0, c.links) << c.name;
    // Both bits are expected in every row, whatever the buttons are.
    EXPECT_EQ(r.flags & 0x1000008, 0x1000008u) << c.name;
    EXPECT_EQ(r.default_button, c.default_button) << c.name;
  }
}

TEST_F(SystemDialogsTest, MessageBoxAnswersTextsIconsAndCheckBox) {
  MessageBoxOptions options;
  // The first and last labels match standard buttons regardless of case, so IDYES maps back to
  // index 0 and IDNO to index 2. Later stays custom and is answered by 100 + 1.
  options.buttons = {"Yes", "Later", "no"};
  options.checkbox_label = "Always";
  options.checkbox_checked = true;
  options.message = "Message";
  options.detail = "Detail";
  options.title = "Title";
  struct Answer {
    // An answer that leaves verification unset reports the check box as it started, which is
    // checked here.
    win::DialogAnswer answer;
    int32_t button;
    bool checked;
  } answers[] = {
      {{.button = win::IDYES, .verification = false}, 0, false},
      {{.button = 101}, 1, true},
      {{.button = win::IDNO, .verification = true}, 2, true},
      // A standard button the box does not have answers the cancel index.
      {{.button = win::IDRETRY}, 0, true},
  };
  for (const Answer& a : answers) {
    win::QueueDialogAnswer(a.answer);
    MessageBoxResult result = RunMessageBox(options, nullptr, nullptr);
    EXPECT_EQ(result.button, a.button);
    EXPECT_EQ(result.checkbox_checked, a.checked);
  }
  EXPECT_EQ(Last().title, u"Title");
  EXPECT_EQ(Last().main_instruction, u"Message");
  EXPECT_EQ(Last().content, u"Detail");
  EXPECT_EQ(Last().verification_text, u"Always");
  EXPECT_TRUE(Last().flags & win::TDF_VERIFICATION_FLAG_CHECKED);

  // No detail: the message is the body. A state without a label: none.
  options.detail.clear();
  options.checkbox_label.clear();
  // The answer claims a ticked box and checkbox_checked is still true, yet the result must be
  // false because no check box was shown.
  win::QueueDialogAnswer({.button = win::IDYES, .verification = true});
  EXPECT_FALSE(ShowMessageBoxSync(options).checkbox_checked);
  EXPECT_EQ(Last().main_instruction, u"");
  EXPECT_EQ(Last().content, u"Message");
  EXPECT_FALSE(Last().flags & win::TDF_VERIFICATION_FLAG_CHECKED);

  // Indexed by options.type, so it needs an entry for each value the loop reaches. Types 0 and 5
  // show no standard icon, and 4 shares the information icon with 1.
  const uint16_t icons[] = {0, win::TD_INFORMATION_ICON, win::TD_WARNING_ICON, win::TD_ERROR_ICON,
                            win::TD_INFORMATION_ICON, 0};
  for (int32_t type = 0; type <= 5; ++type) {
    options.type = type;
    ShowMessageBoxSync(options);
    EXPECT_EQ(Last().standard_icon, icons[type]) << type;
  }
}

TEST_F(SystemDialogsTest, AnIconReplacesTheStandardOneAndIsFreed) {
  MessageBoxOptions options;
  // Type 3 alone would show the error icon, so a standard icon of 0 below proves that the custom
  // one took its place.
  options.type = 3;
  // Two by two pixels at four bytes each make the 16 bytes.
  auto bitmap = platform::ui::Bitmap::Create(2, 2, std::vector<uint8_t>(16, 0xff));
  ASSERT_TRUE(bitmap);
  ASSERT_TRUE(options.icon.AddRepresentation(*bitmap, 1.0f));
  // Counted before the dialog, so an equal count afterwards means that no icon handle made for it
  // was left behind.
  const size_t icons = win::LiveIconCount();
  ShowMessageBoxSync(options);
  EXPECT_TRUE(Last().custom_icon);
  EXPECT_EQ(Last().standard_icon, 0);
  EXPECT_TRUE(Last().flags & win::TDF_USE_HICON_MAIN);
  EXPECT_EQ(win::LiveIconCount(), icons);
}

TEST_F(SystemDialogsTest, TheErrorBox) {
  ShowErrorBox(u"Heading", u"Content");
  EXPECT_EQ(Last().title, platform::base::UTF8ToUTF16(kErrorBoxTitle));
  EXPECT_EQ(Last().main_instruction, u"Heading");
  EXPECT_EQ(Last().content, u"Content");
  EXPECT_EQ(Last().standard_icon, win::TD_ERROR_ICON);
  EXPECT_TRUE(Last().buttons.empty());
  EXPECT_EQ(Last().common_buttons, 0u);
  EXPECT_EQ(Last().owner, nullptr);
  // Without content the heading moves into the body and the instruction stays empty, just as a
  // message box treats a message without detail.
  ShowErrorBox(u"Heading", u"");
  EXPECT_EQ(Last().main_instruction, u"");
  EXPECT_EQ(Last().content, u"Heading");
}

TEST_F(SystemDialogsTest, FileDialogOptionBitsPerDialog) {
  // Properties add bits to a base that differs per dialog, 0x1040 for open and 0x842 for save. A
  // save dialog given 0x12 adds 0x12000000, but 0x4, 0x20 and 0x100 change nothing there; an open
  // dialog is likewise unmoved by 0x8 and 0x40.
  struct Case {
    bool open;
    int32_t properties;
    win::DWORD options;
  } cases[] = {
      {true, 0, 0x1040},
      {true, 0x2 | 0x4 | 0x10 | 0x20 | 0x100, 0x12003260},
      {true, 0x8 | 0x40, 0x1040},
      {false, 0, 0x842},
      {false, 0x12, 0x12000842},
      {false, 0x4 | 0x20 | 0x100, 0x842},
  };
  for (const Case& c : cases) {
    FileDialogOptions options;
    options.properties = c.properties;
    std::vector<FilePath> paths;
    FilePath path;
    // Nothing is queued, so both calls report no choice, but the record with the option bits is
    // still made.
    EXPECT_FALSE(c.open ? RunOpenFileDialog(options, &paths) : RunSaveFileDialog(options, &path));
    EXPECT_EQ(Last().options, c.options) << c.open << " " << c.properties;
    EXPECT_EQ(Last().kind, c.open ? win::DialogKind::kOpen : win::DialogKind::kSave);
  }
}

TEST_F(SystemDialogsTest, FileTypesAndTheSelectedOne) {
  struct Case {
    const char* name;
    std::vector<FileFilter> filters;
    std::vector<std::u16string> specs;
    // Counts from one and selects the filter that is not the catch-all: 1 when images come first,
    // 2 when text follows everything. It stays 0 when no filters were given. The default extension
    // is the whole pattern of the selected entry, not a single suffix.
    win::UINT index;
    std::u16string extension;
  } cases[] = {
      {"images, then everything", {{"Images", {"png", "jpg"}}, {"All", {"*"}}},
       {u"*.png;*.jpg", u"*.*"}, 1, u"*.png;*.jpg"},
      {"everything, then text", {{"All", {"*"}}, {"Text", {"txt"}}}, {u"*.*", u"*.txt"}, 2, u"*.txt"},
      {"none", {}, {u"*.*"}, 0, u""},
  };
  for (const Case& c : cases) {
    FileDialogOptions options;
    options.filters = c.filters;
    win::QueueDialogAnswer({.dismissed = true});
    std::vector<FilePath> paths;
    RunOpenFileDialog(options, &paths);
    std::vector<std::u16string> specs;
    for (const auto& type : Last().file_types) specs.push_back(type.pszSpec);
    EXPECT_EQ(specs, c.specs) << c.name;
    EXPECT_EQ(Last().file_type_index, c.index) << c.name;
    EXPECT_EQ(Last().default_extension, c.extension) << c.name;
  }
  // Reads the record of the last row, the one without filters, so the name checked belongs to the
  // entry added by the code under test. A row appended after it would break this check.
  EXPECT_EQ(Last().file_types[0].pszName, platform::base::UTF8ToUTF16(kAllFilesChoiceName));
}

TEST_F(SystemDialogsTest, TheDefaultPathGivesTheNameAndTheStartFolder) {
  platform::base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  // The folder has to exist: an existing directory is taken whole as the start folder with no file
  // name, whereas a path that does not exist is split at its last separator. A relative path gives
  // its name but no folder.
  const std::string existing = dir.GetPath().value();
  struct Case {
    std::string path;
    std::u16string name;
    std::string folder;
  } cases[] = {
      {"/nowhere/report.pdf", u"report.pdf", "/nowhere"},
      {"/nowhere/folder/", u"", "/nowhere/folder/"},
      {"relative/name.txt", u"name.txt", ""},
      {existing, u"", existing},
      {"", u"", ""},
  };
  for (const Case& c : cases) {
    FileDialogOptions options;
    options.default_path = FilePath(c.path);
    FilePath chosen;
    RunSaveFileDialog(options, &chosen);
    EXPECT_EQ(Last().file_name, c.name) << c.path;
    EXPECT_EQ(Last().folder, c.folder) << c.path;
  }
}

TEST_F(SystemDialogsTest, OpenResultsAreAllOrNothing) {
  FileDialogOptions options;
  options.properties = 0x4;
  std::vector<FilePath> paths;
  win::QueueDialogAnswer({.paths = {"/a", "/b"}});
  ASSERT_TRUE(RunOpenFileDialog(options, &paths));
  EXPECT_EQ(paths, (std::vector<FilePath>{FilePath("/a"), FilePath("/b")}));

  // A path the system would not hand back whole fails the dialog, and the
  // paths before it are not reported as a choice.
  const std::string long_path = "/" + std::string(259, 'x');
  // The slash and 259 letters make 260 units, one more than passes; dropping the slash further
  // down leaves exactly 259.
  for (const std::vector<std::string>& chosen :
       {std::vector<std::string>{long_path}, std::vector<std::string>{"/ok", long_path}}) {
    // The first round starts with the two paths chosen above, so without this the empty check
    // would depend on a failed dialog wiping its output.
    paths.clear();
    win::QueueDialogAnswer({.paths = chosen});
    EXPECT_FALSE(RunOpenFileDialog(options, &paths));
    EXPECT_TRUE(paths.empty());
  }
  // 259 units pass.
  win::QueueDialogAnswer({.paths = {long_path.substr(1)}});
  EXPECT_TRUE(RunOpenFileDialog(options, &paths));
  // The save dialog has no such limit.
  FilePath saved;
  win::QueueDialogAnswer({.paths = {long_path}});
  EXPECT_TRUE(RunSaveFileDialog(options, &saved));
  EXPECT_EQ(saved.value(), long_path);

  // Set back by hand below, since the fixture's teardown does not call this switch. The checks
  // between are EXPECT, so a failure still reaches the reset.
  win::SetFileDialogCreationFailsForTesting(true);
  EXPECT_FALSE(RunOpenFileDialog(options, &paths));
  EXPECT_FALSE(RunSaveFileDialog(options, &saved));
  win::SetFileDialogCreationFailsForTesting(false);
}

}  // namespace
}  // namespace brivanel
