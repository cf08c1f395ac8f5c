// Where a context keeps each extension's local storage: one folder per
// extension below the context's own. Shared by whoever opens stores.
#pragma once

#include <string>

#include "platform/base/file_path.h"

namespace platform::extensions {

class ValueStoreFactory {
 public:
  explicit ValueStoreFactory(base::FilePath context_folder);

  const base::FilePath& root() const { return root_; }
  // The folder of the extension's local storage (made when first written).
  base::FilePath GetLocalStoreFolder(const std::string& extension_id) const;

 private:
  base::FilePath root_;
};

}  // namespace platform::extensions
