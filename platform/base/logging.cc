/*
 * Holds the process-wide logging settings and sends each finished message to its destination. A
 * LogMessage collects text in its stream, and its destructor offers the result to the installed
 * handler, writes it to standard error unless consumed, and aborts if it is fatal. The settings
 * are atomics, so threads may change them while others log.
 */
#include "platform/base/logging.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::base {
namespace {

std::atomic<int> g_min_level{LOG_INFO};
std::atomic<int> g_vlog_level{0};
std::atomic<LogMessageHandler> g_handler{nullptr};
// Held just for the write and flush, so lines from different threads do not mix; formatting
// happens before it is taken.
std::mutex g_write_mutex;

const char* BaseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

}  // namespace

void SetMinLogLevel(int level) { g_min_level = level; }
int GetMinLogLevel() { return g_min_level; }
void SetVlogLevel(int level) { g_vlog_level = level; }
int GetVlogLevel() { return g_vlog_level; }
void SetLogMessageHandler(LogMessageHandler handler) { g_handler = handler; }
LogMessageHandler GetLogMessageHandler() { return g_handler; }

bool ShouldLog(int severity) {
  // Fatal messages ignore the minimum, because the abort happens in the message's destructor and a
  // filtered message would not be built.
  return severity >= LOG_FATAL || severity >= g_min_level.load();
}

const char* LogSeverityName(int severity) {
  switch (severity) {
    case LOG_INFO: return "INFO";
    case LOG_WARNING: return "WARNING";
    case LOG_ERROR: return "ERROR";
    case LOG_FATAL: return "FATAL";
    default: return severity < 0 ? "VERBOSE" : "UNKNOWN";
  }
}

LogMessage::LogMessage(const char* file, int line, int severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, const char* failed_condition)
    : file_(file), line_(line), severity_(LOG_FATAL) {
  stream_ << "Check failed: " << failed_condition << ". ";
}

LogMessage::~LogMessage() {
  std::string message = stream_.str();
  LogMessageHandler handler = g_handler.load();
  bool consumed = handler && handler(severity_, file_, line_, message);
  if (!consumed) {
    std::string line;
    line.reserve(message.size() + 64);
    line += '[';
    line += std::to_string(getpid());
    line += ':';
    // Verbose levels arrive negated: VLOG(2) has severity -2 and is labelled "VERBOSE2".
    line += LogSeverityName(severity_ < 0 ? LOG_VERBOSE : severity_);
    if (severity_ < 0) line += std::to_string(-severity_);
    line += ':';
    line += BaseName(file_);
    line += '(';
    line += std::to_string(line_);
    line += ")] ";
    line += message;
    line += '\n';
    std::lock_guard<std::mutex> lock(g_write_mutex);
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
  }
  // Comes last so that the message is out first, and applies even when the handler consumed it.
  if (severity_ >= LOG_FATAL) std::abort();
}

}  // namespace platform::base
