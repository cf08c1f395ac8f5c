// The engine's path keys (1000-1030) and the key of the child executable.
#pragma once

namespace platform::content {

enum ContentPathKey : int {
  PATH_START = 1000,

  // Where the default log file goes: the user-data folder.
  DIR_LOGS = PATH_START,
  // The user-data folder. The embedder's provider answers it (the engine
  // has no default of its own); the user-data switch overrides it.
  DIR_USER_DATA = 1001,
  // Spell-check dictionaries; answered by the embedder's provider.
  DIR_APP_DICTIONARIES = 1008,
  // The default folder for downloads (the user's download folder).
  DIR_DEFAULT_DOWNLOADS = 1014,

  PATH_END = 1031,
};

// Registers the engine's provider for [PATH_START, PATH_END) and for
// CHILD_PROCESS_EXE (child_process_host.h). Registering again adds nothing.
void RegisterPathProvider();

}  // namespace platform::content
