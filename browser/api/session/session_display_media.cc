/*
 * Lets a script function answer a page's request to capture the display. Installing a handler
 * binds the function into a native callback; when a request comes, that callback enters the
 * function's own context, describes the request as an object and passes it along with a one-time
 * answer function. The native reply is owned by that answer function, so running it answers the
 * request and destroying it unrun fails the request.
 */
#include "browser/api/session/session_display_media.h"

#include <v8.h>

#include <memory>
#include <utility>

#include "browser/api/page/frame_object.h"
#include "browser/api/session/session.h"
#include "browser/page/media_names.h"
#include "common/bindings/call_script.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
using platform::binding::ScriptArguments;

namespace {

// Takes ownership of `reply`: each early return destroys it unrun, which ends the request. The
// lock and the handle scope come first because the native caller may hold neither.
void RunHandler(v8::Isolate* isolate, const SharedScriptFunction& function,
                const content::MediaStreamRequest& request, SessionContext::DisplayMediaReply reply) {
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  // The function is gone: `reply` drops unrun, which fails the request.
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> handle = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  if (!handle->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  // A repeating callback can't own a move-only reply directly, so it shares this holder; the line
  // that handles a throw empties the same holder.
  auto pending = std::make_shared<SessionContext::DisplayMediaReply>(std::move(reply));
  v8::Local<v8::Function> answer = NativeCallbackToFunction(
      isolate, base::BindRepeating(
                   [](const std::shared_ptr<SessionContext::DisplayMediaReply>& pending,
                      ScriptArguments* args) {
                     // Running the reply leaves the holder empty, so a second call of the answer
                     // function does nothing.
                     if (*pending) std::move(*pending).Run(args);
                   },
                   pending));
  // Through Node.js's callback machinery, so that a throw reaches the
  // process's uncaught-exception listeners; it fails the page's request
  // now rather than when the answer function is collected.
  if (CallFunction(isolate, handle, {FrameIdToV8(isolate, request), answer}).IsEmpty())
    SessionContext::DisplayMediaReply dropped = std::move(*pending);
}

}  // namespace

// Needs an entered context, which RunHandler provides, because the object and its properties are
// created in the current one.
v8::Local<v8::Object> FrameIdToV8(v8::Isolate* isolate,
                                       const content::MediaStreamRequest& request) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  auto set = [&](std::string_view key, v8::Local<v8::Value> value) {
    // Check() ends the process if the set fails; that is acceptable on a plain object created just
    // above, which has no setters of its own.
    object->Set(context, platform::binding::StringToV8(isolate, key), value).Check();
  };
  set(kMediaRequestFrameKey,
      FrameHostToV8(isolate, content::RenderFrameHost::FromID(request.render_process_id,
                                                              request.render_frame_id)));
  set(kMediaRequestSecurityOriginKey,
      platform::binding::StringToV8(isolate, request.security_origin));
  set(kMediaRequestUserGestureKey, v8::Boolean::New(isolate, request.user_gesture));
  set(kMediaRequestVideoRequestedKey,
      v8::Boolean::New(isolate, request.video_type != content::MediaStreamType::kNone));
  set(kMediaRequestAudioRequestedKey,
      v8::Boolean::New(isolate, request.audio_type != content::MediaStreamType::kNone));
  return object;
}

bool V8ToDisplayMediaHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             SessionContext::DisplayMediaRequestHandler* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunHandler, isolate, SharedScriptFunction(isolate, value));
  return true;
}

void Session::InstallDisplayMediaHandler(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  SessionContext::DisplayMediaRequestHandler handler;
  // Only null clears; undefined is no handler.
  if (!args->TakeNext(&value) ||
      (!value->IsNull() && !V8ToDisplayMediaHandler(args->isolate(), value, &handler)))
    return args->ThrowTypeError(kDisplayMediaHandlerError);
  // For null the handler is still default-constructed, and passing that empty callback is what
  // clears the earlier one.
  context()->SetDisplayMediaRequestHandler(std::move(handler));
}

}  // namespace brivanel
