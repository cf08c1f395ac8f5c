/*
 * Keeps pairs of process and extension id in a multimap keyed by process, so one process can hold
 * several ids. Insert refuses a repeated pair, which the multimap itself would accept; Remove
 * relies on that and stops at its first match.
 */
#include "platform/extensions/process_map.h"

namespace platform::extensions {

bool ProcessMap::Insert(const std::string& extension_id, int process_id) {
  if (Contains(extension_id, process_id)) return false;
  entries_.emplace(process_id, extension_id);
  return true;
}

bool ProcessMap::Remove(const std::string& extension_id, int process_id) {
  auto [begin, end] = entries_.equal_range(process_id);
  for (auto it = begin; it != end; ++it) {
    if (it->second == extension_id) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

void ProcessMap::RemoveAllForProcess(int process_id) { entries_.erase(process_id); }

bool ProcessMap::Contains(int process_id) const { return entries_.contains(process_id); }

bool ProcessMap::Contains(const std::string& extension_id, int process_id) const {
  auto [begin, end] = entries_.equal_range(process_id);
  for (auto it = begin; it != end; ++it)
    if (it->second == extension_id) return true;
  return false;
}

// With several extensions in the process this returns just one of them; use the two-argument
// Contains to test for a particular id.
std::optional<std::string> ProcessMap::GetExtensionIdForProcess(int process_id) const {
  auto it = entries_.find(process_id);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::extensions
