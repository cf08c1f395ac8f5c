/*
 * Turns switches and environment variables into logging settings and applies them.
 * ComputeLoggingSettings only decides; InitializeLogging takes its result, sets the severity,
 * opens the log and chooses the line items. Whether a log file was named, as LogFileSetting finds
 * it, affects both the destination and the fate of an old file. So does pre_initialization, which
 * means the browser's first set-up and a later one can differ.
 */
#include "common/logging_setup.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "common/bindings/names.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/content/content_paths.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::base::CommandLine;
using platform::base::FilePath;

std::string LogFileSetting(const CommandLine& command_line) {
  std::string file = command_line.GetSwitchValue(kLogFileSwitch);
  // An empty switch counts as absent and gives way to the variable.
  if (file.empty()) file = platform::base::GetEnvVar(kLogFileEnvVar).value_or(std::string());
  return file;
}

}  // namespace

bool HasLogFileSetting(const CommandLine& command_line) {
  return !LogFileSetting(command_line).empty();
}

FilePath ResolveLogFilePath(const CommandLine& command_line) {
  std::string file = LogFileSetting(command_line);
  if (!file.empty()) return FilePath::FromUTF8Unsafe(file);
  FilePath folder;
  if (platform::base::PathService::Get(content::DIR_LOGS, &folder)) {
    return folder.Append(kDefaultLogFileName);
  }
  return FilePath(kDefaultLogFileName);
}

content::LoggingSettings ComputeLoggingSettings(const CommandLine& command_line,
                                                bool pre_initialization) {
  const std::string process_type =
      command_line.GetSwitchValueASCII(content::kProcessTypeSwitch);
  content::LoggingSettings settings;
  settings.logging_dest = content::LOG_NONE;

  std::optional<std::string> destination;
  if (command_line.HasSwitch(kEnableLoggingSwitch)) {
    destination = command_line.GetSwitchValue(kEnableLoggingSwitch);
  } else {
    // Being set is enough to turn logging on, even with an empty value; only when switch and
    // variable are both missing does the destination stay LOG_NONE.
    destination = platform::base::GetEnvVar(kEnableLoggingEnvVar);
  }
  const bool has_log_file = HasLogFileSetting(command_line);
  if (destination) {
    // A named file wins over whatever value the destination has. Without one, the file value is
    // honoured only after pre-initialisation; until then output goes to standard error and the
    // system debug log.
    if (has_log_file) {
      settings.logging_dest = content::LOG_TO_FILE;
    } else if (*destination == kLogToFileValue && !pre_initialization) {
      settings.logging_dest = content::LOG_TO_FILE;
    } else {
      settings.logging_dest = content::LOG_TO_STDERR | content::LOG_TO_SYSTEM_DEBUG_LOG;
    }
  }

  if (settings.logging_dest & content::LOG_TO_FILE) {
    settings.log_file_path = ResolveLogFilePath(command_line).NormalizePathSeparators();
    settings.lock_log = content::LOCK_LOG_FILE;
  } else {
    settings.lock_log = content::DONT_LOCK_LOG_FILE;
  }

  // A process with a type appends, so it does not wipe a file that other processes write to. The
  // browser starts afresh at its first set-up; later it appends to a named file, which keeps the
  // lines written since then.
  if (!process_type.empty()) {
    settings.delete_old = content::APPEND_TO_OLD_LOG_FILE;
  } else if (pre_initialization) {
    settings.delete_old = content::DELETE_OLD_LOG_FILE;
  } else {
    settings.delete_old =
        has_log_file ? content::APPEND_TO_OLD_LOG_FILE : content::DELETE_OLD_LOG_FILE;
  }
  return settings;
}

void InitializeLogging(const CommandLine& command_line, bool pre_initialization) {
  content::LoggingSettings settings = ComputeLoggingSettings(command_line, pre_initialization);

  // A minimum level already below 0 is left alone, whatever the switch says.
  if (command_line.HasSwitch(kLogLevelSwitch) && platform::base::GetMinLogLevel() >= 0) {
    std::string value = command_line.GetSwitchValueASCII(kLogLevelSwitch);
    int level = -1;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), level);
    // The whole value must be a number in range: "1x" stops before the end and is ignored, as is
    // an empty value.
    if (!value.empty() && error == std::errc() && end == value.data() + value.size() &&
        level >= platform::base::LOG_INFO && level <= platform::base::LOG_FATAL) {
      platform::base::SetMinLogLevel(level);
    }
  }

  if (!content::InitLogging(settings)) {
    // Saved at once, because building the log line may change errno.
    int error = errno;
    LOG(ERROR) << kLoggingSetupFailed << " " << settings.log_file_path << ": "
               << std::strerror(error) << " (" << error << ")";
  }
  content::SetLogItems(/*enable_process_id=*/true, /*enable_thread_id=*/false,
                       /*enable_timestamp=*/true, /*enable_tickcount=*/false);
}

}  // namespace brivanel
