// The test IPC object: in test builds, each main-world context of a page
// flagged for it gets, before any page script, a renderer IPC object made
// by the module's initializer (no Node.js), the script IPC object under its
// hidden key and a global with both: {ipc, on, off, rawSend}, rawSend
// writing raw messages on the frame's page-traffic pipe (with encode, the
// bytes of a sound one-way message to start from). Release builds have
// none of it.
//
// The object stays in the main world whatever world the frame's runtime
// lives in, so that tests drive the page's own traffic: where the runtime
// context is another world (context isolation), the message receiver
// gives the main world its own copy of every message from the main process.
#pragma once

#include <v8.h>

namespace platform::content {
class RenderFrame;
}

namespace brivanel {

// Nothing unless the build has test hooks and the frame's page the flag.
void MaybeAddTestIpc(platform::content::RenderFrame* frame);

// The main world's context of a frame flagged for the test object, when it
// is not `runtime` (the frame's runtime context); else empty, always in
// release builds.
v8::Local<v8::Context> TestIpcContext(platform::content::RenderFrame* frame,
                                      v8::Local<v8::Context> runtime);

}  // namespace brivanel
