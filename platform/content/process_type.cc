#include "platform/content/process_type.h"

#include "platform/content/names.h"

namespace platform::content {

int ProcessTypeFromSwitchValue(std::string_view type) {
  if (type.empty()) return PROCESS_TYPE_BROWSER;
  if (type == kRendererProcess) return PROCESS_TYPE_RENDERER;
  if (type == kUtilityProcess) return PROCESS_TYPE_UTILITY;
  if (type == kZygoteProcess) return PROCESS_TYPE_ZYGOTE;
  if (type == kGpuProcess) return PROCESS_TYPE_GPU;
  if (type == kPluginProcess) return PROCESS_TYPE_PPAPI_PLUGIN;
  if (type == kPluginBrokerProcess) return PROCESS_TYPE_PPAPI_BROKER;
  return PROCESS_TYPE_UNKNOWN;
}

std::string GetProcessTypeNameInEnglish(int type) {
  switch (type) {
    case PROCESS_TYPE_BROWSER:
      return "Browser";
    case PROCESS_TYPE_RENDERER:
      return "Tab";
    case PROCESS_TYPE_UTILITY:
      return "Utility";
    case PROCESS_TYPE_ZYGOTE:
      return "Zygote";
    case PROCESS_TYPE_SANDBOX_HELPER:
      return "Sandbox helper";
    case PROCESS_TYPE_GPU:
      return "GPU";
    case PROCESS_TYPE_PPAPI_PLUGIN:
      return "Pepper Plugin";
    case PROCESS_TYPE_PPAPI_BROKER:
      return "Pepper Plugin Broker";
    default:
      return "Unknown";
  }
}

}  // namespace platform::content
