// Wrapper-info records: every script wrapper made for a native object carries
// the native pointer in internal field 0 and its class's record in field 1, so
// a wrapper's class is checked before its pointer is ever used.
#pragma once

#include <v8-forward.h>

namespace platform::binding {

enum WrapperFields : int {
  kWrapperNativePointer = 0,
  kWrapperInfoIndex = 1,
  kNumberOfWrapperFields = 2,
};

// One static record per wrapped class. Its address identifies the class.
struct WrapperInfo {
  // The class name shown in errors.
  const char* type_name;
  // The record of the wrapped base class, for classes that extend another
  // wrapped class; a wrapper of the derived class converts to the base.
  const WrapperInfo* parent = nullptr;

  bool IsA(const WrapperInfo* other) const {
    for (const WrapperInfo* info = this; info; info = info->parent)
      if (info == other) return true;
    return false;
  }

  // The class record of `object`, or null when it is no wrapper of ours.
  // Other embedders' objects (Node.js's own, addons') may have two internal
  // fields as well: field 1 is only taken for a record when it is one that
  // has marked a wrapper of ours, so foreign memory is never read as one.
  static const WrapperInfo* From(v8::Local<v8::Object> object);

  // Records become known when they first mark a wrapper.
  static void Register(const WrapperInfo* info);
  static bool IsRegistered(const void* candidate);
};

// Field 0 of a wrapper of class `info` (or of a class derived from it), or
// null when `value` is no object, is of another class, or its native side is
// gone. The only way native code
// turns a script object into a pointer.
void* UnwrapObject(v8::Local<v8::Value> value, const WrapperInfo* info);

// True when the object's native side is gone: it has no internal fields or
// its field 0 holds null.
bool IsWrapperDestroyed(v8::Local<v8::Object> object);

// Marks `object` (made from a template with kNumberOfWrapperFields fields) as
// the wrapper of `native` of class `info`.
void SetWrapperFields(v8::Local<v8::Object> object, const WrapperInfo* info, void* native);

}  // namespace platform::binding
