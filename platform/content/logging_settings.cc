/*
 * Turns each log message into one line and writes it to the destinations in force. InitLogging
 * opens the file and then installs HandleMessage, which formats through FormatLine and writes
 * through WriteAll. One mutex covers the settings, the descriptor and the writing, so lines from
 * different threads do not mix. The line items are kept apart from the settings: SetLogItems works
 * before or after InitLogging, and neither InitLogging nor ResetLoggingForTesting changes them.
 */
#include "platform/content/logging_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/logging.h"

namespace platform::content {
namespace {

struct State {
  std::mutex mutex;
  LoggingSettings settings;
  // -1 while no log file is open.
  int fd = -1;
  bool process_id = true;
  bool thread_id = false;
  bool timestamp = true;
  bool tickcount = false;
};

State& TheState() {
  // Never destroyed, so a message logged while the process exits still finds its mutex.
  static State* state = new State();
  return *state;
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text; the loop goes on from `done`, and a signal that
    // interrupts it costs no more than another try.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Any other failure gives up on the rest, so a full disk cannot keep the loop spinning under
    // the caller's lock.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// "/src/a/b.cc" gives "b.cc", a name without a slash is returned whole, and null gives "". The
// result points into `file`.
const char* BaseName(const char* file) {
  const char* slash = file ? std::strrchr(file, '/') : nullptr;
  return slash ? slash + 1 : (file ? file : "");
}

// "[pid:tid:MMDD/HHMMSS.mmm:ticks:SEVERITY:file(line)] message\n", with the
// items that are switched on.
std::string FormatLine(const State& state, int severity, const char* file, int line,
                       std::string_view message) {
  std::string out = "[";
  if (state.process_id) out += std::to_string(getpid()) + ":";
  if (state.thread_id) out += std::to_string(static_cast<long>(syscall(SYS_gettid))) + ":";
  if (state.timestamp) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char buffer[64];
    // tm_mon counts from 0, hence the + 1. The 5th of March at 14:07:09 and 42 ms gives
    // "0305/140709.042:".
    std::snprintf(buffer, sizeof(buffer), "%02d%02d/%02d%02d%02d.%03d:", local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_nsec / 1000000));
    out += buffer;
  }
  if (state.tickcount) {
    struct timespec ticks;
    clock_gettime(CLOCK_MONOTONIC, &ticks);
    // Whole milliseconds of the monotonic clock, which setting the wall clock does not move: 12 s
    // and 345678901 ns give 12345.
    out += std::to_string(ticks.tv_sec * 1000 + ticks.tv_nsec / 1000000) + ":";
  }
  // Negative severities are verbose levels: -2 prints the name of LOG_VERBOSE followed by 2.
  out += base::LogSeverityName(severity < 0 ? base::LOG_VERBOSE : severity);
  if (severity < 0) out += std::to_string(-severity);
  out += ":";
  out += BaseName(file);
  out += "(" + std::to_string(line) + ")] ";
  out.append(message);
  out += '\n';
  return out;
}

bool HandleMessage(int severity, const char* file, int line, std::string_view message) {
  State& state = TheState();
  // Not recursive: nothing called while it is held may log, or the message would come back here on
  // the same thread.
  std::lock_guard<std::mutex> lock(state.mutex);
  std::string text = FormatLine(state, severity, file, line, message);
  bool to_stderr = state.settings.logging_dest & LOG_TO_STDERR;
  if ((state.settings.logging_dest & LOG_TO_FILE) && state.fd >= 0) {
    // The mutex orders this process's threads, flock the other processes. If the lock cannot be
    // taken the line is written without it, and only a lock that was taken is released.
    bool locked = state.settings.lock_log == LOCK_LOG_FILE && flock(state.fd, LOCK_EX) == 0;
    WriteAll(state.fd, text);
    if (locked) flock(state.fd, LOCK_UN);
  }
  if (to_stderr || severity >= base::LOG_FATAL) WriteAll(STDERR_FILENO, text);
  return true;
}

}  // namespace

bool InitLogging(const LoggingSettings& settings) {
  State& state = TheState();
  bool ok = true;
  int saved_errno = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.fd >= 0) close(state.fd);
    state.fd = -1;
    state.settings = settings;
    if (settings.logging_dest & LOG_TO_FILE) {
      // O_APPEND puts each write at the current end of the file, even when other processes write
      // there too; O_CLOEXEC keeps the descriptor out of executed programs.
      int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
      if (settings.delete_old == DELETE_OLD_LOG_FILE) flags |= O_TRUNC;
      // A log may tell what the user did: the user's alone when we make it.
      state.fd = open(settings.log_file_path.value().c_str(), flags, 0600);
      if (state.fd < 0) {
        // Kept at once, since the calls that follow may change errno.
        saved_errno = errno;
        ok = false;
        // Logging was asked for: keep it visible rather than lose it.
        state.settings.logging_dest = (settings.logging_dest & ~LOG_TO_FILE) | LOG_TO_STDERR;
      }
    }
  }
  base::SetLogMessageHandler(&HandleMessage);
  // 0 after success, otherwise the error of the failed open.
  errno = saved_errno;
  return ok;
}

void SetLogItems(bool enable_process_id, bool enable_thread_id, bool enable_timestamp,
                 bool enable_tickcount) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.process_id = enable_process_id;
  state.thread_id = enable_thread_id;
  state.timestamp = enable_timestamp;
  state.tickcount = enable_tickcount;
}

LoggingSettings GetLoggingSettings() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // After a failed open this is not what InitLogging was given: LOG_TO_FILE alone reads back as
  // LOG_TO_STDERR.
  return state.settings;
}

void ResetLoggingForTesting() {
  // The handler goes first, so that new messages stop coming here before the file is closed.
  base::SetLogMessageHandler(nullptr);
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.fd >= 0) close(state.fd);
  state.fd = -1;
  state.settings = LoggingSettings();
}

}  // namespace platform::content
