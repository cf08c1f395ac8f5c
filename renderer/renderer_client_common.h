// What both kinds of the runtime's renderer client do: each frame gets its
// message receiver as the platform announces it, and the frame's runtime
// context is the preload's isolated world with context isolation, else its
// main world. In test builds a page flagged for it also gets the test IPC
// object in each main world.
// Renderer main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/content/content_client.h"
#include "platform/content/frame_interfaces.h"

namespace platform::base {
class CommandLine;
}
namespace platform::content {
class RenderFrame;
class WebLocalFrame;
}

namespace brivanel {

class ExtensionCommonClient;
class RendererExtensionsClient;

class RendererClientCommon : public platform::content::ContentRendererClient {
 public:
  RendererClientCommon();
  ~RendererClientCommon() override;
  RendererClientCommon(const RendererClientCommon&) = delete;
  RendererClientCommon& operator=(const RendererClientCommon&) = delete;

  // Keeps the runtime's element names from pages and gives schemes the
  // rest of the privileges the browser's switches and the fuses name.
  void RenderThreadStarted() override;
  // The session's extension worlds and content scripts, for every frame's
  // next documents.
  void SetContentScripts(std::vector<platform::content::ExtensionWorldItem> worlds,
                         std::vector<platform::content::ContentScriptItem> scripts) override;

  // The process's client; null outside a renderer.
  static RendererClientCommon* Get();

  // The frame's runtime context, where its preload runs and the runtime's
  // messages for it go: world 999 when the page has context isolation
  // (made on first use), else the main world; empty when the frame has no
  // document now.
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

  // The items of a scheme-list switch: split at the browser's separator,
  // trimmed, empty ones dropped; none for an absent switch.
  static std::vector<std::string> ReadSchemeListSwitch(
      const platform::base::CommandLine& command_line, std::string_view name);

  // Whether the frame runs the preload (and, unsandboxed, gets Node.js):
  // a main frame always, a subframe when its page lets subframes, never a
  // frame that hosts a guest page.
  bool ShouldLoadPreload(v8::Local<v8::Context> context, platform::content::RenderFrame* frame);
  // The one world of the frame whose contexts the client hears of: the
  // isolated world with context isolation, else the main world; none for
  // a Node-enabled subframe still on about:blank.
  static bool ShouldNotifyClient(platform::content::RenderFrame* frame, int32_t world_id);
  // The same from the frame's renderer flags, whether it is its page's
  // main frame and whether its document is about:blank.
  static bool ShouldNotifyClient(uint32_t renderer_flags, bool main_frame, bool about_blank,
                                 int32_t world_id);
  // Puts the main-frame flag, the isolation flag and a new context id on
  // `process`, read-only.
  void BindProcessInfo(v8::Isolate* isolate, v8::Local<v8::Object> process,
                       platform::content::RenderFrame* frame);

  const std::string& renderer_client_id() const { return renderer_client_id_; }

  // ContentRendererClient: the frame's helpers, in a fixed order.
  void RenderFrameCreated(platform::content::RenderFrame* frame) override;
  // Per frame, the client's own part, after the common helpers.
  void OnFrameCreated(platform::content::RenderFrame* frame);

  // The frame's runtime context appeared or is about to go (the frame's
  // script observer calls these for the world ShouldNotifyClient picks).
  virtual void OnScriptContextCreated(v8::Local<v8::Context> context,
                                      platform::content::RenderFrame* frame) {}
  virtual void OnScriptContextReleased(v8::Local<v8::Context> context,
                                       platform::content::RenderFrame* frame) {}
  virtual void OnDocumentStart(platform::content::RenderFrame* frame) {}
  virtual void OnDocumentEnd(platform::content::RenderFrame* frame) {}

 private:
  std::unique_ptr<ExtensionCommonClient> extensions_common_client_;
  std::unique_ptr<RendererExtensionsClient> extensions_client_;
  std::string renderer_client_id_;
  int64_t next_context_id_ = 0;
};

}  // namespace brivanel
