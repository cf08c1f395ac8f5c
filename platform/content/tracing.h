// Tracing: the process's trace recorder and the configurations it takes.
//
// Every process kind has one TraceRecorder. It is the tracing controller
// Node.js's platform is created with, so V8's and Node.js's own events
// record into it beside ours (trace_event.h); it remembers every category
// group any code of the process asked about, which is where the category
// list comes from. Recording is started and stopped by the browser for
// every process (trace_coordinator.h); a child's events travel to the
// browser when the recording stops, as JSON event objects.
//
// Threads are registered by name (ThreadTracer) so that the trace can name
// them; threads nobody registered keep their kernel name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/values.h"

namespace v8 {
class TracingController;
}

namespace platform::base {
class CommandLine;
}

namespace platform::content {

class ThreadTracer {
 public:
  // Registers the calling thread under `name`.
  explicit ThreadTracer(std::string_view name);
  ~ThreadTracer();
  ThreadTracer(const ThreadTracer&) = delete;
  ThreadTracer& operator=(const ThreadTracer&) = delete;

  struct TracedThread {
    int thread_id;
    std::string name;
  };
  static std::vector<TracedThread> GetTracedThreads();

 private:
  const int thread_id_;
};

enum class TraceRecordMode {
  kRecordUntilFull,
  kRecordContinuously,
  kRecordAsMuchAsPossible,
  kTraceToConsole,
};

// Which categories record, and how. Filters are comma lists of category
// patterns ('*' matches any run of characters); a leading '-' excludes.
// With no included pattern every category records except the excluded
// ones; categories named "disabled-by-default-..." record only when an
// included pattern names them (a pattern beginning with that prefix).
class TraceConfig {
 public:
  // Every category that is not disabled by default, until the buffer is
  // full.
  TraceConfig();
  ~TraceConfig();
  TraceConfig(const TraceConfig&);
  TraceConfig& operator=(const TraceConfig&);

  // The string form: a category filter and trace options (a comma list of
  // "record-until-full", "record-continuously",
  // "record-as-much-as-possible", "trace-to-console"; "enable-systrace"
  // and "enable-argument-filter" are accepted and change nothing here;
  // other words are ignored).
  static TraceConfig FromStrings(std::string_view category_filter, std::string_view options);
  // The dictionary form: "included_categories" and "excluded_categories"
  // (lists of patterns) and "record_mode" (one of the words above);
  // absent or mistyped entries keep their defaults.
  static TraceConfig FromDict(const base::Value::Dict& dict);

  bool IsCategoryGroupEnabled(std::string_view group) const;
  TraceRecordMode record_mode() const { return record_mode_; }

  std::string ToCategoryFilterString() const;
  std::string ToTraceOptionsString() const;

 private:
  bool IsCategoryEnabled(std::string_view category) const;

  std::vector<std::string> included_;
  std::vector<std::string> excluded_;
  TraceRecordMode record_mode_ = TraceRecordMode::kRecordUntilFull;
};

class TraceRecorder {
 public:
  // The process's recorder, made on first use; it lives as long as the
  // process (V8's platform holds on to it).
  static TraceRecorder* Get();

  // What Node.js's platform is created with.
  v8::TracingController* controller();

  // False (and nothing changes) while a recording runs.
  bool Start(const TraceConfig& config);
  bool IsRecording() const;
  // Ends the recording: the events recorded since the start and the names
  // of the process and its threads, as JSON objects joined by commas
  // (empty when nothing was recorded). Empty while not recording.
  std::string Stop();

  // Every category this process has seen, each once.
  std::vector<std::string> Categories();

  struct BufferUsage {
    float percent_full = 0;
    uint32_t approximate_event_count = 0;
  };
  BufferUsage GetBufferUsage();

  // The name the trace gives this process ("Browser", "Renderer", ...).
  void SetProcessLabel(std::string_view label);

  // A child started while the browser records gets the recording's
  // configuration on its command line: it starts recording before any
  // script runs. Both ends read and write kTraceStartupSwitch.
  static void AppendStartupSwitch(const TraceConfig& config, base::CommandLine* command_line);
  void StartFromCommandLine(const base::CommandLine& command_line);

  // How many events a recording holds at most.
  static size_t Capacity();

  class Impl;

 private:
  TraceRecorder();
  ~TraceRecorder();
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::content
