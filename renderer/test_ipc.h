// The test IPC object: in test builds, each main-world context of a page
// flagged for it gets, before any page script, a renderer IPC object made
// by the module's initializer (no Node.js), the script IPC object under its
// hidden key and a global with both: {ipc, on, off, rawSend}, rawSend
// writing raw messages on the frame's page-traffic pipe (with encode, the
// bytes of a sound one-way message to start from). Release builds have
// none of it.
#pragma once

namespace platform::content {
class RenderFrame;
}

namespace brivanel {

// Nothing unless the build has test hooks and the frame's page the flag.
void MaybeAddTestIpc(platform::content::RenderFrame* frame);

}  // namespace brivanel
