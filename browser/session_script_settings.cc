/*
 * Keeps a session's preload list as user data on its context, found again through the address of a
 * file-local constant. A context needs AttachTo before FromContext can hand out a list to fill;
 * without one, CollectPreloadScripts returns an empty vector.
 */
#include "browser/session_script_settings.h"

#include <memory>

#include "common/bindings/names.h"
#include "platform/base/logging.h"

namespace brivanel {
namespace {

// Its address is the user-data key.
const char kSessionScriptSettingsKey = 0;

}  // namespace

SessionScriptSettings::~SessionScriptSettings() = default;

void SessionScriptSettings::AttachTo(platform::base::SupportsUserData* context) {
  context->SetUserData(&kSessionScriptSettingsKey, std::make_unique<SessionScriptSettings>());
}

SessionScriptSettings* SessionScriptSettings::FromContext(
    const platform::base::SupportsUserData* context) {
  // The downcast relies on AttachTo being the one place that stores under this key, which other
  // files cannot name.
  return static_cast<SessionScriptSettings*>(context->GetUserData(&kSessionScriptSettingsKey));
}

std::vector<platform::base::FilePath> SessionScriptSettings::CollectPreloadScripts(
    const platform::base::SupportsUserData* context) {
  std::vector<platform::base::FilePath> scripts;
  const SessionScriptSettings* settings = FromContext(context);
  if (!settings) return scripts;
  for (const platform::base::FilePath& path : settings->paths) {
    if (path.IsAbsolute())
      scripts.push_back(path);
    else
      LOG(ERROR) << kRelativePreloadPathError << path.value();
  }
  return scripts;
}

}  // namespace brivanel
