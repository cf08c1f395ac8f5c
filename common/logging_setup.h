// The logging set-up of every process, from its command line and
// environment: whether to log, to standard error or to a file, from which
// severity on, into which file, and whether an old file is kept.
#pragma once

#include "platform/base/file_path.h"
#include "platform/content/logging_settings.h"

namespace platform::base {
class CommandLine;
}

namespace brivanel {

// The settings InitializeLogging applies. `pre_initialization` is set for
// the browser's first set-up (before its application has loaded) and clear
// otherwise.
platform::content::LoggingSettings ComputeLoggingSettings(
    const platform::base::CommandLine& command_line, bool pre_initialization);

// Applies ComputeLoggingSettings, the log-level switch and the line items.
// A log file that cannot be opened is reported (logging goes on to
// standard error); the process continues.
void InitializeLogging(const platform::base::CommandLine& command_line, bool pre_initialization);

// The log-file switch, else its variable, else the default file name in
// the log folder (path key 1000), else the bare default file name.
platform::base::FilePath ResolveLogFilePath(const platform::base::CommandLine& command_line);
// True when the log-file switch, or else its variable, names a file.
bool HasLogFileSetting(const platform::base::CommandLine& command_line);

}  // namespace brivanel
