// Which kind of process this is, told by the process-type switch. Each
// answer is computed once per process, on first use, from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/content/names.h"

namespace brivanel {

// The platform's names of the switch and the process types.
inline constexpr std::string_view kProcessTypeSwitch = platform::content::kProcessTypeSwitch;
inline constexpr std::string_view kRendererProcessType = platform::content::kRendererProcess;
inline constexpr std::string_view kUtilityProcessType = platform::content::kUtilityProcess;
inline constexpr std::string_view kGpuProcessType = platform::content::kGpuProcess;

// The value of the process-type switch; empty in the browser process, the
// run-as-Node type in a process running as a plain Node.js interpreter.
std::string GetProcessTypeSwitch();
// A plain Node.js interpreter is a kind of its own: none of the other
// queries answers true in it, whatever its command line holds.
bool IsRunAsNodeProcess();
// Said once by the run-as-Node road, before anything asks the queries.
void MarkRunAsNodeProcess();
bool IsBrowserProcess();
bool IsRendererProcess();
bool IsUtilityProcess();

}  // namespace brivanel
