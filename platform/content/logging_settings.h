// Where the process's log messages go, and how each line starts.
//
// InitLogging installs itself as the base library's log handler. Until it
// runs, messages go to standard error as the base library writes them. A
// fatal message always reaches standard error, whatever the destinations,
// so that a process never ends without saying why.
#pragma once

#include <cstdint>

#include "platform/base/file_path.h"

namespace platform::content {

enum LoggingDestination : uint32_t {
  LOG_NONE = 0,
  LOG_TO_FILE = 1 << 0,
  // The system debug log has no counterpart on Linux: the flag is kept and
  // nothing is written for it.
  LOG_TO_SYSTEM_DEBUG_LOG = 1 << 1,
  LOG_TO_STDERR = 1 << 2,
};

enum LogLockingState : int { LOCK_LOG_FILE = 0, DONT_LOCK_LOG_FILE = 1 };
enum OldFileDeletionState : int { DELETE_OLD_LOG_FILE = 0, APPEND_TO_OLD_LOG_FILE = 1 };

struct LoggingSettings {
  uint32_t logging_dest = LOG_TO_STDERR;
  base::FilePath log_file_path;
  // Locking serialises the lines of several processes writing one file.
  LogLockingState lock_log = LOCK_LOG_FILE;
  OldFileDeletionState delete_old = APPEND_TO_OLD_LOG_FILE;
};

// Replaces the settings of an earlier call. False when the log file cannot
// be opened: messages then go to standard error instead of the file (errno
// says why).
bool InitLogging(const LoggingSettings& settings);
// What each line starts with, besides the severity, file and line.
void SetLogItems(bool enable_process_id, bool enable_thread_id, bool enable_timestamp,
                 bool enable_tickcount);
// The settings in force (the defaults before InitLogging).
LoggingSettings GetLoggingSettings();
// Back to the base library's own handling (tests).
void ResetLoggingForTesting();

}  // namespace platform::content
