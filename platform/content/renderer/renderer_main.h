// The main function of a renderer process (--type=renderer): its channel
// to the browser, the frame pipes from the first message, the isolate and
// the main thread's task loop until the browser goes.
#pragma once

#include "platform/content/renderer/render_frame.h"

namespace platform::base {
class CommandLine;
}

namespace platform::content {

class ContentRendererClient;

// `client` may be null; `engines` null for DocumentEngine::Create.
int RunRendererMain(const base::CommandLine& command_line, ContentRendererClient* client,
                    DocumentEngineFactory engines = {});

}  // namespace platform::content
