// The utility process's side of the runtime's Node service: one instance
// per bind of the service. Its one message, start, brings up Node.js in
// the process and runs the utility script; only the first start of a
// process does anything.
//
// The environment ends as a Node.js process would: by process.exit() (or
// an uncaught exception), after which no more script runs, or when its
// loop has nothing left to do and the host port is not started ('beforeExit'
// and 'exit' are emitted first, and 'beforeExit' may give the loop more to
// do). Then the service's pipe is closed with the exit code as its reason
// and kUtilityExitDescription, and the exit code becomes the process's.
#pragma once

#include <memory>

#include "common/node/node_environment.h"
#include "ipc/node_service.h"
#include "platform/content/service_process_host.h"
#include "platform/ipc/channel.h"

namespace brivanel {

class IsolateHost;
class NodeEmbedder;
class ProcessBindings;

class UtilityNodeHost : public platform::content::ServiceInstance {
 public:
  // An unbound (null) receiver leaves the host without a connection.
  explicit UtilityNodeHost(std::unique_ptr<platform::ipc::Endpoint> receiver);
  ~UtilityNodeHost() override;

  // The start message's work: ignored once Node.js runs in the process.
  void Initialize(UtilityStartParams params);

 private:
  bool OnMessage(platform::ipc::Message message, platform::ipc::Responder responder);
  // The environment's end; `exit_code` becomes the process's.
  void EndEnvironment(int exit_code);
  void RunMainScript();
  void OnLoopDrained();

  std::unique_ptr<platform::ipc::Endpoint> receiver_;
  bool exited_ = false;
  std::unique_ptr<NodeEmbedder> embedder_;
  std::unique_ptr<ProcessBindings> bindings_;
  std::unique_ptr<IsolateHost> isolate_host_;
  NodeEnvironmentPtr environment_;
};

}  // namespace brivanel
