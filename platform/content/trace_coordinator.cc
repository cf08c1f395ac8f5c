/*
 * Runs one recording across processes: a child answers for its own recorder through an agent, and
 * the browser starts, queries and stops all of them together. Each request to the children shares
 * a state object whose pending count is one per child plus one for the caller, so the last step
 * runs with the last answer, or at once without children. A stop also has a time limit; whichever
 * comes first, the file is then built and written on the thread pool. What children send is
 * checked before it is used.
 */
#include "platform/content/trace_coordinator.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/base/time.h"
#include "platform/ipc/message.h"
#include "platform/ipc/payload.h"

namespace platform::content {
namespace {

// What a child may list: category names are short printable ASCII.
constexpr size_t kMaxChildCategories = 10000;
constexpr size_t kMaxCategoryLength = 256;

// Spaces, control characters, quotes and backslashes fail. So do bytes from 0x80 up: they are
// negative where char is signed and above 0x7E where it is not.
bool IsPlausibleCategory(const std::string& name) {
  if (name.empty() || name.size() > kMaxCategoryLength) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c > ' ' && c < 0x7F && c != '"' && c != '\\'; });
}

class Agent : public TraceAgent {
 public:
  void GetCategories(GetCategoriesCallback callback) override {
    std::move(callback).Run(TraceRecorder::Get()->Categories());
  }
  void StartTracing(std::string category_filter, std::string trace_options,
                    StartTracingCallback callback) override {
    std::move(callback).Run(
        TraceRecorder::Get()->Start(TraceConfig::FromStrings(category_filter, trace_options)));
  }
  void StopTracing(StopTracingCallback callback) override {
    std::string events = TraceRecorder::Get()->Stop();
    // The coordinator drops a bigger answer anyway. An empty one is sent in its place, so that the
    // stop still counts this child as answered and need not wait for the time limit.
    if (events.size() > TraceCoordinator::kMaxChildEventBytes) {
      LOG(ERROR) << "the trace of this process is too big to send (" << events.size()
                 << " bytes): left out";
      events.clear();
    }
    std::move(callback).Run(std::move(events));
  }
  void GetBufferUsage(GetBufferUsageCallback callback) override {
    TraceRecorder::BufferUsage usage = TraceRecorder::Get()->GetBufferUsage();
    std::move(callback).Run(usage.percent_full, usage.approximate_event_count);
  }
};

// The receiver keeps a pointer to the agent beside it, so the two live and stay in place together.
struct AgentBinding {
  Agent agent;
  ipc::Receiver<TraceAgent> receiver{&agent};
};

AgentBinding& TheAgentBinding() {
  static AgentBinding* binding = new AgentBinding();
  return *binding;
}

// Shared by the children's callbacks, the time limit's task and the write on the thread pool; the
// last of them to let go frees it.
struct StopState {
  int pending = 0;
  bool finished = false;
  base::FilePath path;
  std::string browser_events;
  std::vector<std::pair<int, std::string>> child_events;
  base::OnceCallback<void(bool)> done;
};

void FinishStop(std::shared_ptr<StopState> state) {
  // Both the last answer and the time limit come here; the first one wins. From then on the
  // children's callbacks leave the state alone, which lets the pool thread read the events without
  // a lock.
  if (state->finished) return;
  state->finished = true;
  base::ThreadPool::Get()->PostTaskAndReplyWithResult(
      base::BindOnce(
          [](std::shared_ptr<StopState> state) {
            const std::string text = BuildTraceFile(state->browser_events, state->child_events);
            return base::WriteFile(state->path, text);
          },
          state),
      base::BindOnce(
          [](std::shared_ptr<StopState> state, bool written) {
            if (!written) LOG(ERROR) << "cannot write the trace to " << state->path.value();
            std::move(state->done).Run(written);
          },
          state));
}

}  // namespace

// ---- child side ----

ipc::Message EncodeTraceAgentMessage(uint32_t name, ipc::PendingReceiver<TraceAgent> receiver) {
  ipc::Message message;
  message.name = name;
  ipc::WriteInterfaceEnd(std::move(receiver), &message.payload, &message.fds);
  return message;
}

std::optional<ipc::PendingReceiver<TraceAgent>> DecodeTraceAgentMessage(uint32_t name,
                                                                        ipc::Message message) {
  if (message.name != name) return std::nullopt;
  std::span<const uint8_t> payload(message.payload);
  size_t next_fd = 0;
  auto receiver =
      ipc::ReadInterfaceEnd<ipc::PendingReceiver<TraceAgent>>(&payload, &message.fds, &next_fd);
  // Bytes or descriptors left over after the one pipe end mean that this is not the message
  // expected, so it is refused whole.
  if (!receiver || !payload.empty() || next_fd != message.fds.size()) return std::nullopt;
  return receiver;
}

void BindTraceAgent(ipc::PendingReceiver<TraceAgent> receiver) {
  TheAgentBinding().receiver.Bind(std::move(receiver));
}

void UnbindTraceAgent() { TheAgentBinding().receiver.reset(); }

// ---- browser side ----

TraceCoordinator* TraceCoordinator::Get() {
  static TraceCoordinator* coordinator = new TraceCoordinator();
  return coordinator;
}

TraceCoordinator::TraceCoordinator() = default;
TraceCoordinator::~TraceCoordinator() = default;

int TraceCoordinator::AddChild(ipc::PendingRemote<TraceAgent> agent) {
  const int key = next_key_++;
  // The entry is made first so that the remote binds where it will stay. If the end is invalid the
  // entry goes again and its key is not reused; keys start at 1, which leaves 0 free to mean
  // failure.
  Child& child = children_[key];
  if (!child.agent.Bind(std::move(agent))) {
    children_.erase(key);
    return 0;
  }
  child.agent.set_disconnect_handler(
      base::BindOnce(&TraceCoordinator::RemoveChild, weak_factory_.GetWeakPtr(), key));
  return key;
}

void TraceCoordinator::SetChildPid(int key, int pid) {
  auto it = children_.find(key);
  // The child may have disconnected before its pid was known; its entry is then not made anew.
  if (it != children_.end() && pid > 0) it->second.pid = pid;
}

// Erasing the entry destroys the remote whose disconnect handler is running, hence the posted
// task. The weak pointer covers a coordinator gone before the task runs.
void TraceCoordinator::RemoveChild(int key) {
  // Not from inside the remote's own handler.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<TraceCoordinator> self, int key) {
        if (self) self->children_.erase(key);
      },
      weak_factory_.GetWeakPtr(), key));
}

void TraceCoordinator::AppendSwitchesForChild(base::CommandLine* command_line) const {
  if (config_) TraceRecorder::AppendStartupSwitch(*config_, command_line);
}

void TraceCoordinator::GetCategories(base::OnceCallback<void(std::vector<std::string>)> done) {
  struct State {
    int pending = 0;
    std::set<std::string> categories;
    base::OnceCallback<void(std::vector<std::string>)> done;
  };
  auto state = std::make_shared<State>();
  state->done = std::move(done);
  for (std::string& name : TraceRecorder::Get()->Categories())
    state->categories.insert(std::move(name));
  auto finish = [](std::shared_ptr<State> state) {
    if (!state->done) return;
    std::move(state->done).Run({state->categories.begin(), state->categories.end()});
  };
  // The extra one is the caller's own share, given up after the loop. With two children the count
  // goes from 3 to 2 there and reaches 0 with the second answer; a callback run inside the loop
  // cannot finish early.
  state->pending = static_cast<int>(children_.size()) + 1;
  for (auto& [key, child] : children_) {
    child.agent->GetCategories(base::BindOnce(
        [](std::shared_ptr<State> state, void (*finish)(std::shared_ptr<State>),
           std::vector<std::string> names) {
          // Too long a list is ignored as a whole, but the child still counts as answered.
          if (names.size() <= kMaxChildCategories) {
            for (std::string& name : names) {
              if (IsPlausibleCategory(name)) state->categories.insert(std::move(name));
            }
          }
          if (--state->pending == 0) finish(state);
        },
        state, +finish));
  }
  if (--state->pending == 0) finish(state);
}

bool TraceCoordinator::StartTracing(const TraceConfig& config, base::OnceClosure started) {
  // The recorder can refuse even without a configuration here, when it was already started some
  // other way; no child has been asked by then.
  if (config_ || !TraceRecorder::Get()->Start(config)) return false;
  // Set before the children are asked: a child launched from here on gets the configuration on its
  // command line.
  config_ = config;
  struct State {
    int pending = 0;
    base::OnceClosure started;
  };
  auto state = std::make_shared<State>();
  state->started = std::move(started);
  state->pending = static_cast<int>(children_.size()) + 1;
  const std::string filter = config.ToCategoryFilterString();
  const std::string options = config.ToTraceOptionsString();
  for (auto& [key, child] : children_) {
    // The child's yes or no is not looked at: one that already records answers false and counts
    // like the others.
    child.agent->StartTracing(filter, options,
                              base::BindOnce(
                                  [](std::shared_ptr<State> state, bool) {
                                    if (--state->pending == 0) std::move(state->started).Run();
                                  },
                                  state));
  }
  if (--state->pending == 0) std::move(state->started).Run();
  return true;
}

bool TraceCoordinator::StopTracing(base::FilePath path, base::OnceCallback<void(bool)> done) {
  if (!config_) return false;
  // Cleared first, so that a second stop returns false and children launched from now on are not
  // told to record.
  config_.reset();
  auto state = std::make_shared<StopState>();
  state->path = std::move(path);
  state->done = std::move(done);
  state->browser_events = TraceRecorder::Get()->Stop();
  state->pending = static_cast<int>(children_.size()) + 1;
  for (auto& [key, child] : children_) {
    // The pid is copied into the callback now. A child still without one has pid 0, and its events
    // are left out when they come.
    child.agent->StopTracing(base::BindOnce(
        [](std::shared_ptr<StopState> state, int pid, std::string events) {
          // The time limit has passed and the pool may be reading the list, so a late answer must
          // not touch it.
          if (state->finished) return;
          if (pid > 0 && !events.empty() && events.size() <= kMaxChildEventBytes)
            state->child_events.emplace_back(pid, std::move(events));
          if (--state->pending == 0) FinishStop(state);
        },
        state, child.pid));
  }
  if (--state->pending == 0) {
    FinishStop(state);
  } else {
    // The task is not cancelled when all answer in time; it then finds the state finished and does
    // nothing.
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        base::BindOnce(&FinishStop, state),
        base::TimeDelta::FromMilliseconds(kChildAnswerTimeoutMs));
  }
  return true;
}

void TraceCoordinator::GetBufferUsage(base::OnceCallback<void(float, uint32_t)> done) {
  struct State {
    int pending = 0;
    float percent_full = 0;
    uint64_t events = 0;
    base::OnceCallback<void(float, uint32_t)> done;
  };
  auto state = std::make_shared<State>();
  state->done = std::move(done);
  const TraceRecorder::BufferUsage own = TraceRecorder::Get()->GetBufferUsage();
  state->percent_full = own.percent_full;
  state->events = own.approximate_event_count;
  auto finish = [](std::shared_ptr<State> state) {
    std::move(state->done).Run(
        state->percent_full,
        static_cast<uint32_t>(std::min<uint64_t>(state->events, UINT32_MAX)));
  };
  state->pending = static_cast<int>(children_.size()) + 1;
  for (auto& [key, child] : children_) {
    child.agent->GetBufferUsage(base::BindOnce(
        [](std::shared_ptr<State> state, void (*finish)(std::shared_ptr<State>), double percent,
           uint32_t events) {
          // A child's word on its buffer is only a number between 0 and 1.
          if (percent >= 0 && percent <= 1)
            state->percent_full = std::max(state->percent_full, static_cast<float>(percent));
          // Each child adds at most one full buffer, however large its number. The sum is kept in
          // 64 bits and cut to UINT32_MAX only when reported, so it cannot wrap round to a small
          // count.
          state->events += std::min<uint64_t>(events, TraceRecorder::Capacity());
          if (--state->pending == 0) finish(state);
        },
        state, +finish));
  }
  if (--state->pending == 0) finish(state);
}

std::string BuildTraceFile(const std::string& browser_events,
                           const std::vector<std::pair<int, std::string>>& child_events) {
  std::string text = "{\"traceEvents\":[";
  // The browser's own events go in as they are; only the children's are parsed and written again.
  text += browser_events;
  bool any = !browser_events.empty();
  for (const auto& [pid, events] : child_events) {
    // An answer is objects joined by commas without brackets, so they are added to make it a list.
    // Text that closes the bracket early fails to parse here and cannot break the file.
    std::optional<base::Value> list = base::JSONReader::ReadValue("[" + events + "]");
    if (!list || !list->is_list()) {
      LOG(ERROR) << "the trace events of process " << pid << " are no JSON list: left out";
      continue;
    }
    for (base::Value& event : list->GetList()) {
      if (!event.is_dict()) continue;
      // Replaces whatever pid the child wrote, so its events cannot appear under another process.
      event.GetDict().Set("pid", pid);
      std::string json;
      if (!base::JSONWriter::WriteWithOptions(
              event, base::JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION, &json))
        continue;
      // Events may be skipped, so the comma depends on what has been written, not on the position
      // in the list.
      if (any) text += ',';
      text += json;
      any = true;
    }
  }
  text += "]}\n";
  return text;
}

}  // namespace platform::content
