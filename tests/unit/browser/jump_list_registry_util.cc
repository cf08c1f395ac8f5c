// File types for the jump-list tests, registered in the shim's registry.
#include <string>

#include "platform/base/file_path.h"
#include "platform/win/registry.h"

namespace brivanel::testing {

void UseRegistryInMemory() {
  platform::win::SetRegistryFileForTesting(platform::base::FilePath());
  platform::win::ResetRegistryForTesting();
}

// `ext` (".jld") belongs to the application `app_id` through a ProgID.
void RegisterJumpListFileType(const std::u16string& ext, const std::u16string& app_id) {
  namespace win = platform::win;
  const std::u16string progid = u"JumpListTest" + ext;
  win::RegKey type;
  type.Create(win::HKEY_CURRENT_USER, u"Software\\Classes\\" + ext + u"\\OpenWithProgids",
              win::KEY_ALL_ACCESS);
  type.WriteValue(progid, nullptr, 0, win::REG_NONE);
  win::RegKey key;
  key.Create(win::HKEY_CURRENT_USER, u"Software\\Classes\\" + progid, win::KEY_ALL_ACCESS);
  key.WriteValue(u"AppUserModelID", app_id);
}

}  // namespace brivanel::testing
