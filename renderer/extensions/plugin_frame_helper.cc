#include "renderer/extensions/plugin_frame_helper.h"

#include <string>
#include <vector>

namespace brivanel {

namespace content = platform::content;

// static
void RendererFrameHelper::OnPluginCreated(content::PluginHost* host) {
  if (!host) return;
  host->AddHostFactoryFilter(std::make_unique<content::EnginePluginHostFactory>());
  host->AddHostFactoryFilter(std::make_unique<PluginHostFactory>(host));
  host->AddInstanceMessageFilter(std::make_unique<content::EnginePluginInstanceMessageFilter>());
}

std::unique_ptr<content::PluginResourceHost> PluginHostFactory::CreateHost(
    content::PluginHost* host, int32_t resource, int32_t instance,
    const content::PluginMessage& message) {
  // Only for an instance of the host this factory serves.
  if (host != host_ || !host_->IsValidInstance(instance) ||
      message.type != kPluginCreateViewerHostMessage)
    return nullptr;
  return std::make_unique<PluginStubHost>(instance, resource);
}

int32_t PluginStubHost::OnMessage(const content::PluginMessage& message) {
  // The fields each message carries; what they say is not used.
  std::vector<std::string> fields;
  switch (message.type) {
    case kPluginViewerFirstMessage:
      return content::DecodePluginParams(message.params, 1, &fields) ? content::kPluginOk
                                                                     : content::kPluginFailed;
    case kPluginViewerSecondMessage:
      return content::DecodePluginParams(message.params, 2, &fields) ? content::kPluginOk
                                                                     : content::kPluginFailed;
    case kPluginViewerThirdMessage:
      return content::DecodePluginParams(message.params, 1, &fields) ? content::kPluginOk
                                                                     : content::kPluginFailed;
    case kPluginViewerNoParamsMessage:
      return content::kPluginOk;
    default:
      return content::kPluginFailed;
  }
}

}  // namespace brivanel
