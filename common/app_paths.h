// The runtime's path keys, answered by the main delegate's provider.
#pragma once

namespace brivanel {

enum PathKey : int {
  PATH_START = 11000,

  // <the user's roaming application-data folder>/<application name>.
  DIR_APP_DATA = PATH_START,
  // The application's log folder, inside the user-data folder unless the
  // application moves it.
  DIR_APP_LOGS = 11001,
  // The user-data folder itself: local state, sessions and the DevTools
  // port file live under it.
  DIR_SESSION_DATA = 11002,
  // The user's recent-documents folder.
  DIR_RECENT_DOCUMENTS = 11003,
  // Crash reports, inside the user-data folder unless moved.
  DIR_CRASH_DUMPS = 11004,

  PATH_END = 11005,
};

}  // namespace brivanel
