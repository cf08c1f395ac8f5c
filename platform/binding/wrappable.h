// The base of native objects exposed to script. The script wrapper is made
// on first use from the instance template of the class's function template
// (members on its prototype, built once per isolate); when script lets go
// of the wrapper the native object is deleted, and when the native object is
// deleted first its wrapper is left reporting itself destroyed.
#pragma once

#include <v8-persistent-handle.h>

#include "platform/binding/object_template_builder.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"

namespace platform::binding {

// A wrapped object whose wrapper is still alive when its isolate is disposed
// is deleted after the disposal: nothing could reach it any more.
class PlatformWrappableBase : private PerIsolateData::DisposeObserver {
 public:
  // Gives a shaped template (see GetShapedWrapperImpl) its properties.
  using ShapeFunction = void (*)(v8::Isolate*, v8::Local<v8::ObjectTemplate>);
  // What field 0 of every wrapper of this family points at.
  using WrappedBase = PlatformWrappableBase;

  PlatformWrappableBase(const PlatformWrappableBase&) = delete;
  PlatformWrappableBase& operator=(const PlatformWrappableBase&) = delete;

  // The class name for errors and the constructor's name.
  virtual const char* GetTypeName();

 protected:
  PlatformWrappableBase();
  ~PlatformWrappableBase() override;

  v8::MaybeLocal<v8::Object> GetWrapperImpl(v8::Isolate* isolate, const WrapperInfo* info);
  // The same, the wrapper made from `shaped`: an object template whose
  // constructor is the class's function template (so that instances have
  // the class's prototype and wrapper fields) with properties of its own,
  // made by `shape` once per isolate and cached under `shape_key`. Objects
  // that always get the same properties in the same order are then one
  // instantiation instead of a chain of property additions.
  v8::MaybeLocal<v8::Object> GetShapedWrapperImpl(v8::Isolate* isolate, const WrapperInfo* info,
                                                  const WrapperInfo* shape_key,
                                                  ShapeFunction shape);
  // Puts the class's members on its function template (the one cached
  // under the class's record) and returns it; called once per isolate and
  // class.
  virtual v8::Local<v8::FunctionTemplate> MakeClassTemplate(v8::Isolate* isolate) = 0;

 private:
  static void FirstWeakPass(const v8::WeakCallbackInfo<PlatformWrappableBase>& data);
  static void SecondWeakPass(const v8::WeakCallbackInfo<PlatformWrappableBase>& data);
  void OnBeforeDispose(v8::Isolate* isolate) override;
  void OnDisposed() override;

  v8::Global<v8::Object> wrapper_;
  v8::Isolate* isolate_ = nullptr;
  PerIsolateData* isolate_data_ = nullptr;
  // Set once the wrapper was collected: a dead object makes no new wrapper.
  bool dead_ = false;
};

// The function template of class `info` in `isolate`, made on first use
// with `class_name` (may be null) and, when `parent` is given, inheriting
// it; its instances have the wrapper fields. Cached under `info`, so that a
// class that inherits this one finds the same template.
v8::Local<v8::FunctionTemplate> GetClassTemplate(
    v8::Isolate* isolate, const WrapperInfo* info, const char* class_name,
    v8::Local<v8::FunctionTemplate> parent = v8::Local<v8::FunctionTemplate>());

// Derive as `class Foo : public PlatformWrappable<Foo>` and declare
// `static WrapperInfo kWrapperInfo;` in Foo. A class with members overrides
// GetObjectTemplateBuilder and starts from ClassBuilder (or from a builder
// on a class template of its own, one that inherits another, say).
template <typename T, typename Policy = DefaultBindingPolicy>
class PlatformWrappable : public PlatformWrappableBase {
 public:
  v8::MaybeLocal<v8::Object> GetWrapper(v8::Isolate* isolate) {
    return GetWrapperImpl(isolate, &T::kWrapperInfo);
  }
  // The first wrapper made from a shaped template (see GetShapedWrapperImpl);
  // an object that already has its wrapper returns that one.
  v8::MaybeLocal<v8::Object> GetShapedWrapper(v8::Isolate* isolate, const WrapperInfo* shape_key,
                                              ShapeFunction shape) {
    return GetShapedWrapperImpl(isolate, &T::kWrapperInfo, shape_key, shape);
  }

 protected:
  PlatformWrappable() = default;
  ~PlatformWrappable() override = default;

  using Builder = BasicObjectTemplateBuilder<Policy>;
  // A builder on the class's own function template.
  Builder ClassBuilder(v8::Isolate* isolate) {
    return Builder(isolate, GetTypeName(),
                   GetClassTemplate(isolate, &T::kWrapperInfo, GetTypeName()));
  }
  virtual Builder GetObjectTemplateBuilder(v8::Isolate* isolate) { return ClassBuilder(isolate); }

 private:
  v8::Local<v8::FunctionTemplate> MakeClassTemplate(v8::Isolate* isolate) final {
    return GetObjectTemplateBuilder(isolate).Build();
  }
};

}  // namespace platform::binding
