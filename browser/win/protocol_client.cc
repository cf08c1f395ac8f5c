/*
 * Registers, checks and removes the application as the per-user handler of a URL scheme, and asks
 * the shell which program answers for one. Setting, checking and removing each rebuild the launch
 * command from the script's arguments through GetProtocolLaunchCommand. The check and the removal
 * then compare it whole with the command in the registry, so a caller has to pass the same program
 * and arguments it registered with. Registration and removal both treat the registry first and the
 * desktop files last. The two lookups write nothing and read the association through
 * QueryProtocolAssociation.
 */
#include "browser/win/protocol_client.h"

#include <v8.h>

#include "browser/api/app/app_converters.h"
#include "browser/app_lifecycle.h"
#include "browser/file_icon_loader.h"
#include "browser/win/application_info.h"
#include "browser/win/registry_names.h"
#include "common/application_identity.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/pending_promise.h"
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

// The protocol goes into the path as it is, so the members check it with IsValidUrlScheme first; a
// backslash in it would name a deeper key.
std::u16string ProtocolKey(const std::u16string& protocol) {
  return Wide(kUserClassesPrefix) + protocol;
}

// For "foo" this gives Software\Classes\foo\shell\open\command.
std::u16string CommandKey(const std::u16string& protocol) {
  return ProtocolKey(protocol) + Wide(kProtocolShellKeyPiece) + Wide(kProtocolOpenCommandKeyPiece);
}

// The command registered for `protocol`, if any (open only, never create).
std::optional<std::u16string> RegisteredCommand(const std::u16string& protocol) {
  win::RegKey key;
  // A key that is missing and one that does not open with full access look alike to the callers:
  // no command is registered.
  if (key.Open(win::HKEY_CURRENT_USER, CommandKey(protocol), win::KEY_ALL_ACCESS) !=
      win::ERROR_SUCCESS)
    return std::nullopt;
  std::u16string command;
  if (key.ReadValue(u"", &command) != win::ERROR_SUCCESS) return std::nullopt;
  return command;
}

base::FilePath DesktopEntryFile(std::string_view scheme) {
  return win::UserApplicationsFolder().Append(ProtocolDesktopEntryId(scheme));
}

std::string MimeTypeOf(std::string_view scheme) {
  return std::string(kSchemeHandlerMimePrefix) + base::ToLowerASCII(scheme);
}

// The desktop entry of our registration and the user's default for the
// scheme, both written whole.
bool MirrorRegistration(const std::string& scheme, const ProtocolLaunchTarget& target) {
  // Quoting has two layers: each argument is quoted for the Exec line here, and the finished line
  // is escaped below as a desktop string. The URL's field code is added bare, because field codes
  // may not stand inside a quoted argument.
  std::string exec = win::QuoteDesktopExecArgument(target.program.value());
  for (const std::u16string& argument : target.arguments)
    exec += " " + win::QuoteDesktopExecArgument(base::UTF16ToUTF8(argument));
  exec += " ";
  exec += kDesktopUrlFieldCode;
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + win::EscapeDesktopString(GetApplicationName()) + "\n";
  entry += "Exec=" + win::EscapeDesktopString(exec) + "\n";
  entry += "NoDisplay=true\n";
  entry += "MimeType=" + MimeTypeOf(scheme) + ";\n";
  const base::FilePath file = DesktopEntryFile(scheme);
  // The chain stops at the first failure, so the default is not pointed at an entry that could not
  // be written.
  if (!base::CreateDirectory(file.DirName()) || !base::WriteFileAtomically(file, entry, 0644) ||
      !win::SetDefaultApplication(win::UserMimeAppsList(), MimeTypeOf(scheme),
                                  ProtocolDesktopEntryId(scheme))) {
    LOG(ERROR) << "the desktop cannot be told of the " << scheme << " handler";
    return false;
  }
  return true;
}

// Takes back what MirrorRegistration made; another program's default or
// entry stays.
void RemoveMirror(const std::string& scheme) {
  // Neither result is looked at: leftover desktop files do not turn a removal from the registry
  // into a failure.
  base::DeleteFile(DesktopEntryFile(scheme));
  win::RemoveDefaultApplication(win::UserMimeAppsList(), MimeTypeOf(scheme),
                                ProtocolDesktopEntryId(scheme));
}

}  // namespace

bool IsValidUrlScheme(std::string_view scheme) {
  if (scheme.empty() || !base::IsAsciiAlpha(scheme[0])) return false;
  // "web+foo" and "a1.b" pass; "1a", "a/b" and an empty text do not.
  for (char c : scheme) {
    if (!base::IsAsciiAlpha(c) && !base::IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

std::optional<std::u16string> BuildProtocolLaunchCommand(
    const base::FilePath& program, const std::vector<std::u16string>& arguments) {
  std::u16string command;
  if (!win::QuoteProgramForCommandLine(Wide(program.value()), &command)) return std::nullopt;
  for (const std::u16string& argument : arguments) {
    // No command line can carry a NUL.
    if (argument.find(u'\0') != std::u16string::npos) return std::nullopt;
    command += u" " + win::QuoteArgumentForCommandLine(argument);
  }
  // The URL argument is the closing piece from its third character on: " "%1" without its first
  // quote and the space leaves "%1" in its own quotes.
  command += u" " + Wide(kLaunchCommandUrlArgument);
  return command;
}

bool GetProtocolLaunchCommand(platform::binding::ScriptArguments* args,
                              ProtocolLaunchTarget* target) {
  v8::Local<v8::Value> value;
  base::FilePath program;
  // The conversion's outcome is not checked; an empty path afterwards is what selects the running
  // executable. The program is the first value taken and the list the second, so a script that
  // wants only arguments still has to fill the first place.
  if (args->TakeNext(&value)) ConvertToFilePath(args->isolate(), value, &program);
  if (program.empty() && !base::PathService::Get(base::FILE_EXE, &program)) return false;
  std::vector<std::u16string> arguments;
  if (args->TakeNext(&value)) V8ToWideStringList(args->isolate(), value, &arguments);
  std::optional<std::u16string> command = BuildProtocolLaunchCommand(program, arguments);
  if (!command) return false;
  // The target is filled only after the command could be built, so a false answer leaves the
  // caller's struct untouched.
  target->program = std::move(program);
  target->arguments = std::move(arguments);
  target->command = std::move(*command);
  return true;
}

std::u16string QueryProtocolAssociation(win::ASSOCSTR kind, const base::Url& url) {
  const std::u16string scheme = Wide(url.scheme());
  if (scheme.empty() || !IsValidUrlScheme(url.scheme())) return std::u16string();
  win::RegKey key;
  // Only a class key that opens and lacks the marker ends the query here. When the key does not
  // open, the shell is still asked.
  if (key.Open(win::HKEY_CLASSES_ROOT, scheme, win::KEY_QUERY_VALUE) == win::ERROR_SUCCESS &&
      !key.HasValue(Wide(kUrlProtocolValueName)))
    return std::u16string();
  std::u16string out(1024, u'\0');
  win::DWORD size = static_cast<win::DWORD>(out.size());
  if (win::AssocQueryStringW(win::ASSOCF_IS_PROTOCOL, kind, scheme.c_str(), nullptr, out.data(),
                             &size) != win::S_OK)
    return std::u16string();
  // The buffer keeps its 1024 units however short the answer is. Copying through c_str() ends the
  // text at the first NUL, so the callers' tests for an empty text work.
  return std::u16string(out.c_str());
}

// Lower-casing gives "Foo" and "foo" the same entry, just as registry key names ignore case.
std::string ProtocolDesktopEntryId(std::string_view scheme) {
  return win::DesktopFileIdFor(base::UTF16ToUTF8(GetAppUserModelId()) + "-" +
                               base::ToLowerASCII(scheme)) +
         std::string(kDesktopEntrySuffix);
}

// ---- The lifecycle's members ---------------------------------------------------------

bool AppLifecycle::SetAsDefaultProtocolClient(const std::string& protocol,
                                              platform::binding::ScriptArguments* args) {
  if (!IsValidUrlScheme(protocol)) return false;
  ProtocolLaunchTarget target;
  if (!GetProtocolLaunchCommand(args, &target)) return false;
  const std::u16string wide = Wide(protocol);
  win::RegKey key;
  // An empty value name means the key's default value, here "URL:foo" for "foo". The marker is
  // written without data, since its presence alone counts.
  if (key.Create(win::HKEY_CURRENT_USER, ProtocolKey(wide), win::KEY_ALL_ACCESS) !=
          win::ERROR_SUCCESS ||
      key.WriteValue(Wide(kUrlProtocolValueName), u"") != win::ERROR_SUCCESS ||
      key.WriteValue(u"", Wide(kProtocolDescriptionPrefix) + wide) != win::ERROR_SUCCESS)
    return false;
  win::RegKey command;
  if (command.Create(win::HKEY_CURRENT_USER, CommandKey(wide), win::KEY_ALL_ACCESS) !=
          win::ERROR_SUCCESS ||
      command.WriteValue(u"", target.command) != win::ERROR_SUCCESS)
    return false;
  // The registry part is complete by now, so false from here means that only the desktop files
  // could not be written.
  return MirrorRegistration(protocol, target);
}

bool AppLifecycle::IsDefaultProtocolClient(const std::string& protocol,
                                           platform::binding::ScriptArguments* args) {
  if (!IsValidUrlScheme(protocol)) return false;
  ProtocolLaunchTarget target;
  if (!GetProtocolLaunchCommand(args, &target)) return false;
  std::optional<std::u16string> registered = RegisteredCommand(Wide(protocol));
  // The match is exact, so a different argument, order or letter case answers false. The desktop
  // files are not consulted.
  return registered && *registered == target.command;
}

bool AppLifecycle::RemoveAsDefaultProtocolClient(const std::string& protocol,
                                                 platform::binding::ScriptArguments* args) {
  if (!IsValidUrlScheme(protocol)) return false;
  const std::u16string wide = Wide(protocol);
  win::RegKey classes;
  // The prefix without its last backslash: 16 of its 17 characters, "Software\Classes". The
  // deletions below name their keys relative to this one.
  if (classes.Open(win::HKEY_CURRENT_USER, Wide(kUserClassesPrefix.substr(0, kUserClassesPrefix.size() - 1)),
                   win::KEY_ALL_ACCESS) != win::ERROR_SUCCESS)
    return true;
  std::optional<std::u16string> registered = RegisteredCommand(wide);
  // Nothing of ours is registered.
  if (!registered) return true;
  ProtocolLaunchTarget target;
  // The arguments are read only once a command is known to be registered, so an unregistered
  // scheme answers true even with arguments that make no command.
  if (!GetProtocolLaunchCommand(args, &target)) return false;
  // Another program's registration stays as it is.
  if (*registered != target.command) return true;
  // Only the verbs' key goes at this point. The protocol's own key may hold other data and is
  // judged separately below.
  if (classes.DeleteKey(wide + Wide(kProtocolShellKeyPiece)) != win::ERROR_SUCCESS) return false;
  win::RegKey key;
  if (key.Open(win::HKEY_CURRENT_USER, ProtocolKey(wide), win::KEY_ALL_ACCESS) ==
      win::ERROR_SUCCESS) {
    key.DeleteValue(Wide(kUrlProtocolValueName));
    key.DeleteValue(u"");
    // A key that still holds values or subkeys is someone else's too.
    if (key.GetValueCount() == 0 && key.GetSubKeyCount() == 0) {
      // Windows keeps a deleted key until its last handle is closed, so this handle is given up
      // before the parent deletes the key.
      key.Close();
      classes.DeleteEmptyKey(wide);
    }
  }
  RemoveMirror(protocol);
  return true;
}

std::u16string AppLifecycle::GetApplicationNameForProtocol(const base::Url& url) {
  return QueryProtocolAssociation(win::ASSOCSTR_FRIENDLYAPPNAME, url);
}

v8::Local<v8::Promise> AppLifecycle::GetApplicationInfoForProtocol(v8::Isolate* isolate,
                                                                   const base::Url& url) {
  PendingPromise promise(isolate);
  // The handle is taken first because the promise itself is moved into the icon step, while the
  // caller still needs something to return.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  const std::u16string program = QueryProtocolAssociation(win::ASSOCSTR_EXECUTABLE, url);
  if (program.empty()) {
    promise.RejectWithErrorMessage(kProtocolNoApplicationError);
    return handle;
  }
  const std::u16string name = QueryProtocolAssociation(win::ASSOCSTR_FRIENDLYAPPNAME, url);
  if (name.empty()) {
    promise.RejectWithErrorMessage(kProtocolNoApplicationNameError);
    return handle;
  }
  // Made at the first lookup that gets this far and kept as a member, because the icon step
  // receives only a plain pointer to it.
  if (!protocol_icon_tracker_) protocol_icon_tracker_ = std::make_unique<IconLoadTracker>();
  ResolveApplicationInfoWithIcon(program, protocol_icon_tracker_.get(), name,
                                 QueryProtocolAssociation(win::ASSOCSTR_DEFAULTICON, url),
                                 std::move(promise));
  return handle;
}

}  // namespace brivanel
