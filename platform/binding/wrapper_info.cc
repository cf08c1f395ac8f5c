/*
 * Marks script objects as wrappers and checks that mark before giving a native pointer back.
 * SetWrapperFields enters the class record in a process-wide, mutex-guarded set and then fills
 * both fields; UnwrapObject goes the other way, from field count to known record to class, and
 * reads field 0 last.
 */
#include "platform/binding/wrapper_info.h"

#include <mutex>
#include <unordered_set>

#include <v8.h>

namespace platform::binding {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_set<const void*> records;
};

Registry& GetRegistry() {
  // Never destroyed, so lookups made while the process exits still find a working mutex and set.
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

void WrapperInfo::Register(const WrapperInfo* info) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (; info; info = info->parent) registry.records.insert(info);
}

bool WrapperInfo::IsRegistered(const void* candidate) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.records.count(candidate) != 0;
}

const WrapperInfo* WrapperInfo::From(v8::Local<v8::Object> object) {
  if (object->InternalFieldCount() != kNumberOfWrapperFields) return nullptr;
  // Field 1 of a foreign object may hold anything: read it only as an
  // address, and only if it is one of our records.
  void* candidate = object->GetAlignedPointerFromInternalField(kWrapperInfoIndex);
  if (IsRegistered(candidate)) return static_cast<const WrapperInfo*>(candidate);
  return nullptr;
}

void* UnwrapObject(v8::Local<v8::Value> value, const WrapperInfo* info) {
  if (value.IsEmpty() || !value->IsObject()) return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  const WrapperInfo* actual = WrapperInfo::From(object);
  // The check goes from derived to base only: with B as parent of D, a wrapper of D unwraps as B,
  // but a wrapper of B asked for as D gives null.
  if (!actual || !actual->IsA(info)) return nullptr;
  return object->GetAlignedPointerFromInternalField(kWrapperNativePointer);
}

bool IsWrapperDestroyed(v8::Local<v8::Object> object) {
  return object->InternalFieldCount() == 0 ||
         object->GetAlignedPointerFromInternalField(kWrapperNativePointer) == nullptr;
}

void SetWrapperFields(v8::Local<v8::Object> object, const WrapperInfo* info, void* native) {
  WrapperInfo::Register(info);
  object->SetAlignedPointerInInternalField(kWrapperNativePointer, native);
  object->SetAlignedPointerInInternalField(kWrapperInfoIndex, const_cast<WrapperInfo*>(info));
}

}  // namespace platform::binding
