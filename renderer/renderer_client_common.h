// What both kinds of the runtime's renderer client do: each frame gets its
// message receiver as the platform announces it, and the frame's script
// context is its main world (until isolated worlds exist). In test builds a
// page flagged for it also gets the test IPC object in each main world.
// Renderer main thread.
#pragma once

#include <v8.h>

#include "platform/content/content_client.h"

namespace platform::content {
class WebLocalFrame;
}

namespace brivanel {

class RendererClientCommon : public platform::content::ContentRendererClient {
 public:
  RendererClientCommon();
  ~RendererClientCommon() override;
  RendererClientCommon(const RendererClientCommon&) = delete;
  RendererClientCommon& operator=(const RendererClientCommon&) = delete;

  // The process's client; null outside a renderer.
  static RendererClientCommon* Get();

  // The context the runtime's messages for `frame` go to; empty when the
  // frame has none now.
  v8::Local<v8::Context> GetFrameContext(platform::content::WebLocalFrame* frame,
                                         v8::Isolate* isolate);

  // ContentRendererClient.
  void RenderFrameCreated(platform::content::RenderFrame* frame) override;
};

}  // namespace brivanel
