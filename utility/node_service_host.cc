#include "utility/node_service_host.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <node.h>
#include <v8.h>

#include "common/api/clipboard_ipc.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/node_options.h"
#include "common/node/process_bindings.h"
#include "platform/base/command_line.h"
#include "platform/base/file_path.h"
#include "platform/base/path_service.h"
#include "platform/content/service_process_host.h"
#include "utility/host_port.h"
#include "utility/names.h"
#include "utility/network_access.h"
#include "utility/utility_modules.h"

namespace brivanel {
namespace {

std::string ExecutablePath() {
  platform::base::FilePath path;
  if (platform::base::PathService::Get(platform::base::FILE_EXE, &path)) return path.value();
  return platform::base::CommandLine::ForCurrentProcess()->GetProgram().value();
}

}  // namespace

UtilityNodeHost::UtilityNodeHost(std::unique_ptr<platform::ipc::Endpoint> receiver)
    : receiver_(std::move(receiver)),
      embedder_(NodeEmbedder::Create(EmbedderKind::kUtility)),
      bindings_(std::make_unique<ProcessBindings>(embedder_->uv_loop())) {
  if (!receiver_) return;
  receiver_->set_disconnect_handler(platform::base::BindOnce(
      [](UtilityNodeHost* self, int32_t, std::string) { self->OnPipeGone(); }, this));
  receiver_->set_handler(
      platform::base::BindRepeating(&UtilityNodeHost::OnMessage, platform::base::Unretained(this)));
}

UtilityNodeHost::~UtilityNodeHost() {
  // Only the host that started Node.js has anything of it to undo.
  if (isolate_host_) {
    v8::HandleScope scope(isolate_host_->isolate());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitOutputDrainTimeoutMs);
    if (!exited_) {
      // The browser let go of the service first (its shutdown, or the
      // object's end): an orderly end of this process, so Node.js's exit
      // event runs, after what the script wrote has gone out, as at the
      // end of the browser's own environment.
      HostPort::GetInstance()->set_state_observer({});
      HostPort::GetInstance()->Close();
      if (environment_) {
        embedder_->DrainStdioWrites(deadline);
        std::optional<int> code = environment_->EmitExitEvent(std::nullopt);
        // A listener that called process.exit() or threw has ended the
        // environment with its code already.
        if (!exited_) {
          if (code) platform::content::SetServiceProcessExitCode(*code);
          exited_ = true;
          environment_->Stop(/*terminate_isolate=*/false);
        }
      }
    }
    // Here rather than at the exit, which may happen inside a method of
    // one of the objects this destroys.
    isolate_host_->StopMicrotaskRunner();
    if (environment_) {
      embedder_->set_environment(nullptr);
      bindings_->ForgetEnvironment(environment_->environment());
      // What the exit listeners wrote, now that no script runs.
      embedder_->DrainStdioWrites(deadline);
    }
  }
  environment_.reset();
  isolate_host_.reset();
  bindings_.reset();
  embedder_.reset();
  receiver_.reset();
}

bool UtilityNodeHost::OnMessage(platform::ipc::Message message, platform::ipc::Responder) {
  std::optional<UtilityStartParams> params = DecodeStartMessage(std::move(message));
  // A record that does not decode fails validation: the pipe closes and
  // nothing starts.
  if (!params) return false;
  Initialize(std::move(*params));
  return true;
}

void UtilityNodeHost::Initialize(UtilityStartParams params) {
  // Node.js starts once per process.
  if (IsNodeInitialized() || exited_) return;

  HostPort* port = HostPort::GetInstance();
  port->Connect(std::move(params.port));
  // A port that stops delivering may leave the loop with nothing to do:
  // a pass finds out.
  port->set_state_observer(platform::base::BindRepeating(
      [](NodeEmbedder* embedder) { embedder->WakeupEmbedThread(); }, embedder_.get()));
  UtilityNetworkAccess::Instance()->SetFactoryAndResolver(std::move(params.url_loader_factory),
                                                          std::move(params.host_resolver),
                                                          std::move(params.login_observer));
  SetClipboardHostPipe(std::move(params.clipboard));

  // V8 options among the exec arguments and the options variable (heap
  // sizes among them) must be set before the isolate exists: V8 reads them
  // as it sets the heap up.
  embedder_->PassV8OptionsBeforeIsolate(params.exec_args);
  isolate_host_ = std::make_unique<IsolateHost>(embedder_->uv_loop(), false);
  v8::Isolate* isolate = isolate_host_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  // Before Node.js initialises, which registers the modules.
  InstallUtilityModules();
  // The exec arguments that the command line's tables would pass reach
  // Node.js as a node child's would (an inspector where fuse 3 allows).
  embedder_->AddNodeArguments(params.exec_args);
  std::error_code error;
  std::filesystem::path script = std::filesystem::absolute(params.script.value(), error);
  if (!error) embedder_->set_main_script(script.lexically_normal().string());
  embedder_->Initialize(context);
  std::vector<std::string> args = std::move(params.args);
  args.insert(args.begin(), ExecutablePath());
  environment_ = embedder_->CreateEnvironment(context, isolate_host_->platform(), std::move(args),
                                              std::move(params.exec_args));
  if (!environment_) {
    // Logged by the embedder.
    EndEnvironment(1);
    return;
  }
  // process.exit() and uncaught exceptions: nothing after the call may
  // run, so the script on the stack is terminated once the environment
  // has ended.
  node::SetProcessExitHandler(environment_->environment(),
                              [this](node::Environment*, int exit_code) {
                                v8::Isolate* isolate = environment_->isolate();
                                EndEnvironment(exit_code);
                                isolate->TerminateExecution();
                              });
  v8::Local<v8::Object> process = environment_->process_object();
  bindings_->BindTo(isolate, process);
  ScriptDictionary(isolate, process)
      .SetHidden(kUtilityScriptPathKey, FilePathToScriptString(isolate, params.script));
  isolate_host_->StartMicrotaskRunner();
  embedder_->set_environment(environment_.get());
  embedder_->set_loop_drained_callback([this] { OnLoopDrained(); });

  if (!embedder_->LoadEnvironment(environment_.get())) {
    // The initialisation script failed (logged); no utility script runs.
    EndEnvironment(1);
    return;
  }
  if (exited_) return;
  RunMainScript();
  if (exited_) return;
  embedder_->PrepareEmbedThread();
  embedder_->StartPolling();
}

void UtilityNodeHost::RunMainScript() {
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment_->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> run_main;
  if (!ScriptDictionary(isolate, environment_->process_object())
           .GetHidden(kUtilityMainKey, &run_main) ||
      !run_main->IsFunction())
    return;
  // As Node.js runs a main script: what it throws goes down the uncaught
  // exception path, and the tick queue and microtasks run after it.
  node::CallbackScope callback_scope(environment_->environment(), v8::Object::New(isolate),
                                     {0, 0});
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);
  v8::MaybeLocal<v8::Value> ignored =
      node::MakeCallback(isolate, environment_->process_object(), run_main.As<v8::Function>(), 0,
                         nullptr, {0, 0});
  (void)ignored;
}

void UtilityNodeHost::OnLoopDrained() {
  HostPort* port = HostPort::GetInstance();
  if (exited_ || !environment_ || port->is_started()) return;
  v8::Isolate* isolate = environment_->isolate();
  // Work that Node.js's platform still owes the isolate comes first, as
  // Node.js's own loop does it.
  isolate_host_->platform()->DrainTasks(isolate);
  if (exited_ || embedder_->IsLoopAlive() || port->is_started()) return;
  node::Environment* environment = environment_->environment();
  // 'beforeExit' may give the loop more to do; then a later pass that
  // drains it asks again.
  if (node::EmitProcessBeforeExit(environment).IsNothing() || exited_) return;
  if (embedder_->IsLoopAlive() || port->is_started()) return;
  // 'exit' with process.exitCode, as process.exit() without a code would.
  v8::Maybe<int> exit_code = node::EmitProcessExit(environment);
  if (exited_) return;
  EndEnvironment(exit_code.FromMaybe(1));
}

void UtilityNodeHost::EndEnvironment(int exit_code) {
  if (exited_) return;
  exited_ = true;
  HostPort* port = HostPort::GetInstance();
  port->set_state_observer({});
  // Nothing may reach script any more.
  port->Close();
  if (environment_) {
    // A stopped environment runs no more ticks or microtasks, and the
    // embedder no more loop passes.
    environment_->Stop(/*terminate_isolate=*/false);
    embedder_->set_environment(nullptr);
  }
  platform::content::SetServiceProcessExitCode(exit_code);
  if (receiver_) receiver_->Close(exit_code, kUtilityExitDescription);
  OnPipeGone();
}

}  // namespace brivanel
