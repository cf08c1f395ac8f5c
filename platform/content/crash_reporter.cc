/*
 * Leaves a text report, a stack dump on stderr, or both when a fatal signal arrives.
 * StartCrashReporter asks the registered client for its settings and fills g_reporter before it
 * installs the handler, which then only formats and writes prepared data. Annotations join a
 * lock-free list when first given a value and can change until the crash. Each handler remembers
 * what was installed before it and passes the signal on, so the two kinds can be stacked in either
 * order.
 */
#include "platform/content/crash_reporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"
#include "platform/content/child_channel.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// Head of the annotation list. Nodes are pushed and not unlinked here, so an annotation that has
// held a value must stay alive while a crash can still be reported.
std::atomic<CrashAnnotation*> g_first_annotation{nullptr};
CrashReporterClient* g_client = nullptr;

// Everything the report writer needs, prepared before any crash: the
// signal handler may neither allocate nor lock.
struct ReporterState {
  char directory[PATH_MAX] = {};
  char process_type[256] = {};
  // Finished "key=value" lines, written out as they are. product_length counts the bytes used;
  // there is no terminator.
  char product_lines[8192] = {};
  size_t product_length = 0;
  // Indexed by signal number, hence NSIG entries although few are used.
  struct sigaction previous[NSIG] = {};
};
ReporterState g_reporter;
std::atomic<bool> g_reporter_started{false};

// Kept apart from g_reporter.previous so that each handler has its own predecessor. If stack
// dumping is enabled first and the reporter second, a crash writes the report, then the dump, then
// meets whatever was there before both.
struct sigaction g_before_stack_dump[NSIG] = {};

// ---- Signal-safe output -------------------------------------------------------

void SafeWrite(int fd, const char* data, size_t length) {
  // write may take only part of the data, so the loop advances and tries again. An interrupted
  // call is repeated; another error, or no progress, drops the rest silently.
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void SafeWriteText(int fd, const char* text) { SafeWrite(fd, text, strlen(text)); }

// Decimal digits of `value` into `out` (at least 12 bytes); the length.
size_t FormatUnsigned(unsigned long value, char* out) {
  char digits[24];
  size_t n = 0;
  // The digits come out lowest first, so 305 is collected as 5, 0, 3 and reversed below. Testing
  // after the step makes 0 give "0" rather than nothing.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

// A value with its line structure kept: "\" and line breaks are escaped.
void SafeWriteEscaped(int fd, const char* data, size_t length) {
  char chunk[256];
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    // An escape needs two bytes, so the chunk is flushed unless two are free: at 254 used the next
    // character still fits, at 255 it is written out first.
    if (used + 2 > sizeof(chunk)) {
      SafeWrite(fd, chunk, used);
      used = 0;
    }
    char c = data[i];
    if (c == '\\' || c == '\n' || c == '\r') {
      chunk[used++] = '\\';
      chunk[used++] = c == '\\' ? '\\' : (c == '\n' ? 'n' : 'r');
    } else {
      chunk[used++] = c;
    }
  }
  SafeWrite(fd, chunk, used);
}

// Creates one file per process, named after its pid: process 4321 writes "4321.crash" in the
// report directory. If the path or the file can't be had, it returns and the signal is still
// passed on.
void WriteReport(int signal) {
  char path[PATH_MAX + 32];
  size_t length = strlen(g_reporter.directory);
  // The 32 bytes cover the slash, the pid, the suffix and the terminator.
  if (length == 0 || length + 32 > sizeof(path)) return;
  memcpy(path, g_reporter.directory, length);
  path[length++] = '/';
  length += FormatUnsigned(static_cast<unsigned long>(getpid()), path + length);
  // Seven bytes: the six characters and the terminating null.
  memcpy(path + length, ".crash", 7);
  // O_EXCL refuses an existing file, so an earlier report under the same pid is kept and no new
  // one is written.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  SafeWrite(fd, g_reporter.product_lines, g_reporter.product_length);
  char number[24];
  SafeWriteText(fd, "signal=");
  SafeWrite(fd, number, FormatUnsigned(static_cast<unsigned long>(signal), number));
  SafeWriteText(fd, "\n");
  for (CrashAnnotation* a = CrashAnnotation::First(); a; a = a->next()) {
    // Read once, so the test and the write below use the same length even if another thread
    // changes the value.
    uint32_t size = a->size();
    if (size == 0) continue;
    SafeWriteText(fd, a->name());
    SafeWriteText(fd, "=");
    SafeWriteEscaped(fd, a->data(), size);
    SafeWriteText(fd, "\n");
  }
  fsync(fd);
  close(fd);
}

// Hands the signal on to what was installed before (or the default
// action). The signal is blocked while its handler runs, so the raised one
// is delivered once this handler returns.
void PassOn(int signal, const struct sigaction& previous) {
  // The old action must be back before the raise, or the signal would return to the handler that
  // is passing it on.
  sigaction(signal, &previous, nullptr);
  raise(signal);
}

void ReportSignalHandler(int signal, siginfo_t*, void*) {
  WriteReport(signal);
  PassOn(signal, g_reporter.previous[signal]);
}

void StackDumpSignalHandler(int signal, siginfo_t*, void*) {
  char number[24];
  SafeWrite(STDERR_FILENO, kStackDumpSignalText.data(), kStackDumpSignalText.size());
  SafeWrite(STDERR_FILENO, number, FormatUnsigned(static_cast<unsigned long>(signal), number));
  SafeWriteText(STDERR_FILENO, "\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  // Writes straight to the descriptor; backtrace_symbols would allocate its result.
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  PassOn(signal, g_before_stack_dump[signal]);
}

// `previous` needs NSIG entries. Install each handler once only: a second call would save the
// handler as its own predecessor, and PassOn would then raise into it again and again. The callers
// guard this with a flag and a once_flag.
void InstallHandler(void (*handler)(int, siginfo_t*, void*), struct sigaction* previous) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, &previous[signal]);
}

// A stack of its own for the handlers, so that a stack overflow can still
// be reported.
void EnsureAlternateStack() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, because the kernel keeps using the address after this function returns. sigaltstack
    // applies to the calling thread.
    alignas(16) static char memory[64 * 1024];
    stack_t stack = {};
    stack.ss_size = sizeof(memory);
    stack.ss_sp = memory;
    sigaltstack(&stack, nullptr);
  });
}

void AppendLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  for (char c : value) {
    if (c == '\\') line += "\\\\";
    else if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else line += c;
  }
  line += '\n';
  // A line that doesn't fit is left out whole, never cut. With 8180 bytes used, a 13-byte line is
  // dropped while a later 12-byte one still fits exactly.
  if (g_reporter.product_length + line.size() > sizeof(g_reporter.product_lines)) return;
  memcpy(g_reporter.product_lines + g_reporter.product_length, line.data(), line.size());
  g_reporter.product_length += line.size();
}

}  // namespace

// ---- Annotations ----------------------------------------------------------------

CrashAnnotation::CrashAnnotation(const char* name, char* buffer, uint32_t capacity)
    : name_(name), buffer_(buffer), capacity_(capacity) {}

// Copies at most capacity_ bytes, so "abcdef" in a buffer of four becomes "abcd". The cut is by
// bytes and may split a multi-byte character.
void CrashAnnotation::SetValue(std::string_view value) {
  if (value.empty()) {
    Clear();
    return;
  }
  uint32_t length = static_cast<uint32_t>(std::min<size_t>(value.size(), capacity_));
  // A reader sees either no value or whole bytes of a value, never more
  // bytes than were written.
  size_.store(0, std::memory_order_release);
  memcpy(buffer_, value.data(), length);
  size_.store(length, std::memory_order_release);
  // The exchange lets just one call register the annotation; linking it twice would turn the list
  // into a loop. The value is already in place when the node becomes visible.
  if (!registered_.exchange(true, std::memory_order_acq_rel)) Register();
}

// The annotation stays in the list; WriteReport skips it while its size is 0.
void CrashAnnotation::Clear() { size_.store(0, std::memory_order_release); }

std::string CrashAnnotation::value() const { return std::string(buffer_, size()); }

void CrashAnnotation::Register() {
  CrashAnnotation* head = g_first_annotation.load(std::memory_order_acquire);
  do {
    // next_ is set before the exchange publishes the node, so a handler walking the list at that
    // moment sees a complete chain. A failed exchange reloads head and the link is redone.
    next_ = head;
  } while (!g_first_annotation.compare_exchange_weak(head, this, std::memory_order_acq_rel,
                                                     std::memory_order_acquire));
}

CrashAnnotation* CrashAnnotation::First() {
  return g_first_annotation.load(std::memory_order_acquire);
}

// ---- The client -------------------------------------------------------------------

CrashReporterClient::~CrashReporterClient() = default;
void CrashReporterClient::GetProductNameAndVersion(std::string* product_name,
                                                   std::string* version) {
  product_name->clear();
  version->clear();
}
// With this default, StartCrashReporter fails unless its caller names a database folder.
bool CrashReporterClient::GetCrashDumpLocation(base::FilePath*) { return false; }
bool CrashReporterClient::GetCollectStatsConsent() { return false; }
bool CrashReporterClient::GetUploadsDisabled() { return true; }
bool CrashReporterClient::GetShouldRateLimitUploads() { return true; }
bool CrashReporterClient::GetShouldCompressUploads() { return true; }
std::string CrashReporterClient::GetUploadUrl() { return {}; }
void CrashReporterClient::GetProcessSimpleAnnotations(std::map<std::string, std::string>*) {}
bool CrashReporterClient::EnableCrashReportingForProcess(const std::string&) { return false; }

// Keeps the bare pointer, without ownership. Set it before StartCrashReporter, which returns false
// without a client.
void SetCrashReporterClient(CrashReporterClient* client) { g_client = client; }
CrashReporterClient* GetCrashReporterClient() { return g_client; }

bool StartCrashReporter(const std::string& process_type) {
  return StartCrashReporter(false, process_type, base::FilePath(), base::FilePath());
}

// Returns true if reporting is running, including when an earlier call started it. The browser
// process skips the client's per-process consent; other processes need it.
bool StartCrashReporter(bool browser_process, const std::string& process_type,
                        const base::FilePath& database, const base::FilePath&) {
  if (g_reporter_started.load()) return true;
  CrashReporterClient* client = g_client;
  if (!client) return false;
  if (!browser_process && !client->EnableCrashReportingForProcess(process_type)) return false;
  base::FilePath directory = database;
  // A given database folder wins, and the client is asked only when it is empty. The size tests
  // use >= to leave room for the terminator, so a process type may have at most 255 characters.
  if ((directory.empty() && !client->GetCrashDumpLocation(&directory)) || directory.empty() ||
      directory.value().size() >= sizeof(g_reporter.directory) ||
      process_type.size() >= sizeof(g_reporter.process_type) ||
      !base::CreatePrivateDirectory(directory)) {
    return false;
  }
  // Set only after the checks, so a failed start can be tried again. Of several callers arriving
  // here together, one goes on to fill g_reporter.
  if (g_reporter_started.exchange(true)) return true;
  memcpy(g_reporter.directory, directory.value().c_str(), directory.value().size() + 1);
  memcpy(g_reporter.process_type, process_type.c_str(), process_type.size() + 1);
  std::map<std::string, std::string> annotations;
  client->GetProcessSimpleAnnotations(&annotations);
  for (const auto& [key, value] : annotations) AppendLine(key, value);
  if (!process_type.empty()) AppendLine(kCrashReportProcessTypeKey, process_type);
  EnsureAlternateStack();
  // Comes last because the handler may run from here on and reads what the lines above prepared.
  InstallHandler(&ReportSignalHandler, g_reporter.previous);
  return true;
}

std::string GetCrashReporterProcessType() {
  return g_reporter_started.load() ? std::string(g_reporter.process_type) : std::string();
}

base::FilePath GetCrashReportDirectory() {
  return g_reporter_started.load() ? base::FilePath(g_reporter.directory) : base::FilePath();
}

void EnableInProcessStackDumping() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The first backtrace() loads what it needs; do that now rather than
    // inside a signal handler.
    void* frame;
    backtrace(&frame, 1);
    EnsureAlternateStack();
    InstallHandler(&StackDumpSignalHandler, g_before_stack_dump);
  });
}

// Stays until the channel closes and answers 0 with or without one.
int RunCrashHandlerMain(const base::CommandLine& command_line, const base::FilePath& database,
                        std::string_view, std::string_view) {
  if (!database.empty()) base::CreatePrivateDirectory(database);
  int channel = TakeChildChannel(command_line);
  if (channel < 0) return 0;
  WaitForChannelClose(channel);
  return 0;
}

}  // namespace platform::content
