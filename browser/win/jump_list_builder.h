// The application's jump list, written through the shell's custom
// destination list: categories of entries become shell items and shell
// links, and what failed comes back as one result code. A builder serves
// one operation on the UI thread and is destroyed at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::win {
class ICustomDestinationList;
}

namespace brivanel {

enum JumpEntryType : int32_t {
  kJumpEntryTask = 0,
  kJumpEntrySeparator = 1,
  kJumpEntryFile = 2,
};

// One entry; a default entry is a task with every text and path empty.
struct JumpEntry {
  int32_t type = kJumpEntryTask;
  platform::base::FilePath path;  // a task's program, a file's file
  std::u16string arguments;
  std::u16string title;
  std::u16string description;
  platform::base::FilePath working_directory;
  platform::base::FilePath icon_path;  // empty: no icon set
  int32_t icon_index = 0;
};

enum JumpCategoryType : int32_t {
  kJumpCategoryCustom = 0,
  kJumpCategoryFrequent = 1,
  kJumpCategoryRecent = 2,
  kJumpCategoryTasks = 3,
};

struct JumpEntryGroup {
  int32_t type = kJumpCategoryTasks;
  std::u16string name;  // a custom category's heading
  std::vector<JumpEntry> items;
};

enum JumpListResult : int32_t {
  kJumpListOk = 0,
  kJumpListArgumentError = 1,
  kJumpListError = 2,
  kJumpListSeparatorError = 3,     // a separator outside the user tasks
  kJumpListFileTypeError = 4,      // a file type not registered for the application
  kJumpListAccessDeniedError = 5,  // the user's settings refuse custom categories
};

// Descriptions longer than this keep a task out of the list.
inline constexpr size_t kMaxJumpTaskDescription = 260;

// One user task of the taskbar.
struct TaskbarTask {
  platform::base::FilePath program;
  std::u16string arguments;
  std::u16string title;
  std::u16string description;
  platform::base::FilePath working_directory;
  platform::base::FilePath icon_path;
  int32_t icon_index = 0;
};

class JumpListBuilder {
 public:
  explicit JumpListBuilder(const std::u16string& app_user_model_id);
  ~JumpListBuilder();
  JumpListBuilder(const JumpListBuilder&) = delete;
  JumpListBuilder& operator=(const JumpListBuilder&) = delete;

  // Sets the application id and begins a list; the slot count and the
  // entries the user removed are reported when asked for.
  bool Begin(int* min_slots = nullptr, std::vector<JumpEntry>* removed = nullptr);
  JumpListResult AppendCategory(const JumpEntryGroup& group);
  // The first result other than 0 and 2 stays; else 2 when one gave 2.
  JumpListResult AppendCategories(const std::vector<JumpEntryGroup>& groups);
  bool Commit();
  bool Abort();
  bool Delete();

 private:
  const std::u16string app_id_;
  platform::win::ICustomDestinationList* list_ = nullptr;
};

}  // namespace brivanel
