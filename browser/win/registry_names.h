// Fixed texts of the application's registrations with the system: the
// default protocol client (its registry layout, launch command and
// errors) and login items (their run and approval keys), with the desktop
// files that mirror them.
#pragma once

#include <string_view>

namespace brivanel {

// ---- The default protocol client ------------------------------------------

// Below HKEY_CURRENT_USER: the user's class registrations.
inline constexpr std::string_view kUserClassesPrefix = "Software\\Classes\\";
static_assert(kUserClassesPrefix.size() == 17 && kUserClassesPrefix.back() == '\\');
// The value whose presence makes a class key a URL protocol.
inline constexpr std::string_view kUrlProtocolValueName = "URL Protocol";
static_assert(kUrlProtocolValueName.size() == 12);
// The protocol key's default value: this prefix and the protocol.
inline constexpr std::string_view kProtocolDescriptionPrefix = "URL:";
// Protocol + this: the key of the protocol's verbs, deleted on removal.
inline constexpr std::string_view kProtocolShellKeyPiece = "\\shell";
static_assert(kProtocolShellKeyPiece.size() == 6);
// From the verbs' key to the key whose default value is the command.
inline constexpr std::string_view kProtocolOpenCommandKeyPiece = "\\open\\command";
static_assert(kProtocolOpenCommandKeyPiece.size() == 13);
// The launch command: the quoted program, each argument quoted by the
// command-line rules, and last the URL the shell puts in for the
// placeholder. Without arguments: `"<program>" "%1"`.
inline constexpr std::string_view kLaunchCommandOpening = "\"";
static_assert(kLaunchCommandOpening.size() == 1);
inline constexpr std::string_view kLaunchCommandJoint = "\" \"";
static_assert(kLaunchCommandJoint.size() == 3);
inline constexpr std::string_view kLaunchCommandClosing = "\" \"%1\"";
static_assert(kLaunchCommandClosing.size() == 6);
// The placeholder argument, the closing piece less the program's quote.
inline constexpr std::string_view kLaunchCommandUrlArgument = kLaunchCommandClosing.substr(2);

// Rejections of the application information of a protocol.
inline constexpr std::string_view kProtocolNoApplicationError =
    "No application is registered for the scheme";
static_assert(kProtocolNoApplicationError.size() == 43);
inline constexpr std::string_view kProtocolNoApplicationNameError =
    "The registered application has no name";
static_assert(kProtocolNoApplicationNameError.size() == 38);
// (An icon that cannot be had rejects with kFileIconNotFoundError, the file
// icons' own text: browser/names.h.)
// The keys of the application information, in the order of a found icon.
inline constexpr std::string_view kApplicationInfoIconKey = "icon";
inline constexpr std::string_view kApplicationInfoNameKey = "name";
inline constexpr std::string_view kApplicationInfoPathKey = "path";

// The desktop's side: a desktop entry per protocol, named
// "<user model id>-<scheme>.desktop", whose MIME type is this prefix and
// the lower-cased scheme.
inline constexpr std::string_view kSchemeHandlerMimePrefix = "x-scheme-handler/";
inline constexpr std::string_view kDesktopEntrySuffix = ".desktop";
// The Exec field code that stands for the URL.
inline constexpr std::string_view kDesktopUrlFieldCode = "%u";

// ---- Login items ---------------------------------------------------------------

// Below HKEY_CURRENT_USER (scope "user") and HKEY_LOCAL_MACHINE (scope
// "machine"): the programs the system starts at login, and their approval.
inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
static_assert(kRunKeyPath.size() == 45);
inline constexpr std::string_view kStartupApprovedKeyPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
static_assert(kStartupApprovedKeyPath.size() == 70);
inline constexpr std::string_view kUserScope = "user";
static_assert(kUserScope.size() == 4);
inline constexpr std::string_view kMachineScope = "machine";
// Between the program and the arguments of a run value.
inline constexpr char kRunValueSeparator = ' ';
// The approval value that switches an entry off: this byte, then zeros.
inline constexpr unsigned char kStartupDisabledByte = 3;
inline constexpr size_t kStartupApprovalValueSize = 12;
// Approval values are read into this much room; a longer one reads as
// enabled.
inline constexpr size_t kStartupApprovalReadSize = 24;
// The leading byte that, alone, means enabled.
inline constexpr unsigned char kStartupEnabledByte = 2;
// An autostart entry that is switched off carries this line.
inline constexpr std::string_view kAutostartHiddenLine = "Hidden=true";

}  // namespace brivanel
