// The clipboard across processes. The browser's clipboard is the one
// clipboard; renderers and utility processes reach it through the
// ClipboardHost interface, one pipe per child, whose calls all wait for the
// browser's answer. The browser serves them on a thread of the clipboard's
// own, so that a slow owner elsewhere on the display never holds up its UI
// thread; a message that fails validation closes the pipe (and ends a
// renderer).
#pragma once

#include <memory>

#include "ipc/runtime_interfaces.h"
#include "platform/base/callback.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ui/clipboard/clipboard.h"

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

// ---- both ends ----

// Contents on the wire: what fits in kMaxClipboardTransferBytes, raw formats
// with names a child may carry only (at most kMaxClipboardFormats of them).
std::unique_ptr<wire::ClipboardContents> ClipboardContentsToWire(platform::ui::ClipboardData data);
platform::ui::ClipboardData ClipboardContentsFromWire(wire::ClipboardContents contents);

// ---- the browser ----

// Serves the clipboard for one child on the clipboard thread (started on
// first use). `on_bad_message` runs on the calling sequence when the child
// sent a message that fails validation (the pipe is closed by then).
void BindClipboardHost(platform::ipc::PendingReceiver<wire::ClipboardHost> receiver,
                       platform::base::OnceClosure on_bad_message);
// Lets `frame`'s renderer bind the clipboard; a bad message ends the
// renderer.
void BindClipboardHostForFrame(platform::content::RenderFrameHost* frame);
// A new pipe served as above for a utility process: the end to hand it
// (invalid when no pipe can be made).
platform::ipc::PipeHandle CreateClipboardHostPipeForChild();

// The live hosts, for tests.
int ClipboardHostCountForTesting();

// ---- a child ----

// Makes this process's clipboard the browser's, once. A renderer asks the
// frame whose context is current for the pipe; a utility process uses the
// end its start record brought (SetClipboardHostPipe).
void UseBrowserClipboard();
void SetClipboardHostPipe(platform::ipc::PipeHandle pipe);

#if BRIVANEL_TEST_HOOKS
// The child's clipboard pipe, for the test hooks that forge messages on
// it; null when it has none.
platform::ipc::Endpoint* ClipboardHostEndpointForTesting();
#endif

}  // namespace brivanel
