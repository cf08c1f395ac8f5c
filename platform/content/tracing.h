// Tracing of named threads.
//
// There is no trace recorder on this platform: a tracer only registers its
// thread (kernel thread id and name) for as long as it lives, so that the
// threads a process traces can be listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace platform::content
