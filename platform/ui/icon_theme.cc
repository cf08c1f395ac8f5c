/*
 * Finds the PNG file for an icon name and pixel size among the desktop's icon themes. One small
 * parser of groups and keys serves both the theme indexes and the settings file that names the
 * chosen theme. The lookup flattens theme inheritance into an ordered chain, tries each theme for
 * a matching folder and then for the closest one, and ends with loose files. Indexes, failed loads
 * and the chain are cached under the lookup's mutex, while the search for icon files runs outside
 * it. The process shares one lookup, built on the first call.
 */
#include "platform/ui/icon_theme.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/shared_mime_info.h"

namespace platform::ui {

namespace {

// No index.theme or settings file of a real desktop comes near this.
constexpr size_t kMaxIndexBytes = 1 << 20;
// Inherits chains deeper than this are a loop or a mistake.
constexpr int kMaxInheritDepth = 16;
constexpr std::string_view kIconThemeGroup = "Icon Theme";
constexpr std::string_view kPngSuffix = ".png";

// Carriage returns are stripped as well, so files with CRLF line ends parse the same.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The groups of a desktop-entry style file, each a map of its unlocalised
// keys; a key's first value counts.
using IniGroups = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// Never fails: lines it cannot use are skipped. Groups with the same name stay separate and in
// file order, so callers decide which one counts.
IniGroups ParseIni(std::string_view text) {
  IniGroups groups;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // A line that passes has at least two characters, as a lone '[' does not end in ']', so size()
    // - 2 cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      groups.emplace_back(std::string(line.substr(1, line.size() - 2)),
                          std::map<std::string, std::string>());
      continue;
    }
    size_t equals = line.find('=');
    // Keys ahead of the first group belong to nothing and are dropped.
    if (groups.empty() || equals == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, equals));
    if (key.empty() || key.find('[') != std::string_view::npos) continue;  // localised
    // emplace leaves an existing key alone, which makes the first value count. Only the first '='
    // splits the line, so a value may contain more of them.
    groups.back().second.emplace(std::string(key), std::string(Trim(line.substr(equals + 1))));
  }
  return groups;
}

// Empty items vanish: "a,,b," gives "a" and "b".
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = Trim(text.substr(0, comma));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

// A whole positive number within the lookup's range, else none.
std::optional<int> ParseSize(const std::map<std::string, std::string>& keys, const char* key) {
  auto it = keys.find(key);
  if (it == keys.end()) return std::nullopt;
  int value = 0;
  const std::string& text = it->second;
  // The whole value must be digits, so "48px" and "+48" are refused, as is a number too big for
  // int. A leading minus is accepted, which is why callers test the lower bound themselves.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A size folder's path stays inside its theme: relative, no "..".
bool IsContainedPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // An empty part comes from a doubled slash, as in "a//b". One trailing slash passes, because
    // the loop ends once nothing is left after it.
    if (part == ".." || part == "." || part.empty()) return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return path.find('\0') == std::string_view::npos;
}

// Anything that exists and is not a directory counts.
bool IsRegularFile(const base::FilePath& path) {
  base::FileInfo info;
  return base::GetFileInfo(path, &info) && !info.is_directory;
}

}  // namespace

std::optional<IconThemeIndex> ParseIconThemeIndex(std::string_view text) {
  IniGroups groups = ParseIni(text);
  const std::map<std::string, std::string>* theme = nullptr;
  for (const auto& [name, keys] : groups) {
    if (name == kIconThemeGroup) {
      theme = &keys;
      break;
    }
  }
  if (!theme) return std::nullopt;
  IconThemeIndex index;
  // Parents that are no valid names are dropped here, before they can become part of a path.
  if (auto it = theme->find("Inherits"); it != theme->end()) {
    for (std::string& parent : SplitList(it->second))
      if (IsValidIconName(parent)) index.inherits.push_back(std::move(parent));
  }
  auto listed = theme->find("Directories");
  // A theme that lists no folders is still valid, since its parents matter to the chain.
  if (listed == theme->end()) return index;
  for (const std::string& path : SplitList(listed->second)) {
    if (!IsContainedPath(path)) continue;
    const std::map<std::string, std::string>* keys = nullptr;
    // Each listed folder is described by the group bearing its path as name; one without such a
    // group is dropped.
    for (const auto& [name, group] : groups) {
      if (name == path) {
        keys = &group;
        break;
      }
    }
    if (!keys) continue;
    std::optional<int> size = ParseSize(*keys, "Size");
    if (!size || *size < kMinIconPixelSize || *size > kMaxIconPixelSize) continue;
    IconDirectory directory;
    directory.path = path;
    directory.size = *size;
    // A malformed value falls back to the default just as a missing one does; the same holds for
    // the three keys below.
    directory.scale = ParseSize(*keys, "Scale").value_or(1);
    // The cap keeps the products in DirectorySizeDistance small: at most (1024 + 1024) * 16 =
    // 32768, far inside int.
    if (directory.scale < 1 || directory.scale > 16) continue;
    directory.min_size = ParseSize(*keys, "MinSize").value_or(*size);
    directory.max_size = ParseSize(*keys, "MaxSize").value_or(*size);
    directory.threshold = ParseSize(*keys, "Threshold").value_or(2);
    // The defaults take part in this check: Size 48 with MinSize 64 and no MaxSize gives the range
    // 64 to 48, and the folder is dropped.
    if (directory.min_size < 0 || directory.max_size < directory.min_size ||
        directory.max_size > kMaxIconPixelSize || directory.threshold < 0 ||
        directory.threshold > kMaxIconPixelSize)
      continue;
    auto type = keys->find("Type");
    // A missing type and an unknown one both end up as Threshold.
    std::string_view type_text = type == keys->end() ? "Threshold" : std::string_view(type->second);
    if (type_text == "Fixed")
      directory.type = IconDirectoryType::kFixed;
    else if (type_text == "Scalable")
      directory.type = IconDirectoryType::kScalable;
    else
      directory.type = IconDirectoryType::kThreshold;
    index.directories.push_back(std::move(directory));
  }
  return index;
}

bool DirectoryMatchesSize(const IconDirectory& directory, int size) {
  // Folders for scaled displays never match directly, but they still compete by distance: size 16
  // at scale 2 is 0 away from 32.
  if (directory.scale != 1) return false;
  switch (directory.type) {
    case IconDirectoryType::kFixed:
      return directory.size == size;
    case IconDirectoryType::kScalable:
      return directory.min_size <= size && size <= directory.max_size;
    case IconDirectoryType::kThreshold:
      return directory.size - directory.threshold <= size &&
             size <= directory.size + directory.threshold;
  }
  return false;
}

// Compares in real pixels, size times scale. A fixed folder of 24 at scale 2 is 16 away from 32. A
// threshold folder of 32 with threshold 2 is 0 away from 34 but 3 away from 35.
int DirectorySizeDistance(const IconDirectory& directory, int size) {
  const int scale = directory.scale;
  switch (directory.type) {
    case IconDirectoryType::kFixed:
      return std::abs(directory.size * scale - size);
    case IconDirectoryType::kScalable:
      if (size < directory.min_size * scale) return directory.min_size * scale - size;
      if (size > directory.max_size * scale) return size - directory.max_size * scale;
      return 0;
    case IconDirectoryType::kThreshold:
      // Outside its band an icon is scaled from its own size, so that is
      // what the distance is measured from.
      if (size < (directory.size - directory.threshold) * scale ||
          size > (directory.size + directory.threshold) * scale)
        return std::abs(directory.size * scale - size);
      return 0;
  }
  // The largest int is also where FindInTheme starts, so a folder with this distance is never
  // chosen.
  return std::numeric_limits<int>::max();
}

// These names become path components, so nothing that could lead out of a base folder may pass.
// ".." is refused anywhere, even inside "a..b".
bool IsValidIconName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

IconThemeLookup::IconThemeLookup(std::vector<base::FilePath> base_directories,
                                 std::string theme_name)
    : base_directories_(std::move(base_directories)), theme_name_(std::move(theme_name)) {}

// Failures are cached as well, so a missing theme is searched for only once. The returned pointer
// stays valid while other themes are added, because map nodes do not move.
const IconThemeIndex* IconThemeLookup::LoadTheme(const std::string& name) {
  auto it = themes_.find(name);
  if (it == themes_.end()) {
    std::optional<IconThemeIndex> index;
    if (IsValidIconName(name)) {
      for (const base::FilePath& base : base_directories_) {
        std::string text;
        // An index.theme that cannot be read or parsed does not end the search; the next base
        // folder gets its turn.
        if (base::ReadFileToStringWithMaxSize(base.Append(name).Append("index.theme"), &text,
                                              kMaxIndexBytes) &&
            (index = ParseIconThemeIndex(text)))
          break;
      }
    }
    it = themes_.emplace(name, std::move(index)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::vector<std::string> IconThemeLookup::ThemeChain() {
  std::lock_guard<std::mutex> hold(lock_);
  if (chain_) return *chain_;
  std::vector<std::string> chain;
  // Marking the fallback as seen keeps it out of the walk wherever a theme inherits it. If it is
  // the chosen theme itself, the walk adds nothing and the chain is the fallback alone.
  std::set<std::string> seen{std::string(kFallbackIconThemeName)};
  // Depth first, each theme once, the fallback held back for the end.
  auto visit = [&](auto& self, const std::string& name, int depth) -> void {
    // The set of seen names also breaks inheritance loops. If A inherits B and C, and B inherits
    // D, the chain is A, B, D, C and then the fallback.
    if (depth > kMaxInheritDepth || !seen.insert(name).second) return;
    const IconThemeIndex* index = LoadTheme(name);
    // A theme without an index contributes neither itself nor any parents.
    if (!index) return;
    chain.push_back(name);
    for (const std::string& parent : index->inherits) self(self, parent, depth + 1);
  };
  visit(visit, theme_name_, 0);
  // Added without checking that it is installed; Find skips a theme whose index does not load.
  chain.emplace_back(kFallbackIconThemeName);
  chain_ = chain;
  return chain;
}

std::optional<base::FilePath> IconThemeLookup::FindInTheme(const std::string& name,
                                                           const IconThemeIndex& index,
                                                           const std::string& file_name,
                                                           int pixel_size) {
  // First pass: folders that serve the size as they are, in index order, each tried under every
  // base folder before the next.
  for (const IconDirectory& directory : index.directories) {
    if (!DirectoryMatchesSize(directory, pixel_size)) continue;
    for (const base::FilePath& base : base_directories_) {
      base::FilePath file = base.Append(name).Append(directory.path).Append(file_name);
      if (IsRegularFile(file)) return file;
    }
  }
  // Second pass: the folder with the smallest distance that really holds the file. For 32 pixels,
  // a fixed 24 (8 away) beats a fixed 48 (16 away).
  std::optional<base::FilePath> closest;
  int closest_distance = std::numeric_limits<int>::max();
  for (const IconDirectory& directory : index.directories) {
    const int distance = DirectorySizeDistance(directory, pixel_size);
    // Skipping here spares file checks that could not improve the result, and lets the earlier
    // listed folder win a tie.
    if (distance >= closest_distance) continue;
    for (const base::FilePath& base : base_directories_) {
      base::FilePath file = base.Append(name).Append(directory.path).Append(file_name);
      if (IsRegularFile(file)) {
        closest = file;
        closest_distance = distance;
        break;
      }
    }
  }
  return closest;
}

std::optional<base::FilePath> IconThemeLookup::Find(std::string_view icon_name, int pixel_size) {
  if (!IsValidIconName(icon_name) || pixel_size < kMinIconPixelSize ||
      pixel_size > kMaxIconPixelSize)
    return std::nullopt;
  const std::string file_name = std::string(icon_name) + std::string(kPngSuffix);
  // ThemeChain takes and releases the lock itself. It must not be called with the lock held, as
  // the mutex is not recursive.
  for (const std::string& theme : ThemeChain()) {
    const IconThemeIndex* index;
    {
      std::lock_guard<std::mutex> hold(lock_);
      index = LoadTheme(theme);
    }
    // Indexes are kept for the lookup's life and never changed once read.
    if (!index) continue;
    if (auto found = FindInTheme(theme, *index, file_name, pixel_size)) return found;
  }
  // Loose files say nothing of their size, so the first base folder that has the name wins.
  for (const base::FilePath& base : base_directories_) {
    base::FilePath file = base.Append(file_name);
    if (IsRegularFile(file)) return file;
  }
  return std::nullopt;
}

std::vector<base::FilePath> IconThemeBaseDirectories() {
  std::vector<base::FilePath> folders = base::DesktopDataDirectories();
  // The order is kept, and with it which folder wins when several hold the same theme or icon.
  for (base::FilePath& folder : folders) folder = folder.Append("icons");
  return folders;
}

std::string ConfiguredIconThemeName() {
  std::string config = base::GetEnvVar("XDG_CONFIG_HOME").value_or("");
  // A relative path is treated like an unset variable.
  if (config.empty() || config.front() != '/') {
    std::optional<std::string> home = base::GetEnvVar("HOME");
    if (!home || home->empty()) return std::string(kFallbackIconThemeName);
    config = *home + "/.config";
  }
  std::string text;
  if (base::ReadFileToStringWithMaxSize(
          base::FilePath(config).Append("gtk-3.0").Append("settings.ini"), &text, kMaxIndexBytes)) {
    for (const auto& [group, keys] : ParseIni(text)) {
      if (group != "Settings") continue;
      auto it = keys.find("gtk-icon-theme-name");
      // Values may be quoted.
      std::string name = it == keys.end() ? std::string() : it->second;
      // The length test keeps a single quote character from counting as both the opening and the
      // closing one.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      // An unusable name does not end the search: a later Settings group may still supply one,
      // else the fallback is returned.
      if (IsValidIconName(name)) return name;
    }
  }
  return std::string(kFallbackIconThemeName);
}

namespace {

// Guards the pointer that ProcessLookup returns by reference, so hold it around each use of that
// reference.
std::mutex g_lookup_lock;
std::shared_ptr<IconThemeLookup>& ProcessLookup() {
  // Allocated once and never freed, so threads still running at process exit do not meet a
  // destroyed object.
  static auto* lookup = new std::shared_ptr<IconThemeLookup>();
  return *lookup;
}

}  // namespace

std::optional<base::FilePath> FindThemeIcon(std::string_view icon_name, int pixel_size) {
  std::shared_ptr<IconThemeLookup> lookup;
  {
    std::lock_guard<std::mutex> hold(g_lookup_lock);
    // Building under the lock means that callers racing for the first use share one lookup.
    if (!ProcessLookup())
      ProcessLookup() =
          std::make_shared<IconThemeLookup>(IconThemeBaseDirectories(), ConfiguredIconThemeName());
    // The copy keeps this lookup alive through Find even if a reset drops the shared one
    // meanwhile. Find runs without the global lock and relies on the lookup's own.
    lookup = ProcessLookup();
  }
  return lookup->Find(icon_name, pixel_size);
}

void ResetThemeIconLookupForTesting() {
  std::lock_guard<std::mutex> hold(g_lookup_lock);
  ProcessLookup().reset();
}

}  // namespace platform::ui
