// The runtime's own bases of script-facing objects, for what a plain
// wrappable does not cover:
//  - ExitCleanupMember: destroyed when the runtime exits even if its wrapper
//    is still alive (sessions, pages, windows, ...);
//  - TrackedApiObject: an ExitCleanupMember with a process-unique id and
//    weak pointers;
//  - ScriptObjectBase: the link between a native object and a wrapper made
//    by the class's own constructor, with an init hook into script.
#pragma once

#include <cstdint>
#include <optional>

#include <v8-context.h>
#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>
#include <v8-template.h>

#include "common/bindings/script_scopes.h"
#include "platform/base/callback.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/arguments.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"

namespace brivanel {

class ExitCleanupMember {
 public:
  ExitCleanupMember(const ExitCleanupMember&) = delete;
  ExitCleanupMember& operator=(const ExitCleanupMember&) = delete;

  // Destroys every remaining member, newest first, including members that
  // are created by a destructor while this runs.
  static void DestroyAll();
  static size_t CountForTesting();

 protected:
  ExitCleanupMember();
  virtual ~ExitCleanupMember();
};

class TrackedApiObject : public ExitCleanupMember {
 public:
  int32_t id() const { return id_; }

  // A closure that deletes the object if it still exists when run.
  platform::base::OnceClosure MakeDestroyClosure();

  // Stores the object's id on a platform object, replacing an earlier one.
  void AttachIdTo(platform::base::SupportsUserData* platform_object) const;
  // The id stored on a platform object; 0 when it is null or has none.
  static int32_t IdFromPlatformObject(const platform::base::SupportsUserData* platform_object);

  platform::base::WeakPtr<TrackedApiObject> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 protected:
  TrackedApiObject();
  ~TrackedApiObject() override;

  void set_id(int32_t id) { id_ = id; }

 private:
  int32_t id_ = 0;
  platform::base::WeakPtrFactory<TrackedApiObject> weak_factory_{this};
};

// A bound object whose wrapper is still alive when its isolate is disposed
// is deleted after the disposal.
class ScriptObjectBase : private platform::binding::PerIsolateData::DisposeObserver {
 public:
  // What field 0 of every wrapper of this family points at.
  using WrappedBase = ScriptObjectBase;
  // The root record of the family; each class's record descends from it.
  static const platform::binding::WrapperInfo kWrapperInfo;

  ScriptObjectBase(const ScriptObjectBase&) = delete;
  ScriptObjectBase& operator=(const ScriptObjectBase&) = delete;

  v8::MaybeLocal<v8::Object> GetWrapper(v8::Isolate* isolate) const;
  // The wrapper and the context it was made in; false when either is gone.
  // Needs a handle scope.
  bool GetWrapperAndContext(v8::Local<v8::Object>* wrapper, v8::Local<v8::Context>* context) const;
  // False before binding and once the wrapper is gone (collected, or its
  // isolate disposed): no handle scope may be opened for it then.
  bool HasWrapper() const { return !wrapper_.IsEmpty(); }
  v8::Isolate* isolate() const { return isolate_; }

  // Binds the native object to the receiver of a script constructor call.
  void InitWithArgs(platform::binding::ScriptArguments* args);
  // Binds the native object to `wrapper` (made from a template with two
  // internal fields) and calls the wrapper's init method when it has one.
  // Binding twice stops the process.
  virtual void InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper);

  // The class record stored in the wrapper's field 1.
  virtual const platform::binding::WrapperInfo* GetWrapperInfo() const;

  // Held by native code that still uses the object after a call into
  // script (an emit is one): a destroy request meanwhile detaches the
  // wrapper at once (it reports itself destroyed, its methods raise the
  // destroyed-object error) and the object is deleted when the outermost
  // scope closes.
  class DeferDestroyScope {
   public:
    explicit DeferDestroyScope(ScriptObjectBase* object);
    ~DeferDestroyScope();
    DeferDestroyScope(const DeferDestroyScope&) = delete;
    DeferDestroyScope& operator=(const DeferDestroyScope&) = delete;

   private:
    ScriptObjectBase* const object_;
  };

  // Deletes the object now, or as above when a DeferDestroyScope is open on
  // it. What the destroy method of script calls.
  void Destroy();
  bool is_destroy_pending() const { return destroy_pending_; }

 protected:
  ScriptObjectBase();
  ~ScriptObjectBase() override;

 private:
  static void FirstWeakPass(const v8::WeakCallbackInfo<ScriptObjectBase>& data);
  static void SecondWeakPass(const v8::WeakCallbackInfo<ScriptObjectBase>& data);
  void OnBeforeDispose(v8::Isolate* isolate) override;
  void OnDisposed() override;

  friend void InstallDestroyMethods(v8::Isolate*, v8::Local<v8::FunctionTemplate>);
  static void DestroyReceiverObject(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void IsReceiverDestroyed(const v8::FunctionCallbackInfo<v8::Value>& info);

  v8::Global<v8::Object> wrapper_;
  v8::Isolate* isolate_ = nullptr;
  platform::binding::PerIsolateData* isolate_data_ = nullptr;
  // Open DeferDestroyScopes, and whether a destroy waits for them.
  int defer_destroy_depth_ = 0;
  bool destroy_pending_ = false;
};

// Around a call into script that native code makes on an object's behalf
// (an emit): the isolate's lock, a handle scope and the wrapper's creation
// context. Nothing is entered when the object has no isolate or no wrapper
// any more; `entered()` tells.
class WrapperContextScope {
 public:
  explicit WrapperContextScope(const ScriptObjectBase& object);
  WrapperContextScope(const WrapperContextScope&) = delete;
  WrapperContextScope& operator=(const WrapperContextScope&) = delete;

  bool entered() const { return context_scope_.has_value(); }
  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return context_; }

 private:
  v8::Isolate* isolate_ = nullptr;
  std::optional<IsolateLockScope> lock_;
  std::optional<v8::HandleScope> handles_;
  v8::Local<v8::Context> context_;
  std::optional<v8::Context::Scope> context_scope_;
};

// The native object of a wrapper of class `info` (or a class derived from
// it), or null for anything else: a destroyed wrapper, a wrapper of another
// class, a foreign object with internal fields, a plain object, a primitive.
ScriptObjectBase* UnwrapNativeObject(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                     const platform::binding::WrapperInfo* info);

template <typename T>
T* UnwrapNativeObject(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  return static_cast<T*>(UnwrapNativeObject(isolate, value, &T::kWrapperInfo));
}

// Puts the destroy method and the destroyed test on the constructor
// template's prototype. The destroy method deletes the receiver's native
// object only when the receiver is one of this family's wrappers.
void InstallDestroyMethods(v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> constructor);

// A copyable strong reference to a script object.
class PersistentObjectRef {
 public:
  PersistentObjectRef() = default;
  PersistentObjectRef(v8::Isolate* isolate, v8::Local<v8::Object> object);
  PersistentObjectRef(const PersistentObjectRef& other);
  PersistentObjectRef& operator=(const PersistentObjectRef& other);
  ~PersistentObjectRef();

  v8::Local<v8::Object> Get() const;
  bool IsEmpty() const { return object_.IsEmpty(); }
  v8::Isolate* isolate() const { return isolate_; }

 private:
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Object> object_;
};

}  // namespace brivanel
