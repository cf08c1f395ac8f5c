// The jump-list builder against the shell's stand-in: what each category
// gives, what the shell keeps, and what the user removed.
#include "browser/win/jump_list_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/win/jump_list.h"

namespace brivanel {
namespace testing {
// Drives JumpListBuilder against a shell whose lists live outside the builder and are read back by
// application id. The tests build JumpEntryGroup values with the small makers below, pass them
// through Set, which runs Begin, AppendCategories and Commit on one builder, and then read what
// was kept through Committed. The fixture resets the lists and the registry first and registers
// one of its two files' extensions, so a file can be accepted or refused by type. Tests of removed
// destinations and shell failures use the builder directly, because Set expects Begin and Commit
// to succeed.
void UseRegistryInMemory();
void RegisterJumpListFileType(const std::u16string& ext, const std::u16string& app_id);
}  // namespace testing

namespace {

namespace win = platform::win;
namespace base = platform::base;
using Kind = win::JumpDestination::Kind;

constexpr char16_t kAppId[] = u"Brivanel.JumpListTest";

JumpEntry Task(std::u16string title, std::u16string description = u"") {
  JumpEntry e;
  e.type = kJumpEntryTask;
  e.path = base::FilePath("/usr/bin/true");
  // Built before the title is moved into the entry below; after the move the parameter's text
  // could no longer be relied on. Task(u"Open") gets the arguments "--task Open".
  e.arguments = u"--task " + title;
  e.title = std::move(title);
  e.description = std::move(description);
  return e;
}
JumpEntry Separator() {
  JumpEntry e;
  e.type = kJumpEntrySeparator;
  return e;
}
JumpEntry File(const base::FilePath& path) {
  JumpEntry e;
  e.type = kJumpEntryFile;
  e.path = path;
  return e;
}
// The tests here name custom categories only; tasks and frequent groups keep the empty default.
JumpEntryGroup Group(int32_t type, std::vector<JumpEntry> items, std::u16string name = u"") {
  JumpEntryGroup g;
  g.type = type;
  g.name = std::move(name);
  g.items = std::move(items);
  return g;
}

// Reduces a section to its kinds in order, so one comparison shows which items were kept, how many
// and in what sequence.
std::vector<Kind> KindsOf(const win::JumpListSection& section) {
  std::vector<Kind> kinds;
  for (const win::JumpDestination& d : section.items) kinds.push_back(d.kind);
  return kinds;
}

class JumpListBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Committed lists outlive the builder that made them, so one left by an earlier test would
    // otherwise turn up in Committed.
    win::ResetJumpListsForTesting();
    testing::UseRegistryInMemory();
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // Done after the registry is reset, so the entry is there when the tests run. The second
    // file's extension gets no entry.
    testing::RegisterJumpListFileType(u".jld", kAppId);
    doc_ = dir_.GetPath().Append("notes.jld");
    other_ = dir_.GetPath().Append("notes.unregistered");
    // Both files exist on disk, so a refusal of the second comes from its type. A missing file
    // gives a different result, kJumpListError.
    ASSERT_TRUE(base::WriteFile(doc_, "doc"));
    ASSERT_TRUE(base::WriteFile(other_, "other"));
  }
  void TearDown() override { win::ResetJumpListsForTesting(); }

  // Begins, appends and commits; the committed list of the application.
  JumpListResult Set(const std::vector<JumpEntryGroup>& groups) {
    JumpListBuilder builder(kAppId);
    // EXPECT, since gtest's ASSERT macros return void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(builder.Begin());
    const JumpListResult result = builder.AppendCategories(groups);
    // Committed whatever the append reported. That lets a test see which items were kept beside a
    // failing result.
    EXPECT_TRUE(builder.Commit());
    return result;
  }
  // An application with no committed list and one with an empty list both come back as an empty
  // vector. Tests that must tell them apart call GetCommittedJumpList themselves.
  std::vector<win::JumpListSection> Committed() {
    return win::GetCommittedJumpList(kAppId).value_or(std::vector<win::JumpListSection>());
  }

  base::ScopedTempDir dir_;
  base::FilePath doc_;
  base::FilePath other_;
};

TEST_F(JumpListBuilderTest, CategoriesGiveTheirResultsAndKeepWhatWasAdded) {
  // The limit is inclusive: a description of exactly kMaxJumpTaskDescription characters is
  // accepted and one character more fails its task. In the row that uses both, only the second
  // task is kept.
  const std::u16string long_text(kMaxJumpTaskDescription + 1, u'x');
  const std::u16string longest(kMaxJumpTaskDescription, u'y');
  struct Case {
    const char* what;
    JumpEntryGroup group;
    // Kept apart from the kept items because an error does not mean an empty category: a separator
    // in a custom category is dropped and its file stays, while a file of a foreign type costs the
    // whole category, including the good file before it.
    JumpListResult result;
    // The kinds the committed section holds; none: nothing was appended.
    std::optional<std::vector<Kind>> kept;
  } cases[] = {
      {"tasks with a separator between them",
       Group(kJumpCategoryTasks, {Task(u"a"), Separator(), Task(u"b")}), kJumpListOk,
       std::vector{Kind::kLink, Kind::kSeparator, Kind::kLink}},
      {"a file and a separator in a custom category",
       Group(kJumpCategoryCustom, {File(doc_), Separator()}, u"Docs"), kJumpListSeparatorError,
       std::vector{Kind::kItem}},
      {"only a separator in a custom category",
       Group(kJumpCategoryCustom, {Separator()}, u"Docs"), kJumpListSeparatorError, std::nullopt},
      // Nothing was appended: that is a failure, not success.
      {"only a missing file", Group(kJumpCategoryCustom, {File(dir_.GetPath().Append("gone.jld"))},
                                    u"Docs"),
       kJumpListError, std::nullopt},
      {"a file of a type not the application's",
       Group(kJumpCategoryCustom, {File(doc_), File(other_)}, u"Docs"), kJumpListFileTypeError,
       std::nullopt},
      {"a description one past the longest",
       Group(kJumpCategoryTasks, {Task(u"a", long_text), Task(u"b", longest)}), kJumpListError,
       std::vector{Kind::kLink}},
      {"every task failing", Group(kJumpCategoryTasks, {Task(u"a", long_text)}), kJumpListError,
       std::nullopt},
      {"no items", Group(kJumpCategoryTasks, {}), kJumpListOk, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row commits to the same application, so a row that expects no sections also shows that
    // the list of the row before it was replaced.
    EXPECT_EQ(Set({c.group}), c.result);
    const std::vector<win::JumpListSection> sections = Committed();
    if (!c.kept) {
      EXPECT_TRUE(sections.empty());
      continue;
    }
    // Stops the test here on a wrong count, so that sections[0] is not read from an empty vector.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(KindsOf(sections[0]), *c.kept);
  }
}

TEST_F(JumpListBuilderTest, TasksCarryTheirFieldsAndCategoriesTheirNames) {
  JumpEntry task = Task(u"Open", u"Opens a window");
  task.working_directory = base::FilePath("/tmp");
  task.icon_path = base::FilePath("/usr/share/icons/a.ico");
  task.icon_index = 3;
  // A frequent group brings no items of its own and still gives a section, which refers to the
  // known category. An empty tasks group gives none.
  JumpEntryGroup frequent = Group(kJumpCategoryFrequent, {});
  EXPECT_EQ(Set({Group(kJumpCategoryCustom, {File(doc_)}, u"Docs"), frequent,
                 Group(kJumpCategoryTasks, {task})}),
            kJumpListOk);
  // Sections come back in the order the groups were passed: custom, frequent, tasks.
  const std::vector<win::JumpListSection> sections = Committed();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].kind, win::JumpListSection::Kind::kCustom);
  EXPECT_EQ(sections[0].name, u"Docs");
  EXPECT_EQ(sections[0].items[0].path, base::UTF8ToUTF16(doc_.value()));
  EXPECT_EQ(sections[1].kind, win::JumpListSection::Kind::kKnown);
  EXPECT_EQ(sections[1].known, win::KDC_FREQUENT);
  const win::JumpDestination& link = sections[2].items.at(0);
  EXPECT_EQ(link.path, u"/usr/bin/true");
  EXPECT_EQ(link.arguments, u"--task Open");
  EXPECT_EQ(link.title, u"Open");
  EXPECT_EQ(link.description, u"Opens a window");
  EXPECT_EQ(link.working_directory, u"/tmp");
  EXPECT_EQ(link.icon_path, u"/usr/share/icons/a.ico");
  EXPECT_EQ(link.icon_index, 3);
}

TEST_F(JumpListBuilderTest, TheFirstResultOtherThanErrorStays) {
  // The second task's description is over the limit, so the category reports kJumpListError
  // although its first task is fine.
  const JumpEntryGroup gives2 =
      Group(kJumpCategoryTasks, {Task(u"a"), Task(u"b", std::u16string(300, u'x'))});
  const JumpEntryGroup gives4 = Group(kJumpCategoryCustom, {File(other_)}, u"Other");
  const JumpEntryGroup gives3 = Group(kJumpCategoryCustom, {Separator(), File(doc_)}, u"Sep");
  win::SetCustomCategoriesOffForTesting(true);
  // With custom categories off a registered file's category gives 5.
  const JumpEntryGroup gives5 = Group(kJumpCategoryCustom, {File(doc_)}, u"Docs");
  // The plain error of gives2 gives way to the file type error of gives4, and that one then stands
  // against the access error of gives5. Swapping the last two, as in the next call, makes the
  // access error the one that stays.
  EXPECT_EQ(Set({gives2, gives4, gives5}), kJumpListFileTypeError);
  EXPECT_EQ(Set({gives5, gives4}), kJumpListAccessDeniedError);
  EXPECT_EQ(Set({gives2}), kJumpListError);
  win::SetCustomCategoriesOffForTesting(false);
  // With custom categories on again, gives3 reports its separator. That replaces the plain error
  // before it and is not replaced by the file type error after it.
  EXPECT_EQ(Set({gives2, gives3, gives4}), kJumpListSeparatorError);
  // A refused category never stops the next: the tasks are kept.
  EXPECT_EQ(Set({gives4, Group(kJumpCategoryTasks, {Task(u"kept")})}), kJumpListFileTypeError);
  const std::vector<win::JumpListSection> sections = Committed();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].items.at(0).title, u"kept");
  // No groups at all is a success, and the commit replaces the list holding "kept" with an empty
  // one.
  EXPECT_EQ(Set({}), kJumpListOk);
  EXPECT_TRUE(Committed().empty());
}

TEST_F(JumpListBuilderTest, BeginReportsSlotsAndWhatTheUserRemoved) {
  win::JumpDestination file;
  file.kind = Kind::kItem;
  file.path = u"/gone/removed.jld";  // removed destinations need not exist
  win::JumpDestination link;
  link.kind = Kind::kLink;
  link.path = u"/usr/bin/app";
  link.arguments = u"--new";
  link.title = u"New";
  link.description = u"A new one";
  link.working_directory = u"/home";
  link.icon_path = u"/icons/app.ico";
  link.icon_index = 2;
  win::JumpDestination untitled = link;
  // The title text copied from link is still "New"; only the flag differs. The empty title
  // expected below therefore shows that the flag decides, not the text.
  untitled.has_title = false;
  win::SetRemovedDestinationsForTesting(kAppId, {file, link, untitled});
  win::SetJumpListSlotsForTesting(7);

  JumpListBuilder builder(kAppId);
  int slots = 0;
  std::vector<JumpEntry> removed;
  ASSERT_TRUE(builder.Begin(&slots, &removed));
  // The slots and removed entries were filled in by Begin, so they stay readable after the list is
  // given up.
  EXPECT_TRUE(builder.Abort());
  EXPECT_EQ(slots, 7);
  ASSERT_EQ(removed.size(), 3u);
  // Items come back as file entries and links as tasks, in the order they were set.
  EXPECT_EQ(removed[0].type, kJumpEntryFile);
  EXPECT_EQ(removed[0].path.value(), "/gone/removed.jld");
  EXPECT_TRUE(removed[0].title.empty());
  EXPECT_EQ(removed[1].type, kJumpEntryTask);
  EXPECT_EQ(removed[1].path.value(), "/usr/bin/app");
  EXPECT_EQ(removed[1].arguments, u"--new");
  EXPECT_EQ(removed[1].title, u"New");
  EXPECT_EQ(removed[1].description, u"A new one");
  EXPECT_EQ(removed[1].working_directory.value(), "/home");
  EXPECT_EQ(removed[1].icon_path.value(), "/icons/app.ico");
  EXPECT_EQ(removed[1].icon_index, 2);
  EXPECT_TRUE(removed[2].title.empty());
  EXPECT_EQ(removed[2].arguments, u"--new");
  // Aborted: nothing was committed.
  EXPECT_FALSE(win::GetCommittedJumpList(kAppId));
}

TEST_F(JumpListBuilderTest, ShellFailuresAnswerNoOrError) {
  EXPECT_EQ(Set({Group(kJumpCategoryTasks, {Task(u"a")})}), kJumpListOk);
  win::SetJumpListFailureForTesting(win::JumpListFailure::kCommit);
  {
    JumpListBuilder builder(kAppId);
    ASSERT_TRUE(builder.Begin());
    // The append succeeds although the commit will fail, so a good append result does not promise
    // that a list was saved.
    EXPECT_EQ(builder.AppendCategory(Group(kJumpCategoryTasks, {Task(u"b")})), kJumpListOk);
    EXPECT_FALSE(builder.Commit());
  }
  // The list committed before is untouched.
  EXPECT_EQ(Committed().at(0).items.at(0).title, u"a");
  win::SetJumpListFailureForTesting(win::JumpListFailure::kBegin);
  EXPECT_FALSE(JumpListBuilder(kAppId).Begin());
  win::SetJumpListFailureForTesting(win::JumpListFailure::kCreate);
  {
    JumpListBuilder builder(kAppId);
    EXPECT_FALSE(builder.Begin());
    // Without a list object even an empty set of groups is an error, whereas Set({}) on a working
    // shell gives kJumpListOk.
    EXPECT_EQ(builder.AppendCategories({}), kJumpListError);
    EXPECT_EQ(builder.AppendCategory(Group(kJumpCategoryTasks, {})), kJumpListError);
    EXPECT_FALSE(builder.Commit());
    EXPECT_FALSE(builder.Delete());
  }
  win::SetJumpListFailureForTesting(win::JumpListFailure::kNone);
  // Outside a list the shell refuses.
  EXPECT_FALSE(JumpListBuilder(kAppId).Commit());
  // Delete needs no Begin before it, unlike Commit. It removes the list holding "a" altogether, so
  // the query below finds no list rather than an empty one.
  EXPECT_TRUE(JumpListBuilder(kAppId).Delete());
  EXPECT_FALSE(win::GetCommittedJumpList(kAppId));
}

}  // namespace
}  // namespace brivanel
