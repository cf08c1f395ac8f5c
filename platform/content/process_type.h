// The engine's numbers for the kinds of process it runs, and their names as
// the engine reports them in English.
#pragma once

#include <string>
#include <string_view>

namespace platform::content {

enum ProcessType : int {
  PROCESS_TYPE_UNKNOWN = 1,
  PROCESS_TYPE_BROWSER = 2,
  PROCESS_TYPE_RENDERER = 3,
  PROCESS_TYPE_UTILITY = 6,
  PROCESS_TYPE_ZYGOTE = 7,
  PROCESS_TYPE_SANDBOX_HELPER = 8,
  PROCESS_TYPE_GPU = 9,
  PROCESS_TYPE_PPAPI_PLUGIN = 10,
  PROCESS_TYPE_PPAPI_BROKER = 11,
};

// The number of a process-type switch value ("" is the browser); unknown
// values give PROCESS_TYPE_UNKNOWN.
int ProcessTypeFromSwitchValue(std::string_view type);

// "Browser", "Tab", "Utility", "GPU", ...; "Unknown" for any other number.
std::string GetProcessTypeNameInEnglish(int type);

}  // namespace platform::content
