#include "platform/content/tracing.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace platform::content {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ThreadTracer::TracedThread> threads;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

}  // namespace

ThreadTracer::ThreadTracer(std::string_view name)
    : thread_id_(static_cast<int>(syscall(SYS_gettid))) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.threads.push_back({thread_id_, std::string(name)});
}

ThreadTracer::~ThreadTracer() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = std::find_if(registry.threads.begin(), registry.threads.end(),
                         [&](const TracedThread& t) { return t.thread_id == thread_id_; });
  if (it != registry.threads.end()) registry.threads.erase(it);
}

std::vector<ThreadTracer::TracedThread> ThreadTracer::GetTracedThreads() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.threads;
}

}  // namespace platform::content
