/*
 * Maps each caption-button message id to its fixed UTF-8 name and converts it to UTF-16 on every
 * call, so a new id needs a case here as well as its constants in names.h.
 */
#include "platform/views/localized_strings.h"

#include "platform/base/strings.h"
#include "platform/views/names.h"

namespace platform::views {

std::u16string GetStringUTF16(int32_t message_id) {
  switch (message_id) {
    case IDS_APP_ACCNAME_MINIMIZE: return base::UTF8ToUTF16(kAccessibleNameMinimize);
    case IDS_APP_ACCNAME_MAXIMIZE: return base::UTF8ToUTF16(kAccessibleNameMaximize);
    case IDS_APP_ACCNAME_RESTORE: return base::UTF8ToUTF16(kAccessibleNameRestore);
    case IDS_APP_ACCNAME_CLOSE: return base::UTF8ToUTF16(kAccessibleNameClose);
    default: return std::u16string();
  }
}

}  // namespace platform::views
