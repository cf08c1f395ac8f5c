// Which renderer processes of a context host which extensions (one
// renderer per enabled extension). UI thread.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform::extensions {

class ProcessMap {
 public:
  // False when the process already hosts that extension.
  bool Insert(const std::string& extension_id, int process_id);
  bool Remove(const std::string& extension_id, int process_id);
  // Every entry of the process (it ended).
  void RemoveAllForProcess(int process_id);
  bool Contains(int process_id) const;
  bool Contains(const std::string& extension_id, int process_id) const;
  // The extension a process hosts, or none.
  std::optional<std::string> GetExtensionIdForProcess(int process_id) const;

 private:
  std::multimap<int, std::string> entries_;
};

}  // namespace platform::extensions
