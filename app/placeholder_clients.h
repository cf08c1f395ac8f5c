// The clients of the renderer processes as far as this build has them:
// each is the engine's default. (The browser's is browser/browser_client.h,
// the utility processes' utility/utility_client.h.)
#pragma once

#include <memory>

#include "platform/content/content_client.h"

namespace brivanel {

// Renderers whose pages may run Node.js.
class NodeRendererClient : public platform::content::ContentRendererClient {};
// Sandboxed renderers.
class SandboxedRendererClient : public platform::content::ContentRendererClient {};

}  // namespace brivanel
