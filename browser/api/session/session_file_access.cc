// The session events that hand the application a question together with
// the function that answers it.
#include <v8.h>

#include "browser/api/session/session.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_event.h"
#include "common/bindings/value_converter.h"

namespace brivanel {

bool Session::EmitWithDetailsAndCallback(Session* session, std::string_view name,
                                         platform::base::Value::Dict details,
                                         NativeFunctionCallback callback, bool* heard) {
  if (heard) *heard = false;
  if (!session) return false;
  v8::Isolate* isolate = IsolateHost::CurrentIsolateIfAny();
  if (!isolate) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!session->GetWrapper(isolate).ToLocal(&wrapper)) return false;
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return false;
  v8::Local<v8::Value> result =
      EmitEventWithArguments(isolate, wrapper, name, event.wrapper, details, std::move(callback));
  // The emitter answers whether it had listeners; a listener that threw
  // leaves it false, and such a listener is not counted on to answer.
  if (heard) *heard = !result.IsEmpty() && result->IsTrue();
  return event.event->IsDefaultPrevented();
}

}  // namespace brivanel
