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

  // The frame's runtime world (FrameScriptObserver picks it) got its
  // context, or is about to lose it.
  virtual void DidCreateScriptContext(v8::Local<v8::Context> context,
                                      platform::content::RenderFrame* frame) {}
  virtual void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                        platform::content::RenderFrame* frame) {}
  // The frame's window object was cleared: runs the empty script in the
  // main world, so that its context exists.
  virtual void OnWindowObjectCleared(platform::content::RenderFrame* frame);
  // True when the frame's element in its parent carries the guest mark.
  virtual bool IsGuestPageFrame(v8::Local<v8::Context> context,
                                platform::content::RenderFrame* frame);
  // The guest-page element's helpers in the main world (only when the
  // page's preferences enable that element).
  virtual void SetupMainWorldOverrides(v8::Local<v8::Context> context,
                                       platform::content::RenderFrame* frame);

  // ContentRendererClient.
  void RenderFrameCreated(platform::content::RenderFrame* frame) override;
};

}  // namespace brivanel
