// The application's display-media handler as the session's native one.
#pragma once

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "browser/session_context.h"

namespace brivanel {

// The function is called with (request, answer) and itself as receiver:
// the request object holds the requesting frame, its origin and whether
// a user gesture, video and audio are asked; `answer` is one-time and
// takes the sources. A handler that throws, or whose answer is collected
// uncalled, fails the page's request. False, nothing stored, for a value
// that is not a function.
bool V8ToDisplayMediaHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             SessionContext::DisplayMediaRequestHandler* out);

v8::Local<v8::Object> FrameIdToV8(v8::Isolate* isolate,
                                       const platform::content::MediaStreamRequest& request);

}  // namespace brivanel
