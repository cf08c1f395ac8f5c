/*
 * Turns a process-type switch value into the engine's number and a number into its English name,
 * by two separate fixed mappings.
 */
#include "platform/content/process_type.h"

#include "platform/content/names.h"

namespace platform::content {

// An empty value is tested first, since the browser is the type with no switch value. No text
// gives PROCESS_TYPE_SANDBOX_HELPER, though the function below can name it.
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

// Takes a plain int, so numbers outside the enum, such as 4 or 5, reach the default case together
// with PROCESS_TYPE_UNKNOWN.
std::string GetProcessTypeNameInEnglish(int type) {
  switch (type) {
    case PROCESS_TYPE_BROWSER:
      return std::string(kBrowserProcessName);
    case PROCESS_TYPE_RENDERER:
      return std::string(kRendererProcessName);
    case PROCESS_TYPE_UTILITY:
      return std::string(kUtilityProcessName);
    case PROCESS_TYPE_ZYGOTE:
      return std::string(kZygoteProcessName);
    case PROCESS_TYPE_SANDBOX_HELPER:
      return std::string(kSandboxHelperProcessName);
    case PROCESS_TYPE_GPU:
      return std::string(kGpuProcessName);
    case PROCESS_TYPE_PPAPI_PLUGIN:
      return std::string(kPluginProcessName);
    case PROCESS_TYPE_PPAPI_BROKER:
      return std::string(kPluginBrokerProcessName);
    default:
      return std::string(kUnknownProcessName);
  }
}

}  // namespace platform::content
