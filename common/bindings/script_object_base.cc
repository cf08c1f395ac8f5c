#include "common/bindings/script_object_base.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <v8.h>

#include "common/bindings/names.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {
namespace {

using platform::binding::WrapperInfo;

// Never freed: members may be destroyed during static destruction too.
std::vector<ExitCleanupMember*>& ExitList() {
  static auto* list = new std::vector<ExitCleanupMember*>();
  return *list;
}

// The key of the id record on platform objects.
const char kTrackedIdKey = 0;

class IdRecord : public platform::base::SupportsUserData::Data {
 public:
  explicit IdRecord(int32_t id) : id(id) {}
  const int32_t id;
};

// Keys of the destroy methods' templates in the per-isolate cache.
const WrapperInfo kDestroyMethodKey{"destroy"};
const WrapperInfo kIsDestroyedMethodKey{"isDestroyed"};

}  // namespace

// ---------------------------------------------------------------------------
// ExitCleanupMember

ExitCleanupMember::ExitCleanupMember() { ExitList().push_back(this); }

ExitCleanupMember::~ExitCleanupMember() {
  auto& list = ExitList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ExitCleanupMember::DestroyAll() {
  auto& list = ExitList();
  // Each destructor removes its own entry, and may add new members: always
  // take the newest that is left.
  while (!list.empty()) delete list.back();
}

size_t ExitCleanupMember::CountForTesting() { return ExitList().size(); }

// ---------------------------------------------------------------------------
// TrackedApiObject

TrackedApiObject::TrackedApiObject() = default;

TrackedApiObject::~TrackedApiObject() { weak_factory_.InvalidateWeakPtrs(); }

platform::base::OnceClosure TrackedApiObject::MakeDestroyClosure() {
  return platform::base::BindOnce(
      [](platform::base::WeakPtr<TrackedApiObject> object) {
        if (object) delete object.get();
      },
      GetWeakPtr());
}

void TrackedApiObject::AttachIdTo(platform::base::SupportsUserData* platform_object) const {
  platform_object->SetUserData(&kTrackedIdKey, std::make_unique<IdRecord>(id_));
}

int32_t TrackedApiObject::IdFromPlatformObject(
    const platform::base::SupportsUserData* platform_object) {
  if (!platform_object) return 0;
  auto* record = static_cast<const IdRecord*>(platform_object->GetUserData(&kTrackedIdKey));
  return record ? record->id : 0;
}

// ---------------------------------------------------------------------------
// ScriptObjectBase

const WrapperInfo ScriptObjectBase::kWrapperInfo{"ScriptObjectBase"};

ScriptObjectBase::ScriptObjectBase() = default;

ScriptObjectBase::~ScriptObjectBase() {
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(this);
  isolate_data_ = nullptr;
  if (!wrapper_.IsEmpty()) {
    // The wrapper outlives its native object: it must report itself
    // destroyed from now on.
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Object> wrapper = wrapper_.Get(isolate_);
    wrapper->SetAlignedPointerInInternalField(platform::binding::kWrapperNativePointer, nullptr);
    wrapper_.ClearWeak();
    wrapper_.Reset();
  }
  isolate_ = nullptr;
}

const WrapperInfo* ScriptObjectBase::GetWrapperInfo() const { return &kWrapperInfo; }

v8::MaybeLocal<v8::Object> ScriptObjectBase::GetWrapper(v8::Isolate* isolate) const {
  if (wrapper_.IsEmpty()) return {};
  return v8::MaybeLocal<v8::Object>(wrapper_.Get(isolate));
}

void ScriptObjectBase::InitWithArgs(platform::binding::ScriptArguments* args) {
  InitWith(args->isolate(), args->This());
}

void ScriptObjectBase::InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) {
  CHECK(wrapper_.IsEmpty()) << "a script object bound twice";
  CHECK_EQ(wrapper->InternalFieldCount(), platform::binding::kNumberOfWrapperFields);
  isolate_ = isolate;
  platform::binding::SetWrapperFields(wrapper, GetWrapperInfo(), this);
  wrapper_.Reset(isolate, wrapper);
  wrapper_.SetWeak(this, &ScriptObjectBase::FirstWeakPass, v8::WeakCallbackType::kParameter);
  isolate_data_ = platform::binding::PerIsolateData::From(isolate);
  if (isolate_data_) isolate_data_->AddDisposeObserver(this);

  // The class's init method, when it has one. What it returns or throws
  // does not stop the construction.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> key = platform::binding::StringToSymbol(isolate, kInitMethodKey);
  v8::Local<v8::Value> init;
  if (!wrapper->Has(context, key).FromMaybe(false)) return;
  if (!wrapper->Get(context, key).ToLocal(&init) || !init->IsFunction()) return;
  v8::MaybeLocal<v8::Value> ignored = init.As<v8::Function>()->Call(context, wrapper, 0, nullptr);
  (void)ignored;
}

void ScriptObjectBase::OnBeforeDispose(v8::Isolate*) { wrapper_.Reset(); }

void ScriptObjectBase::OnDisposed() {
  isolate_data_->RemoveDisposeObserver(this);
  isolate_data_ = nullptr;
  delete this;
}

void ScriptObjectBase::FirstWeakPass(const v8::WeakCallbackInfo<ScriptObjectBase>& data) {
  data.GetParameter()->wrapper_.Reset();
  data.SetSecondPassCallback(&ScriptObjectBase::SecondWeakPass);
}

void ScriptObjectBase::SecondWeakPass(const v8::WeakCallbackInfo<ScriptObjectBase>& data) {
  ScriptObjectBase* self = data.GetParameter();
  // Native code on the stack still uses the object: the outermost scope
  // deletes it.
  if (self->defer_destroy_depth_ > 0) {
    self->destroy_pending_ = true;
    return;
  }
  delete self;
}

ScriptObjectBase::DeferDestroyScope::DeferDestroyScope(ScriptObjectBase* object)
    : object_(object) {
  ++object_->defer_destroy_depth_;
}

ScriptObjectBase::DeferDestroyScope::~DeferDestroyScope() {
  if (--object_->defer_destroy_depth_ != 0 || !object_->destroy_pending_) return;
  // An emit from the destructor (a window's closed event) opens a scope of
  // its own: it must not delete the object a second time.
  object_->destroy_pending_ = false;
  delete object_;
}

void ScriptObjectBase::Destroy() {
  if (defer_destroy_depth_ == 0) {
    delete this;
    return;
  }
  if (destroy_pending_) return;
  destroy_pending_ = true;
  // From now on script sees a destroyed object, though the native one lives
  // on until the code that uses it has returned.
  if (!wrapper_.IsEmpty()) {
    v8::HandleScope scope(isolate_);
    wrapper_.Get(isolate_)->SetAlignedPointerInInternalField(
        platform::binding::kWrapperNativePointer, nullptr);
  }
}

void ScriptObjectBase::DestroyReceiverObject(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Only a wrapper of this family owns what its field 0 points at: anything
  // else with internal fields (another class, an addon's object) is left
  // alone.
  platform::binding::ScriptCallScope script_call(info.GetIsolate());
  ScriptObjectBase* native = UnwrapNativeObject(info.GetIsolate(), info.This(), &kWrapperInfo);
  // Clears the wrapper's field, so a second call finds nothing.
  if (native) native->Destroy();
}

void ScriptObjectBase::IsReceiverDestroyed(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(platform::binding::IsWrapperDestroyed(info.This()));
}

ScriptObjectBase* UnwrapNativeObject(v8::Isolate*, v8::Local<v8::Value> value,
                                     const WrapperInfo* info) {
  return static_cast<ScriptObjectBase*>(platform::binding::UnwrapObject(value, info));
}

void InstallDestroyMethods(v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> constructor) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  CHECK(data);
  v8::Local<v8::FunctionTemplate> destroy = data->GetFunctionTemplate(&kDestroyMethodKey);
  if (destroy.IsEmpty()) {
    destroy = v8::FunctionTemplate::New(isolate, &ScriptObjectBase::DestroyReceiverObject);
    data->SetFunctionTemplate(&kDestroyMethodKey, destroy);
  }
  v8::Local<v8::FunctionTemplate> is_destroyed = data->GetFunctionTemplate(&kIsDestroyedMethodKey);
  if (is_destroyed.IsEmpty()) {
    is_destroyed = v8::FunctionTemplate::New(isolate, &ScriptObjectBase::IsReceiverDestroyed);
    data->SetFunctionTemplate(&kIsDestroyedMethodKey, is_destroyed);
  }
  v8::Local<v8::ObjectTemplate> prototype = constructor->PrototypeTemplate();
  prototype->Set(platform::binding::StringToSymbol(isolate, kDestroyMethodName), destroy);
  prototype->Set(platform::binding::StringToSymbol(isolate, kIsDestroyedMethodName),
                 is_destroyed);
}

// ---------------------------------------------------------------------------
// PersistentObjectRef

PersistentObjectRef::PersistentObjectRef(v8::Isolate* isolate, v8::Local<v8::Object> object)
    : isolate_(isolate), object_(isolate, object) {}

PersistentObjectRef::PersistentObjectRef(const PersistentObjectRef& other)
    : isolate_(other.isolate_) {
  if (!other.object_.IsEmpty()) object_.Reset(isolate_, other.object_);
}

PersistentObjectRef& PersistentObjectRef::operator=(const PersistentObjectRef& other) {
  if (this == &other) return *this;
  isolate_ = other.isolate_;
  object_.Reset();
  if (!other.object_.IsEmpty()) object_.Reset(isolate_, other.object_);
  return *this;
}

PersistentObjectRef::~PersistentObjectRef() {
  object_.Reset();
  isolate_ = nullptr;
}

v8::Local<v8::Object> PersistentObjectRef::Get() const {
  if (object_.IsEmpty()) return {};
  return object_.Get(isolate_);
}

WrapperContextScope::WrapperContextScope(const ScriptObjectBase& object)
    : isolate_(object.isolate()) {
  if (!isolate_) return;
  lock_.emplace(isolate_);
  handles_.emplace(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!object.GetWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context_))
    return;
  context_scope_.emplace(context_);
}

}  // namespace brivanel
