// The renderer's debugging agent: one V8 inspector for the process's
// isolate, a context group per page (its main frame here), every world's
// context of every frame reported to it with the frame's id and origin,
// and, for each main frame, the DevToolsAgent interface the browser asks
// for. While script is paused at a breakpoint the main thread serves only
// the pages' debugging pipes, until the debugger resumes. V8's headers for
// the inspector stay inside the .cc. Renderer main thread.
#pragma once

#include <cstdint>
#include <string>

#include <v8-forward.h>

namespace platform::content {

class RenderFrame;

// Called as each frame is made: the agent watches it from here on.
void AttachDevToolsAgent(RenderFrame* frame);

// An exception no page code caught, for the sessions (Runtime's
// exceptionThrown): the text the page's console logged and where it was.
void ReportExceptionToDevTools(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                               const std::string& text, const std::string& url, int32_t line);

// Sends `message` as session `session_id` of the page of `frame` on its
// agent's pipe to the browser, whether or not the browser attached such a
// session: what a compromised renderer could send. False when the page's
// agent is not connected.
bool SendDevToolsMessageForTesting(RenderFrame* frame, int32_t session_id, std::string message);

}  // namespace platform::content
