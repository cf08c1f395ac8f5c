// Icons of the desktop's icon theme, found the way freedesktop icon themes
// are laid out: each base folder ($XDG_DATA_HOME/icons, then each of
// $XDG_DATA_DIRS/icons) may hold a folder per theme with an index.theme
// that lists the theme's size folders and the themes it inherits from.
// An icon is looked for in the chosen theme, then in its parents (depth
// first), then in "hicolor", then loose in the base folders.
//
// Only PNG files are found: an icon that a theme has only as SVG or XPM is
// not there for us.
//
//   auto file = FindThemeIcon("text-plain", 32);   // a PNG path, or none
//
// Threads: any. The process-wide lookup reads the environment and the
// setting once, on first use, and keeps the themes it has read.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::ui {

// The theme every other theme falls back to, looked in last.
inline constexpr std::string_view kFallbackIconThemeName = "hicolor";

// How a size folder of a theme matches a requested size.
enum class IconDirectoryType { kFixed, kScalable, kThreshold };

// One size folder of a theme, as its index.theme describes it.
struct IconDirectory {
  std::string path;  // relative to the theme's folder
  int size = 0;
  int scale = 1;
  int min_size = 0;
  int max_size = 0;
  int threshold = 2;
  IconDirectoryType type = IconDirectoryType::kThreshold;

  bool operator==(const IconDirectory&) const = default;
};

struct IconThemeIndex {
  std::vector<IconDirectory> directories;
  std::vector<std::string> inherits;
};

// The index.theme text: its size folders (those without a usable size, or
// whose path leaves the theme's folder, are dropped) and the themes it
// inherits from. Nothing without an "Icon Theme" group.
std::optional<IconThemeIndex> ParseIconThemeIndex(std::string_view text);

// Whether icons of folder `directory` serve `size` pixels as they are, and
// how far off they are when they do not (0 when they do).
bool DirectoryMatchesSize(const IconDirectory& directory, int size);
int DirectorySizeDistance(const IconDirectory& directory, int size);

// Icon and theme names are file names: empty ones, ones with '/' or "..",
// a NUL or more than 255 bytes are refused.
bool IsValidIconName(std::string_view name);

// The sizes a lookup accepts.
inline constexpr int kMinIconPixelSize = 1;
inline constexpr int kMaxIconPixelSize = 1024;

// A lookup over fixed base folders with one chosen theme.
class IconThemeLookup {
 public:
  // An invalid or unknown theme name leaves only the fallback theme.
  IconThemeLookup(std::vector<base::FilePath> base_directories, std::string theme_name);
  IconThemeLookup(const IconThemeLookup&) = delete;
  IconThemeLookup& operator=(const IconThemeLookup&) = delete;

  // The PNG of `icon_name` best for `pixel_size`: an exact size in the
  // first theme of the chain that has the icon at all, else its closest
  // size there; then the next theme, then a loose file in a base folder.
  std::optional<base::FilePath> Find(std::string_view icon_name, int pixel_size);

  // The themes looked in, in order (the fallback theme last).
  std::vector<std::string> ThemeChain();

 private:
  // The theme's index from the first base folder that has one; null when
  // none has. Called with the lock held.
  const IconThemeIndex* LoadTheme(const std::string& name);
  std::optional<base::FilePath> FindInTheme(const std::string& name, const IconThemeIndex& index,
                                            const std::string& file_name, int pixel_size);

  const std::vector<base::FilePath> base_directories_;
  const std::string theme_name_;
  std::mutex lock_;
  std::map<std::string, std::optional<IconThemeIndex>> themes_;
  std::optional<std::vector<std::string>> chain_;
};

// $XDG_DATA_HOME/icons (else ~/.local/share/icons), then $XDG_DATA_DIRS's
// (else /usr/local/share:/usr/share) icons folders; relative entries are
// skipped, as the base directory rules say.
std::vector<base::FilePath> IconThemeBaseDirectories();

// The theme the desktop chose: gtk-icon-theme-name in
// $XDG_CONFIG_HOME/gtk-3.0/settings.ini (else ~/.config), else the fallback
// theme.
std::string ConfiguredIconThemeName();

// The process-wide lookup over the folders and theme above.
std::optional<base::FilePath> FindThemeIcon(std::string_view icon_name, int pixel_size);

// The next FindThemeIcon reads the environment and the setting again.
void ResetThemeIconLookupForTesting();

}  // namespace platform::ui
