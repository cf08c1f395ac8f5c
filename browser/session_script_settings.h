// The preload scripts of one session: a list of paths kept on the
// session's browser context, filled by the session object and read when a
// page of the session starts.
#pragma once

#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/supports_user_data.h"

namespace brivanel {

class SessionScriptSettings : public platform::base::SupportsUserData::Data {
 public:
  // Stores an empty list on `context`, replacing any list stored before.
  static void AttachTo(platform::base::SupportsUserData* context);
  // The list of `context`, or null when none is stored.
  static SessionScriptSettings* FromContext(const platform::base::SupportsUserData* context);
  // The absolute paths of the list, in order; a relative path is left out
  // and logged.
  static std::vector<platform::base::FilePath> CollectPreloadScripts(
      const platform::base::SupportsUserData* context);

  ~SessionScriptSettings() override;

  // In the order the application gave them.
  std::vector<platform::base::FilePath> paths;
};

}  // namespace brivanel
