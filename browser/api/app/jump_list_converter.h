// Jump-list categories, items and results, and the taskbar's user tasks,
// between script values and the builder's records. Conversions from script
// fail (returning false, the output untouched) and never throw themselves;
// a list with one bad element fails whole.
#pragma once

#include <vector>

#include <v8-forward.h>

#include "browser/win/jump_list_builder.h"
#include "platform/binding/converter.h"

namespace brivanel {

bool V8ToJumpEntryGroupList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            std::vector<JumpEntryGroup>* out);
bool V8ToJumpEntryGroup(v8::Isolate* isolate, v8::Local<v8::Value> value, JumpEntryGroup* out);
bool V8ToJumpEntryList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                       std::vector<JumpEntry>* out);
bool V8ToJumpEntry(v8::Isolate* isolate, v8::Local<v8::Value> value, JumpEntry* out);
// An empty handle when one element cannot be made.
v8::Local<v8::Value> JumpEntryListToV8(v8::Isolate* isolate, const std::vector<JumpEntry>& list);
v8::Local<v8::Value> JumpEntryToV8(v8::Isolate* isolate, const JumpEntry& entry);
// An empty text for a value that is no result.
v8::Local<v8::Value> JumpListResultToV8(v8::Isolate* isolate, int32_t result);

bool V8ToTaskbarTaskList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         std::vector<TaskbarTask>* out);
bool V8ToTaskbarTask(v8::Isolate* isolate, v8::Local<v8::Value> value, TaskbarTask* out);

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::JumpEntry> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const brivanel::JumpEntry& entry) {
    return brivanel::JumpEntryToV8(isolate, entry);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, brivanel::JumpEntry* out) {
    return brivanel::V8ToJumpEntry(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::JumpEntryGroup> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::JumpEntryGroup* out) {
    return brivanel::V8ToJumpEntryGroup(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::TaskbarTask> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::TaskbarTask* out) {
    return brivanel::V8ToTaskbarTask(isolate, value, out);
  }
};

}  // namespace platform::binding
