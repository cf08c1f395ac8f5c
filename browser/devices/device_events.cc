/*
 * Emits device events on a session's script object and reports whether a listener prevented the
 * default. Both emitters follow the same path: find the session, its isolate and its wrapper,
 * enter the wrapper's context, convert the details, then emit. Each step that fails returns false
 * before anything is emitted, so a caller can't tell this from an event nobody prevented. They
 * differ in the extra data: a frame inside the details, or a page as its own argument.
 */
#include "browser/devices/device_events.h"

#include <string>

#include <v8.h>

#include "browser/api/page/frame_object.h"
#include "browser/api/page/web_page.h"
#include "browser/api/session/session.h"
#include "browser/devices/device_names.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_event.h"
#include "common/bindings/value_converter.h"
#include "common/node/node_util.h"
#include "platform/binding/converter.h"

namespace brivanel {

// True does not promise that an event can be emitted: the emitters also need an isolate and a
// script wrapper.
bool HasSessionObject(platform::content::BrowserContext* context) {
  return Session::FromBrowserContext(context) != nullptr;
}

bool EmitDeviceEvent(platform::content::BrowserContext* context, std::string_view name,
                     platform::base::Value::Dict details, bool with_frame,
                     platform::content::RenderFrameHost* frame, NativeFunctionCallback callback) {
  Session* session = Session::FromBrowserContext(context);
  if (!session) return false;
  v8::Isolate* isolate = IsolateHost::CurrentIsolateIfAny();
  if (!isolate) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!session->GetWrapper(isolate).ToLocal(&wrapper)) return false;
  v8::Local<v8::Context> script_context = wrapper->GetCreationContextChecked();
  v8::Context::Scope context_scope(script_context);
  v8::Local<v8::Value> value = BaseValueToV8(isolate, details);
  if (value.IsEmpty() || !value->IsObject()) return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The frame is a script object, which the details dictionary can't hold, so it is added after
  // the conversion. Check ends the process if the property can't be set.
  if (with_frame) {
    object
        ->Set(script_context, platform::binding::StringToV8(isolate, kDeviceFrameKey),
              FrameHostToV8(isolate, frame))
        .Check();
  }
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return false;
  // The callback is passed only when there is one, so listeners otherwise get exactly two
  // arguments, not an empty third.
  if (callback) {
    EmitEventWithArguments(isolate, wrapper, name, event.wrapper, object, std::move(callback));
  } else {
    EmitEventWithArguments(isolate, wrapper, name, event.wrapper, object);
  }
  // Read as soon as the listeners return: a listener that prevents the default later, after
  // awaiting something, is not counted.
  return event.event->IsDefaultPrevented();
}

bool EmitPortEvent(platform::content::BrowserContext* context, std::string_view name,
                   platform::base::Value value, platform::content::WebContents* contents,
                   NativeFunctionCallback callback) {
  Session* session = Session::FromBrowserContext(context);
  if (!session) return false;
  v8::Isolate* isolate = IsolateHost::CurrentIsolateIfAny();
  if (!isolate) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!session->GetWrapper(isolate).ToLocal(&wrapper)) return false;
  v8::Context::Scope context_scope(wrapper->GetCreationContextChecked());
  // Unlike the details above, the value may be of any kind, such as a list; it need not become an
  // object.
  v8::Local<v8::Value> converted = BaseValueToV8(isolate, value);
  if (converted.IsEmpty()) return false;
  // Stays null when there are no contents, no page object for them or no wrapper, so the
  // argument's position is kept and the event still goes out.
  v8::Local<v8::Value> page = v8::Null(isolate);
  v8::Local<v8::Object> page_object;
  if (WebPage* web_page = contents ? WebPage::FromContents(contents) : nullptr;
      web_page && web_page->GetWrapper(isolate).ToLocal(&page_object))
    page = page_object;
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return false;
  if (callback)
    EmitEventWithArguments(isolate, wrapper, name, event.wrapper, converted, page, std::move(callback));
  else
    EmitEventWithArguments(isolate, wrapper, name, event.wrapper, converted, page);
  return event.event->IsDefaultPrevented();
}

void WarnDeviceNotFound(std::string_view id) {
  std::string message(kDeviceNotFoundPrefix);
  message.append(id);
  message.append(kDeviceNotFoundEnding);
  v8::Isolate* isolate = IsolateHost::CurrentIsolateIfAny();
  // Without an isolate there is no script environment to warn in, and the message is dropped.
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  EmitProcessWarningInCurrentEnvironment(message, kDeviceNotFoundWarningType);
}

}  // namespace brivanel
