// The clients of the renderer processes: the sandboxed one does only what
// every renderer client does (the frames' message receivers); the one that
// runs Node.js in pages is renderer/node_renderer_client.h. (The browser's
// is browser/browser_client.h, the utility processes'
// utility/utility_client.h.)
#pragma once

#include <memory>

#include "renderer/node_renderer_client.h"
#include "renderer/renderer_client_common.h"

namespace brivanel {

// Sandboxed renderers.
class SandboxedRendererClient : public RendererClientCommon {};

}  // namespace brivanel
