// Whether a custom category may hold a file: the registry associates its
// type with the application (see jump_list.h).
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/win/registry.h"
#include "platform/win/win_command_line.h"

namespace platform::win {

// Answers by elimination, reading the registry and changing nothing: a file name without a usable
// extension fails at once, then the ProgIDs named for that extension are gathered and tried in
// turn, and the first that leads back to the application settles it. The executable's own list of
// supported types is consulted only when no ProgID matched. A missing key or value counts as no
// match, not as an error.
bool IsJumpListTypeRegistered(const base::FilePath& file, std::u16string_view app_id);

namespace {

std::u16string U16(std::string_view text) { return base::UTF8ToUTF16(std::string(text)); }

// Folds only A-Z by adding 32, so u".TXT" equals u".txt"; other characters must match exactly.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Whether the registry associates the type of `file` with the application
// of `app_id` (see the header).
bool IsJumpListTypeRegistered(const base::FilePath& file, std::u16string_view app_id) {
  const std::string name = file.BaseName().value();
  const size_t dot = name.rfind('.');
  // "a.txt" has its dot at 1 and yields ".txt"; "README" and "a." have no extension to look up.
  if (dot == std::string::npos || dot + 1 == name.size()) return false;
  const std::u16string ext = U16(name.substr(dot));
  base::FilePath exe;
  base::PathService::Get(base::FILE_EXE, &exe);
  const std::u16string exe16 = U16(exe.value());

  std::vector<std::u16string> progids;
  RegKey type_key(HKEY_CLASSES_ROOT, ext, KEY_READ);
  if (type_key.Valid()) {
    std::u16string progid;
    if (type_key.ReadValue(u"", &progid) == ERROR_SUCCESS && !progid.empty())
      progids.push_back(progid);
    // Here the ProgIDs are the names of the values, so their data is not read.
    for (RegistryValueIterator it(HKEY_CLASSES_ROOT, ext + u"\\OpenWithProgids"); it.Valid();
         ++it)
      if (!it.Name().empty()) progids.push_back(it.Name());
  }
  for (const std::u16string& progid : progids) {
    RegKey progid_key(HKEY_CLASSES_ROOT, progid, KEY_READ);
    if (!progid_key.Valid()) continue;
    std::u16string id;
    // Without the empty check, a ProgID storing an empty id would match a list that has none.
    if (!app_id.empty() && progid_key.ReadValue(u"AppUserModelID", &id) == ERROR_SUCCESS &&
        id == app_id)
      return true;
    RegKey command(HKEY_CLASSES_ROOT, progid + u"\\shell\\open\\command", KEY_READ);
    std::u16string line;
    if (command.Valid() && command.ReadValue(u"", &line) == ERROR_SUCCESS) {
      // Only the program counts: arguments after it, such as "%1", do not affect the match.
      const std::vector<std::u16string> argv = CommandLineToArgvW(line);
      if (!argv.empty() && !exe16.empty() && argv[0] == exe16) return true;
    }
  }
  if (!exe.empty()) {
    const std::u16string supported =
        u"Applications\\" + U16(exe.BaseName().value()) + u"\\SupportedTypes";
    // The value names are compared with their leading dot, as `ext` keeps its own.
    for (RegistryValueIterator it(HKEY_CLASSES_ROOT, supported); it.Valid(); ++it)
      if (EqualsIgnoringAsciiCase(it.Name(), ext)) return true;
  }
  return false;
}

}  // namespace platform::win
