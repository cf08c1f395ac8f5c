// Metrics the engine keeps: sparse histograms of integer samples.
//
// There is no metrics service on this platform: samples are kept in memory
// for the life of the process and can only be read back in-process.
#pragma once

#include <map>
#include <string_view>

namespace platform::content {

// Flags of a histogram (the first registration's flags stick).
enum HistogramFlags : int {
  kNoHistogramFlags = 0,
  kUmaTargetedHistogramFlag = 0x1,
  kUmaStabilityHistogramFlag = 0x2,
};

// Adds one sample; safe from any thread.
void AddSparseHistogramSample(std::string_view name, int sample, int flags);
// Sample -> count; empty for a histogram without samples.
std::map<int, int> GetSparseHistogramSamples(std::string_view name);
int GetHistogramFlags(std::string_view name);

}  // namespace platform::content
