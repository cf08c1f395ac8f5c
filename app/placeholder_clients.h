// The clients of the renderer processes as far as this build has them:
// both do only what every renderer client does (the frames' message
// receivers). (The browser's is browser/browser_client.h, the utility
// processes' utility/utility_client.h.)
#pragma once

#include <memory>

#include "renderer/renderer_client_common.h"
#include "renderer/sandboxed_renderer_client.h"

namespace brivanel {

// Renderers whose pages may run Node.js.
class NodeRendererClient : public RendererClientCommon {};

}  // namespace brivanel
