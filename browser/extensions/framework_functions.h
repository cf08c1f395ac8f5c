// The extension functions of the framework itself: the runtime's manifest,
// platform information, reload and update check, and the local storage
// area. Registered into the process's function registry at start-up.
#pragma once

#include <optional>
#include <string>

#include "platform/base/file_path.h"
#include "platform/base/values.h"

namespace platform::extensions {
class ExtensionFunctionRegistry;
}

namespace brivanel {

void RegisterFrameworkFunctions(platform::extensions::ExtensionFunctionRegistry& registry);

// One extension's local storage: a JSON object in one file of its store
// folder, replaced whole on each change (readers see the old or the new
// values, never half of them).
class LocalValueStore {
 public:
  explicit LocalValueStore(platform::base::FilePath folder);

  // The values; an unreadable or corrupt file reads as empty.
  const platform::base::Value::Dict& values();
  // Writes `values` in place of the stored ones; false (nothing changed)
  // when the file could not be written.
  bool Replace(platform::base::Value::Dict values);
  // The bytes the values take as JSON.
  static size_t SizeOf(const platform::base::Value::Dict& values);

 private:
  platform::base::FilePath folder_;
  std::optional<platform::base::Value::Dict> values_;
};

}  // namespace brivanel
