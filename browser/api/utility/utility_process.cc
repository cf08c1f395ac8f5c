#include "browser/api/utility/utility_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/names.h"
#include "browser/net/child_login_routes.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/session_network_backend.h"
#include "common/bindings/names.h"
#include "common/api/clipboard_ipc.h"
#include "common/api/message_port.h"
#include "common/api/message_port_names.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_event.h"
#include "common/node/linked_module.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/cloneable_message.h"

namespace brivanel {

platform::binding::WrapperInfo UtilityProcess::kWrapperInfo = {};

namespace {

using platform::content::ServiceProcessHost;
using platform::ipc::ScopedFd;

// Children by pid, from launch to termination.
std::map<int, UtilityProcess*>& ProcessMap() {
  static auto* map = new std::map<int, UtilityProcess*>();
  return *map;
}

// Every object whose child has not terminated, launched or not.
std::set<UtilityProcess*>& LiveObjects() {
  static auto* live = new std::set<UtilityProcess*>();
  return *live;
}

std::optional<UtilityProcess::StdioKind> StdioKindFromText(std::string_view text) {
  if (text == kStdioPipe) return UtilityProcess::StdioKind::kPipe;
  if (text == kStdioInherit) return UtilityProcess::StdioKind::kInherit;
  if (text == kStdioIgnore) return UtilityProcess::StdioKind::kIgnore;
  return std::nullopt;
}

UtilityProcess::StdioConfig DefaultStdio() {
  return {{0, UtilityProcess::StdioKind::kIgnore},
          {1, UtilityProcess::StdioKind::kInherit},
          {2, UtilityProcess::StdioKind::kInherit}};
}

// Exactly three of the known texts; anything else is the default list.
UtilityProcess::StdioConfig StdioFromTexts(const std::vector<std::string>& texts) {
  if (texts.size() != 3) return DefaultStdio();
  UtilityProcess::StdioConfig config;
  for (int i = 0; i < 3; ++i) {
    std::optional<UtilityProcess::StdioKind> kind = StdioKindFromText(texts[i]);
    if (!kind) return DefaultStdio();
    config[i] = *kind;
  }
  return config;
}

// Reads the options into `spec`; false with an exception pending. A key
// that is present counts, whatever its value (inherited ones too); keys
// whose value has the wrong type are ignored unless the table of options
// makes that an error.
bool ParseOptions(v8::Isolate* isolate, v8::Local<v8::Value> first,
                  UtilityProcess::LaunchSpec* spec) {
  ExceptionRaiser raiser(isolate);
  if (first.IsEmpty() || !first->IsObject()) {
    raiser.ThrowTypeError(kForkOptionsError);
    return false;
  }
  // A read that threw leaves its exception to the caller; one refused by
  // its converter is an error only where `error` is given.
  auto read = [&raiser](const ScriptDictionary& dict, std::string_view key, auto* out,
                        std::string_view error = {}) {
    ReadResult result = dict.Read(key, out);
    if (result == ReadResult::kThrew) return false;
    if (result == ReadResult::kRefused && !error.empty()) {
      raiser.ThrowTypeError(error);
      return false;
    }
    return true;
  };
  ScriptDictionary options(isolate, first.As<v8::Object>());
  v8::Local<v8::Object> further_object;
  ReadResult further_result = ReadResult::kAbsent;
  if (!read(options, kModulePathKey, &spec->params.script) ||
      !read(options, kArgsKey, &spec->params.args, kForkArgsError) ||
      (further_result = options.Read(kOptionsKey, &further_object)) == ReadResult::kThrew)
    return false;
  if (further_result != ReadResult::kConverted) return true;

  ScriptDictionary further(isolate, further_object);
  std::vector<std::string> stdio;
  if (!read(further, kEnvKey, &spec->environment, kForkEnvError) ||
      !read(further, kExecArgvKey, &spec->params.exec_args, kForkExecArgvError) ||
      !read(further, kServiceNameKey, &spec->service_name) ||
      !read(further, kCwdKey, &spec->current_directory))
    return false;
  ReadResult stdio_result = further.Read(kStdioKey, &stdio);
  if (stdio_result == ReadResult::kThrew) return false;
  spec->stdio = stdio_result == ReadResult::kConverted ? StdioFromTexts(stdio) : DefaultStdio();
  return true;
}

}  // namespace

void UtilityProcess::Create(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  LaunchSpec spec;
  if (!ParseOptions(isolate, args->PeekNext(), &spec)) return;
  auto* object = new UtilityProcess(std::move(spec));
  v8::Local<v8::Object> wrapper;
  if (!object->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Without a wrapper nothing could report to script; the child ends
    // with its service connection.
    delete object;
    return;
  }
  object->pin_.Reset(isolate, wrapper);
  args->ReturnValue(wrapper);
}

UtilityProcess* UtilityProcess::FromProcessId(int pid) {
  auto it = ProcessMap().find(pid);
  return it == ProcessMap().end() ? nullptr : it->second;
}

void UtilityProcess::ShutdownAll(int exit_code) {
  std::vector<platform::base::WeakPtr<UtilityProcess>> live;
  for (UtilityProcess* object : LiveObjects()) live.push_back(object->weak_factory_.GetWeakPtr());
  for (const auto& object : live) {
    if (object) object->Shutdown(exit_code);
  }
}

UtilityProcess::UtilityProcess(LaunchSpec spec) {
  LiveObjects().insert(this);
  ScopedFd child_stdout, child_stderr;
  if (!SetUpStdio(spec.stdio, &child_stdout, &child_stderr)) {
    // Reported as a child that could not run, once script has the object.
    platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, platform::base::BindOnce(&UtilityProcess::HandleTermination,
                                            weak_factory_.GetWeakPtr(), 1));
    return;
  }
  ServiceProcessHost::AddObserver(this);
  observing_ = true;

  platform::content::ServiceProcessLaunchOptions launch;
  launch.display_name = spec.service_name.empty()
                            ? std::u16string(kDefaultServiceName.begin(), kDefaultServiceName.end())
                            : spec.service_name;
  launch.extra_arguments = spec.params.exec_args;
  launch.current_directory = spec.current_directory;
  // An empty map leaves the child the browser's environment.
  launch.clear_environment = !spec.environment.empty();
  launch.environment = std::move(spec.environment);
  launch.stdout_fd = std::move(child_stdout);
  launch.stderr_fd = std::move(child_stderr);
  launch.launched =
      platform::base::BindOnce(&UtilityProcess::OnLaunched, weak_factory_.GetWeakPtr());
  service_ = ServiceProcessHost::Launch(kNodeServiceInterfaceName, std::move(launch), &launch_id_);
  service_->set_disconnect_handler(platform::base::BindOnce(
      &UtilityProcess::OnServiceDisconnected, platform::base::Unretained(this)));
  service_proxy_ = std::make_unique<UtilityNodeHostProxy>(service_.get());

  // New pipes whose far ends travel in the start record: the parent-port
  // channel, and the network access the child keeps for its net module.
  auto open_pipe = [](platform::ipc::PipeHandle* far_end) {
    auto [near, far] = CreateMessagePortPipe();
    if (!near.is_valid() || !far.is_valid()) return std::unique_ptr<platform::ipc::Endpoint>();
    *far_end = std::move(far);
    return platform::ipc::Endpoint::FromPipe(std::move(near));
  };
  connector_ = open_pipe(&spec.params.port);
  if (connector_) {
    connector_->set_handler(platform::base::BindRepeating(&UtilityProcess::DeliverMessage,
                                                          platform::base::Unretained(this)));
    connector_->set_disconnect_handler(platform::base::BindOnce(
        &UtilityProcess::OnPortDisconnected, platform::base::Unretained(this)));
  } else {
    port_closed_ = true;
  }
  // The child's network: a factory and a resolver on the system context
  // (none while the browser has no network service). The factory is the
  // child's by its launch id, so that its requests' logins come back to
  // it alone, through the observer whose far end it gets.
  if (NetworkContextManager* manager = NetworkContextManager::Get()) {
    SessionNetworkBackend* system = manager->GetContext();
    if (auto factory = system->CreateChildUrlLoaderFactory(launch_id_); factory.is_valid())
      spec.params.url_loader_factory = factory.PassPipe();
    if (auto resolver = system->CreateHostResolver(); resolver.is_valid())
      spec.params.host_resolver = resolver.PassPipe();
  }
  if (auto [remote, receiver] = platform::ipc::CreateInterfacePipe<platform::net::NetworkObserver>();
      remote) {
    login_observer_.Bind(std::move(remote));
    spec.params.login_observer = receiver.PassPipe();
    AddChildLoginRoute(launch_id_, &login_observer_);
  }
  // The child's clipboard is the browser's.
  spec.params.clipboard = CreateClipboardHostPipeForChild();
  // The start record carries every end in any case: one without a network
  // behind it is a pipe already closed at the browser's side.
  for (platform::ipc::PipeHandle* end : {&spec.params.url_loader_factory,
                                         &spec.params.host_resolver, &spec.params.login_observer,
                                         &spec.params.clipboard}) {
    if (end->is_valid()) continue;
    auto [near, far] = CreateMessagePortPipe();
    *end = std::move(far);
  }

  service_proxy_->Start(std::move(spec.params));
}

UtilityProcess::~UtilityProcess() {
  LiveObjects().erase(this);
  RemoveChildLoginRoute(launch_id_);
  if (pid_ != 0) {
    auto it = ProcessMap().find(pid_);
    if (it != ProcessMap().end() && it->second == this) ProcessMap().erase(it);
  }
  if (observing_) ServiceProcessHost::RemoveObserver(this);
  weak_factory_.InvalidateWeakPtrs();
  service_proxy_.reset();
  service_.reset();
  connector_.reset();
  pin_.Reset();
}

const char* UtilityProcess::GetTypeName() { return kUtilityProcessTypeName.data(); }

UtilityProcess::Builder UtilityProcess::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder(isolate, GetTypeName(),
                  GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kUtilityProcessTypeName));
  builder.SetMethod(kUtilityPostMessageMember, &UtilityProcess::PostMessage)
      .SetMethod(kKillMember, &UtilityProcess::Kill)
      .SetProperty(kPidMember, &UtilityProcess::GetPid);
  return builder;
}

bool UtilityProcess::SetUpStdio(const StdioConfig& stdio, ScopedFd* child_stdout,
                                ScopedFd* child_stderr) {
  for (const auto& [index, kind] : stdio) {
    // Standard input is the browser's whatever is asked.
    if (index == 0 || kind == StdioKind::kInherit) continue;
    ScopedFd* child_end = index == 1 ? child_stdout : child_stderr;
    if (kind == StdioKind::kIgnore) {
      child_end->reset(open(kNullDevice.data(), O_WRONLY | O_CLOEXEC));
      if (!child_end->is_valid()) {
        LOG(ERROR) << kNullDeviceError;
        return false;
      }
      continue;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      LOG(ERROR) << kStdioPipeError;
      return false;
    }
    (index == 1 ? stdout_read_ : stderr_read_).reset(ends[0]);
    child_end->reset(ends[1]);
  }
  return true;
}

template <typename... Args>
void UtilityProcess::EmitToScript(std::string_view name, Args... args) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  EmitEventWithArguments(isolate, wrapper, name, v8::Local<v8::Object>(), args...);
}

void UtilityProcess::OnLaunched(int pid) {
  if (terminated_) return;
  pid_ = pid;
  ProcessMap()[pid] = this;
  // Script owns the descriptors from their events on.
  if (stdout_read_.is_valid()) EmitToScript(kStdoutEvent, stdout_read_.release());
  if (stderr_read_.is_valid()) EmitToScript(kStderrEvent, stderr_read_.release());
  EmitToScript(kSpawnEvent);
}

void UtilityProcess::PostMessage(ScriptArguments* args) {
  auto can_send = [this] {
    return !port_closed_ && connector_ && connector_->is_connected() && service_ &&
           service_->is_connected();
  };
  if (!can_send()) return;
  v8::Isolate* isolate = args->isolate();
  const v8::FunctionCallbackInfo<v8::Value>& info = args->info();
  platform::ipc::CloneableMessage message;
  // Without a value the message carries no bytes, which read as null.
  if (info.Length() >= 1 && (!SerializeValue(isolate, info[0], &message) ||
                             !CheckFitsOneMessage(isolate, message)))
    return;
  AppMessagePort::PortList ports;
  if (info.Length() >= 2 && !ConvertMessagePortArray(isolate, info[1], &ports)) {
    ExceptionRaiser(isolate).ThrowTypeError(kUtilityTransferListError);
    return;
  }
  // Serialising and reading the transfer list run script (getters, proxies),
  // which may have killed the child or closed its port meanwhile; the
  // ports stay with the caller then.
  if (!can_send()) return;
  bool threw = false;
  std::vector<platform::ipc::MessagePortChannel> channels =
      AppMessagePort::DisentanglePorts(isolate, ports, &threw);
  if (threw) return;
  message.ports = std::move(channels);
  connector_->Send(platform::ipc::EncodeCloneableMessage(std::move(message)));
}

bool UtilityProcess::DeliverMessage(platform::ipc::Message message, platform::ipc::Responder) {
  std::optional<platform::ipc::CloneableMessage> decoded =
      platform::ipc::DecodeCloneableMessage(std::move(message));
  if (!decoded) return false;
  // The child sends values only; ports it might send are dropped.
  decoded->ports.clear();
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return true;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context)) return true;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  if (!DeserializeValue(isolate, *decoded).ToLocal(&value)) value = v8::Null(isolate);
  EmitEventWithArguments(isolate, wrapper, kPortMessageEvent, v8::Local<v8::Object>(), value);
  return true;
}

void UtilityProcess::OnServiceDisconnected(int32_t reason, std::string description) {
  // The child's script exited: the reason is its exit code, signed. What
  // it posted before may still be on its way over the port, which ends
  // with the child: the exit is reported once the port has delivered all.
  if (description != kUtilityExitDescription) return;
  script_exit_code_ = reason;
  if (port_closed_) HandleTermination(reason);
}

void UtilityProcess::OnPortDisconnected(int32_t, std::string) {
  ClosePort();
  if (script_exit_code_) HandleTermination(*script_exit_code_);
}

void UtilityProcess::OnServiceProcessTerminated(const platform::content::ServiceProcessInfo& info,
                                                int exit_code) {
  if (info.interface_name == kNodeServiceInterfaceName && info.id == launch_id_)
    HandleTermination(script_exit_code_.value_or(exit_code));
}

void UtilityProcess::Shutdown(int exit_code) {
  service_proxy_.reset();
  service_.reset();
  HandleTermination(exit_code);
}

void UtilityProcess::HandleTermination(int exit_code) {
  if (terminated_) return;
  terminated_ = true;
  LiveObjects().erase(this);
  if (pid_ != 0) ProcessMap().erase(pid_);
  // Messages the child sent before it ended come before its exit.
  if (connector_ && !port_closed_) connector_->ReceiveAvailableNow();
  ClosePort();
  EmitToScript(kExitEvent, exit_code);
  pin_.Reset();
}

bool UtilityProcess::Kill() {
  if (pid_ == 0 || terminated_) return false;
  return ServiceProcessHost::Terminate(pid_, SIGTERM);
}

v8::Local<v8::Value> UtilityProcess::GetPid(v8::Isolate* isolate) {
  if (pid_ == 0) return v8::Undefined(isolate);
  return v8::Integer::New(isolate, pid_);
}

void UtilityProcess::ClosePort() {
  if (port_closed_) return;
  port_closed_ = true;
  connector_.reset();
}

namespace {

void InitUtilityProcessModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                              v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kForkFunction, &UtilityProcess::Create);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterUtilityProcessModule, kUtilityProcessModule,
                       InitUtilityProcessModule)

}  // namespace brivanel
