// Well-known folders and files, looked up by integer key.
//
// Each part of the runtime owns a range of keys and registers a provider
// for it; base owns [PATH_START, PATH_END). Later code takes ranges from
// 1000 up (for example 1000-1099 for the runtime's own folders such as the
// user-data folder), so that keys never collide.
//
// Lookup order for Get(key):
//   1. an override set with Override*() for the key;
//   2. the answer cached from an earlier lookup;
//   3. the providers whose range holds the key, newest registration first;
//      a provider that returns false passes the key to the next older one.
// An answer from a provider is cached until any override changes, because
// providers may derive one key from another. DIR_CURRENT is never cached:
// the working folder can change at any time.
//
// All members are thread-safe. Providers are called without the service's
// lock held, so a provider may itself call Get() for other keys.
#pragma once

#include <functional>

#include "platform/base/file_path.h"

namespace platform::base {

// Base keys and what they map to on Linux. The XDG variables are honoured
// only with absolute values, as the XDG base-directory rules require; a
// relative or empty value counts as unset.
enum BasePathKey : int {
  PATH_START = 0,

  DIR_CURRENT = 1,           // the working folder (getcwd), never cached
  DIR_EXE = 2,               // folder of FILE_EXE
  FILE_EXE = 3,              // /proc/self/exe
  DIR_TEMP = 4,              // $TMPDIR, else /tmp
  DIR_HOME = 5,              // $HOME, else the home folder of the user's passwd entry
  DIR_ROAMING_APP_DATA = 6,  // $XDG_CONFIG_HOME, else ~/.config
  DIR_APP_DATA = DIR_ROAMING_APP_DATA,
  DIR_LOCAL_APP_DATA = 7,    // $XDG_DATA_HOME, else ~/.local/share
  DIR_USER_DESKTOP = 8,      // XDG_DESKTOP_DIR, else ~/Desktop
  DIR_RECENT = 9,            // <DIR_LOCAL_APP_DATA>/recent
  DIR_DOWNLOADS = 10,        // XDG_DOWNLOAD_DIR, else ~/Downloads
  DIR_CACHE = 11,            // $XDG_CACHE_HOME, else ~/.cache
  DIR_DOCUMENTS = 12,        // XDG_DOCUMENTS_DIR, else ~/Documents
  DIR_MUSIC = 13,            // XDG_MUSIC_DIR, else ~/Music
  DIR_PICTURES = 14,         // XDG_PICTURES_DIR, else ~/Pictures
  DIR_VIDEOS = 15,           // XDG_VIDEOS_DIR, else ~/Videos

  PATH_END = 100,  // base keys are 1..99
};
// The user folders (desktop, downloads, documents, music, pictures, videos)
// come from the XDG_*_DIR environment variable if set, else from the
// user-dirs.dirs file in DIR_ROAMING_APP_DATA (as xdg-user-dirs writes it),
// else the default under DIR_HOME. In both sources "$HOME/x" means x under
// DIR_HOME.

// Answers `key` into *result, or returns false to pass the key on.
using PathProvider = std::function<bool(int key, FilePath* result)>;

// The provider of the base keys. Reads the environment on every call;
// exposed so that the Linux mapping can be checked without the cache.
bool BasePathProvider(int key, FilePath* result);

class PathService {
 public:
  PathService() = delete;

  // False if no override or provider knows the key, or if the key is marked
  // create-if-missing and the folder cannot be created.
  static bool Get(int key, FilePath* path);
  // As Get, CHECKing success.
  static FilePath CheckedGet(int key);
  // As Get, then creates the folder if it does not exist.
  static bool GetAndCreate(int key, FilePath* path);

  // Makes Get(key) return `path`, before any provider. Creates the folder if
  // it is missing, and makes a relative path absolute (resolving links).
  // For keys that name files, use OverrideAndCreateIfNeeded(key, path, true,
  // false).
  static bool Override(int key, const FilePath& path);
  // `is_absolute`: `path` is known absolute and is taken as it is (it may
  // not exist yet); a relative `path` then fails. Otherwise it is resolved
  // with MakeAbsoluteFilePath, which needs it to exist. `create`: create the
  // folder first if it is missing.
  static bool OverrideAndCreateIfNeeded(int key, const FilePath& path, bool is_absolute,
                                        bool create);
  // True if there was an override to remove.
  static bool RemoveOverrideForTests(int key);

  // Asks `provider` for keys in [key_start, key_end), before every provider
  // registered earlier. Providers stay registered for the life of the
  // process.
  static void RegisterProvider(PathProvider provider, int key_start, int key_end);

  // Get(key) creates the folder when it is missing (for folders the runtime
  // writes into, such as its user-data folder).
  static void SetCreateIfMissing(int key, bool create);

  // What Get would answer now, without creating the folder or keeping the
  // answer: for a look-up that must not fix a path before the application
  // had its say.
  static bool Peek(int key, FilePath* path);

  // Forgets cached answers, for tests that change what providers read.
  static void ClearCacheForTests();
};

}  // namespace platform::base
