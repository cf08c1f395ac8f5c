// Logging with severities, file and line, verbose levels, fatal errors that
// abort, and CHECK-style assertions that stay on in release builds.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace platform::base {

enum LogSeverity : int {
  LOG_VERBOSE = -1,
  LOG_INFO = 0,
  LOG_WARNING = 1,
  LOG_ERROR = 2,
  LOG_FATAL = 3,
};

// Messages below this severity are dropped. Default: LOG_INFO.
void SetMinLogLevel(int level);
int GetMinLogLevel();

// Verbose messages at or below this level are written. Default: 0 (none).
void SetVlogLevel(int level);
int GetVlogLevel();

// Where messages go. The default writes to standard error. A handler that
// returns true consumes the message. Fatal messages abort afterwards anyway.
using LogMessageHandler = bool (*)(int severity, const char* file, int line,
                                   std::string_view message);
void SetLogMessageHandler(LogMessageHandler handler);
LogMessageHandler GetLogMessageHandler();

const char* LogSeverityName(int severity);

// One message; written when destroyed. A fatal message aborts the process.
class LogMessage {
 public:
  LogMessage(const char* file, int line, int severity);
  // For CHECK failures: adds "Check failed: <condition>. ".
  LogMessage(const char* file, int line, const char* failed_condition);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  int severity_;
  std::ostringstream stream_;
};

// Swallows the stream expression in the disabled branch of the macros.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

bool ShouldLog(int severity);

}  // namespace platform::base

#define PLATFORM_LOG_STREAM(sev) \
  ::platform::base::LogMessage(__FILE__, __LINE__, ::platform::base::LOG_##sev).stream()

#define LOG(sev)                                                   \
  !::platform::base::ShouldLog(::platform::base::LOG_##sev)        \
      ? (void)0                                                    \
      : ::platform::base::LogMessageVoidify() & PLATFORM_LOG_STREAM(sev)

#define LOG_IF(sev, cond)                                                   \
  !((cond) && ::platform::base::ShouldLog(::platform::base::LOG_##sev))     \
      ? (void)0                                                             \
      : ::platform::base::LogMessageVoidify() & PLATFORM_LOG_STREAM(sev)

#define VLOG_IS_ON(level) ((level) <= ::platform::base::GetVlogLevel())
#define VLOG(level)                                                        \
  !VLOG_IS_ON(level) ? (void)0                                             \
                     : ::platform::base::LogMessageVoidify() &             \
                           ::platform::base::LogMessage(__FILE__, __LINE__, \
                                                        -(level))          \
                               .stream()

#define CHECK(cond)                                                   \
  (cond) ? (void)0                                                    \
         : ::platform::base::LogMessageVoidify() &                    \
               ::platform::base::LogMessage(__FILE__, __LINE__, #cond) \
                   .stream()

#define CHECK_OP_(a, op, b) CHECK((a)op(b)) << "(" << (a) << " vs. " << (b) << ") "
#define CHECK_EQ(a, b) CHECK_OP_(a, ==, b)
#define CHECK_NE(a, b) CHECK_OP_(a, !=, b)
#define CHECK_LT(a, b) CHECK_OP_(a, <, b)
#define CHECK_LE(a, b) CHECK_OP_(a, <=, b)
#define CHECK_GT(a, b) CHECK_OP_(a, >, b)
#define CHECK_GE(a, b) CHECK_OP_(a, >=, b)

#ifdef NDEBUG
#define DCHECK_IS_ON() 0
// The condition still compiles (so its variables count as used) but never
// runs, and neither does the message.
#define DCHECK(cond)                                                          \
  (true || (cond)) ? (void)0                                                  \
                   : ::platform::base::LogMessageVoidify() &                  \
                         ::platform::base::LogMessage(__FILE__, __LINE__, #cond) \
                             .stream()
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#else
#define DCHECK_IS_ON() 1
#define DCHECK(cond) CHECK(cond)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#endif

#define NOTREACHED() CHECK(false) << "Unreachable code reached. "
