// One per frame of the renderer (the renderer client makes it as the frame
// is created): it reports to the client, of all the frame's script
// contexts, only those of the world the runtime's scripts run in -- world
// kPreloadWorldId with context isolation (where the frame may run them:
// the main frame, or any frame when subframes may), the main world
// otherwise -- and makes that isolated world as the main world appears.
//
// A window opened by script that is still on its initial empty document of
// an origin other than about:blank starts nothing: its main world is
// reported once its window object is cleared for a real document. Its
// first visually non-empty layout is told to the browser.
//
// Renderer main thread; it goes with its frame.
#pragma once

#include <cstdint>

#include <v8.h>

#include "platform/content/renderer/render_frame.h"

namespace brivanel {

class RendererClientCommon;

// What the observer reads of the page's renderer preferences.
struct FrameScriptPreferences {
  bool context_isolation = false;
  bool node_integration_in_subframes = false;
  bool guest_page_element = false;
};
FrameScriptPreferences ReadFrameScriptPreferences(const platform::content::RenderFrame* frame);

class FrameScriptObserver : public platform::content::RenderFrameObserver {
 public:
  FrameScriptObserver(platform::content::RenderFrame* frame, RendererClientCommon* client);
  ~FrameScriptObserver() override;

  // True for the one world of this frame the client hears of.
  bool ShouldNotifyClient(int32_t world_id) const;
  bool start_delayed() const { return start_delayed_; }

  // RenderFrameObserver
  void DidClearWindowObject() override;
  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override;
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override;
  void DidMeaningfulLayout(int32_t layout_type) override;
  void OnDestruct() override;

 private:
  void CreateIsolatedWorld();

  bool start_delayed_ = false;
  platform::content::RenderFrame* const frame_;
  RendererClientCommon* const client_;
};

}  // namespace brivanel
