#include "app/run_as_node.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include <node.h>
#include <uv.h>
#include <v8.h>

#include "app/crash_client.h"
#include "common/api/crash_parameters.h"
#include "common/fuses.h"
#include "app/loop_task_runner.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "common/crash_keys.h"
#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/node_environment.h"
#include "common/node/node_util.h"
#include "common/node/process_bindings.h"
#include "common/node/process_kind.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/content/crash_reporter.h"
#include "platform/content/feature_list.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::StringToSymbol;

static_assert(std::is_sorted(kRunAsNodeRefusedOptions.begin(), kRunAsNodeRefusedOptions.end()));
static_assert(std::is_sorted(kRunAsNodeOtherMainOptions.begin(), kRunAsNodeOtherMainOptions.end()));
static_assert(std::is_sorted(kRunAsNodeEvalOptions.begin(), kRunAsNodeEvalOptions.end()));
static_assert(std::is_sorted(kRunAsNodeReplOptions.begin(), kRunAsNodeReplOptions.end()));

template <size_t N>
bool IsOneOf(const std::array<std::string_view, N>& names, const std::string& name) {
  return std::binary_search(names.begin(), names.end(), std::string_view(name));
}

// Runs the script file as Node.js's own main would, once the built-in
// layer is set up, so that the script and what it loads may lie inside an
// archive. The start-execution callback replaces Node.js's choice, which
// has already been made (RunsScriptFile), and its preparation of the
// process (Node.js's environment main) has run: the IPC channel of a fork
// and the --require preloads are in place.
v8::MaybeLocal<v8::Value> StartScriptFile(const node::StartExecutionCallbackInfo& info) {
  v8::Isolate* isolate = info.process_object->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  SetBuiltinRequire(context, info.native_require);
  static constexpr std::string_view kParameters[] = {kProcessParameter, kRequireParameter};
  v8::Local<v8::Value> arguments[] = {info.process_object, info.native_require};
  // Logged when it fails; the script then runs without the layer, as it
  // would without this callback.
  (void)CompileAndCallBuiltin(context, kPreloadScriptId, kParameters, arguments);
  v8::Local<v8::Function> main;
  {
    v8::TryCatch try_catch(isolate);
    if (!CompileBuiltinScript(context, kRunAsNodeMainScriptId, kParameters).ToLocal(&main)) {
      LOG(ERROR) << kBuiltinScriptError << ' ' << kRunAsNodeMainScriptId;
      return {};
    }
  }
  // No TryCatch around the script: what it throws is an uncaught exception
  // to Node.js, reported and ending the process as Node.js's own main would.
  v8::Local<v8::Value> result;
  if (!main->Call(context, v8::Undefined(isolate), 2, arguments).ToLocal(&result)) return {};
  return scope.Escape(result);
}

bool AddCrashSurface(v8::Local<v8::Context> context, v8::Local<v8::Object> process) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> keys = v8::Object::New(isolate);
  return SetModuleFunction(process, kCrashMethod, &ProcessBindings::Crash) &&
         SetCrashParameterFunctions(keys) &&
         process->Set(context, StringToSymbol(isolate, kCrashReporterProperty), keys)
             .FromMaybe(false);
}

// Starts crash reports for this process. Node.js has its own SIGSEGV handler
// by now, through which WebAssembly's out-of-bounds accesses become script
// errors; it must stay first, and hand on to the reports only the faults
// that are not its own.
void StartCrashReporting() {
  CrashClient::Create();
  struct sigaction node_handler = {};
  sigaction(SIGSEGV, nullptr, &node_handler);
  const bool node_has_handler = (node_handler.sa_flags & SA_SIGINFO) != 0;
  if (node_has_handler) {
    // The reporter hands on to what it finds: the default action, not back
    // to Node.js, which would hand the fault to the reporter again.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &default_action, nullptr);
  }
  const bool started =
      platform::content::StartCrashReporter(std::string(kRunAsNodeProcessTypeName));
  if (node_has_handler) {
    struct sigaction reporter = {};
    sigaction(SIGSEGV, nullptr, &reporter);
    sigaction(SIGSEGV, &node_handler, nullptr);
    if (started && (reporter.sa_flags & SA_SIGINFO))
      node::RegisterSignalHandler(SIGSEGV, reporter.sa_sigaction);
  }
  SetProcessTypeCrashKey(*base::CommandLine::ForCurrentProcess());
  SetPlatformCrashKey();
}

void PrintInitializationErrors(const std::string& program,
                               const std::vector<std::string>& errors) {
  for (const std::string& error : errors)
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
}

// Runs the environment Node.js's command line asks for; the exit code.
int RunEnvironment(IsolateHost* host, uv_loop_t* loop, const std::vector<std::string>& args,
                   const std::vector<std::string>& exec_args) {
  v8::Isolate* isolate = host->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  node::IsolateData* isolate_data = node::CreateIsolateData(isolate, loop, host->platform());
  CHECK(isolate_data) << "no isolate data for Node.js";
  // Node.js's own set-up, as its own interpreter makes it before the first
  // environment: message listeners, the microtask policy it expects.
  node::SetIsolateUpForNode(isolate);
  namespace flags = node::EnvironmentFlags;
  node::Environment* environment = node::CreateEnvironment(
      isolate_data, context, args, exec_args,
      static_cast<flags::Flags>(flags::kDefaultFlags | flags::kHideConsoleWindows));
  CHECK(environment) << "no Node.js environment";
  auto handle =
      std::make_unique<NodeEnvironmentHandle>(environment, isolate, isolate_data, context);

  // process.exit() and fatal exceptions stop the environment and leave the
  // code here, so that everything is torn down in order before it is
  // returned.
  std::optional<int> exit_code;
  handle->SetProcessExitHandler([&exit_code](int code) {
    if (!exit_code) exit_code = code;
  });

  v8::Local<v8::Value> process;
  CHECK(context->Global()
            ->Get(context, StringToSymbol(isolate, kProcessParameter))
            .ToLocal(&process) &&
        process->IsObject());
  DefineRuntimeProcessProperties(context, process.As<v8::Object>());
  CHECK(AddCrashSurface(context, process.As<v8::Object>()));
  {
    // A child this interpreter forks runs as Node.js too, whatever
    // environment it is given. As a built-in module, so that the layer set
    // up for a script file finds it in place.
    v8::TryCatch try_catch(isolate);
    if (RequireBuiltinModule(context, kChildSpawnScriptId).IsEmpty())
      LOG(ERROR) << kBuiltinScriptError << ' ' << kChildSpawnScriptId;
  }

  {
    v8::HandleScope load_scope(isolate);
    // A script file runs with the built-in layer. Anything else (-e/-p,
    // standard input, the REPL, Node.js's other mains) has no start
    // callback: Node.js picks it from its command line.
    (void)node::LoadEnvironment(environment, RunsScriptFile(args, exec_args)
                                                 ? node::StartExecutionCallback(&StartScriptFile)
                                                 : node::StartExecutionCallback{});
  }
  if (!exit_code) {
    v8::Maybe<int> code = node::SpinEventLoop(environment);
    if (!exit_code) exit_code = code.FromMaybe(1);
  }
  handle->Stop(/*terminate_isolate=*/false);
  handle.reset();
  return *exit_code;
}

}  // namespace

std::string NodeOptionName(const std::string& argument) {
  std::string name = argument.substr(0, argument.find('='));
  if (name.starts_with("--")) std::replace(name.begin() + 2, name.end(), '_', '-');
  return name;
}

bool RunsScriptFile(const std::vector<std::string>& args,
                    const std::vector<std::string>& exec_args) {
  // Node.js's first argument: the script, unless Node.js reads it as the
  // standard input ("-") or its debugger client's command.
  if (args.size() < 2) return false;
  const std::string& first = args[1];
  if (first.empty() || first == "-" || first == kRunAsNodeInspectCommand) return false;
  bool evaluates = false;
  bool repl = false;
  // A value that happens to read as one of these options only makes the
  // answer no: Node.js then runs as it does without the layer.
  for (const std::string& argument : exec_args) {
    const std::string name = NodeOptionName(argument);
    if (IsOneOf(kRunAsNodeOtherMainOptions, name)) return false;
    if (IsOneOf(kRunAsNodeEvalOptions, name)) evaluates = true;
    if (IsOneOf(kRunAsNodeReplOptions, name)) repl = true;
  }
  return !evaluates || repl;
}

std::string FindRefusedOption(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    std::string name = NodeOptionName(argument);
    if (std::binary_search(kRunAsNodeRefusedOptions.begin(), kRunAsNodeRefusedOptions.end(),
                           std::string_view(name)))
      return name;
  }
  return {};
}

int RunAsNode(int argc, char** argv) {
  // Whatever the command line holds, this is no browser, renderer or
  // utility process.
  MarkRunAsNodeProcess();
  // As Node.js's own interpreter: the process title can be set, a closed
  // pipe is an error rather than a signal, and the C streams do not buffer.
  argv = uv_setup_args(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  if (!base::CommandLine::Init(argc, argv)) {
    LOG(ERROR) << kCommandLineInitializedError;
    return kCommandLineInitializedExitCode;
  }
  if (!IsNodeOptionsEnvEnabled()) {
    base::UnsetEnvVar(kNodeOptionsVariable);
    base::UnsetEnvVar(kCertificatePathVariable);
  }

  uv_loop_t* loop = uv_default_loop();
  std::shared_ptr<LoopTaskRunner> runner = LoopTaskRunner::Create(loop);
  std::optional<base::SingleThreadTaskRunner::CurrentDefaultHandle> current_runner;
  current_runner.emplace(runner);

  platform::content::FeatureList::InitInstance("", "");
  RegisterBuiltinModules();

  std::vector<std::string> args(argv, argv + argc);
  if (std::string refused = FindRefusedOption(args); !refused.empty()) {
    LOG(ERROR) << kRunAsNodeRefusedPrefix << refused << kRunAsNodeRefusedSuffix;
    current_runner.reset();
    runner->Shutdown();
    return kRunAsNodeRefusedExitCode;
  }

  namespace process_flags = node::ProcessInitializationFlags;
  std::unique_ptr<node::InitializationResult> result = node::InitializeOncePerProcess(
      args, static_cast<process_flags::Flags>(process_flags::kNoInitializeV8 |
                                              process_flags::kNoInitializeNodeV8Platform));
  PrintInitializationErrors(args[0], result->errors());
  if (result->early_return()) {
    const int code = result->exit_code();
    current_runner.reset();
    runner->Shutdown();
    uv_run(loop, UV_RUN_NOWAIT);
    return code;
  }

  {
    // What a Worker inherits when it is given no options of its own.
    std::vector<std::string> node_args = {args[0]};
    node_args.insert(node_args.end(), result->exec_args().begin(), result->exec_args().end());
    SetNodeInitializationArguments(std::move(node_args));
  }
  StartCrashReporting();
  uv_loop_configure(loop, UV_METRICS_IDLE_TIME);

  int exit_code;
  {
    auto host = std::make_unique<IsolateHost>(loop, /*wasm_streaming=*/false);
    exit_code = RunEnvironment(host.get(), loop, result->args(), result->exec_args());
    current_runner.reset();
    runner->Shutdown();
    uv_run(loop, UV_RUN_NOWAIT);
    // Disposes V8 and the platform, which the embedder set up.
    host.reset();
  }
  result.reset();
  node::TearDownOncePerProcess();
  return exit_code;
}

}  // namespace brivanel
