#include "platform/content/service_process_host.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <utility>

#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/observer_list.h"
#include "platform/base/task_runner.h"
#include "platform/content/child_process_host.h"
#include "platform/content/names.h"
#include "platform/content/service_process_internal.h"
#include "platform/content/trace_coordinator.h"
#include "platform/ipc/payload.h"

namespace platform::content {

// ---- child side ----

ServiceInstance::ServiceInstance() = default;
ServiceInstance::~ServiceInstance() = default;

void ServiceInstance::OnPipeGone() {
  if (pipe_gone_) return;
  pipe_gone_ = true;
  if (on_pipe_gone_) std::move(on_pipe_gone_).Run();
}

ServiceFactory::ServiceFactory() = default;
ServiceFactory::~ServiceFactory() = default;

void ServiceFactory::Add(std::string_view interface_name, ServiceCreator creator) {
  services[std::string(interface_name)] = std::move(creator);
}

namespace {
int g_service_process_exit_code = 0;
}  // namespace

void SetServiceProcessExitCode(int exit_code) { g_service_process_exit_code = exit_code; }

namespace internal {

int ServiceProcessExitCode() { return g_service_process_exit_code; }

ipc::Message EncodeBindMessage(uint64_t endpoint, std::string_view interface_name) {
  ipc::Message message;
  message.name = kBindServiceMessage;
  ipc::PutValue(&message.payload, endpoint);
  ipc::PutBytes(&message.payload, interface_name);
  return message;
}

bool DecodeBindMessage(const ipc::Message& message, uint64_t* endpoint,
                       std::string* interface_name) {
  if (message.name != kBindServiceMessage || !message.fds.empty()) return false;
  std::span<const uint8_t> in = message.payload;
  if (!ipc::GetValue(&in, endpoint) || !ipc::GetBytes(&in, interface_name) || !in.empty())
    return false;
  return *endpoint != ipc::kPrimaryEndpoint && *endpoint != 0;
}

void SetPipeGoneCallback(ServiceInstance* instance, base::OnceClosure callback) {
  if (instance->pipe_gone_) {
    std::move(callback).Run();
    return;
  }
  instance->on_pipe_gone_ = std::move(callback);
}

}  // namespace internal

// ---- browser side ----

ServiceProcessLaunchOptions::ServiceProcessLaunchOptions() = default;
ServiceProcessLaunchOptions::~ServiceProcessLaunchOptions() = default;
ServiceProcessLaunchOptions::ServiceProcessLaunchOptions(ServiceProcessLaunchOptions&&) noexcept =
    default;
ServiceProcessLaunchOptions& ServiceProcessLaunchOptions::operator=(
    ServiceProcessLaunchOptions&&) noexcept = default;

namespace {

// A running (or starting) service process: its host, the channel on the
// host's end and the channel's primary pipe, on which binds are sent.
struct LiveService {
  std::string interface_name;
  int pid = 0;
  std::unique_ptr<ChildProcessHost> host;
  std::shared_ptr<ipc::Channel> channel;
  std::unique_ptr<ipc::Endpoint> primary;
};

std::map<int, LiveService>& LiveServices() {
  static auto* services = new std::map<int, LiveService>();
  return *services;
}

base::ObserverList<ServiceProcessHostObserver>& Observers() {
  static auto* observers = new base::ObserverList<ServiceProcessHostObserver>();
  return *observers;
}

int NextLaunchId() {
  static int next = 0;
  return ++next;
}

void OnServiceProcessLaunched(int id, int pid) {
  auto it = LiveServices().find(id);
  if (it != LiveServices().end()) it->second.pid = pid;
}

void OnServiceProcessExited(int id, int exit_code) {
  auto it = LiveServices().find(id);
  if (it == LiveServices().end()) return;
  ServiceProcessInfo info{it->second.interface_name, id, it->second.pid};
  // Dropped before the observers run, so that none of them sees it as
  // running; the host goes later, since its exit callback is running.
  std::unique_ptr<ChildProcessHost> host = std::move(it->second.host);
  LiveServices().erase(it);
  base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE, std::move(host));
  for (ServiceProcessHostObserver& observer : Observers())
    observer.OnServiceProcessTerminated(info, exit_code);
}

// An end whose peer is gone at once: what a launch that cannot start
// returns.
std::unique_ptr<ipc::Endpoint> DisconnectedEndpoint() {
  auto [mine, other] = ipc::CreateMessagePipe();
  return std::move(mine);
}

}  // namespace

void ServiceProcessHost::AddObserver(ServiceProcessHostObserver* observer) {
  Observers().AddObserver(observer);
}

void ServiceProcessHost::RemoveObserver(ServiceProcessHostObserver* observer) {
  Observers().RemoveObserver(observer);
}

std::unique_ptr<ipc::Endpoint> ServiceProcessHost::Launch(std::string_view interface_name,
                                                          ServiceProcessLaunchOptions options,
                                                          int* id_out) {
  const int id = NextLaunchId();
  if (id_out) *id_out = id;
  LiveService& service = LiveServices()[id];
  service.interface_name = std::string(interface_name);

  ChildLaunchOptions launch;
  launch.metrics_name = std::string(interface_name);
  launch.name = std::move(options.display_name);
  launch.extra_arguments = std::move(options.extra_arguments);
  launch.current_directory = options.current_directory.value();
  launch.environment = std::move(options.environment);
  launch.clear_environment = options.clear_environment;
  if (options.stdout_fd.is_valid()) launch.fds.emplace_back(options.stdout_fd.release(), 1);
  if (options.stderr_fd.is_valid()) launch.fds.emplace_back(options.stderr_fd.release(), 2);
  auto [trace_agent, trace_agent_receiver] = ipc::CreateInterfacePipe<TraceAgent>();
  const int trace_agent_key = trace_agent ? TraceCoordinator::Get()->AddChild(std::move(trace_agent)) : 0;
  launch.launched = base::BindOnce(
      [](int id, base::OnceCallback<void(int)> launched, int trace_agent_key, int pid) {
        OnServiceProcessLaunched(id, pid);
        TraceCoordinator::Get()->SetChildPid(trace_agent_key, pid);
        if (launched) std::move(launched).Run(pid);
      },
      id, std::move(options.launched), trace_agent_key);

  // A service started while a trace records records from its start.
  base::CommandLine switches(base::CommandLine::NO_PROGRAM);
  TraceCoordinator::Get()->AppendSwitchesForChild(&switches);
  service.host = ChildProcessHost::Launch(kUtilityProcess, switches,
                                          base::BindOnce(&OnServiceProcessExited, id),
                                          std::move(launch));
  // The channel gets a descriptor of its own; the host closes its one
  // when it goes.
  if (service.host->channel() < 0) {
    // The host could not make the channel: it reports the end itself.
    return DisconnectedEndpoint();
  }
  int fd = fcntl(service.host->channel(), F_DUPFD_CLOEXEC, 3);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) service.channel = ipc::Channel::Create(ipc::ScopedFd(fd), /*initiator=*/true);
  if (!service.channel) {
    // Nothing can reach the child: it is reported ended now, and dropping
    // its host closes the channel, which ends it if it runs.
    LOG(ERROR) << "cannot open the channel of a " << interface_name << " service process";
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&OnServiceProcessExited, id, LaunchFailureExitCode(error)));
    return DisconnectedEndpoint();
  }
  service.primary = std::make_unique<ipc::Endpoint>(service.channel, ipc::kPrimaryEndpoint);
  const uint64_t endpoint = service.channel->AllocateEndpointId();
  auto remote = std::make_unique<ipc::Endpoint>(service.channel, endpoint);
  service.primary->Send(internal::EncodeBindMessage(endpoint, interface_name));
  if (trace_agent_receiver) {
    service.primary->Send(EncodeTraceAgentMessage(internal::kBindTraceAgentMessage,
                                                  std::move(trace_agent_receiver)));
  }
  return remote;
}

bool ServiceProcessHost::Terminate(int pid, int signal) {
  if (pid <= 0) return false;
  for (auto& [id, service] : LiveServices()) {
    if (service.pid == pid && service.host) return service.host->Terminate(signal);
  }
  return false;
}

std::vector<int> ServiceProcessHost::RunningPids() {
  std::vector<int> pids;
  for (const auto& [id, service] : LiveServices()) {
    if (service.pid != 0) pids.push_back(service.pid);
  }
  return pids;
}

void ServiceProcessHost::WaitForRunningToEnd(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The stop requests may still be queued on the channels.
  ipc::FlushPendingWritesBeforeExit(timeout_ms);
  // The hosts stay while this waits: their ends are seen on this thread.
  std::vector<pollfd> running;
  for (const auto& [id, service] : LiveServices()) {
    const int fd = service.host ? service.host->pidfd() : -1;
    if (fd >= 0) running.push_back({fd, POLLIN, 0});
  }
  while (!running.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const int ready = poll(running.data(), running.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    // A pidfd is readable once its process has ended.
    std::erase_if(running, [](const pollfd& entry) { return entry.revents != 0; });
  }
}

}  // namespace platform::content
