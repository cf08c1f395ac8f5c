/*
 * Runs a renderer in a child process and encodes the messages that pass between it and the
 * browser. Launch starts the process, opens an endpoint on a duplicate of its channel descriptor,
 * and sends the frame pipes and then the trace agent's pipe. From then on BindFrameInterface and
 * Ping send on that endpoint, while the child's requests arrive in OnPrimaryMessage and go to the
 * client. OnExited handles the end, whether the process ended or its channel could not be opened.
 * It sets exited_, which nothing clears, so one object covers one child.
 */
#include "platform/content/child_renderer.h"

#include <fcntl.h>

#include <cerrno>

#include <span>
#include <vector>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/content/browser_child_process_observer.h"
#include "platform/content/trace_coordinator.h"
#include "platform/content/child_process_host.h"
#include "platform/content/names.h"
#include "platform/content/out_of_memory.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ipc/message.h"
#include "platform/ipc/payload.h"

namespace platform::content {

// The two ends carry no tags, so their order is the format: DecodeFramePipes reads the receiver
// first and the remote second.
ipc::Message EncodeFramePipes(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host) {
  ipc::Message message;
  message.name = kFramePipesMessage;
  ipc::WriteInterfaceEnd(std::move(renderer), &message.payload, &message.fds);
  ipc::WriteInterfaceEnd(std::move(host), &message.payload, &message.fds);
  return message;
}

std::optional<std::pair<PendingReceiver<Renderer>, PendingRemote<RendererHost>>> DecodeFramePipes(
    ipc::Message message) {
  if (message.name != kFramePipesMessage) return std::nullopt;
  std::span<const uint8_t> payload(message.payload);
  // Carries the position in message.fds from the first read to the second, so that the host end
  // takes up where the renderer end stopped.
  size_t next_fd = 0;
  auto renderer =
      ipc::ReadInterfaceEnd<PendingReceiver<Renderer>>(&payload, &message.fds, &next_fd);
  if (!renderer) return std::nullopt;
  auto host = ipc::ReadInterfaceEnd<PendingRemote<RendererHost>>(&payload, &message.fds, &next_fd);
  if (!host || !payload.empty()) return std::nullopt;
  return std::make_pair(std::move(*renderer), std::move(*host));
}

// The layout is the routing id, the name, one flag byte and then the pipe.
// DecodeFrameInterfaceRequest reads them in this order, so the two change together.
ipc::Message EncodeFrameInterfaceRequest(int32_t routing_id, std::string_view name,
                                         bool associated, ipc::PipeHandle pipe) {
  ipc::Message message;
  message.name = kFrameInterfaceMessage;
  ipc::PutValue<int32_t>(&message.payload, routing_id);
  ipc::PutBytes(&message.payload, name);
  ipc::PutValue<uint8_t>(&message.payload, associated ? 1 : 0);
  ipc::WritePipeHandle(std::move(pipe), &message.payload, &message.fds);
  return message;
}

std::optional<FrameInterfaceRequest> DecodeFrameInterfaceRequest(ipc::Message message) {
  if (message.name != kFrameInterfaceMessage) return std::nullopt;
  std::span<const uint8_t> payload(message.payload);
  FrameInterfaceRequest request;
  uint8_t associated = 0;
  // The reads run left to right and use up the payload as they go. A routing id of 0 or below is
  // refused, and so is a flag byte of 2, which is not taken as true.
  if (!ipc::GetValue(&payload, &request.routing_id) || request.routing_id <= 0 ||
      !ipc::GetBytes(&payload, &request.name) || request.name.empty() ||
      !base::IsStringASCII(request.name) || !ipc::GetValue(&payload, &associated) ||
      associated > 1) {
    return std::nullopt;
  }
  request.associated = associated == 1;
  size_t next_fd = 0;
  std::optional<ipc::PipeHandle> pipe = ipc::ReadPipeHandle(&payload, &message.fds, &next_fd);
  // Leftovers refuse the message too: if the pipe used one descriptor and two came, next_fd is 1
  // and fds.size() is 2.
  if (!pipe || !pipe->is_valid() || !payload.empty() || next_fd != message.fds.size())
    return std::nullopt;
  request.pipe = std::move(*pipe);
  return request;
}

ChildRenderer::ChildRenderer(base::CommandLine page_switches)
    : switches_(std::move(page_switches)) {}

ChildRenderer::~ChildRenderer() = default;

RendererBackendFactory ChildRenderer::Factory(base::CommandLine page_switches) {
  // The callback is repeating and keeps its own switches, so each backend it makes starts from a
  // copy of the same set.
  return base::BindRepeating(
      [](const base::CommandLine& switches) -> std::unique_ptr<RendererBackend> {
        return std::make_unique<ChildRenderer>(switches);
      },
      std::move(page_switches));
}

void ChildRenderer::InstallAsDefaultBackend() {
  // The setter returns the factory it replaced. A non-null one was chosen earlier and is put
  // straight back, so the order of the two choices does not matter to it.
  RendererBackendFactory previous = RenderProcessHost::SetRendererBackendFactory(
      Factory(base::CommandLine(base::CommandLine::NO_PROGRAM)));
  if (previous) RenderProcessHost::SetRendererBackendFactory(std::move(previous));
}

void ChildRenderer::Launch(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
                           Client* client) {
  client_ = client;
  ChildLaunchOptions options;
  options.kill_after_host = base::TimeDelta::FromMilliseconds(kRendererEndGraceMs);
  // The pid may arrive when this object is gone or has seen the exit. It is then dropped, so that
  // the client does not hear of a ready renderer after its end.
  options.launched = base::BindOnce(
      [](base::WeakPtr<ChildRenderer> self, int pid) {
        if (!self || self->exited_) return;
        TraceCoordinator::Get()->SetChildPid(self->trace_agent_key_, pid);
        self->client_->OnRendererReady(pid);
      },
      weak_factory_.GetWeakPtr());
  // A renderer started while a trace records records from its start.
  base::CommandLine switches = switches_;
  // Added to a copy, so switches_ keeps just what the page asked for.
  TraceCoordinator::Get()->AppendSwitchesForChild(&switches);
  host_ = ChildProcessHost::Launch(
      kRendererProcess, switches,
      base::BindOnce(&ChildRenderer::OnExited, weak_factory_.GetWeakPtr()), std::move(options));
  // A channel that cannot be made leaves the host to report the end.
  if (host_->channel() < 0) return;
  // The channel object owns this duplicate and the host keeps its own descriptor. The lowest
  // number allowed is 3, clear of the standard streams, and close-on-exec keeps it out of programs
  // started later.
  const int fd = fcntl(host_->channel(), F_DUPFD_CLOEXEC, 3);
  // Saved at once, since later calls may overwrite errno. It stays 0 when the duplicate was made
  // but the channel was not.
  const int error = fd < 0 ? errno : 0;
  if (fd >= 0) channel_ = ipc::Channel::Create(ipc::ScopedFd(fd), /*initiator=*/true);
  if (!channel_) {
    // Nothing can reach the child: dropping its host closes the channel,
    // which ends it, and the end is reported from here.
    LOG(ERROR) << "cannot open the channel of a renderer process";
    host_.reset();
    // Posted rather than called, so the client is not called back from inside its own Launch. The
    // weak pointer drops the task if this object goes first.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        &ChildRenderer::OnExited, weak_factory_.GetWeakPtr(), LaunchFailureExitCode(error)));
    return;
  }
  primary_ = std::make_unique<ipc::Endpoint>(channel_, ipc::kPrimaryEndpoint);
  primary_->set_handler(
      base::BindRepeating(&ChildRenderer::OnPrimaryMessage, base::Unretained(this)));
  primary_->Send(EncodeFramePipes(std::move(renderer), std::move(host)));
  // The browser keeps the agent end and the child gets the receiver. If no pipe can be made, the
  // key stays 0 and the renderer runs without an agent.
  auto [agent, agent_receiver] = ipc::CreateInterfacePipe<TraceAgent>();
  if (agent) {
    primary_->Send(EncodeTraceAgentMessage(kTraceAgentMessage, std::move(agent_receiver)));
    trace_agent_key_ = TraceCoordinator::Get()->AddChild(std::move(agent));
  }
}

bool ChildRenderer::OnPrimaryMessage(ipc::Message message, ipc::Responder responder) {
  // Requests for an interface are one-way, so a message that expects a reply is refused before it
  // is decoded.
  if (responder.is_valid()) return false;
  std::optional<FrameInterfaceRequest> request = DecodeFrameInterfaceRequest(std::move(message));
  if (!request) return false;
  client_->OnFrameInterfaceRequest(request->routing_id, request->name, std::move(request->pipe));
  return true;
}

void ChildRenderer::Ping(base::OnceCallback<void(bool)> done) {
  // primary_ is null before Launch, and also after one that got no channel. The answer then comes
  // inside this call, not later.
  if (!primary_ || exited_) {
    std::move(done).Run(false);
    return;
  }
  ipc::Message ping;
  ping.name = kPingMessage;
  primary_->SendRequest(std::move(ping),
                        base::BindOnce(
                            [](base::OnceCallback<void(bool)> done,
                               std::optional<ipc::Message> reply) {
                              std::move(done).Run(reply.has_value());
                            },
                            std::move(done)));
}

void ChildRenderer::BindFrameInterface(int32_t routing_id, std::string name,
                                       ipc::PipeHandle pipe) {
  // Without a live child the request is dropped, and the pipe goes with the parameter.
  if (primary_ && !exited_) {
    primary_->Send(EncodeFrameInterfaceRequest(routing_id, name, /*associated=*/false,
                                               std::move(pipe)));
  }
}

void ChildRenderer::Kill(int signal) {
  if (host_ && !exited_) host_->Terminate(signal);
}

void ChildRenderer::OnExited(int exit_code) {
  // The host's report and the task posted by Launch both lead here; just the first one counts.
  if (exited_) return;
  exited_ = true;
  primary_.reset();
  channel_.reset();
  // A negative code means the process never started. The out-of-memory code is checked afterwards,
  // so it overrides the general mapping.
  base::TerminationStatus status = exit_code < 0 ? base::TerminationStatus::kLaunchFailed
                                                 : TerminationStatusFromExitCode(exit_code);
  if (exit_code == kOutOfMemoryExitCode) status = base::TerminationStatus::kOom;
  // Told last, with exited_ set and the endpoint gone, so a Ping made from inside this call is
  // answered false at once.
  client_->OnRendererExited(status, exit_code);
}

}  // namespace platform::content
