// Recording a trace of every process.
//
// The browser's TraceCoordinator drives its own recorder and the recorder
// of each child through the child's trace agent (trace_agent.ipcdef): a
// renderer or utility process binds the agent at start (BindTraceAgent)
// and the browser adds its remote (AddChild). Children started while a
// recording runs are given its configuration on their command line. At the
// stop each child sends its events; the browser checks them, files them
// under the pid it knows the child by and writes one trace-event JSON file
// ({"traceEvents": [...]}). A child that does not answer in time is left
// out. UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/trace_agent.h"
#include "platform/content/tracing.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::ipc {
struct Message;
}

namespace platform::content {

// ---- child side ----

// The channel message that hands a child its agent's pipe. `name` is the
// message name the child's primary endpoint uses for it.
ipc::Message EncodeTraceAgentMessage(uint32_t name, ipc::PendingReceiver<TraceAgent> receiver);
// Nullopt unless the message is exactly that.
std::optional<ipc::PendingReceiver<TraceAgent>> DecodeTraceAgentMessage(uint32_t name,
                                                                        ipc::Message message);
// Serves the process's recorder on `receiver` for as long as the pipe
// lives (a later bind replaces an earlier one), until UnbindTraceAgent:
// called before the thread's loop goes, which the pipe's watch uses.
void BindTraceAgent(ipc::PendingReceiver<TraceAgent> receiver);
void UnbindTraceAgent();

// ---- browser side ----

class TraceCoordinator {
 public:
  static TraceCoordinator* Get();

  // How long a stop waits for the children's events.
  static constexpr int kChildAnswerTimeoutMs = 5000;
  // What one child may send at most: more is dropped as a whole.
  static constexpr size_t kMaxChildEventBytes = 96u * 1024 * 1024;

  // A child's agent, added as the child is launched (so that a recording
  // starting meanwhile reaches it); returns its key (0 when the end is
  // invalid). Its events are filed under the pid SetChildPid gives once the
  // child runs; those of a child that never ran are left out.
  int AddChild(ipc::PendingRemote<TraceAgent> agent);
  void SetChildPid(int key, int pid);
  // Gives a child about to start the running recording's configuration.
  void AppendSwitchesForChild(base::CommandLine* command_line) const;

  // Every category any live process has seen, sorted, each once.
  void GetCategories(base::OnceCallback<void(std::vector<std::string>)> done);
  // False, and nothing changes, while a recording runs. Otherwise every
  // process starts recording; `started` runs once all have answered.
  bool StartTracing(const TraceConfig& config, base::OnceClosure started);
  bool IsTracing() const { return config_.has_value(); }
  // False while not recording. Otherwise every process stops; the file is
  // written and `done` runs with whether it was.
  bool StopTracing(base::FilePath path, base::OnceCallback<void(bool written)> done);
  // The fullest buffer of any process and the events of all.
  void GetBufferUsage(base::OnceCallback<void(float percent_full, uint32_t events)> done);

  // For tests: how many children have an agent here.
  size_t child_count() const { return children_.size(); }

 private:
  TraceCoordinator();
  ~TraceCoordinator();

  struct Child {
    int pid = 0;
    ipc::Remote<TraceAgent> agent;
  };
  void RemoveChild(int key);

  std::map<int, Child> children_;
  int next_key_ = 1;
  std::optional<TraceConfig> config_;
  base::WeakPtrFactory<TraceCoordinator> weak_factory_{this};
};

// Builds the trace file's text from the browser's events and each child's
// (pid, events) answer. A child's answer counts only when it is a list of
// JSON objects; each of its events is filed under its pid. Exposed for
// tests.
std::string BuildTraceFile(const std::string& browser_events,
                           const std::vector<std::pair<int, std::string>>& child_events);

}  // namespace platform::content
