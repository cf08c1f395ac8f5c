// What a frame's plug-ins get from the runtime: each new plug-in host is
// given the engine's host factory, ours (which makes a stub host for the
// document viewer's resource), and the engine's instance message filter,
// in that order. The stub host answers the viewer's messages it knows
// without doing anything. Render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/content/renderer/plugin_host.h"

namespace brivanel {

// Plug-in message types: class 4 shifted by 16, plus the line.
inline constexpr uint32_t kPluginCreateViewerHostMessage = 263277;
inline constexpr uint32_t kPluginViewerFirstMessage = 263283;
inline constexpr uint32_t kPluginViewerSecondMessage = 263289;
inline constexpr uint32_t kPluginViewerThirdMessage = 263293;
inline constexpr uint32_t kPluginViewerNoParamsMessage = 263294;

class RendererFrameHelper {
 public:
  static void OnPluginCreated(platform::content::PluginHost* host);
};

class PluginHostFactory : public platform::content::PluginHostFactoryFilter {
 public:
  explicit PluginHostFactory(platform::content::PluginHost* host) : host_(host) {}
  std::unique_ptr<platform::content::PluginResourceHost> CreateHost(
      platform::content::PluginHost* host, int32_t resource, int32_t instance,
      const platform::content::PluginMessage& message) override;

 private:
  platform::content::PluginHost* host_;
};

class PluginStubHost : public platform::content::PluginResourceHost {
 public:
  using PluginResourceHost::PluginResourceHost;
  int32_t OnMessage(const platform::content::PluginMessage& message) override;
};

}  // namespace brivanel
