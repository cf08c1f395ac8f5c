// Crash reporting.
//
// Annotations are named texts that travel with a crash report. A report is
// written by the crashing process itself: StartCrashReporter installs
// handlers for the fatal signals that write the process's annotations into
// a text file in the crash-dump folder and then let the signal take its
// course. The handler only reads memory that annotations keep ready for it
// (no locks, no allocation), so annotations may be read at any moment, on
// any thread. Nothing is uploaded on this platform: the upload settings of
// the client are recorded, not used.
//
// A report file is named "<pid>.crash" and holds "key=value" lines: the
// client's product annotations, the process type the reporter was started
// for (kCrashReportProcessTypeKey, when not empty), "signal", then every
// annotation with a value.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"

namespace platform::base {
class CommandLine;
}

namespace platform::content {

// One annotation: a name and a value buffer that the annotation does not
// own; both must outlive the process's reporting (in practice: never be
// freed). An annotation joins the reports the first time it gets a value,
// and stays registered when cleared (it is then left out).
class CrashAnnotation {
 public:
  CrashAnnotation(const char* name, char* buffer, uint32_t capacity);
  CrashAnnotation(const CrashAnnotation&) = delete;
  CrashAnnotation& operator=(const CrashAnnotation&) = delete;

  // Copies at most capacity() bytes of `value`: the caller cuts texts on a
  // character boundary first. An empty value clears.
  void SetValue(std::string_view value);
  void Clear();

  const char* name() const { return name_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t size() const { return size_.load(std::memory_order_acquire); }
  std::string value() const;
  // The value's bytes; size() of them are valid.
  const char* data() const { return buffer_; }
  bool registered() const { return registered_.load(std::memory_order_acquire); }

  // The registered annotations, newest first. Safe from a signal handler.
  static CrashAnnotation* First();
  CrashAnnotation* next() const { return next_; }

 private:
  void Register();

  const char* const name_;
  char* const buffer_;
  const uint32_t capacity_;
  std::atomic<uint32_t> size_{0};
  std::atomic<bool> registered_{false};
  CrashAnnotation* next_ = nullptr;
};

// An annotation with a buffer of its own.
template <uint32_t Capacity>
class StringCrashAnnotation : public CrashAnnotation {
 public:
  explicit StringCrashAnnotation(const char* name) : CrashAnnotation(name, buffer_, Capacity) {}

 private:
  char buffer_[Capacity] = {};
};

// What the embedder tells the crash reporter.
class CrashReporterClient {
 public:
  virtual ~CrashReporterClient();

  virtual void GetProductNameAndVersion(std::string* product_name, std::string* version);
  // The folder reports go to; false when there is none.
  virtual bool GetCrashDumpLocation(base::FilePath* crash_dir);
  virtual bool GetCollectStatsConsent();
  // Reports are written but never offered for upload.
  virtual bool GetUploadsDisabled();
  virtual bool GetShouldRateLimitUploads();
  virtual bool GetShouldCompressUploads();
  virtual std::string GetUploadUrl();
  // Added to every report of this process.
  virtual void GetProcessSimpleAnnotations(std::map<std::string, std::string>* annotations);
  virtual bool EnableCrashReportingForProcess(const std::string& process_type);
};

void SetCrashReporterClient(CrashReporterClient* client);
CrashReporterClient* GetCrashReporterClient();

// Asks the client whether `process_type` reports crashes and, if so, where
// to, and installs the fatal-signal handlers (once per process). False when
// there is no client, reporting is off for the type or there is no folder.
bool StartCrashReporter(const std::string& process_type);
// The start a process asks for itself (the crash-reporter script module):
// the browser process reports whatever the client answers for its type;
// another process only when the client enables its type. Reports go to
// `database` (created when missing; the client's folder when empty).
// `executable` would name a handler program to start: none is started on
// this platform. Only the first successful start of a process counts.
bool StartCrashReporter(bool browser_process, const std::string& process_type,
                        const base::FilePath& database, const base::FilePath& executable);
// The process type of the running reporter; empty when not started.
std::string GetCrashReporterProcessType();
// The report folder of the running reporter; empty when not started.
base::FilePath GetCrashReportDirectory();

// On a fatal signal, writes the signal and a backtrace to standard error
// before the process ends (after any crash report).
void EnableInProcessStackDumping();

// The crash-handler process: serves the process that started it until its
// channel closes (reports are written by the crashing processes
// themselves). Returns the exit code.
int RunCrashHandlerMain(const base::CommandLine& command_line, const base::FilePath& database,
                        std::string_view process_type_switch, std::string_view user_data_switch);

}  // namespace platform::content
