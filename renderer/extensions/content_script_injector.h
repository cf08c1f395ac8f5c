// One per frame: runs the session's content scripts whose patterns match
// the frame's document, each at its time -- document start (before the
// page's first script), end (after DOMContentLoaded), idle (after load) --
// in the isolated world of its extension (the page's DOM reached through
// the world bridge, the page's globals unseen), and adds their styles at
// document start. Error documents get nothing. Renderer main thread; it
// goes with its frame.
#pragma once

#include <cstdint>

#include <v8.h>

#include "platform/content/renderer/render_frame.h"
#include "renderer/extensions/content_script_set.h"

namespace brivanel {

class ContentScriptInjector : public platform::content::RenderFrameObserver {
 public:
  static void Create(platform::content::RenderFrame* frame);

  // RenderFrameObserver
  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override;
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override;
  void RunScriptsAtDocumentStart() override { Inject(ContentScriptRunAt::kDocumentStart); }
  void RunScriptsAtDocumentEnd() override { Inject(ContentScriptRunAt::kDocumentEnd); }
  void RunScriptsAtDocumentIdle() override { Inject(ContentScriptRunAt::kDocumentIdle); }
  void OnDestruct() override { delete this; }

 private:
  explicit ContentScriptInjector(platform::content::RenderFrame* frame)
      : RenderFrameObserver(frame) {}
  ~ContentScriptInjector() override = default;

  void Inject(ContentScriptRunAt run_at);
};

}  // namespace brivanel
