/*
 * Answers which MIME type belongs to a file extension, and which extensions belong to a type, from
 * hash tables built together on first use. A lookup by extension asks the primary table, then the
 * system list, then the secondary table, and stops at the first hit, so the order of the tables is
 * the order of precedence. The way back, from type to preferred extension, has maps for the
 * primary and system tables alone. Keys and system entries are kept in lowercase ASCII, so each
 * lookup lowers its argument before it searches.
 */
#include "platform/net/mime_util.h"

#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <unordered_map>

#include "platform/base/strings.h"

namespace platform::net {
namespace {

struct Mapping {
  std::string_view mime_type;
  std::string_view extensions;  // Comma-separated; the first is preferred.
};

// The web's types: pages must get these whatever the system's list says.
constexpr Mapping kPrimaryMappings[] = {
    {"text/html", "html,htm,shtml,shtm"},
    {"text/css", "css"},
    {"text/xml", "xml"},
    {"image/gif", "gif"},
    {"image/jpeg", "jpeg,jpg"},
    {"image/webp", "webp"},
    {"image/png", "png"},
    {"image/apng", "apng"},
    {"image/avif", "avif"},
    {"image/svg+xml", "svg,svgz"},
    {"image/bmp", "bmp"},
    {"image/vnd.microsoft.icon", "ico"},
    {"video/mp4", "mp4,m4v"},
    {"audio/x-m4a", "m4a"},
    {"audio/mpeg", "mp3"},
    {"audio/ogg", "oga,ogg,opus"},
    {"video/ogg", "ogv,ogm"},
    {"video/webm", "webm"},
    {"audio/webm", "weba"},
    {"audio/wav", "wav"},
    {"audio/flac", "flac"},
    {"application/xhtml+xml", "xhtml,xht,xhtm"},
    {"text/javascript", "js,mjs,cjs"},
    {"application/json", "json,map"},
    {"application/manifest+json", "webmanifest"},
    {"application/wasm", "wasm"},
    {"application/pdf", "pdf"},
    {"font/woff", "woff"},
    {"font/woff2", "woff2"},
    {"font/ttf", "ttf"},
    {"font/otf", "otf"},
    {"text/plain", "txt,text"},
    {"text/markdown", "md,markdown"},
    {"text/vtt", "vtt"},
};

// Types the system list may lack.
constexpr Mapping kSecondaryMappings[] = {
    {"application/octet-stream", "bin,exe,com"},
    {"application/gzip", "gz,tgz"},
    {"application/zip", "zip"},
    {"application/x-tar", "tar"},
    {"application/rtf", "rtf"},
    {"image/tiff", "tiff,tif"},
    {"text/csv", "csv"},
    {"text/calendar", "ics"},
    {"application/rss+xml", "rss"},
    {"application/atom+xml", "atom"},
    {"application/postscript", "ps,eps,ai"},
    {"application/x-shockwave-flash", "swf"},
    {"audio/aac", "aac"},
    {"audio/midi", "mid,midi"},
    {"video/x-msvideo", "avi"},
    {"video/quicktime", "mov,qt"},
    {"video/mp2t", "ts"},
};

struct Tables {
  std::unordered_map<std::string, std::string> primary, system, secondary;
  // MIME type -> preferred extension.
  std::unordered_map<std::string, std::string> primary_extension, system_extension;
};

// Fills one table from a constant list. Since emplace keeps an entry that is already there, the
// first mention wins in both directions: "jpeg,jpg" sends both extensions to image/jpeg, and the
// type's preferred extension stays jpeg. `by_type` may be null when no way back is wanted.
void AddMappings(std::span<const Mapping> mappings,
                 std::unordered_map<std::string, std::string>* by_extension,
                 std::unordered_map<std::string, std::string>* by_type) {
  for (const Mapping& mapping : mappings) {
    for (std::string_view extension : base::SplitString(mapping.extensions, ",",
                                                        base::TRIM_WHITESPACE,
                                                        base::SPLIT_WANT_NONEMPTY)) {
      by_extension->emplace(std::string(extension), std::string(mapping.mime_type));
      if (by_type) by_type->emplace(std::string(mapping.mime_type), std::string(extension));
    }
  }
}

// "type/subtype ext ext ..." lines; '#' starts a comment. The first line
// that names an extension wins, as for other readers of the file.
void LoadSystemTable(Tables* tables) {
  // When the file cannot be opened the first getline fails, the loop does not run and the system
  // tables stay empty; lookups then rest on the built-in lists.
  std::ifstream file{std::string(kSystemMimeTypesPath)};
  std::string line;
  while (std::getline(file, line)) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string type;
    // Blank lines, lines that held just a comment, and lines whose first word has no slash are
    // skipped.
    if (!(words >> type) || type.find('/') == std::string::npos) continue;
    type = base::ToLowerASCII(type);
    std::string extension;
    while (words >> extension) {
      extension = base::ToLowerASCII(extension);
      // A line "text/x-a foo bar" maps foo and bar to text/x-a and makes foo its preferred
      // extension. A type without extensions adds nothing.
      tables->system.emplace(extension, type);
      tables->system_extension.emplace(type, extension);
    }
  }
}

// The tables are built inside a function-local static, which C++ initializes once even when
// threads race to it, and are not changed afterwards. They are never deleted, so lookups during
// process exit still work. Later edits of the system file go unnoticed by a running process.
const Tables& GetTables() {
  static const Tables* tables = [] {
    auto* made = new Tables;
    AddMappings(kPrimaryMappings, &made->primary, &made->primary_extension);
    // No reverse map here: a type found just in this list, such as application/zip, has a
    // preferred extension only if the system list names one.
    AddMappings(kSecondaryMappings, &made->secondary, nullptr);
    LoadSystemTable(made);
    return made;
  }();
  return *tables;
}

}  // namespace

void GetExtensionsForMimeType(std::string_view mime_type, std::vector<std::string>* extensions) {
  const std::string wanted = base::ToLowerASCII(mime_type);
  const bool family = wanted.size() > 2 && wanted.ends_with("/*");
  // For an empty type the length wraps to the largest size_t, which substr clamps to an empty
  // view; the prefix is unused then, as `family` is false.
  const std::string_view prefix = std::string_view(wanted).substr(0, wanted.size() - 1);
  // The set sorts the extensions and drops those found in more than one table. Each table is
  // matched by itself, so an extension may be listed here although an earlier table gives it
  // another type.
  std::set<std::string> found;
  const Tables& tables = GetTables();
  for (const auto* table : {&tables.primary, &tables.system, &tables.secondary}) {
    for (const auto& [extension, type] : *table) {
      if (family ? type.starts_with(prefix) : type == wanted) found.insert(extension);
    }
  }
  extensions->insert(extensions->end(), found.begin(), found.end());
}

bool GetMimeTypeFromExtension(std::string_view extension, std::string* mime_type) {
  if (extension.empty()) return false;
  const std::string key = base::ToLowerASCII(extension);
  const Tables& tables = GetTables();
  // If the system list gives ts another type, that one is returned instead of video/mp2t, while js
  // stays text/javascript. `mime_type` is left untouched when no table matches.
  for (const auto* table : {&tables.primary, &tables.system, &tables.secondary}) {
    if (auto it = table->find(key); it != table->end()) {
      *mime_type = it->second;
      return true;
    }
  }
  return false;
}

bool GetMimeTypeFromFile(const base::FilePath& path, std::string* mime_type) {
  const std::string& value = path.value();
  size_t slash = value.rfind('/');
  size_t dot = value.rfind('.');
  // A dot before the last slash belongs to a folder: "/etc/conf.d/hosts" has no extension. A name
  // that ends in a dot yields an empty extension, which GetMimeTypeFromExtension refuses.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return GetMimeTypeFromExtension(std::string_view(value).substr(dot + 1), mime_type);
}

bool GetPreferredExtensionForMimeType(std::string_view mime_type, std::string* extension) {
  const std::string key = base::ToLowerASCII(mime_type);
  const Tables& tables = GetTables();
  for (const auto* table : {&tables.primary_extension, &tables.system_extension}) {
    if (auto it = table->find(key); it != table->end()) {
      *extension = it->second;
      return true;
    }
  }
  return false;
}

}  // namespace platform::net
