// Where a frame's extension messages go in the browser: the embedder's
// extension layer answers calls of extension functions and takes the
// other messages (listeners, ports). The frame is the browser's own
// record of who sent it, live in its renderer. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/callback.h"

namespace platform::content {

class RenderFrameHost;

// How a call ended, as the renderer hears it.
enum class ExtensionCallOutcome : uint32_t {
  kDropped = 0,
  kResults = 1,
  kError = 2,
  kBadArguments = 3,
};

class ExtensionFrameHandler {
 public:
  // `results`: a JSON list for kResults; `error` the text otherwise.
  using RequestCallback =
      base::OnceCallback<void(ExtensionCallOutcome outcome, std::string results, std::string error)>;

  virtual ~ExtensionFrameHandler() = default;

  // A call of `name` with `arguments` (a JSON list, unchecked) from the
  // frame's script world `world_id`. `callback` runs exactly once, unless
  // the frame's renderer is gone by then.
  virtual void HandleRequest(RenderFrameHost* frame, int32_t world_id, std::string name,
                             std::string arguments, RequestCallback callback) = 0;
  // Any other message of the frame's world (a JSON object, unchecked).
  virtual void HandleMessage(RenderFrameHost* frame, int32_t world_id, std::string message) = 0;
};

}  // namespace platform::content
