/*
 * Makes the event objects that native code passes to script listeners, and the function template
 * through which native classes inherit the script-side emit method. A listener's call on an event
 * sets a flag in the native object, which EventSourceMixin::Emit reads once the listeners have
 * returned. The emitter template is built on first use in an isolate, inside an entered context,
 * and then served from the per-isolate cache. The named emits at the end pass no event, so their
 * listeners have no default to prevent.
 */
#include "common/bindings/script_event.h"

#include <v8.h>

#include "common/api/event_emitter_module.h"
#include "platform/base/logging.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {
namespace {

// Only a key in the per-isolate template cache.
const platform::binding::WrapperInfo kEventEmitterTemplateKey{"EventEmitterTemplate"};

}  // namespace

platform::binding::WrapperInfo ScriptEvent::kWrapperInfo{kScriptEventTypeName.data()};

ScriptEvent::Handle ScriptEvent::Create(v8::Isolate* isolate) {
  auto* event = new ScriptEvent();
  v8::Local<v8::Object> wrapper;
  if (!event->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Without a wrapper nothing owns the event but us.
    delete event;
    return {};
  }
  // The raw pointer is good only while the wrapper is held: once script and native handles let go
  // of it, garbage collection may delete the event.
  return {wrapper, event};
}

ScriptEvent::Handle ScriptEvent::CreateShaped(v8::Isolate* isolate,
                                              const platform::binding::WrapperInfo* shape_key,
                                              ShapeFunction shape) {
  auto* event = new ScriptEvent();
  v8::Local<v8::Object> wrapper;
  if (!event->GetShapedWrapper(isolate, shape_key, shape).ToLocal(&wrapper)) {
    delete event;
    return {};
  }
  return {wrapper, event};
}

const char* ScriptEvent::GetTypeName() { return kScriptEventTypeName.data(); }

// Script gets the flag through a getter alone, and no member sets it back: one listener's call
// holds for the whole emit.
ScriptEvent::Builder ScriptEvent::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate)
      .SetMethod(kPreventDefaultMethodName, &ScriptEvent::MarkDefaultPrevented)
      .SetProperty(kDefaultPreventedPropertyName, &ScriptEvent::IsDefaultPrevented);
}

v8::Local<v8::FunctionTemplate> GetEventEmitterTemplate(v8::Isolate* isolate) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  CHECK(data) << "event emitters in an isolate the binding library does not know";
  v8::Local<v8::FunctionTemplate> templ = data->GetFunctionTemplate(&kEventEmitterTemplateKey);
  if (!templ.IsEmpty()) return templ;

  v8::Local<v8::Object> emitter_prototype = GetEventEmitterPrototype(isolate);
  templ = v8::FunctionTemplate::New(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> function;
  v8::Local<v8::Value> prototype;
  CHECK(templ->GetFunction(context).ToLocal(&function))
      << "could not make the event-emitter function";
  CHECK(function->Get(context, platform::binding::StringToSymbol(isolate, "prototype"))
            .ToLocal(&prototype) &&
        prototype->IsObject())
      << "the event-emitter function has no prototype object";
  // V8 keeps one function per template and context, so changing this function's prototype object
  // also serves classes that later inherit the template in this context.
  CHECK(prototype.As<v8::Object>()->SetPrototype(context, emitter_prototype).FromMaybe(false))
      << "could not link the event-emitter prototype";
  // Cached only after the link is made, so a later call cannot pick up a template without it.
  data->SetFunctionTemplate(&kEventEmitterTemplateKey, templ);
  return templ;
}

v8::Local<v8::FunctionTemplate> GetEventEmitterClassTemplate(
    v8::Isolate* isolate, const platform::binding::WrapperInfo* info, std::string_view class_name) {
  return platform::binding::GetClassTemplate(isolate, info, class_name.data(),
                                             GetEventEmitterTemplate(isolate));
}

v8::Local<v8::Value> EmitNamedEvent(v8::Isolate* isolate, v8::Local<v8::Object> object,
                                    const char* name) {
  return EmitEventWithArguments(isolate, object, name, v8::Local<v8::Object>());
}

v8::Local<v8::Value> EmitNamedEventWithValue(v8::Isolate* isolate, v8::Local<v8::Object> object,
                                             const char* name, v8::Local<v8::Value> value) {
  // With the empty event left out, emit receives two arguments: the name, then the value.
  return EmitEventWithArguments(isolate, object, name, v8::Local<v8::Object>(), value);
}

}  // namespace brivanel
