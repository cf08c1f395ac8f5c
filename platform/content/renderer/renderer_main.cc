/*
 * Builds the channel, isolate, thread and primary endpoint in that order and runs the task loop
 * until a frame pipe or the endpoint is disconnected. One handler on the endpoint sorts what
 * arrives: pings that want an answer, the trace agent, the frame pipes once, then interface
 * requests for frames. The inner block tears these objects down in reverse order before the last
 * writes are flushed.
 */
#include "platform/content/renderer/renderer_main.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/content/child_channel.h"
#include "platform/content/child_renderer.h"
#include "platform/content/names.h"
#include "platform/content/trace_coordinator.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/document_engine_internal.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/ipc/channel.h"

namespace platform::content {
namespace {

// How long an ending renderer waits for the browser to take what it sent.
constexpr int kExitFlushTimeoutMs = 2000;

}  // namespace

int RunRendererMain(const base::CommandLine& command_line, ContentRendererClient* client,
                    DocumentEngineFactory engines) {
  const int channel_fd = TakeChildChannel(command_line);
  if (channel_fd < 0) {
    LOG(ERROR) << "a " << kRendererProcess << " process needs a channel (--" << kChannelSwitch
               << "=<descriptor>)";
    return 1;
  }
  bool collect_on_ping = false;
#if BRIVANEL_TEST_HOOKS
  if (base::GetEnvVar(kEngineNoCodeCacheEnvVar)) engine_internal::SetEngineCodeCacheEnabled(false);
  collect_on_ping = base::GetEnvVar(kRendererCollectOnPingEnvVar).has_value();
#endif
  base::RunLoop run_loop;
  {
    std::shared_ptr<ipc::Channel> channel =
        ipc::Channel::Create(ipc::ScopedFd(channel_fd), /*initiator=*/false);
    if (!channel) return 1;
    // The thread is built on the isolate and so comes after it: at the block's end it is destroyed
    // while the isolate is still entered and locked.
    RendererIsolate isolate;
    RenderThread thread(isolate.isolate(), std::move(engines));
    thread.SetClient(client);
    if (client) client->RenderThreadReady();
    // A spare waits for its first page: its main world can be read out of
    // the snapshot now rather than when the page commits.
    if (command_line.HasSwitch(kSpareRendererSwitch))
      DocumentEngine::PrepareDocumentContext(isolate.isolate());
    ipc::Endpoint primary(channel, ipc::kPrimaryEndpoint);
    thread.SetInterfaceEndpoint(&primary);
    bool bound = false;
    primary.set_handler(base::BindRepeating(
        [](RenderThread* thread, bool* bound, bool collect_on_ping, base::RepeatingClosure quit,
           ipc::Message message, ipc::Responder responder) {
          // A message that wants an answer can only be a ping without payload or descriptors;
          // anything else is refused by returning false.
          if (responder.is_valid()) {
            if (message.name != kPingMessage || !message.payload.empty() || !message.fds.empty())
              return false;
            // Memory figures read after the answer count what is live,
            // not garbage V8 has yet to collect.
            if (collect_on_ping) thread->isolate()->LowMemoryNotification();
            ipc::Message reply;
            reply.name = kPingMessage;
            std::move(responder).Reply(std::move(reply));
            return true;
          }
          // Tested before `bound`, so the agent may arrive ahead of the frame pipes or after them.
          if (message.name == kTraceAgentMessage) {
            auto agent = DecodeTraceAgentMessage(kTraceAgentMessage, std::move(message));
            if (!agent) return false;
            BindTraceAgent(std::move(*agent));
            return true;
          }
          // Until Bind succeeds, a message that gets here must carry the frame pipes; from then on
          // it is read as an interface request. `quit` is the closure Bind runs when the browser's
          // end of either pipe goes.
          if (!*bound) {
            auto pipes = DecodeFramePipes(std::move(message));
            if (!pipes) return false;
            *bound = thread->Bind(std::move(pipes->first), std::move(pipes->second), quit);
            return *bound;
          }
          std::optional<FrameInterfaceRequest> request =
              DecodeFrameInterfaceRequest(std::move(message));
          if (!request) return false;
          thread->OnFrameInterfaceRequest(request->routing_id, std::move(request->name),
                                          request->associated, std::move(request->pipe));
          return true;
        },
        &thread, &bound, collect_on_ping, run_loop.QuitClosure()));
    // The browser is gone (or refused us): nothing more can come.
    primary.set_disconnect_handler(base::BindOnce(
        [](base::RepeatingClosure quit, int32_t, std::string) { quit.Run(); },
        run_loop.QuitClosure()));
    run_loop.Run();
    UnbindTraceAgent();
    // The endpoint is declared after the thread and so destroyed before it: the thread must not
    // hold the pointer through its own destruction.
    thread.SetInterfaceEndpoint(nullptr);
  }
  // Outside the block, so that anything sent during the teardown above is flushed too, within 2000
  // ms.
  ipc::FlushPendingWritesBeforeExit(kExitFlushTimeoutMs);
  return 0;
}

}  // namespace platform::content
