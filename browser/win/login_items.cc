/*
 * Registers, removes and lists programs started at login, using the registry's run and approval
 * keys and a desktop file beside them. Saving resolves the program, quotes the command line,
 * writes the run value, then settles the approval value and last the desktop file; a failure to
 * build the text or write the run value stops the later steps. Reading splits the stored run
 * values back into arguments, keeps those that start the wanted program, joins them with their
 * approval bytes and converts the collected record for script. Both directions use
 * BuildStartupValueText, so a change to its quoting also changes which stored values are
 * recognised as the application's own.
 */
#include "browser/win/login_items.h"

#include <v8.h>

#include "browser/app_lifecycle.h"
#include "browser/win/registry_names.h"
#include "common/application_identity.h"
#include "common/bindings/desktop_converter.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/win/desktop_entries.h"
#include "platform/win/win_command_line.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;

std::u16string Wide(std::string_view text) { return base::UTF8ToUTF16(text); }

// Leaves `*path` untouched on failure; an empty path from the path service counts as a failure
// too.
bool RunningExecutable(std::u16string* path) {
  base::FilePath exe;
  if (!base::PathService::Get(base::FILE_EXE, &exe) || exe.empty()) return false;
  *path = Wide(exe.value());
  return true;
}

// Folds ASCII letters alone: "C:\App.exe" equals "c:\app.EXE", while an accented letter must match
// exactly. This folding keeps the length, so unequal sizes can be rejected first.
bool SameProgram(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && base::ToLowerASCII(a) == base::ToLowerASCII(b);
}

// The positional arguments of a parsed command line: switches are kept
// apart by the platform's rules and the first "--" is dropped.
std::vector<std::u16string> PositionalArguments(const std::vector<std::u16string>& argv) {
  // The parser works on UTF-8 strings here, so the arguments are converted on the way in and back
  // on the way out.
  base::CommandLine::StringVector utf8;
  for (const std::u16string& arg : argv) utf8.push_back(base::UTF16ToUTF8(arg));
  base::CommandLine command_line(utf8);
  std::vector<std::u16string> positional;
  for (const std::string& arg : command_line.GetArgs()) positional.push_back(Wide(arg));
  return positional;
}

base::FilePath AutostartFile(const std::u16string& name) {
  return win::UserAutostartFolder().Append(AutostartEntryFileName(name));
}

void WriteAutostartEntry(const std::u16string& name, const std::u16string& path,
                         const std::vector<std::u16string>& arguments, bool enabled) {
  // Program and arguments are quoted one by one, so an argument containing a space is still a
  // single argument after the pieces are joined with spaces.
  std::string exec = win::QuoteDesktopExecArgument(base::UTF16ToUTF8(path));
  for (const std::u16string& argument : arguments)
    exec += " " + win::QuoteDesktopExecArgument(base::UTF16ToUTF8(argument));
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + win::EscapeDesktopString(GetApplicationName()) + "\n";
  // A second layer over the quoting above: a reader of the file undoes the string escapes first
  // and the argument quotes second, so they have to be applied in the opposite order.
  entry += "Exec=" + win::EscapeDesktopString(exec) + "\n";
  // A disabled entry keeps its file and is marked by this extra line instead of being deleted.
  if (!enabled) entry += std::string(kAutostartHiddenLine) + "\n";
  const base::FilePath file = AutostartFile(name);
  // A failure is logged and not reported to the caller; the run value written earlier stays in
  // place.
  if (!base::CreateDirectory(file.DirName()) || !base::WriteFileAtomically(file, entry, 0644))
    LOG(ERROR) << "the autostart entry " << file.value() << " cannot be written";
}

}  // namespace

// `*text` is assigned on success alone, but an empty `*path` may already have been filled in when
// a later step fails. Both lifecycle members go on to use the path resolved here.
bool BuildStartupValueText(std::u16string* path, const std::vector<std::u16string>& arguments,
                           std::u16string* text) {
  if (path->empty() && !RunningExecutable(path)) return false;
  std::u16string out;
  if (!win::QuoteProgramForCommandLine(*path, &out)) return false;
  for (const std::u16string& argument : arguments) {
    // No command line can carry a NUL.
    if (argument.find(u'\0') != std::u16string::npos) return false;
    out += kRunValueSeparator;
    out += win::QuoteArgumentForCommandLine(argument);
  }
  *text = std::move(out);
  return true;
}

std::u16string BuildLegacyStartupValueText(const std::u16string& path,
                                           const std::vector<std::u16string>& arguments) {
  // An empty path is not replaced by the running executable here, so the caller has to resolve it
  // first, as GetStartupEntrySettings does through BuildStartupValueText.
  std::u16string text = path;
  for (const std::u16string& argument : arguments) {
    text += kRunValueSeparator;
    text += argument;
  }
  return text;
}

// Counts the bytes before the first zero. Empty data or a zero first byte gives 0 and means
// enabled; a single kStartupEnabledByte followed by zero or the end gives 1 and means enabled too.
// Two or more leading non-zero bytes, or one of another value, mean disabled.
bool IsStartupApprovalEnabled(const std::vector<uint8_t>& data) {
  size_t leading = 0;
  while (leading < data.size() && data[leading] != 0) ++leading;
  return leading == 0 || (leading == 1 && data[0] == kStartupEnabledByte);
}

std::string AutostartEntryFileName(const std::u16string& name) {
  return win::DesktopFileIdFor(base::UTF16ToUTF8(name)) + std::string(kDesktopEntrySuffix);
}

std::vector<StartupLaunchEntry> ReadStartupLaunchEntries(win::HKEY root,
                                                         const std::u16string& scope,
                                                         const StartupEntrySettings& options,
                                                         bool* will_launch) {
  std::vector<StartupLaunchEntry> entries;
  // The program is a path, not a command line: a space in it is part of it.
  std::u16string program = options.path;
  // With no program to compare against, nothing can match and the list stays empty.
  if (program.empty() && !RunningExecutable(&program)) return entries;

  // A scope other than the user's takes its approval state from the machine's key.
  const win::HKEY approval_root =
      scope == Wide(kUserScope) ? win::HKEY_CURRENT_USER : win::HKEY_LOCAL_MACHINE;
  win::RegKey approval;
  approval.Open(approval_root, Wide(kStartupApprovedKeyPath), win::KEY_QUERY_VALUE);

  for (win::RegistryValueIterator it(root, Wide(kRunKeyPath)); it.Valid(); ++it) {
    if (it.Type() != win::REG_SZ && it.Type() != win::REG_EXPAND_SZ) continue;
    const std::u16string data = it.Value();
    std::vector<std::u16string> argv = win::CommandLineToArgvW(data);
    // The code below reads argv[0], so a value that yields no arguments has to be skipped here.
    if (argv.empty()) continue;
    if (!SameProgram(argv[0], program)) {
      // The unquoted text of earlier versions: the program, then its
      // arguments after the separator.
      const std::u16string_view text(data);
      // The character after the program must be the separator, or a longer name would match: with
      // program "C:\app", the text "C:\apple" has 'l' at index 6 and is refused. Equal sizes are
      // tested before that index is read.
      const bool legacy = text.size() >= program.size() &&
                          SameProgram(text.substr(0, program.size()), program) &&
                          (text.size() == program.size() ||
                           text[program.size()] == kRunValueSeparator);
      if (!legacy) continue;
      // The "x" stands in for a program name, so the remaining text is parsed by the rules for
      // arguments and not by those for the first item. It is left out again when the list is
      // rebuilt below.
      std::vector<std::u16string> rest =
          win::CommandLineToArgvW(u"x " + std::u16string(text.substr(program.size())));
      argv.assign(1, std::u16string(text.substr(0, program.size())));
      argv.insert(argv.end(), rest.begin() + 1, rest.end());
    }
    StartupLaunchEntry entry;
    entry.name = it.Name();
    // This is the path as stored in the registry, whose letter case may differ from that of the
    // program asked for.
    entry.path = argv[0];
    entry.args = PositionalArguments(argv);
    entry.scope = scope;
    if (approval.Valid()) {
      std::vector<uint8_t> state(kStartupApprovalReadSize);
      win::DWORD size = static_cast<win::DWORD>(state.size());
      win::DWORD type = 0;
      // When there is no approval value, or it is not binary, `enabled` keeps the default of the
      // record.
      if (approval.ReadValue(entry.name, state.data(), &size, &type) == win::ERROR_SUCCESS &&
          type == win::REG_BINARY) {
        // The buffer starts at the full read size; cutting it to the bytes received keeps the
        // unused tail out of the check.
        state.resize(size);
        entry.enabled = IsStartupApprovalEnabled(state);
      }
    }
    // The flag is set and never cleared, so one variable can collect the answer over the user's
    // and the machine's entries. The caller must start it at false.
    if (entry.enabled) *will_launch = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// ---- The lifecycle's members ---------------------------------------------------------

void AppLifecycle::SetStartupEntrySettings(const StartupEntrySettings& settings) {
  win::RegKey run(win::HKEY_CURRENT_USER, Wide(kRunKeyPath), win::KEY_ALL_ACCESS);
  win::RegKey approval(win::HKEY_CURRENT_USER, Wide(kStartupApprovedKeyPath), win::KEY_ALL_ACCESS);
  const std::u16string name = settings.name.empty() ? GetAppUserModelId() : settings.name;
  // A NUL would cut the value's name short: another entry's name.
  if (name.find(u'\0') != std::u16string::npos) return;
  // Removal clears the approval value and the desktop file along with the run value, so no stale
  // state is left behind under this name.
  if (!settings.open_at_login) {
    approval.DeleteValue(name);
    run.DeleteValue(name);
    base::DeleteFile(AutostartFile(name));
    return;
  }
  std::u16string path = settings.path;
  std::u16string text;
  if (!BuildStartupValueText(&path, settings.args, &text)) return;
  // The run value comes first: if it cannot be written, the approval state and the desktop file
  // stay as they were.
  if (run.WriteValue(name, text) != win::ERROR_SUCCESS) {
    LOG(ERROR) << "the run entry cannot be written";
    return;
  }
  if (settings.enabled) {
    // Enabled is stored as the absence of an approval value.
    approval.DeleteValue(name);
  } else {
    win::RegKey approved;
    if (approved.Open(win::HKEY_CURRENT_USER, Wide(kStartupApprovedKeyPath),
                      win::KEY_ALL_ACCESS) == win::ERROR_SUCCESS) {
      // One marker byte followed by zeros: IsStartupApprovalEnabled counts one leading byte and
      // finds that it is not the enabled one.
      std::vector<uint8_t> off(kStartupApprovalValueSize, 0);
      off[0] = kStartupDisabledByte;
      approved.WriteValue(name, off.data(), static_cast<win::DWORD>(off.size()), win::REG_BINARY);
    }
  }
  WriteAutostartEntry(name, path, settings.args, settings.enabled);
}

v8::Local<v8::Value> AppLifecycle::GetStartupEntrySettings(v8::Isolate* isolate,
                                                           const StartupEntrySettings& options) {
  StartupEntrySettings settings;
  win::RegKey run(win::HKEY_CURRENT_USER, Wide(kRunKeyPath), win::KEY_ALL_ACCESS);
  std::u16string registered;
  // `open_at_login` depends on the value stored under the application's own id. Entries under
  // other names can still appear in `launch_items`.
  if (run.ReadValue(GetAppUserModelId(), &registered) == win::ERROR_SUCCESS) {
    std::u16string path = options.path;
    std::u16string text;
    // The whole text is compared, letter case and arguments included, which is stricter than the
    // program match used for `launch_items`.
    if (BuildStartupValueText(&path, options.args, &text))
      settings.open_at_login =
          registered == text || registered == BuildLegacyStartupValueText(path, options.args);
  }
  bool will_launch = false;
  settings.launch_items =
      ReadStartupLaunchEntries(win::HKEY_CURRENT_USER, Wide(kUserScope), options, &will_launch);
  std::vector<StartupLaunchEntry> machine =
      ReadStartupLaunchEntries(win::HKEY_LOCAL_MACHINE, Wide(kMachineScope), options, &will_launch);
  settings.launch_items.insert(settings.launch_items.end(), machine.begin(), machine.end());
  settings.executable_will_launch_at_login = will_launch;
  return LaunchItemToV8(isolate, std::move(settings));
}

}  // namespace brivanel
