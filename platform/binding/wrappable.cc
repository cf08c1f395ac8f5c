/*
 * Ties the lifetime of a native object to that of its script wrapper. The first request for a
 * wrapper builds or fetches the class's cached templates, makes an instance, fills its internal
 * fields and turns the handle weak; later requests return the same instance. After that either
 * side can go first: the destructor blanks a surviving wrapper, a collected wrapper leads through
 * two weak passes to the delete, and an isolate's disposal does so through the two observer
 * methods.
 */
#include "platform/binding/wrappable.h"

#include <v8.h>

#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace platform::binding {

PlatformWrappableBase::PlatformWrappableBase() = default;

PlatformWrappableBase::~PlatformWrappableBase() {
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(this);
  // The weak passes and both dispose steps leave the handle empty before they delete, so those
  // deletions stop here and make no further V8 calls.
  if (wrapper_.IsEmpty()) return;
  // The wrapper outlives us: clear its native pointer so that every later
  // call on it sees a destroyed object instead of freed memory.
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper = wrapper_.Get(isolate_);
  wrapper->SetAlignedPointerInInternalField(kWrapperNativePointer, nullptr);
  wrapper_.Reset();
}

const char* PlatformWrappableBase::GetTypeName() { return nullptr; }

v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate, const WrapperInfo* info,
                                                 const char* class_name,
                                                 v8::Local<v8::FunctionTemplate> parent) {
  PerIsolateData* data = PerIsolateData::From(isolate);
  CHECK(data) << "a class in an isolate the binding library does not know";
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(info);
  // A cached template is returned as it is, whatever `class_name` and `parent` say: the first
  // caller for a record settles both.
  if (!constructor.IsEmpty()) return constructor;
  constructor = v8::FunctionTemplate::New(isolate);
  if (class_name) constructor->SetClassName(StringToSymbol(isolate, class_name));
  if (!parent.IsEmpty()) constructor->Inherit(parent);
  // WrapperInfo::From compares the field count for equality, so instances with any other number of
  // fields would not be recognised as wrappers.
  constructor->InstanceTemplate()->SetInternalFieldCount(kNumberOfWrapperFields);
  data->SetFunctionTemplate(info, constructor);
  return constructor;
}

v8::MaybeLocal<v8::Object> PlatformWrappableBase::GetWrapperImpl(v8::Isolate* isolate,
                                                                 const WrapperInfo* info) {
  return GetShapedWrapperImpl(isolate, info, nullptr, nullptr);
}

v8::MaybeLocal<v8::Object> PlatformWrappableBase::GetShapedWrapperImpl(
    v8::Isolate* isolate, const WrapperInfo* info, const WrapperInfo* shape_key,
    ShapeFunction shape) {
  if (!wrapper_.IsEmpty()) return v8::MaybeLocal<v8::Object>(wrapper_.Get(isolate));
  // Between the two weak passes the handle is empty but the object still exists. A wrapper made
  // then would point at memory that SecondWeakPass is about to free.
  if (dead_) return {};

  PerIsolateData* data = PerIsolateData::From(isolate);
  CHECK(data) << "wrapping an object in an isolate the binding library does not know";
  // The instance template is cached once the class's members are in place;
  // the function template alone may have been made earlier (by a class that
  // inherits this one).
  v8::Local<v8::ObjectTemplate> templ = data->GetObjectTemplate(info);
  if (templ.IsEmpty()) {
    v8::Local<v8::FunctionTemplate> constructor = MakeClassTemplate(isolate);
    CHECK(constructor == data->GetFunctionTemplate(info))
        << "a class built on a function template other than its own";
    templ = constructor->InstanceTemplate();
    CHECK(templ->InternalFieldCount() == kNumberOfWrapperFields);
    data->SetObjectTemplate(info, templ);
  }
  // The class's own template is completed above even when a shape is asked for, since the shaped
  // one takes its prototype from the same function template. Both live in one cache, so
  // `shape_key` must differ from `info`: with equal keys the lookup would find the plain template
  // and `shape` would never run.
  if (shape_key) {
    v8::Local<v8::ObjectTemplate> shaped = data->GetObjectTemplate(shape_key);
    if (shaped.IsEmpty()) {
      shaped = v8::ObjectTemplate::New(isolate, data->GetFunctionTemplate(info));
      shaped->SetInternalFieldCount(kNumberOfWrapperFields);
      shape(isolate, shaped);
      data->SetObjectTemplate(shape_key, shaped);
    }
    templ = shaped;
  }
  v8::Local<v8::Object> wrapper;
  if (!templ->NewInstance(isolate->GetCurrentContext()).ToLocal(&wrapper)) {
    // Script execution is being terminated: nothing to hand out, and the
    // object stays owned by whoever made it.
    return {};
  }
  // Field 0 holds a bare void*, so a reader has to cast it back to this same base type before
  // going on to the derived class.
  SetWrapperFields(wrapper, info, static_cast<PlatformWrappableBase*>(this));
  wrapper_.Reset(isolate, wrapper);
  isolate_ = isolate;
  isolate_data_ = data;
  data->AddDisposeObserver(this);
  // From here on the garbage collector decides when the object is deleted, so it must have been
  // allocated with new and have no other owner that deletes it unasked.
  wrapper_.SetWeak(this, &PlatformWrappableBase::FirstWeakPass, v8::WeakCallbackType::kParameter);
  return v8::MaybeLocal<v8::Object>(wrapper);
}

// V8 wants the handle reset in the first pass and allows no other use of its API there, so the
// delete, which runs arbitrary destructors, waits for the second.
void PlatformWrappableBase::FirstWeakPass(
    const v8::WeakCallbackInfo<PlatformWrappableBase>& data) {
  PlatformWrappableBase* self = data.GetParameter();
  self->dead_ = true;
  self->wrapper_.Reset();
  data.SetSecondPassCallback(&PlatformWrappableBase::SecondWeakPass);
}

void PlatformWrappableBase::OnBeforeDispose(v8::Isolate*) { wrapper_.Reset(); }

// Relies on the handle being empty by now, as the destructor would otherwise open a handle scope
// on the isolate. Clearing `isolate_data_` keeps the destructor from removing the observer a
// second time.
void PlatformWrappableBase::OnDisposed() {
  isolate_data_->RemoveDisposeObserver(this);
  isolate_data_ = nullptr;
  delete this;
}

void PlatformWrappableBase::SecondWeakPass(
    const v8::WeakCallbackInfo<PlatformWrappableBase>& data) {
  delete data.GetParameter();
}

}  // namespace platform::binding
