// The client of a sandboxed renderer process, where Node.js never runs.
// In the runtime context (the preload's world with context isolation, else
// the main world) of every frame that may run the preload it runs the
// embedded sandbox bundle with a binding object: a getter for the native
// modules registered in this process, a compiler for preload source, and
// a `process` object. The bundle runs the preloads with a restricted
// `require`, and hears the process events (loaded, document start and end,
// exit) through one callback it leaves on that context's global under a
// hidden key. Renderer main thread.
#pragma once

#include <memory>
#include <map>
#include <set>

#include <v8.h>

#include "renderer/renderer_client_common.h"

namespace platform::base {
class ProcessMetrics;
}
namespace platform::content {
class RenderFrame;
}

namespace brivanel {

class SandboxedRendererClient : public RendererClientCommon {
 public:
  SandboxedRendererClient();
  ~SandboxedRendererClient() override;

  // Whether the frame's context runs the bundle: the main world of the
  // frame that may run the preload, of a page whose preferences ask for the
  // sandbox.
  bool RunsBundle(v8::Local<v8::Context> context, platform::content::RenderFrame* frame,
                  int32_t world_id);

  void OnMainWorldContextCreated(v8::Local<v8::Context> context,
                                 platform::content::RenderFrame* frame, int32_t world_id);
  // Runs the bundle in a frame whose context was made eligible.
  void OnDocumentElementCreated(platform::content::RenderFrame* frame);
  // Any of the frame's contexts is going: the one its bundle ran in hears
  // exit, whichever world that is.
  void OnScriptContextReleased(v8::Local<v8::Context> context,
                               platform::content::RenderFrame* frame) override;
  void OnDocumentStart(platform::content::RenderFrame* frame) override;
  void OnDocumentEnd(platform::content::RenderFrame* frame) override;

  // Fills `binding` (in `context`) for the bundle.
  void InitializeBindings(v8::Local<v8::Object> binding, v8::Local<v8::Context> context,
                          platform::content::RenderFrame* frame);

  bool IsInjected(platform::content::RenderFrame* frame) const {
    return injected_frames_.count(frame) != 0;
  }
  // The frame has gone: it is no longer injected.
  void OnFrameGone(platform::content::RenderFrame* frame) {
    pending_frames_.erase(frame);
    injected_frames_.erase(frame);
  }

  // ContentRendererClient: each frame also gets the observer that brings
  // its contexts and document notices here.
  void RenderFrameCreated(platform::content::RenderFrame* frame) override;

 private:
  void RunBundle(v8::Local<v8::Context> context, platform::content::RenderFrame* frame);

  std::unique_ptr<platform::base::ProcessMetrics> metrics_;
  // Injected frames, each with the context its bundle ran in (empty until
  // it has run).
  std::map<platform::content::RenderFrame*, v8::Global<v8::Context>> injected_frames_;
  // Injected frames whose bundle waits for the document element.
  std::set<platform::content::RenderFrame*> pending_frames_;
};

// The binding object's functions, for whoever builds one.
// get(name): the native module `name`'s exports, initialised once per
// context and kept in a cache on the global under a hidden key; the cache
// has no prototype and only its own properties count.
void SandboxedGetBinding(const v8::FunctionCallbackInfo<v8::Value>& info);
// createPreloadScript(source, [name]): the result of running `source` as a
// script named `name` (a preload's path), its lines as they are; nothing
// when it does not compile.
void SandboxedCreatePreloadScript(const v8::FunctionCallbackInfo<v8::Value>& info);
// process.uptime(): seconds since this process started.
void SandboxedProcessUptime(const v8::FunctionCallbackInfo<v8::Value>& info);

// Calls the bundle's hidden process-event callback on `context`'s global,
// if it is a function, with `event`; the result and any throw are ignored.
void InvokeProcessEventCallback(v8::Local<v8::Context> context, std::string_view event);

}  // namespace brivanel
