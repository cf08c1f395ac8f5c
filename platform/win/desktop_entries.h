// The desktop's side of associations: desktop entries and the mimeapps.list
// defaults (the freedesktop Desktop Entry and MIME Applications rules),
// where the registry's URL protocols and run entries show on Linux.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::win {

// $XDG_CONFIG_HOME (else ~/.config) and $XDG_DATA_HOME (else
// ~/.local/share); $XDG_DATA_DIRS and $XDG_CONFIG_DIRS (their absolute
// entries, else the defaults).
base::FilePath XdgConfigHome();
base::FilePath XdgDataHome();
std::vector<base::FilePath> XdgDataDirs();
std::vector<base::FilePath> XdgConfigDirs();

// The user's own mimeapps.list, the one defaults are written to.
base::FilePath UserMimeAppsList();
// Where the user's desktop entries go: <data home>/applications.
base::FilePath UserApplicationsFolder();
// Where the user's autostart entries go: <config home>/autostart.
base::FilePath UserAutostartFolder();

// A string value as a desktop entry writes it: backslash, newline, tab and
// carriage return escaped, a leading space as \s. The text can then never
// end the line or start another key.
std::string EscapeDesktopString(std::string_view text);
std::string UnescapeDesktopString(std::string_view value);

// One argument of an Exec value, before the value's string escaping: in
// double quotes, with '"', '`', '$' and '\' escaped by a backslash and '%'
// doubled, so that no field code or shell-like character changes it.
std::string QuoteDesktopExecArgument(std::string_view argument);
// The arguments of an unescaped Exec value: quoted parts unquoted, field
// codes (%f, %u, ... standing alone) dropped, "%%" as '%'. Nothing for an
// unterminated quote.
std::optional<std::vector<std::string>> SplitDesktopExec(std::string_view exec);

// A desktop file id made of `text`: letters, digits, '-', '_' and '.'
// kept, anything else '_', and no leading '.'.
std::string DesktopFileIdFor(std::string_view text);

// The keys of a desktop entry file's [Desktop Entry] group, unlocalised,
// values as written (not unescaped). Nothing for a file that cannot be
// read, is too large, or has no such group.
std::optional<std::map<std::string, std::string>> ReadDesktopEntryGroup(
    const base::FilePath& file);

// The application the desktop starts for `mime_type`: the first installed
// desktop entry that a [Default Applications] line names, searched in the
// mimeapps.list files in their order.
struct DesktopHandler {
  base::FilePath entry;
  std::string name;
  // The unescaped Exec value and its program (found on PATH when it is
  // not absolute and PATH has it).
  std::string exec;
  std::string program;
  std::string icon;
};
std::optional<DesktopHandler> FindDefaultHandler(std::string_view mime_type);

// Makes `desktop_id` the first default of `mime_type` in `list`, keeping
// every other line (and the other defaults after it). Written whole.
bool SetDefaultApplication(const base::FilePath& list, std::string_view mime_type,
                           std::string_view desktop_id);
// Takes `desktop_id` out of the defaults of `mime_type` (the line goes when
// nothing is left); true also when it was not there.
bool RemoveDefaultApplication(const base::FilePath& list, std::string_view mime_type,
                              std::string_view desktop_id);

}  // namespace platform::win
