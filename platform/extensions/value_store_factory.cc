#include "platform/extensions/value_store_factory.h"

#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"

namespace platform::extensions {

ValueStoreFactory::ValueStoreFactory(base::FilePath context_folder)
    : root_(context_folder.Append(kLocalStorageFolderName)) {}

base::FilePath ValueStoreFactory::GetLocalStoreFolder(const std::string& extension_id) const {
  // An id is 32 letters: never a path of its own.
  if (!IsValidExtensionId(extension_id)) return {};
  return root_.Append(extension_id);
}

}  // namespace platform::extensions
