// Events that native objects emit to script listeners.
//
// The emitter itself (listener lists, the emit method) is script: the
// built-in initialisation script hands its prototype over once, through the
// event-emitter module, and every event-emitting class's template inherits
// GetEventEmitterTemplate() so that its objects reach that prototype.
// Native code only calls the emit method by name (CallObjectMethod).
//
// A class emits by deriving from EventSourceMixin<Self>:
//
//   class Tray : public PlatformWrappable<Tray>, public EventSourceMixin<Tray> {
//     void OnClicked() { if (!Emit("click", bounds)) ShowMenu(); }
//   };
//
// Emit passes a fresh event object first; a listener that calls its
// prevent-default method makes Emit return true.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/call_script.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/names.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_object_base.h"
#include "common/bindings/script_scopes.h"
#include "platform/binding/converter.h"

namespace brivanel {

// The event object listeners receive first. It lives as long as its
// wrapper, so a listener that keeps it may still call its method later.
class ScriptEvent : public PlatformWrappable<ScriptEvent> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  struct Handle {
    v8::Local<v8::Object> wrapper;
    ScriptEvent* event = nullptr;
  };
  // Both empty when no wrapper could be made (script is terminating).
  static Handle Create(v8::Isolate* isolate);
  // An event whose own properties come from a template of its own kind
  // (made by `shape` once per isolate, cached under `shape_key`), with this
  // class's prototype and members: for events made often with the same
  // keys, which then only need their values written.
  static Handle CreateShaped(v8::Isolate* isolate, const platform::binding::WrapperInfo* shape_key,
                             ShapeFunction shape);

  const char* GetTypeName() override;

  void MarkDefaultPrevented() { default_prevented_ = true; }
  bool IsDefaultPrevented() const { return default_prevented_; }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  ScriptEvent() = default;
  ~ScriptEvent() override = default;

  bool default_prevented_ = false;
};

// The template whose instances' prototype chain passes through the stored
// event-emitter prototype; made once per isolate. Building it before the
// prototype was stored stops the process.
v8::Local<v8::FunctionTemplate> GetEventEmitterTemplate(v8::Isolate* isolate);

// The function template of the class `info` (made once per isolate, named
// `class_name`), inheriting the template above: every instance is an event
// emitter. Its builder puts the class's members on its prototype.
v8::Local<v8::FunctionTemplate> GetEventEmitterClassTemplate(
    v8::Isolate* isolate, const platform::binding::WrapperInfo* info, std::string_view class_name);

namespace internal {

// One further emit argument as script sees it. A native callback becomes a
// one-time function.
template <typename T>
v8::Local<v8::Value> EmitArgumentToV8(v8::Isolate* isolate, T&& value) {
  using Value = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<Value, NativeFunctionCallback>) {
    return NativeCallbackToFunction(isolate, std::forward<T>(value), /*one_time=*/true);
  } else if constexpr (std::is_same_v<Value, platform::base::OnceClosure>) {
    return WrapOnceCallbackAsFunction(isolate, std::move(value));
  } else {
    return platform::binding::ConvertToV8(isolate, value);
  }
}

// What Emit holds while listeners run: for the runtime's own objects, the
// scope that defers a destroy request until the emit has returned.
template <typename T, bool = std::is_base_of_v<ScriptObjectBase, T>>
struct EmitGuard {
  explicit EmitGuard(T*) {}
};
template <typename T>
struct EmitGuard<T, true> {
  explicit EmitGuard(T* object) : scope(object) {}
  ScriptObjectBase::DeferDestroyScope scope;
};

}  // namespace internal

// Calls `target.emit(name, event, ...values)`, the event left out when
// `event` is empty, each value converted by its converter. Returns what the
// emit method returned (false when a listener threw); empty when a value
// could not be converted, and then nothing is emitted.
template <typename... Args>
v8::Local<v8::Value> EmitEventWithArguments(v8::Isolate* isolate, v8::Local<v8::Object> target,
                                            std::string_view name, v8::Local<v8::Object> event,
                                            Args&&... values) {
  v8::EscapableHandleScope scope(isolate);
  std::vector<v8::Local<v8::Value>> argv;
  argv.reserve(2 + sizeof...(Args));
  v8::Local<v8::String> name_string = platform::binding::StringToV8(isolate, name);
  if (name_string.IsEmpty()) return {};
  argv.push_back(name_string);
  if (!event.IsEmpty()) argv.push_back(event);
  bool converted = true;
  auto push = [&](auto&& value) {
    if (!converted) return;
    v8::Local<v8::Value> item =
        internal::EmitArgumentToV8(isolate, std::forward<decltype(value)>(value));
    if (item.IsEmpty())
      converted = false;
    else
      argv.push_back(item);
  };
  (push(std::forward<Args>(values)), ...);
  (void)push;
  if (!converted) return {};
  v8::Local<v8::Value> result =
      CallObjectMethod(isolate, target, kEmitMethodName.data(), std::move(argv));
  if (result.IsEmpty()) return {};
  return scope.Escape(result);
}

// The emit of objects that give their listeners an event object.
template <typename T>
class EventSourceMixin {
 public:
  // True when a listener prevented the default. An object without a
  // wrapper emits nothing and answers false.
  //
  // A listener may destroy a ScriptObjectBase that emits: the object is
  // then deleted when the outermost emit on it returns, so the caller must
  // not touch it after Emit unless it holds its own DeferDestroyScope.
  template <typename... Args>
  bool Emit(std::string_view name, Args&&... values) {
    v8::Isolate* isolate = IsolateHost::CurrentIsolate();
    v8::HandleScope scope(isolate);
    T* self = static_cast<T*>(this);
    v8::Local<v8::Object> wrapper;
    if (!self->GetWrapper(isolate).ToLocal(&wrapper)) return false;
    ScriptEvent::Handle event = ScriptEvent::Create(isolate);
    if (!event.event) return false;
    {
      internal::EmitGuard<T> guard(self);
      EmitEventWithArguments(isolate, wrapper, name, event.wrapper,
                             std::forward<Args>(values)...);
    }
    // The event's wrapper is still held here, so the event is too.
    return event.event->IsDefaultPrevented();
  }

  // The same from native code outside any script call (a posted task, a
  // platform notification): takes the isolate's lock and enters the
  // wrapper's creation context first. Script values among `values` must
  // have been made in a scope of the caller's.
  template <typename... Args>
  bool EmitFromNative(std::string_view name, Args&&... values) {
    v8::Isolate* isolate = IsolateHost::CurrentIsolate();
    IsolateLockScope lock(isolate);
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> wrapper;
    if (!static_cast<T*>(this)->GetWrapper(isolate).ToLocal(&wrapper)) return false;
    v8::Local<v8::Context> context;
    if (!wrapper->GetCreationContext().ToLocal(&context)) return false;
    v8::Context::Scope context_scope(context);
    return Emit(name, std::forward<Args>(values)...);
  }

 protected:
  EventSourceMixin() = default;
  ~EventSourceMixin() = default;
};

// Calls `object.emit(name)`: no event object. Returns what the emit method
// returned, or empty.
v8::Local<v8::Value> EmitNamedEvent(v8::Isolate* isolate, v8::Local<v8::Object> object,
                                    const char* name);
// Calls `object.emit(name, value)`.
v8::Local<v8::Value> EmitNamedEventWithValue(v8::Isolate* isolate, v8::Local<v8::Object> object,
                                             const char* name, v8::Local<v8::Value> value);

}  // namespace brivanel
