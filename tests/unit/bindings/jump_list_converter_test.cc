// Removed jump-list entries on their way to script, read back as the
// setter reads items, and result texts outside the table.
#include "browser/api/app/jump_list_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/win/jump_list_names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::V8ToString;

class JumpListConverterTest : public test::ScriptTest {
 protected:
  std::string Keys(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("Object.keys(converted).join()"));
  }
};

TEST_F(JumpListConverterTest, RemovedEntriesReadBackAsTheSameEntries) {
  JumpEntry task;
  task.type = kJumpEntryTask;
  task.path = platform::base::FilePath("/usr/bin/app");
  task.arguments = u"--new";
  task.title = u"New";
  task.description = u"Opens one";
  task.working_directory = platform::base::FilePath("/home");
  task.icon_path = platform::base::FilePath("/icons/app.ico");
  task.icon_index = 4;
  JumpEntry file;
  file.type = kJumpEntryFile;
  file.path = platform::base::FilePath("/docs/a.txt");
  JumpEntry separator;
  separator.type = kJumpEntrySeparator;

  for (const JumpEntry* entry : {&task, &file, &separator}) {
    v8::Local<v8::Value> value = JumpEntryToV8(isolate(), *entry);
    ASSERT_FALSE(value.IsEmpty());
    JumpEntry back;
    back.type = -1;
    ASSERT_TRUE(V8ToJumpEntry(isolate(), value, &back)) << Keys(value);
    EXPECT_EQ(back.type, entry->type);
    EXPECT_EQ(back.path, entry->path);
    EXPECT_EQ(back.arguments, entry->arguments);
    EXPECT_EQ(back.title, entry->title);
    EXPECT_EQ(back.description, entry->description);
    EXPECT_EQ(back.working_directory, entry->working_directory);
    EXPECT_EQ(back.icon_path, entry->icon_path);
    EXPECT_EQ(back.icon_index, entry->icon_index);
  }
  // A separator carries its kind only; a kind outside the table an empty
  // kind text, which reads back as no item.
  EXPECT_EQ(Keys(JumpEntryToV8(isolate(), separator)), std::string(kJumpKindKey));
  JumpEntry odd;
  odd.type = 7;
  v8::Local<v8::Value> value = JumpEntryToV8(isolate(), odd);
  SetGlobal("odd", value);
  EXPECT_EQ(V8ToString(isolate(), Run(std::string("odd.") + std::string(kJumpKindKey))), "");
  JumpEntry untouched;
  EXPECT_FALSE(V8ToJumpEntry(isolate(), value, &untouched));

  // Results outside the table have an empty text.
  for (int32_t result : {-1, 6})
    EXPECT_EQ(V8ToString(isolate(), JumpListResultToV8(isolate(), result)), "");
}

}  // namespace
}  // namespace brivanel
