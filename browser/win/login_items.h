// Login items: the run entries the system starts when the user logs in
// (HKCU and HKLM ...\CurrentVersion\Run) with their approval state
// (...\Explorer\StartupApproved\Run), and the autostart desktop entry that
// mirrors the application's own entry. The lifecycle's login-item members
// (app_lifecycle.h) are built on these.
#pragma once

#include <string>
#include <vector>

#include "common/records/startup_entry_settings.h"
#include "platform/win/registry.h"

namespace brivanel {

// The run value text for `*path` (empty: the running executable, written
// back into `*path`) and `arguments`: the program quoted, each argument
// quoted by the command-line rules, one separator between them. False
// when there is no program, it cannot be quoted or an argument holds a NUL.
bool BuildStartupValueText(std::u16string* path, const std::vector<std::u16string>& arguments,
                           std::u16string* text);
// The text earlier versions wrote: program and arguments joined by the
// separator, unquoted. Read as the application's own entry too.
std::u16string BuildLegacyStartupValueText(const std::u16string& path,
                                           const std::vector<std::u16string>& arguments);

// The run entries of `root`'s run key that start the program of `options`
// (its path; empty: the running executable), compared without regard to
// case; each with its positional arguments and approval state. Sets
// `*will_launch` when one of them is enabled.
std::vector<StartupLaunchEntry> ReadStartupLaunchEntries(platform::win::HKEY root,
                                                         const std::u16string& scope,
                                                         const StartupEntrySettings& options,
                                                         bool* will_launch);

// Whether approval data (as read, at most the read size) means enabled.
bool IsStartupApprovalEnabled(const std::vector<uint8_t>& data);

// The autostart entry of the run value `name`: <config home>/autostart/
// <name as a desktop file id>.desktop.
std::string AutostartEntryFileName(const std::u16string& name);

}  // namespace brivanel
