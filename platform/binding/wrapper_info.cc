#include "platform/binding/wrapper_info.h"

#include <v8.h>

namespace platform::binding {

const WrapperInfo* WrapperInfo::From(v8::Local<v8::Object> object) {
  if (object->InternalFieldCount() != kNumberOfWrapperFields) return nullptr;
  return static_cast<const WrapperInfo*>(
      object->GetAlignedPointerFromInternalField(kWrapperInfoIndex));
}

void* UnwrapObject(v8::Local<v8::Value> value, const WrapperInfo* info) {
  if (value.IsEmpty() || !value->IsObject()) return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  const WrapperInfo* actual = WrapperInfo::From(object);
  if (!actual || !actual->IsA(info)) return nullptr;
  return object->GetAlignedPointerFromInternalField(kWrapperNativePointer);
}

bool IsWrapperDestroyed(v8::Local<v8::Object> object) {
  return object->InternalFieldCount() == 0 ||
         object->GetAlignedPointerFromInternalField(kWrapperNativePointer) == nullptr;
}

void SetWrapperFields(v8::Local<v8::Object> object, const WrapperInfo* info, void* native) {
  object->SetAlignedPointerInInternalField(kWrapperNativePointer, native);
  object->SetAlignedPointerInInternalField(kWrapperInfoIndex, const_cast<WrapperInfo*>(info));
}

}  // namespace platform::binding
