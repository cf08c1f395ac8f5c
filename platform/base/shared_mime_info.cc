/*
 * Loads the globs2 file of each data folder into one flat list of globs, then answers file-name
 * lookups by scanning that list for the best match. Folders must be added strongest first, because
 * both the blocking of weaker globs and the final tie-break rest on the order of the AddGlobs()
 * calls. Icon lookups keep nothing in memory: they read the database files again on each call and
 * collect candidate names from strongest to weakest. The lookups are const and change no member.
 */
#include "platform/base/shared_mime_info.h"

#include <fnmatch.h>

#include <charconv>
#include <set>
#include <utility>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"

namespace platform::base {

namespace {

// A desktop's globs2 is some 100 KB; the icon files and a type's XML less.
constexpr size_t kMaxDatabaseFileBytes = 8 << 20;
// The line that, in a stronger folder, drops a type's globs from weaker ones.
constexpr std::string_view kNoGlobs = "__NOGLOBS__";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

bool IsTypeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

// Keeps empty fields, so positions stay fixed: "50:text/plain:*.txt" gives three fields and "a::b"
// gives "a", "" and "b". The views point into `line` and live no longer than its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    size_t colon = line.find(':');
    fields.push_back(line.substr(0, colon));
    if (colon == std::string_view::npos) break;
    line.remove_prefix(colon + 1);
  }
  return fields;
}

// A last line without a newline is still passed on: `end` is then npos and substr() takes all the
// rest.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') f(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

// Exactly one slash, with text on both sides: a second one fails the character check in the loop.
// Types become part of a file path in GenericIconFromXml(), so ".." is refused too.
bool IsValidMimeType(std::string_view type) {
  size_t slash = type.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size() ||
      type.size() > 255 || type.find("..") != std::string_view::npos)
    return false;
  for (size_t i = 0; i < type.size(); ++i)
    if (i != slash && !IsTypeCharacter(type[i])) return false;
  return true;
}

SharedMimeInfo::SharedMimeInfo(std::vector<base::FilePath> data_directories)
    : data_directories_(std::move(data_directories)) {
  for (const base::FilePath& folder : data_directories_) {
    std::string text;
    if (base::ReadFileToStringWithMaxSize(folder.Append("mime").Append("globs2"), &text,
                                          kMaxDatabaseFileBytes))
      AddGlobs(text);
  }
}

void SharedMimeInfo::AddGlobs(std::string_view text) {
  // Merged into blocked_ only after the whole text is read, so a __NOGLOBS__ line drops the type's
  // globs from later calls but not from this same text, wherever the line stands in it.
  std::set<std::string> dropped;
  ForEachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> fields = Fields(line);
    if (fields.size() < 3) return;
    if (!IsValidMimeType(fields[1])) return;
    std::string type(fields[1]);
    // Tested before the weight is parsed, so the marker counts whatever its weight field holds.
    if (fields[2] == kNoGlobs) {
      dropped.insert(type);
      return;
    }
    if (blocked_.count(type) || fields[2].empty()) return;
    int weight = 0;
    const char* last = fields[0].data() + fields[0].size();
    auto [end, error] = std::from_chars(fields[0].data(), last, weight);
    // The number must fill the whole field: "50x" stops at the x and the line is skipped, as it is
    // for an empty weight or for 101.
    if (error != std::errc() || end != last || weight < 0 || weight > 100)
      return;
    Glob glob;
    glob.weight = weight;
    glob.type = std::move(type);
    // Flags are a comma-separated list; "cs" is the one that matters here.
    if (fields.size() > 3) {
      std::string_view flags = fields[3];
      while (!flags.empty()) {
        size_t comma = flags.find(',');
        if (flags.substr(0, comma) == "cs") glob.case_sensitive = true;
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
      }
    }
    // Lowered once here, to be compared with the lowered file name in TypeForFileName().
    glob.pattern = glob.case_sensitive ? std::string(fields[2]) : LowerAscii(fields[2]);
    glob.literal = glob.pattern.find_first_of("*?[") == std::string::npos;
    // Keeps counting across calls, so a lower order means a stronger folder, or an earlier line of
    // the same one.
    glob.order = next_order_++;
    globs_.push_back(std::move(glob));
  });
  blocked_.insert(dropped.begin(), dropped.end());
}

std::string SharedMimeInfo::TypeForFileName(std::string_view name) const {
  // fnmatch() takes C strings and would see only the part before an embedded NUL.
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  const std::string exact(name);
  const std::string lower = LowerAscii(name);
  const Glob* best = nullptr;
  // At equal weight "*.tar.gz" (8 characters) beats "*.gz" (4), so "a.tar.gz" gets the more
  // specific type. The order is unique to each glob, so there are no ties.
  auto better = [](const Glob& a, const Glob& b) {
    if (a.literal != b.literal) return a.literal;
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.pattern.size() != b.pattern.size()) return a.pattern.size() > b.pattern.size();
    return a.order < b.order;
  };
  for (const Glob& glob : globs_) {
    const std::string& subject = glob.case_sensitive ? exact : lower;
    // Without flags, a wildcard also matches a leading dot: "*.txt" takes ".notes.txt".
    const bool matches = glob.literal ? glob.pattern == subject
                                      : fnmatch(glob.pattern.c_str(), subject.c_str(), 0) == 0;
    if (matches && (!best || better(glob, *best))) best = &glob;
  }
  return best ? best->type : std::string();
}

std::string SharedMimeInfo::LookupIconFile(std::string_view file_name,
                                           std::string_view type) const {
  for (const base::FilePath& folder : data_directories_) {
    std::string text;
    if (!base::ReadFileToStringWithMaxSize(folder.Append("mime").Append(file_name), &text,
                                           kMaxDatabaseFileBytes))
      continue;
    std::string found;
    ForEachLine(text, [&](std::string_view line) {
      size_t colon = line.rfind(':');
      // The first line with a non-empty icon wins; an empty one leaves `found` empty, and the
      // search goes on to later lines and weaker folders.
      if (found.empty() && colon != std::string_view::npos && line.substr(0, colon) == type)
        found = std::string(line.substr(colon + 1));
    });
    if (!found.empty()) return found;
  }
  return {};
}

// A plain text search, not an XML parse, that looks at the first such element of each folder's
// file. `type` must already be valid, since it names the file: "text/plain" reads
// mime/text/plain.xml.
std::string SharedMimeInfo::GenericIconFromXml(std::string_view type) const {
  constexpr std::string_view kElement = "<generic-icon";
  constexpr std::string_view kName = "name=\"";
  for (const base::FilePath& folder : data_directories_) {
    std::string xml;
    if (!base::ReadFileToStringWithMaxSize(
            folder.Append("mime").Append(std::string(type) + ".xml"), &xml, kMaxDatabaseFileBytes))
      continue;
    size_t element = xml.find(kElement);
    if (element == std::string::npos) continue;
    size_t close = xml.find('>', element);
    size_t name = xml.find(kName, element);
    // A name found beyond the closing bracket belongs to some later element.
    if (name == std::string::npos || name > close) continue;
    name += kName.size();
    size_t end = xml.find('"', name);
    if (end == std::string::npos || end > close) continue;
    return xml.substr(name, end - name);
  }
  return {};
}

std::vector<std::string> SharedMimeInfo::IconNamesForType(std::string_view type) const {
  std::vector<std::string> names;
  if (!IsValidMimeType(type)) return names;
  // Duplicates keep their earlier, better place. A name with a slash is dropped, so that no
  // database entry can pass for a path.
  auto add = [&](std::string name) {
    if (name.empty() || name.find('/') != std::string::npos) return;
    for (const std::string& n : names)
      if (n == name) return;
    names.push_back(std::move(name));
  };
  add(LookupIconFile("icons", type));
  std::string dashed(type);
  // The validity check above guarantees that find() hits a slash.
  dashed[dashed.find('/')] = '-';
  add(dashed);
  // The naming standard's own name for folders.
  if (type == kDirectoryMimeType) add("folder");
  std::string generic = LookupIconFile("generic-icons", type);
  // The type's XML is read only when no generic-icons file names an icon.
  add(generic.empty() ? GenericIconFromXml(type) : generic);
  add(std::string(type.substr(0, type.find('/'))) + "-x-generic");
  return names;
}

std::vector<base::FilePath> DesktopDataDirectories() {
  std::vector<base::FilePath> folders;
  auto add = [&](std::string_view folder) {
    // Relative entries are to be ignored.
    if (folder.empty() || folder.front() != '/') return;
    base::FilePath path{std::string(folder)};
    for (const base::FilePath& f : folders)
      if (f == path) return;
    folders.push_back(std::move(path));
  };
  std::optional<std::string> data_home = base::GetEnvVar("XDG_DATA_HOME");
  // A relative or empty value counts as unset and falls back to HOME, instead of leaving the
  // user's folder out.
  if (data_home && !data_home->empty() && data_home->front() == '/') {
    add(*data_home);
  } else if (std::optional<std::string> home = base::GetEnvVar("HOME"); home && !home->empty()) {
    add(*home + "/.local/share");
  }
  std::string data_dirs = base::GetEnvVar("XDG_DATA_DIRS").value_or("");
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  std::string_view rest = data_dirs;
  while (true) {
    size_t colon = rest.find(':');
    // Empty entries, as in "/a::/b", reach add() and are dropped there.
    add(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

const SharedMimeInfo& GetSharedMimeInfo() {
  // Initialisation of a local static is thread-safe. The object is never deleted, so it stays
  // usable while the process exits; globs2 changes made after the first call are not seen.
  static const SharedMimeInfo* info = new SharedMimeInfo(DesktopDataDirectories());
  return *info;
}

}  // namespace platform::base
