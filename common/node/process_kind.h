// Which kind of process this is, told by the process-type switch. Each
// answer is computed once per process, on first use, from any thread.
#pragma once

#include <string>
#include <string_view>

namespace brivanel {

inline constexpr std::string_view kProcessTypeSwitch = "type";
static_assert(kProcessTypeSwitch.size() == 4);
inline constexpr std::string_view kRendererProcessType = "renderer";
inline constexpr std::string_view kUtilityProcessType = "utility";
inline constexpr std::string_view kGpuProcessType = "gpu-process";

// The value of the process-type switch; empty in the browser process.
std::string GetProcessTypeSwitch();
bool IsBrowserProcess();
bool IsRendererProcess();
bool IsUtilityProcess();

}  // namespace brivanel
