/*
 * Counts integer samples by histogram name in one process-wide registry, whose single mutex each
 * public function holds while it works.
 */
#include "platform/content/histograms.h"

#include <mutex>
#include <string>

namespace platform::content {
namespace {

struct Histogram {
  int flags = 0;
  std::map<int, int> samples;
};

struct Registry {
  std::mutex mutex;
  // The transparent comparison lets a string_view be looked up without building a string.
  std::map<std::string, Histogram, std::less<>> histograms;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

}  // namespace

void AddSparseHistogramSample(std::string_view name, int sample, int flags) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.histograms.find(name);
  if (it == registry.histograms.end()) {
    // The flags are used only here, on creation.
    it = registry.histograms.emplace(std::string(name), Histogram{flags, {}}).first;
  }
  // A new sample value starts from zero: adding 7 twice gives {7: 2}.
  ++it->second.samples[sample];
}

std::map<int, int> GetSparseHistogramSamples(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.histograms.find(name);
  // Copied while the lock is held.
  return it == registry.histograms.end() ? std::map<int, int>() : it->second.samples;
}

// An unknown name gives 0, the same as kNoHistogramFlags.
int GetHistogramFlags(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.histograms.find(name);
  return it == registry.histograms.end() ? 0 : it->second.flags;
}

}  // namespace platform::content
