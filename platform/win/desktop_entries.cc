/*
 * Finds, reads and edits the desktop's default applications. Files are handled as lists of lines:
 * ReadLines splits them, LineKey and LineValue pick a line apart, and WriteLines puts the whole
 * file back, so lines that are not edited survive a change. FindDefaultHandler walks the
 * mimeapps.list files, resolves each desktop id to an installed entry and parses its Exec value.
 * Exec text has two layers: on writing, QuoteDesktopExecArgument comes before EscapeDesktopString;
 * on reading, UnescapeDesktopString comes before SplitDesktopExec. No state is kept between calls.
 */
#include "platform/win/desktop_entries.h"

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"

namespace platform::win {
namespace {

// Desktop entries and lists are small; a larger file is not one.
constexpr size_t kMaxDesktopFileSize = 1 << 20;
constexpr std::string_view kDefaultApplicationsGroup = "[Default Applications]";
constexpr std::string_view kDesktopEntryGroup = "[Desktop Entry]";

// The fallback is used only when the variable is unset or empty. Relative entries are dropped:
// "/a:b:/c" gives /a and /c.
std::vector<base::FilePath> DirsFromEnv(std::string_view name, std::string_view fallback) {
  std::string value = base::GetEnvVar(name).value_or("");
  if (value.empty()) value = std::string(fallback);
  std::vector<base::FilePath> dirs;
  for (std::string_view dir : base::SplitStringPiece(value, ":", base::TRIM_WHITESPACE,
                                                     base::SPLIT_WANT_NONEMPTY)) {
    if (dir.front() == '/') dirs.emplace_back(dir);
  }
  return dirs;
}

// The length test keeps a lone "[" from counting as both brackets.
bool IsGroupLine(std::string_view line) {
  line = base::TrimWhitespaceASCII(line);
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The key of a "key=value" line, trimmed; empty for other lines.
std::string_view LineKey(std::string_view line) {
  // Only the first '=' divides the line, so "Exec=app --x=1" has the key Exec and the value "app
  // --x=1". A comment line gives no key even when it contains '='.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || base::TrimWhitespaceASCII(line).starts_with('#')) return {};
  return base::TrimWhitespaceASCII(line.substr(0, eq));
}

// Call it only for a line where LineKey found a key: without an '=', npos + 1 wraps to 0 and the
// whole line comes back.
std::string_view LineValue(std::string_view line) {
  const size_t eq = line.find('=');
  return base::TrimWhitespaceASCII(line.substr(eq + 1));
}

// A missing file is no error: `ok` stays true and there are no lines. `ok` turns false only when
// an existing file cannot be read or is over the size limit, which keeps the editing functions
// from replacing such a file.
std::vector<std::string> ReadLines(const base::FilePath& file, bool* ok) {
  std::string text;
  *ok = true;
  if (!base::PathExists(file)) return {};
  if (!base::ReadFileToStringWithMaxSize(file, &text, kMaxDesktopFileSize)) {
    *ok = false;
    return {};
  }
  std::vector<std::string> lines = base::SplitString(text, "\n", base::KEEP_WHITESPACE,
                                                     base::SPLIT_WANT_ALL);
  // A final newline leaves an empty last piece. WriteLines ends every line with a newline, so
  // keeping the piece would add a blank line at each rewrite. Blank lines in the middle stay.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool WriteLines(const base::FilePath& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // The folder may not exist yet for a user who has no such file. The result comes from the write
  // that follows.
  base::CreateDirectory(file.DirName());
  return base::WriteFileAtomically(file, text, 0644);
}

std::vector<std::string> SplitIds(std::string_view value) {
  return base::SplitString(value, ";", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
}

// Each id ends with ';', the last one too: a and b give "a;b;".
std::string JoinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += id + ";";
  return out;
}

// The mimeapps.list files in the order the desktop reads them.
std::vector<base::FilePath> MimeAppsLists() {
  std::vector<base::FilePath> lists = {UserMimeAppsList()};
  for (const base::FilePath& dir : XdgConfigDirs()) lists.push_back(dir.Append("mimeapps.list"));
  lists.push_back(UserApplicationsFolder().Append("mimeapps.list"));
  for (const base::FilePath& dir : XdgDataDirs())
    lists.push_back(dir.Append("applications").Append("mimeapps.list"));
  return lists;
}

std::optional<base::FilePath> FindDesktopFile(std::string_view id) {
  // An id is a bare file name. Refusing '/' and a leading '.' keeps the lookup inside the folders
  // below.
  if (id.empty() || id.find('/') != std::string_view::npos || id.starts_with('.'))
    return std::nullopt;
  // The user's folder comes first, so an entry there hides a system entry with the same id.
  std::vector<base::FilePath> folders = {UserApplicationsFolder()};
  for (const base::FilePath& dir : XdgDataDirs()) folders.push_back(dir.Append("applications"));
  for (const base::FilePath& folder : folders) {
    base::FilePath file = folder.Append(id);
    if (base::PathExists(file) && !base::DirectoryExists(file)) return file;
  }
  return std::nullopt;
}

}  // namespace

base::FilePath XdgConfigHome() {
  base::FilePath path;
  base::PathService::Get(base::DIR_ROAMING_APP_DATA, &path);
  return path;
}

base::FilePath XdgDataHome() {
  base::FilePath path;
  base::PathService::Get(base::DIR_LOCAL_APP_DATA, &path);
  return path;
}

std::vector<base::FilePath> XdgDataDirs() {
  return DirsFromEnv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<base::FilePath> XdgConfigDirs() { return DirsFromEnv("XDG_CONFIG_DIRS", "/etc/xdg"); }

base::FilePath UserMimeAppsList() { return XdgConfigHome().Append("mimeapps.list"); }

base::FilePath UserApplicationsFolder() { return XdgDataHome().Append("applications"); }

base::FilePath UserAutostartFolder() { return XdgConfigHome().Append("autostart"); }

// Spaces are escaped only until the first other character, because LineValue trims the value when
// it is read back: "  a b" becomes "\s\sa b".
std::string EscapeDesktopString(std::string_view text) {
  std::string out;
  bool leading = true;
  for (char c : text) {
    if (leading && c == ' ') {
      out += "\\s";
      continue;
    }
    leading = false;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeDesktopString(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        // An unknown escape keeps its backslash. In an Exec value the sequence may belong to the
        // quoting layer, such as \" or \$, which SplitDesktopExec handles afterwards.
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

// The argument 50% $x comes out as "50%% \$x", quotes included. Quoting every argument also lets
// an empty one survive, as "".
std::string QuoteDesktopExecArgument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Goes through the text once, one argument per turn of the outer loop. Quoted and bare parts that
// touch join into one argument: app "a b"c %u gives app and "a bc", and the %u is dropped.
std::optional<std::vector<std::string>> SplitDesktopExec(std::string_view exec) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    if (i == exec.size()) break;
    std::string arg;
    bool field_code = false;
    // Tells an argument written as "" from one that came out empty because it held only a field
    // code; the first is kept.
    bool was_quoted = false;
    while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') {
      if (exec[i] == '"') {
        was_quoted = true;
        ++i;
        while (i < exec.size() && exec[i] != '"') {
          // The escaped character is taken literally, so an escaped quote does not end the quoted
          // part.
          if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
          // Inside quotes only "%%" is reduced to one '%'; a sequence like %u stays as text.
          if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
          arg += exec[i++];
        }
        if (i == exec.size()) return std::nullopt;
        ++i;
      } else if (exec[i] == '%' && i + 1 < exec.size()) {
        if (exec[i + 1] == '%')
          arg += '%';
        else
          field_code = true;
        // Both characters of the code are skipped. A code inside a longer argument vanishes from
        // it while the rest stays: --url=%u gives --url=.
        i += 2;
      } else {
        arg += exec[i++];
      }
    }
    if (field_code && arg.empty() && !was_quoted) continue;
    args.push_back(std::move(arg));
  }
  return args;
}

// Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. Different texts can give
// the same id: "a b" and "a_b" both give a_b. An empty text gives an empty id.
std::string DesktopFileIdFor(std::string_view text) {
  std::string id;
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    id += keep ? c : '_';
  }
  // FindDesktopFile refuses ids that begin with a dot.
  if (!id.empty() && id.front() == '.') id.front() = '_';
  return id;
}

std::optional<std::map<std::string, std::string>> ReadDesktopEntryGroup(
    const base::FilePath& file) {
  bool ok = true;
  std::vector<std::string> lines = ReadLines(file, &ok);
  // A missing file ends here too, as it has no lines.
  if (!ok || lines.empty()) return std::nullopt;
  std::map<std::string, std::string> keys;
  bool in_group = false;
  bool found = false;
  for (const std::string& line : lines) {
    if (IsGroupLine(line)) {
      in_group = base::TrimWhitespaceASCII(line) == kDesktopEntryGroup;
      found = found || in_group;
      continue;
    }
    if (!in_group) continue;
    const std::string_view key = LineKey(line);
    // Localised keys such as Name[de] are left out.
    if (key.empty() || key.find('[') != std::string_view::npos) continue;
    // emplace does not overwrite, so the first of two equal keys counts.
    keys.emplace(std::string(key), std::string(LineValue(line)));
  }
  // A group that is present but has no keys gives an empty map, not nothing.
  if (!found) return std::nullopt;
  return keys;
}

// An id whose entry is missing or cannot be read is passed over for the next id, then the next
// line and list. A list that cannot be read acts like an empty one.
std::optional<DesktopHandler> FindDefaultHandler(std::string_view mime_type) {
  for (const base::FilePath& list : MimeAppsLists()) {
    bool ok = true;
    bool in_group = false;
    for (const std::string& line : ReadLines(list, &ok)) {
      if (IsGroupLine(line)) {
        in_group = base::TrimWhitespaceASCII(line) == kDefaultApplicationsGroup;
        continue;
      }
      if (!in_group || LineKey(line) != mime_type) continue;
      for (const std::string& id : SplitIds(LineValue(line))) {
        std::optional<base::FilePath> file = FindDesktopFile(id);
        if (!file) continue;
        std::optional<std::map<std::string, std::string>> keys = ReadDesktopEntryGroup(*file);
        if (!keys) continue;
        DesktopHandler handler;
        handler.entry = *file;
        // A key the entry lacks is created empty by operator[], so the handler is returned with an
        // empty field.
        handler.name = UnescapeDesktopString((*keys)["Name"]);
        handler.icon = UnescapeDesktopString((*keys)["Icon"]);
        handler.exec = UnescapeDesktopString((*keys)["Exec"]);
        std::optional<std::vector<std::string>> argv = SplitDesktopExec(handler.exec);
        if (argv && !argv->empty()) {
          handler.program = (*argv)[0];
          // Only a bare name is looked up on PATH. When it is not found there, the name stays as
          // written.
          if (!handler.program.empty() && handler.program.front() != '/' &&
              handler.program.find('/') == std::string::npos) {
            std::string found = base::FindExecutableOnPath(handler.program);
            if (!found.empty()) handler.program = found;
          }
        }
        return handler;
      }
    }
  }
  return std::nullopt;
}

// Three cases: no group yet, so one is appended; a line for the type exists, so its ids are
// reordered; or the group lacks the type and gains a line. A missing file takes the first case and
// is created.
bool SetDefaultApplication(const base::FilePath& list, std::string_view mime_type,
                           std::string_view desktop_id) {
  bool ok = true;
  std::vector<std::string> lines = ReadLines(list, &ok);
  if (!ok) return false;
  // The group's span: its heading and the lines up to the next group.
  size_t heading = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsGroupLine(lines[i]) && base::TrimWhitespaceASCII(lines[i]) == kDefaultApplicationsGroup) {
      heading = i;
      break;
    }
  }
  // An index of lines.size() means that no heading was found.
  if (heading == lines.size()) {
    // Sets the new group apart from the text before it with a blank line.
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.emplace_back(kDefaultApplicationsGroup);
    lines.push_back(std::string(mime_type) + "=" + std::string(desktop_id) + ";");
    return WriteLines(list, lines);
  }
  size_t end = heading + 1;
  while (end < lines.size() && !IsGroupLine(lines[end])) ++end;
  for (size_t i = heading + 1; i < end; ++i) {
    if (LineKey(lines[i]) != mime_type) continue;
    std::vector<std::string> ids = SplitIds(LineValue(lines[i]));
    // The id is taken out before it goes in front, so it appears once: with b chosen, "a;b;"
    // becomes "b;a;".
    std::erase(ids, std::string(desktop_id));
    ids.insert(ids.begin(), std::string(desktop_id));
    lines[i] = std::string(mime_type) + "=" + JoinIds(ids);
    return WriteLines(list, lines);
  }
  // After the group's last key, before any blank lines that end it.
  size_t at = end;
  while (at > heading + 1 && base::TrimWhitespaceASCII(lines[at - 1]).empty()) --at;
  // With the heading at 0, one key at 1, a blank line at 2 and the next group at 3, end is 3 and
  // the new line goes in at 2.
  lines.insert(lines.begin() + at, std::string(mime_type) + "=" + std::string(desktop_id) + ";");
  return WriteLines(list, lines);
}

// Only the first line for the type is edited. A missing file has no lines, so the call succeeds
// without creating one.
bool RemoveDefaultApplication(const base::FilePath& list, std::string_view mime_type,
                              std::string_view desktop_id) {
  bool ok = true;
  std::vector<std::string> lines = ReadLines(list, &ok);
  if (!ok) return false;
  bool in_group = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsGroupLine(lines[i])) {
      in_group = base::TrimWhitespaceASCII(lines[i]) == kDefaultApplicationsGroup;
      continue;
    }
    if (!in_group || LineKey(lines[i]) != mime_type) continue;
    std::vector<std::string> ids = SplitIds(LineValue(lines[i]));
    // Nothing to remove, so the file is not rewritten.
    if (std::erase(ids, std::string(desktop_id)) == 0) return true;
    if (ids.empty())
      lines.erase(lines.begin() + i);
    else
      lines[i] = std::string(mime_type) + "=" + JoinIds(ids);
    // Returning here also means the loop does not go on with an index that the erase has shifted.
    return WriteLines(list, lines);
  }
  return true;
}

}  // namespace platform::win
