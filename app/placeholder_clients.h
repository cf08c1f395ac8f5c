// The clients of the browser, renderer and utility processes as far as
// this build has them: each is the engine's default, and the browser's
// main stages only say that applications cannot run yet.
#pragma once

#include <memory>

#include "platform/content/content_client.h"

namespace brivanel {

class BrowserClient : public platform::content::ContentBrowserClient {
 public:
  BrowserClient();
  ~BrowserClient() override;
  // The browser process's client; null before one is made.
  static BrowserClient* Get();

  std::unique_ptr<platform::content::BrowserMainParts> CreateBrowserMainParts() override;
};

// Renderers whose pages may run Node.js.
class NodeRendererClient : public platform::content::ContentRendererClient {};
// Sandboxed renderers.
class SandboxedRendererClient : public platform::content::ContentRendererClient {};

class UtilityClient : public platform::content::ContentUtilityClient {};

}  // namespace brivanel
