/*
 * Runs a child process that hosts services on request. Bind messages arrive on the channel's
 * primary endpoint; each names a service and an endpoint, and the matching factory entry turns
 * these into an instance kept in a list. When an instance's pipe goes, a posted task destroys it,
 * and the run loop quits once the list is empty. Losing the primary endpoint quits too. Teardown
 * is ordered: trace agent, server with its instances, flush, then exit code.
 */
#include "platform/content/utility_main.h"

#include <list>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/content/child_channel.h"
#include "platform/content/names.h"
#include "platform/content/service_process_host.h"
#include "platform/content/service_process_internal.h"
#include "platform/content/trace_coordinator.h"
#include "platform/ipc/channel.h"

namespace platform::content {
namespace {

// How long an ending process waits for a peer to take what it sent.
constexpr int kExitFlushTimeoutMs = 10000;

class UtilityServer {
 public:
  UtilityServer(ServiceFactory* services, base::RepeatingClosure quit)
      : services_(services), quit_(std::move(quit)) {}

  ~UtilityServer() {
    // Newest first, as they were made.
    while (!instances_.empty()) instances_.pop_back();
  }

  bool Start(int channel_fd) {
    channel_ = ipc::Channel::Create(ipc::ScopedFd(channel_fd), /*initiator=*/false);
    if (!channel_) return false;
    primary_ = std::make_unique<ipc::Endpoint>(channel_, ipc::kPrimaryEndpoint);
    // Unretained holds here because the server owns the endpoint that keeps these callbacks.
    primary_->set_handler(base::BindRepeating(&UtilityServer::OnPrimaryMessage,
                                              base::Unretained(this)));
    // The browser is gone: nothing more can be asked of this process.
    primary_->set_disconnect_handler(base::BindOnce(
        [](UtilityServer* server, int32_t, std::string) { server->quit_.Run(); },
        base::Unretained(this)));
    return true;
  }

 private:
  // Returns false only for a message that does not decode. An unknown service name is logged and
  // counts as handled, so one bad name leaves the other services running.
  bool OnPrimaryMessage(ipc::Message message, ipc::Responder) {
    if (message.name == internal::kBindTraceAgentMessage) {
      // Not a service: the process does not wait on it to end.
      auto agent = DecodeTraceAgentMessage(internal::kBindTraceAgentMessage, std::move(message));
      if (!agent) return false;
      BindTraceAgent(std::move(*agent));
      return true;
    }
    uint64_t endpoint = 0;
    std::string name;
    if (!internal::DecodeBindMessage(message, &endpoint, &name)) return false;
    auto receiver = std::make_unique<ipc::Endpoint>(channel_, endpoint);
    auto it = services_->services.find(name);
    if (it == services_->services.end()) {
      LOG(ERROR) << "no service " << name << " in this process";
      return true;  // the receiver closes as it goes
    }
    std::unique_ptr<ServiceInstance> instance = it->second.Run(std::move(receiver));
    // A factory may return no instance. Nothing is then listed or counted, so that bind neither
    // keeps the process running nor ends it.
    if (!instance) return true;
    ServiceInstance* raw = instance.get();
    instances_.push_back(std::move(instance));
    ++served_;
    internal::SetPipeGoneCallback(
        raw, base::BindOnce(&UtilityServer::OnInstancePipeGone, weak_factory_.GetWeakPtr(), raw));
    return true;
  }

  void OnInstancePipeGone(ServiceInstance* instance) {
    // Destroyed after the task that noticed, which may still be inside
    // the instance.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&UtilityServer::DestroyInstance, weak_factory_.GetWeakPtr(),
                                  instance));
  }

  void DestroyInstance(ServiceInstance* instance) {
    for (auto it = instances_.begin(); it != instances_.end(); ++it) {
      if (it->get() != instance) continue;
      // Taken out of the list before it is destroyed, so that code run by its destructor finds the
      // list already without it.
      std::unique_ptr<ServiceInstance> gone = std::move(*it);
      instances_.erase(it);
      gone.reset();
      break;
    }
    // With two instances, the first to go leaves one and the loop runs on; the second empties the
    // list and quits.
    if (instances_.empty() && served_ > 0) quit_.Run();
  }

  ServiceFactory* const services_;
  base::RepeatingClosure quit_;
  std::shared_ptr<ipc::Channel> channel_;
  std::unique_ptr<ipc::Endpoint> primary_;
  std::list<std::unique_ptr<ServiceInstance>> instances_;
  int served_ = 0;
  // Declared last so that it is destroyed first: pending tasks lose their server before the other
  // members go.
  base::WeakPtrFactory<UtilityServer> weak_factory_{this};
};

}  // namespace

int RunUtilityMain(const base::CommandLine& command_line, ServiceFactory* services) {
  int channel = TakeChildChannel(command_line);
  if (channel < 0) {
    LOG(ERROR) << "a " << kUtilityProcess << " process needs a channel (--" << kChannelSwitch
               << "=<descriptor>)";
    return 1;
  }
  // Outlives the server, which holds this loop's quit closure.
  base::RunLoop run_loop;
  {
    UtilityServer server(services, run_loop.QuitClosure());
    if (!server.Start(channel)) return 1;
    run_loop.Run();
    UnbindTraceAgent();
  }
  // Messages the services sent last are still on their way.
  ipc::FlushPendingWritesBeforeExit(kExitFlushTimeoutMs);
  // Read after the server is gone, so a code set while an instance is being destroyed still
  // counts.
  return internal::ServiceProcessExitCode();
}

}  // namespace platform::content
