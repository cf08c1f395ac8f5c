/*
 * Maps integer keys to Linux paths and remembers the answers process-wide. The first half works
 * out folders from environment variables, the passwd entry and the user-dirs.dirs file, and
 * BasePathProvider exposes them by key. The second half holds one mutex-guarded State with
 * overrides, cached answers and providers. Get() checks overrides and cache under the lock, runs
 * providers without it, then locks again to store the answer if the state's generation has not
 * moved. Peek() follows the same order but stores nothing.
 */
#include "platform/base/path_service.h"

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"

namespace platform::base {

namespace {

// ---- The Linux mapping ------------------------------------------------------

// Names fixed by the XDG base-directory and user-dirs conventions.
constexpr std::string_view kHomeVar = "HOME";
constexpr std::string_view kConfigHomeVar = "XDG_CONFIG_HOME";
constexpr std::string_view kDataHomeVar = "XDG_DATA_HOME";
constexpr std::string_view kCacheHomeVar = "XDG_CACHE_HOME";
constexpr std::string_view kUserDirsFile = "user-dirs.dirs";
constexpr std::string_view kHomeReference = "$HOME";

// $HOME wins when it is absolute; otherwise the passwd entry of the real user id decides. Nothing
// is cached here, so a changed $HOME shows on the next call.
std::optional<FilePath> HomeDir() {
  std::optional<std::string> home = GetEnvVar(kHomeVar);
  if (home && !home->empty() && FilePath(*home).IsAbsolute()) {
    return FilePath(*home).StripTrailingSeparators();
  }
  struct passwd entry;
  struct passwd* found = nullptr;
  // getpwuid_r puts the entry's strings in this buffer, so pw_dir is valid only while it lives;
  // the FilePath is built before returning. A zero return with `found` still null means the user
  // has no entry.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && FilePath(found->pw_dir).IsAbsolute()) {
    return FilePath(found->pw_dir).StripTrailingSeparators();
  }
  return std::nullopt;
}

// An XDG base folder: the variable if it holds an absolute path, else
// `fallback` under the home folder.
std::optional<FilePath> XdgBaseDir(std::string_view var, std::string_view fallback) {
  std::optional<std::string> value = GetEnvVar(var);
  if (value && FilePath(*value).IsAbsolute()) return FilePath(*value).StripTrailingSeparators();
  std::optional<FilePath> home = HomeDir();
  if (!home) return std::nullopt;
  return home->Append(fallback);
}

// "$HOME/x" -> x under home; "/x" as it is; anything else is invalid.
std::optional<FilePath> ExpandUserDir(std::string_view value, const FilePath& home) {
  if (value.starts_with(kHomeReference)) {
    std::string_view rest = value.substr(kHomeReference.size());
    if (rest.empty()) return home;
    if (rest[0] != '/') return std::nullopt;  // "$HOMEX" is not $HOME
    // Extra slashes are dropped so that a relative path is appended: "$HOME//Music" leaves
    // "//Music", skip is 2, and "Music" goes under home. "$HOME/" has nothing after the slashes
    // and means home itself.
    size_t skip = rest.find_first_not_of('/');
    if (skip == std::string_view::npos) return home;
    return home.Append(rest.substr(skip)).StripTrailingSeparators();
  }
  if (FilePath(value).IsAbsolute()) return FilePath(value).StripTrailingSeparators();
  return std::nullopt;
}

// Looks `var` up in user-dirs.dirs: lines of the form VAR="value", with
// backslash escapes inside the quotes and '#' comments.
std::optional<std::string> ReadUserDirsEntry(std::string_view var) {
  std::optional<FilePath> config = XdgBaseDir(kConfigHomeVar, ".config");
  if (!config) return std::nullopt;
  std::string text;
  // A file that cannot be read counts as having no entry, so UserDir() goes on to its default
  // folder.
  if (!ReadFileToStringWithMaxSize(config->Append(kUserDirsFile), &text, 64 * 1024)) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(pos, end - pos);
    // When the last line has no newline, end is text.size(), so pos lands one past it and the loop
    // stops.
    pos = end + 1;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    line.remove_prefix(start);
    // The size test comes before the indexing and keeps it in range. For XDG_MUSIC_DIR (13
    // characters) the '=' is at 13, the opening quote at 14 and the value starts at 15, so the
    // shortest accepted line, with an empty value, has 16 characters.
    if (!line.starts_with(var) || line.size() < var.size() + 3 || line[var.size()] != '=' ||
        line[var.size() + 1] != '"') {
      continue;
    }
    std::string value;
    bool closed = false;
    for (size_t i = var.size() + 2; i < line.size(); ++i) {
      char c = line[i];
      // The character after a backslash is copied as it is, so an escaped quote does not end the
      // value.
      if (c == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (c == '"') {
        closed = true;
        break;
      } else {
        value += c;
      }
    }
    // A value without its closing quote is dropped, leaving any earlier match in place. Text after
    // the closing quote is ignored.
    if (closed) found = std::move(value);  // a later line wins, as in a shell
  }
  return found;
}

// Tries the environment, then the file, then the default. A value that ExpandUserDir() rejects
// does not end the search: a relative "Music" in the variable falls through to the file. Without a
// home folder there is no answer, even if the variable is absolute.
std::optional<FilePath> UserDir(std::string_view var, std::string_view fallback) {
  std::optional<FilePath> home = HomeDir();
  if (!home) return std::nullopt;
  if (std::optional<std::string> value = GetEnvVar(var)) {
    if (std::optional<FilePath> dir = ExpandUserDir(*value, *home)) return dir;
  }
  if (std::optional<std::string> value = ReadUserDirsEntry(var)) {
    if (std::optional<FilePath> dir = ExpandUserDir(*value, *home)) return dir;
  }
  return home->Append(fallback);
}

// Turns an optional into the provider convention of a bool and an out-parameter; *result is
// untouched on failure.
bool Answer(const std::optional<FilePath>& path, FilePath* result) {
  if (!path || path->empty()) return false;
  *result = *path;
  return true;
}

// ---- The service's state ----------------------------------------------------

struct ProviderEntry {
  PathProvider provider;
  // The range is half-open: with 0 and 100, keys 0 to 99 are offered to the provider and 100 is
  // not.
  int key_start;
  int key_end;
};

struct State {
  // Guards all the fields below. It is not recursive, so it must not be held while a provider
  // runs, as the provider may call Get().
  std::mutex lock;
  // Newest first.
  std::vector<std::shared_ptr<const ProviderEntry>> providers;
  std::map<int, FilePath> overrides;
  std::map<int, FilePath> cache;
  std::set<int> create_if_missing;
  // Bumped whenever cached answers may have gone stale, so that a lookup
  // that raced with such a change does not cache its old answer.
  uint64_t generation = 0;

  // Registered first, and later providers are inserted in front, so the base provider is always
  // asked last.
  State() {
    providers.push_back(std::make_shared<const ProviderEntry>(
        ProviderEntry{&BasePathProvider, PATH_START, PATH_END}));
  }
};

State& GetState() {
  // Never destroyed: paths may be looked up from other static destructors.
  static State* state = new State;
  return *state;
}

// The whole cache goes, not just `key`, since other cached paths may have been derived from it.
// The new override, the clearing and the generation bump share one lock hold, so no lookup sees
// only some of them.
bool StoreOverride(int key, const FilePath& path) {
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.overrides[key] = path;
  state.cache.clear();
  ++state.generation;
  return true;
}

}  // namespace

// Works from the helpers above and not through PathService::Get(), so overriding DIR_HOME does not
// move the other folders that this provider places under home.
bool BasePathProvider(int key, FilePath* result) {
  switch (key) {
    case DIR_CURRENT:
      return GetCurrentDirectory(result);
    case DIR_EXE: {
      FilePath exe = ExecutablePath();
      return Answer(exe.empty() ? std::nullopt : std::optional(exe.DirName()), result);
    }
    case FILE_EXE:
      return Answer(ExecutablePath(), result);
    case DIR_TEMP:
      return GetTempDir(result);
    case DIR_HOME:
      return Answer(HomeDir(), result);
    case DIR_ROAMING_APP_DATA:
      return Answer(XdgBaseDir(kConfigHomeVar, ".config"), result);
    case DIR_LOCAL_APP_DATA:
      return Answer(XdgBaseDir(kDataHomeVar, ".local/share"), result);
    case DIR_USER_DESKTOP:
      return Answer(UserDir("XDG_DESKTOP_DIR", "Desktop"), result);
    case DIR_RECENT: {
      std::optional<FilePath> data = XdgBaseDir(kDataHomeVar, ".local/share");
      return Answer(data ? std::optional(data->Append("recent")) : std::nullopt, result);
    }
    case DIR_DOWNLOADS:
      return Answer(UserDir("XDG_DOWNLOAD_DIR", "Downloads"), result);
    case DIR_CACHE:
      return Answer(XdgBaseDir(kCacheHomeVar, ".cache"), result);
    case DIR_DOCUMENTS:
      return Answer(UserDir("XDG_DOCUMENTS_DIR", "Documents"), result);
    case DIR_MUSIC:
      return Answer(UserDir("XDG_MUSIC_DIR", "Music"), result);
    case DIR_PICTURES:
      return Answer(UserDir("XDG_PICTURES_DIR", "Pictures"), result);
    case DIR_VIDEOS:
      return Answer(UserDir("XDG_VIDEOS_DIR", "Videos"), result);
    default:
      return false;
  }
}

bool PathService::Get(int key, FilePath* path) {
  State& state = GetState();
  std::vector<std::shared_ptr<const ProviderEntry>> providers;
  bool create = false;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    // An override returns before the create-if-missing mark is read, so that mark has no effect on
    // an overridden key.
    if (auto it = state.overrides.find(key); it != state.overrides.end()) {
      *path = it->second;
      return true;
    }
    if (auto it = state.cache.find(key); it != state.cache.end()) {
      *path = it->second;
      return true;
    }
    // The copy shares ownership of the entries, so the loop below can run unlocked while another
    // thread registers a provider. The generation is read under the same lock, so it matches this
    // copy.
    providers = state.providers;
    create = state.create_if_missing.count(key) > 0;
    generation = state.generation;
  }

  FilePath result;
  bool found = false;
  for (const auto& entry : providers) {
    if (key < entry->key_start || key >= entry->key_end) continue;
    if (entry->provider(key, &result)) {
      found = true;
      break;
    }
  }
  if (!found || result.empty()) return false;
  // Done before caching, so a failed creation is not remembered and the next Get() tries again.
  if (create && !DirectoryExists(result) && !CreateDirectory(result)) return false;

  if (key != DIR_CURRENT) {
    std::lock_guard<std::mutex> hold(state.lock);
    // If this lookup began at generation 4 and an override made it 5 meanwhile, the answer is
    // still returned to this caller but not kept for later ones.
    if (state.generation == generation) state.cache[key] = result;
  }
  *path = result;
  return true;
}

bool PathService::Peek(int key, FilePath* path) {
  State& state = GetState();
  std::vector<std::shared_ptr<const ProviderEntry>> providers;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (auto it = state.overrides.find(key); it != state.overrides.end()) {
      *path = it->second;
      return true;
    }
    if (auto it = state.cache.find(key); it != state.cache.end()) {
      *path = it->second;
      return true;
    }
    providers = state.providers;
  }
  for (const auto& entry : providers) {
    if (key < entry->key_start || key >= entry->key_end) continue;
    FilePath result;
    if (!entry->provider(key, &result)) continue;
    // A provider that claims the key with an empty path ends the search, as in Get(); older
    // providers are not asked.
    if (result.empty()) return false;
    *path = result;
    return true;
  }
  return false;
}

FilePath PathService::CheckedGet(int key) {
  FilePath path;
  CHECK(Get(key, &path)) << "No path for key " << key;
  return path;
}

// The folder check follows Get(), so it also covers overridden and cached paths, which Get()
// returns without looking at the disk. *path is written only on success.
bool PathService::GetAndCreate(int key, FilePath* path) {
  FilePath result;
  if (!Get(key, &result)) return false;
  if (!DirectoryExists(result) && !CreateDirectory(result)) return false;
  *path = result;
  return true;
}

bool PathService::Override(int key, const FilePath& path) {
  return OverrideAndCreateIfNeeded(key, path, false, true);
}

bool PathService::OverrideAndCreateIfNeeded(int key, const FilePath& path, bool is_absolute,
                                            bool create) {
  if (path.empty()) return false;
  // Creation precedes resolution because MakeAbsoluteFilePath() needs an existing path. The test
  // is for any existing path, so a file is accepted too.
  if (create && !PathExists(path) && !CreateDirectory(path)) return false;
  FilePath absolute = path;
  if (is_absolute) {
    if (!path.IsAbsolute()) return false;
  } else {
    absolute = MakeAbsoluteFilePath(path);
    if (absolute.empty()) return false;
  }
  return StoreOverride(key, absolute);
}

// With no override for the key, the cache and generation stay as they are.
bool PathService::RemoveOverrideForTests(int key) {
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.overrides.erase(key) == 0) return false;
  state.cache.clear();
  ++state.generation;
  return true;
}

void PathService::RegisterProvider(PathProvider provider, int key_start, int key_end) {
  CHECK(provider) << "Null path provider";
  CHECK_LT(key_start, key_end);
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.providers.insert(state.providers.begin(),
                         std::make_shared<const ProviderEntry>(
                             ProviderEntry{std::move(provider), key_start, key_end}));
  // A new provider may answer keys that older ones answered before.
  state.cache.clear();
  // Keeps a Get() that copied the older provider list from caching its answer after this
  // registration.
  ++state.generation;
}

void PathService::SetCreateIfMissing(int key, bool create) {
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  if (create) {
    state.create_if_missing.insert(key);
  } else {
    state.create_if_missing.erase(key);
  }
  // Cached answers were given without creating the folder.
  state.cache.erase(key);
}

// Overrides, providers and create-if-missing marks survive; the bump also stops lookups already
// under way from refilling the cache.
void PathService::ClearCacheForTests() {
  State& state = GetState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.cache.clear();
  ++state.generation;
}

}  // namespace platform::base
