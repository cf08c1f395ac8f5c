/*
 * Converts between script objects and the native records for jump-list entries, groups and taskbar
 * tasks. The list functions hand a whole array to the binding layer, which reaches the
 * single-element functions here through the Converter specialisations in the header; a group reads
 * its own items the same way. Each element function fills a local record and moves it to the
 * output as its last step, so a failure leaves the caller's record as it was. Reads stop at the
 * first failure, and a read in which script threw ends the conversion.
 */
#include "browser/api/app/jump_list_converter.h"

#include <span>
#include <string>

#include <v8.h>

#include "browser/win/jump_list_names.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/script_dictionary.h"

namespace brivanel {

namespace {

// Rows must keep the order IsEnumTableSorted checks, or the assertion below stops the build. A
// kind added here is treated by V8ToJumpEntryGroup as one that must bring items, unless it is
// named there beside frequent and recent.
constexpr EnumName<int32_t> kJumpCategoryKindTable[] = {
    {kJumpCategoryCustomKind, kJumpCategoryCustom},
    {kJumpCategoryFrequentKind, kJumpCategoryFrequent},
    {kJumpCategoryRecentKind, kJumpCategoryRecent},
    {kJumpCategoryTasksKind, kJumpCategoryTasks},
};
static_assert(IsEnumTableSorted(kJumpCategoryKindTable));

// Used in both directions: V8ToJumpEntry looks a name up here, and JumpEntryToV8 searches it by
// value.
constexpr EnumName<int32_t> kJumpEntryKindTable[] = {
    {kJumpEntryFileKind, kJumpEntryFile},
    {kJumpEntrySeparatorKind, kJumpEntrySeparator},
    {kJumpEntryTaskKind, kJumpEntryTask},
};
static_assert(IsEnumTableSorted(kJumpEntryKindTable));

// The kind a script string names in `table`; false for anything else.
bool LookUpKind(v8::Isolate* isolate, std::span<const EnumName<int32_t>> table,
                v8::Local<v8::Value> value, int32_t* kind) {
  // The empty check comes first because IsString must not be called on an empty handle. A number
  // or an object is turned down here rather than turned into text.
  if (value.IsEmpty() || !value->IsString()) return false;
  std::string text;
  if (!platform::binding::ConvertFromV8(isolate, value, &text)) return false;
  const EnumName<int32_t>* entry = FindEnumName(table, text);
  if (!entry) return false;
  *kind = entry->value;
  return true;
}

// Reads an optional field: absent or of the wrong type leaves it alone;
// false only when script threw.
template <typename T>
bool ReadOptional(const ScriptDictionary& dict, std::string_view key, T* out) {
  return dict.Read(key, out) != ReadResult::kThrew;
}

// The icon path and, with one, its index (which must then be a 32-bit
// integer); without an icon path the index is not read.
bool ReadIcon(const ScriptDictionary& dict, platform::base::FilePath* icon_path,
              int32_t* icon_index) {
  // Without a usable path the call still succeeds and the index keeps its default. With a path, an
  // index of 3 is accepted, while 1.5, a string or a missing index fails the whole element.
  const ReadResult r = dict.Read(kJumpIconPathKey, icon_path);
  if (r == ReadResult::kThrew) return false;
  if (r != ReadResult::kConverted) return true;
  // Read as a raw value so that IsInt32 judges what script supplied, before any number conversion.
  v8::Local<v8::Value> index;
  if (dict.Read(kJumpIconIndexKey, &index) != ReadResult::kConverted || !index->IsInt32())
    return false;
  *icon_index = index.As<v8::Int32>()->Value();
  return true;
}

bool AsDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value, ScriptDictionary* dict) {
  // Arrays and functions count as objects too, so they get past this check; the required fields
  // read by the callers then decide.
  if (value.IsEmpty() || !value->IsObject()) return false;
  *dict = ScriptDictionary(isolate, value.As<v8::Object>());
  return true;
}

}  // namespace

bool V8ToJumpEntryGroupList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            std::vector<JumpEntryGroup>* out) {
  return platform::binding::ConvertFromV8(isolate, value, out);
}

bool V8ToJumpEntryList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                       std::vector<JumpEntry>* out) {
  return platform::binding::ConvertFromV8(isolate, value, out);
}

bool V8ToJumpEntryGroup(v8::Isolate* isolate, v8::Local<v8::Value> value, JumpEntryGroup* out) {
  ScriptDictionary dict;
  if (!AsDictionary(isolate, value, &dict)) return false;
  JumpEntryGroup group;
  v8::Local<v8::Value> name;
  // Read as a raw value to tell a wrong type from an empty text: a name of 5 is ignored as if
  // absent, while a name of "" fails the group.
  ReadResult r = dict.Read(kJumpCategoryNameKey, &name);
  if (r == ReadResult::kThrew) return false;
  if (r == ReadResult::kConverted && name->IsString()) {
    if (!platform::binding::ConvertFromV8(isolate, name, &group.name) || group.name.empty())
      return false;
  }
  v8::Local<v8::Value> kind;
  r = dict.Read(kJumpKindKey, &kind);
  if (r == ReadResult::kThrew) return false;
  // A recognised kind wins over the name. An absent, non-string or unknown kind is not an error:
  // the else branch then infers it, so a group with a name becomes custom and one without becomes
  // tasks.
  if (r == ReadResult::kConverted && LookUpKind(isolate, kJumpCategoryKindTable, kind, &group.type)) {
    // The shell fills these itself: no items are read.
    if (group.type == kJumpCategoryFrequent || group.type == kJumpCategoryRecent) {
      *out = std::move(group);
      return true;
    }
  } else {
    group.type = group.name.empty() ? kJumpCategoryTasks : kJumpCategoryCustom;
  }
  // Custom and tasks groups must bring items; a missing list or a single bad entry fails the
  // group.
  if (dict.Read(kJumpCategoryItemsKey, &group.items) != ReadResult::kConverted) return false;
  *out = std::move(group);
  return true;
}

bool V8ToJumpEntry(v8::Isolate* isolate, v8::Local<v8::Value> value, JumpEntry* out) {
  ScriptDictionary dict;
  if (!AsDictionary(isolate, value, &dict)) return false;
  JumpEntry entry;
  v8::Local<v8::Value> kind;
  // Unlike a group's kind, an entry's kind is never inferred: absent or unknown, it fails the
  // entry.
  if (dict.Read(kJumpKindKey, &kind) != ReadResult::kConverted ||
      !LookUpKind(isolate, kJumpEntryKindTable, kind, &entry.type))
    return false;
  switch (entry.type) {
    case kJumpEntryFile:
      if (dict.Read(kJumpFilePathKey, &entry.path) != ReadResult::kConverted) return false;
      break;
    case kJumpEntrySeparator:
      break;
    // Only a task gets here, since LookUpKind yields no value outside the table. Its program goes
    // into the same path field that holds a file entry's path, so the type must be known before
    // path is interpreted.
    default:
      if (dict.Read(kJumpProgramKey, &entry.path) != ReadResult::kConverted) return false;
      if (dict.Read(kJumpTitleKey, &entry.title) != ReadResult::kConverted) return false;
      if (!ReadIcon(dict, &entry.icon_path, &entry.icon_index)) return false;
      if (!ReadOptional(dict, kJumpArgumentsKey, &entry.arguments) ||
          !ReadOptional(dict, kJumpDescriptionKey, &entry.description) ||
          !ReadOptional(dict, kJumpWorkingDirectoryKey, &entry.working_directory))
        return false;
      break;
  }
  *out = std::move(entry);
  return true;
}

v8::Local<v8::Value> JumpEntryToV8(v8::Isolate* isolate, const JumpEntry& entry) {
  // The handles made below end with this scope; Escape carries the finished dictionary out to the
  // caller's scope.
  v8::EscapableHandleScope scope(isolate);
  ScriptDictionary dict = ScriptDictionary::CreateEmpty(isolate);
  std::string_view kind;
  // A type that is not in the table leaves the kind empty, and neither branch below adds fields
  // for it.
  for (const EnumName<int32_t>& e : kJumpEntryKindTable)
    if (e.value == entry.type) kind = e.name;
  bool ok = dict.Set(kJumpKindKey, std::string(kind));
  if (entry.type == kJumpEntryFile) {
    ok = ok && dict.Set(kJumpFilePathKey, entry.path);
  } else if (entry.type == kJumpEntryTask) {
    // The icon index always goes out beside the icon path, because ReadIcon refuses a path that
    // has no index. The && chain stops at the first field that cannot be set.
    ok = ok && dict.Set(kJumpProgramKey, entry.path) &&
         dict.Set(kJumpArgumentsKey, entry.arguments) && dict.Set(kJumpTitleKey, entry.title) &&
         dict.Set(kJumpIconPathKey, entry.icon_path) &&
         dict.Set(kJumpIconIndexKey, entry.icon_index) &&
         dict.Set(kJumpDescriptionKey, entry.description) &&
         dict.Set(kJumpWorkingDirectoryKey, entry.working_directory);
  }
  if (!ok) return {};
  return scope.Escape(dict.GetHandle());
}

v8::Local<v8::Value> JumpEntryListToV8(v8::Isolate* isolate, const std::vector<JumpEntry>& list) {
  return platform::binding::ConvertToV8(isolate, list);
}

v8::Local<v8::Value> JumpListResultToV8(v8::Isolate* isolate, int32_t result) {
  std::string_view text;
  switch (result) {
    case kJumpListOk:
      text = kJumpListOkText;
      break;
    case kJumpListArgumentError:
      text = kJumpListArgumentErrorText;
      break;
    case kJumpListError:
      text = kJumpListErrorText;
      break;
    case kJumpListSeparatorError:
      text = kJumpListSeparatorErrorText;
      break;
    case kJumpListFileTypeError:
      text = kJumpListFileTypeErrorText;
      break;
    case kJumpListAccessDeniedError:
      text = kJumpListAccessDeniedErrorText;
      break;
    default:
      break;
  }
  return platform::binding::StringToV8(isolate, text);
}

bool V8ToTaskbarTaskList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         std::vector<TaskbarTask>* out) {
  return platform::binding::ConvertFromV8(isolate, value, out);
}

bool V8ToTaskbarTask(v8::Isolate* isolate, v8::Local<v8::Value> value, TaskbarTask* out) {
  ScriptDictionary dict;
  if (!AsDictionary(isolate, value, &dict)) return false;
  TaskbarTask task;
  // There is no kind to read, and the arguments have a key constant of their own, separate from
  // the one jump-list tasks use. The || chain keeps later fields from being read once one has
  // failed.
  if (dict.Read(kJumpProgramKey, &task.program) != ReadResult::kConverted ||
      dict.Read(kJumpTitleKey, &task.title) != ReadResult::kConverted ||
      !ReadIcon(dict, &task.icon_path, &task.icon_index) ||
      !ReadOptional(dict, kUserTaskArgumentsKey, &task.arguments) ||
      !ReadOptional(dict, kJumpDescriptionKey, &task.description) ||
      !ReadOptional(dict, kJumpWorkingDirectoryKey, &task.working_directory))
    return false;
  *out = std::move(task);
  return true;
}

}  // namespace brivanel
