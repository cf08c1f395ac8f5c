// The application as the program the system starts for URLs of a scheme:
// the per-user registration (HKCU\Software\Classes\<scheme>), its launch
// command, the association queries, and the desktop entry and
// mimeapps.list default that mirror the registration on the desktop.
// The lifecycle's protocol members (app_lifecycle.h) are built on these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/binding/arguments.h"
#include "platform/win/registry.h"

namespace brivanel {

// A scheme's syntax: a letter, then letters, digits, '+', '-' or '.'.
// Nothing else may become part of a registry path.
bool IsValidUrlScheme(std::string_view scheme);

// What a registration starts: the program and its arguments, and the
// command line that says so.
struct ProtocolLaunchTarget {
  platform::base::FilePath program;
  std::vector<std::u16string> arguments;
  std::u16string command;
};

// The quoted program, each argument quoted by the command-line rules, and
// the URL placeholder last. Nothing for a program that cannot be quoted (it
// holds a double quote) or an argument with a NUL.
std::optional<std::u16string> BuildProtocolLaunchCommand(
    const platform::base::FilePath& program, const std::vector<std::u16string>& arguments);

// Reads the optional program path (a string; absent, null or empty: the
// running executable) and argument list from `args`. False when there is
// no program or it cannot be quoted.
bool GetProtocolLaunchCommand(platform::binding::ScriptArguments* args,
                              ProtocolLaunchTarget* target);

// One association string (ASSOCSTR_*) of the URL's scheme; empty when the
// scheme's class key lacks the URL-protocol marker, when nothing answers,
// or when the answer does not fit 1024 characters. A scheme the classes
// lack entirely is answered by the desktop's default handler.
std::u16string QueryProtocolAssociation(platform::win::ASSOCSTR kind,
                                        const platform::base::Url& url);

// The desktop entry that mirrors our registration of `scheme`:
// "<user model id>-<scheme>.desktop", made a valid desktop file id.
std::string ProtocolDesktopEntryId(std::string_view scheme);

}  // namespace brivanel
