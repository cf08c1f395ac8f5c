// A renderer in a child process of its own: this executable with the
// renderer process type, the switches every child gets (the browser
// client's among them) and the page's preference switches. The frame
// pipes go to it in the first message on its channel's primary endpoint;
// the child binds them and answers on them. UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/command_line.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/render_process_host.h"

namespace platform::ipc {
class Channel;
class Endpoint;
struct Message;
}  // namespace platform::ipc

namespace platform::content {

class ChildProcessHost;

// The message that hands the child its frame pipes.
inline constexpr uint32_t kFramePipesMessage = 1;
// Later messages on the same endpoint, either way: a frame's request for
// an interface of the other side's frame (the browser asking a renderer
// frame, or a renderer frame asking its browser-side host).
inline constexpr uint32_t kFrameInterfaceMessage = 2;
// A request from the browser that the renderer's main thread answers at
// once with an empty reply: a round trip of its channel.
inline constexpr uint32_t kPingMessage = 3;
// The browser hands the renderer its trace agent's pipe
// (trace_coordinator.h).
inline constexpr uint32_t kTraceAgentMessage = 4;

// How long a renderer whose host went may take to end by itself before it
// is killed. A sound one ends within tens of milliseconds of its channel
// closing; one stuck in page script never would.
inline constexpr int kRendererEndGraceMs = 300;

ipc::Message EncodeFramePipes(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host);
// The child's side; nullopt for a message that does not hold both ends.
std::optional<std::pair<PendingReceiver<Renderer>, PendingRemote<RendererHost>>> DecodeFramePipes(
    ipc::Message message);

struct FrameInterfaceRequest {
  int32_t routing_id = 0;
  std::string name;
  // Asked through the frame's associated registry.
  bool associated = false;
  ipc::PipeHandle pipe;
};
ipc::Message EncodeFrameInterfaceRequest(int32_t routing_id, std::string_view name,
                                         bool associated, ipc::PipeHandle pipe);
// Nullopt unless the message is exactly one request: a positive routing
// id, a non-empty ASCII name, a flag and a valid pipe.
std::optional<FrameInterfaceRequest> DecodeFrameInterfaceRequest(ipc::Message message);

class ChildRenderer : public RendererBackend {
 public:
  // `page_switches`: the page's preferences as switches (their program is
  // ignored).
  explicit ChildRenderer(base::CommandLine page_switches);
  ~ChildRenderer() override;

  // Backends for RenderProcessHost::SetRendererBackendFactory.
  static RendererBackendFactory Factory(base::CommandLine page_switches);
  // Makes renderer children the backend of every renderer unless a backend
  // factory was already chosen (tests choose theirs first).
  static void InstallAsDefaultBackend();

  void Launch(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
              Client* client) override;
  void Kill(int signal) override;
  void BindFrameInterface(int32_t routing_id, std::string name, ipc::PipeHandle pipe) override;
  void Ping(base::OnceCallback<void(bool)> done) override;

 private:
  void OnExited(int exit_code);
  bool OnPrimaryMessage(ipc::Message message, ipc::Responder responder);

  base::CommandLine switches_;
  Client* client_ = nullptr;
  std::unique_ptr<ChildProcessHost> host_;
  std::shared_ptr<ipc::Channel> channel_;
  std::unique_ptr<ipc::Endpoint> primary_;
  // The child's trace agent at the coordinator (0: none).
  int trace_agent_key_ = 0;
  bool exited_ = false;
  base::WeakPtrFactory<ChildRenderer> weak_factory_{this};
};

}  // namespace platform::content
