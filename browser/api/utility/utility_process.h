// The browser's script object for one utility process running a Node.js
// script of the application's: it launches the child through the service
// process host, sends the child's Node service the start record, holds the
// browser's end of the channel to the child's parent port, relays messages
// both ways, reports the child's standard-stream pipes, its start and its
// exit, and can kill it.
//
// The object pins its own wrapper from creation until the child has
// terminated, so the child's events reach script however script holds
// the object. UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <v8-forward.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "ipc/node_service.h"
#include "platform/base/file_path.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/service_process_host.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"
#include "platform/ipc/scoped_fd.h"

namespace brivanel {

class UtilityProcess : public PlatformWrappable<UtilityProcess>,
                       public platform::content::ServiceProcessHostObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  enum class StdioKind { kPipe = 0, kInherit = 1, kIgnore = 2 };
  using StdioConfig = std::map<int, StdioKind>;

  struct LaunchSpec {
    UtilityStartParams params;
    std::map<std::string, std::string> environment;
    std::u16string service_name;
    platform::base::FilePath current_directory;
    StdioConfig stdio;
  };

  // The module function: parses the options and starts the child. The
  // result is the new object's wrapper.
  static void Create(ScriptArguments* args);

  // The object of the running child `pid`, or null.
  static UtilityProcess* FromProcessId(int pid);
  // Ends every live child's service connection and reports each exit with
  // `exit_code`; the browser does it once its main loop has ended.
  static void ShutdownAll(int exit_code);

  ~UtilityProcess() override;
  const char* GetTypeName() override;

  void Shutdown(int exit_code);

 private:
  explicit UtilityProcess(LaunchSpec spec);

  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

  // Script members.
  void PostMessage(ScriptArguments* args);
  bool Kill();
  v8::Local<v8::Value> GetPid(v8::Isolate* isolate);

  bool SetUpStdio(const StdioConfig& stdio, platform::ipc::ScopedFd* child_stdout,
                  platform::ipc::ScopedFd* child_stderr);
  void OnLaunched(int pid);
  bool DeliverMessage(platform::ipc::Message message, platform::ipc::Responder responder);
  void OnServiceDisconnected(int32_t reason, std::string description);
  void OnPortDisconnected(int32_t reason, std::string description);
  void OnServiceProcessTerminated(const platform::content::ServiceProcessInfo& info,
                                  int exit_code) override;
  void HandleTermination(int exit_code);
  void ClosePort();
  // Emits `name` with the arguments, if the wrapper exists.
  template <typename... Args>
  void EmitToScript(std::string_view name, Args... args);

  v8::Global<v8::Object> pin_;
  int pid_ = 0;
  int launch_id_ = 0;
  // The browser's ends of the standard-stream pipes, until script gets
  // them with their events.
  platform::ipc::ScopedFd stdout_read_;
  platform::ipc::ScopedFd stderr_read_;
  // The code the child's script exited with, once its service said so.
  std::optional<int> script_exit_code_;
  bool port_closed_ = false;
  bool terminated_ = false;
  bool observing_ = false;
  // The port connector: the browser's end of the channel to the child's
  // parent port.
  std::unique_ptr<platform::ipc::Endpoint> connector_;
  std::unique_ptr<platform::ipc::Endpoint> service_;
  std::unique_ptr<UtilityNodeHostProxy> service_proxy_;
  // The child's observer of its requests' logins: the network service's
  // challenges of the child's factory come to it through the browser.
  platform::ipc::Remote<platform::net::NetworkObserver> login_observer_;
  platform::base::WeakPtrFactory<UtilityProcess> weak_factory_{this};
};

void RegisterUtilityProcessModule();

}  // namespace brivanel
