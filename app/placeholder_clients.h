// The clients of the renderer processes: the sandboxed one does only what
// every renderer client does (the frames' message receivers); the one that
// runs Node.js in pages is renderer/node_renderer_client.h. (The browser's
// is browser/browser_client.h, the utility processes'
// utility/utility_client.h.)
#pragma once

#include <memory>

#include "renderer/node_renderer_client.h"
#include "renderer/renderer_client_common.h"
#include "renderer/sandboxed_renderer_client.h"

namespace brivanel {


}  // namespace brivanel
