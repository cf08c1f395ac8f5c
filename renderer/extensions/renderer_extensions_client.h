// The renderer's extension layer: the client the renderer client makes as
// its render thread starts, the runtime's API provider, and the
// dispatcher that gives each extension script context (an extension's own
// pages, its background page, content-script worlds) the extension API and
// carries its calls and messages over the frame's connection. Renderer
// main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <v8.h>

#include "platform/base/values.h"
#include "renderer/extensions/script_context_hooks.h"

namespace platform::content {
class RenderFrame;
}

namespace brivanel {

// What an API provider adds to the dispatcher: native handlers per
// context and messaging hooks for some APIs.
class RendererExtensionApiProvider {
 public:
  virtual ~RendererExtensionApiProvider() = default;
  // The module names of the native handlers it registers.
  virtual std::vector<std::string_view> NativeHandlerModules() const;
  // The APIs whose messaging hooks it adds.
  virtual std::vector<std::string_view> HookedApis() const;
};

class ExtensionDispatcher;

class RendererExtensionsClient {
 public:
  RendererExtensionsClient();
  ~RendererExtensionsClient();
  RendererExtensionsClient(const RendererExtensionsClient&) = delete;
  RendererExtensionsClient& operator=(const RendererExtensionsClient&) = delete;

  // The process's client; null before the render thread started.
  static RendererExtensionsClient* Get();

  void AddAPIProvider(std::unique_ptr<RendererExtensionApiProvider> provider);
  // Makes the dispatcher from the providers (moved into it), replacing
  // any earlier one.
  void OnRenderThreadStarted();
  ExtensionDispatcher* dispatcher() { return dispatcher_.get(); }

  // The lowest world id content-script worlds get.
  static int GetLowestIsolatedWorldId() { return kFirstExtensionWorldId; }
  // Per frame: the dispatcher gets its helper.
  void RenderFrameCreated(platform::content::RenderFrame* frame);

  // Whether a service worker of `scope` running `script_url` gets the
  // extension API: only an extension's own background worker, registered
  // for the extension's base URL.
  bool AllowsServiceWorkerApi(const std::string& scope, const std::string& script_url) const;

 private:
  std::vector<std::unique_ptr<RendererExtensionApiProvider>> api_providers_;
  std::unique_ptr<ExtensionDispatcher> dispatcher_;
};

class ExtensionDispatcher {
 public:
  explicit ExtensionDispatcher(std::vector<std::unique_ptr<RendererExtensionApiProvider>> providers);
  ~ExtensionDispatcher();

  // The browser's list of the session's extensions (JSON): the copy of
  // the registry this renderer keeps.
  void SetExtensionList(const std::string& json);
  // The entry of an extension in that copy, or null.
  const platform::base::Value::Dict* FindExtension(const std::string& id) const;
  const platform::base::Value::List& functions() const { return functions_; }

  // What the API script of a context of `extension_id` reads (JSON): the
  // id, base URL, manifest and the functions it lists.
  std::string ContextInfo(const std::string& extension_id, bool content_script) const;
  // Gives `context` the API of `extension_id` as a context of `type`.
  void InstallApi(platform::content::RenderFrame* frame, v8::Local<v8::Context> context,
                  int32_t world_id, const std::string& extension_id, ExtensionContextType type);
  // A message of the browser for the frame's world.
  void DeliverMessage(platform::content::RenderFrame* frame, int32_t world_id,
                      const std::string& message);
  void ContextReleased(platform::content::RenderFrame* frame, int32_t world_id);
  void FrameGone(platform::content::RenderFrame* frame);

  const std::vector<std::unique_ptr<RendererExtensionApiProvider>>& providers() const {
    return providers_;
  }

 private:
  std::vector<std::unique_ptr<RendererExtensionApiProvider>> providers_;
  platform::base::Value::List extensions_;
  platform::base::Value::List functions_;
};

}  // namespace brivanel
