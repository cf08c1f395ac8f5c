#include "common/node/node_embedder.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <node.h>
#include <v8.h>

#include "common/fuses.h"
#include "common/bindings/names.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_scopes.h"
#include "common/crash_keys.h"
#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "common/node/node_options.h"
#include "common/node/node_util.h"
#include "platform/content/names.h"
#include "platform/content/trace_event.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/file_path.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/out_of_memory.h"
#include "platform/content/renderer/isolate_callbacks.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/web_frame_services.h"
#include "platform/content/renderer/web_local_frame.h"

namespace brivanel {
namespace {

using platform::binding::StringToSymbol;
using platform::binding::StringToV8;

bool g_node_initialized = false;

// While work is due the owner thread runs loop passes back to back, at most
// this many in one task and for at most this long, before its other tasks
// get their turn.
constexpr int kMaxPassesPerTask = 64;
constexpr std::chrono::microseconds kPassesBudget{1000};

// Written once, before Node.js initialises; read-only after that.
std::vector<std::string>& InitializationArguments() {
  static auto* arguments = new std::vector<std::string>();
  return *arguments;
}

// The embedder polling on this thread, for the engine's callbacks that
// tell it script ran.
thread_local NodeEmbedder* g_polling_embedder = nullptr;

// The process's arguments as it was started: the ones the process entry
// stored, else (a process that did not start through it, such as a test)
// /proc/self/cmdline, which keeps the original order too.
std::vector<std::string> ProcessArguments() {
  std::vector<std::string> args = GetStoredProcessArguments();
  if (!args.empty()) return args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

uint64_t ProcessFlagsFor(EmbedderKind kind) {
  namespace flags = node::ProcessInitializationFlags;
  // This Node.js has no option of its own that keeps it from installing its
  // WebAssembly trap handler, which it can only do before V8 initialises
  // (the isolate host has already done that): leaving Node.js's signal
  // handling out is what keeps it from trying. What that handling would
  // have done to the process's signal state is done before initialising.
  uint64_t value = flags::kNoInitializeV8 | flags::kNoInitializeNodeV8Platform |
                   flags::kNoDefaultSignalHandling;
  if (kind != EmbedderKind::kUtility) value |= flags::kEnableStdioInheritance;
  if (!IsNodeOptionsEnvEnabled()) value |= flags::kDisableNodeOptionsEnv;
  return value;
}

uint64_t EnvironmentFlagsFor(EmbedderKind kind) {
  namespace flags = node::EnvironmentFlags;
  uint64_t value = flags::kDefaultFlags | flags::kHideConsoleWindows | flags::kNoGlobalSearchPaths;
  // Browser and utility environments keep Node.js's module loader: this
  // Node.js cannot be asked for its answer to a dynamic import from a
  // callback of ours, so its own callbacks serve its contexts.
  if (kind == EmbedderKind::kRenderer || kind == EmbedderKind::kWorker)
    value |= flags::kNoRegisterESMLoader | flags::kNoBrowserGlobals | flags::kNoCreateInspector;
  return value;
}

bool IsNodeContext(v8::Local<v8::Context> context) {
  return node::GetCurrentEnvironment(context) != nullptr;
}

// Browser and utility kinds: Node.js's answer in its contexts; no other
// context of theirs compiles WebAssembly.
bool AllowWasmCodeGeneration(v8::Local<v8::Context> context, v8::Local<v8::String> source) {
  if (IsNodeContext(context)) return node::AllowWasmCodeGenerationCallback(context, source);
  return false;
}

// Node.js's answer to code from strings in one of its contexts, which this
// Node.js offers no function for: the flag it keeps in the context's
// embedder data (false in a vm context made without string code
// generation), absent or true meaning allowed. Node.js closes each of its
// contexts to strings so that V8 asks, and answers from this slot.
constexpr int kNodeCodeGenerationFromStringsSlot = 36;

bool NodeAllowsCodeGenerationFromStrings(v8::Local<v8::Context> context) {
  if (context->GetNumberOfEmbedderDataFields() <= kNodeCodeGenerationFromStringsSlot) return true;
  v8::Local<v8::Value> flag = context->GetEmbedderData(kNodeCodeGenerationFromStringsSlot);
  return flag->IsUndefined() || flag->IsTrue();
}

// Renderer kind: the page's side first (its document's policies may
// forbid), then Node.js in its own contexts; elsewhere the page's answer.
v8::ModifyCodeGenerationFromStringsResult RendererCodeGenerationFromStrings(
    v8::Local<v8::Context> context, v8::Local<v8::Value> source, bool is_code_like) {
  if (!IsNodeContext(context))
    return platform::content::PageModifyCodeGenerationFromStrings(context, source, is_code_like);
  if (platform::content::PageForbidsCodeGenerationFromStrings(context)) return {false, {}};
  return {NodeAllowsCodeGenerationFromStrings(context), {}};
}

bool RendererAllowWasmCodeGeneration(v8::Local<v8::Context> context,
                                     v8::Local<v8::String> source) {
  if (!platform::content::PageAllowWasmCodeGeneration(context, source)) return false;
  return !IsNodeContext(context) || node::AllowWasmCodeGenerationCallback(context, source);
}

// Worker kind: a worker has no document whose policies would decide.
bool WorkerAllowWasmCodeGeneration(v8::Local<v8::Context> context, v8::Local<v8::String> source) {
  return !IsNodeContext(context) || node::AllowWasmCodeGenerationCallback(context, source);
}

// Renderer kind: import() in a document's main world loads through the
// document's module map, also where Node.js runs there. Node.js's own loader
// cannot be asked from here (this Node.js has no call for it), so in its
// other contexts (a preload's isolated world, its vm contexts) import()
// rejects.
v8::MaybeLocal<v8::Promise> RendererImportModuleDynamically(v8::Local<v8::Context> context,
                                                           v8::Local<v8::Data> host_options,
                                                           v8::Local<v8::Value> resource_name,
                                                           v8::Local<v8::String> specifier,
                                                           v8::Local<v8::FixedArray> assertions) {
  int32_t world_id = -1;
  if (IsNodeContext(context) &&
      (!platform::content::WebLocalFrame::FromContext(context, &world_id) ||
       world_id != platform::content::kMainWorldId))
    return platform::content::RejectedImport(context, kNodeImportUnavailableError);
  return platform::content::PageImportModuleDynamically(context, host_options, resource_name,
                                                        specifier, assertions);
}

// Node.js sets its loader's module callbacks as each environment
// bootstraps; in a renderer the page's (and ours) take their place again.
void InstallRendererModuleCallbacks(v8::Isolate* isolate) {
  isolate->SetHostImportModuleDynamicallyCallback(&RendererImportModuleDynamically);
  isolate->SetHostInitializeImportMetaObjectCallback(&platform::content::PageInitializeImportMeta);
}

// An error nothing caught, in a renderer or a worker, where Node.js's own
// handling of uncaught exceptions does not run: when it came out of a
// Node.js callback, that callback's async context is still on Node.js's
// stack, and the next callback would find the stack corrupted. It is
// unwound as Node.js does once its handler has dealt with an exception.
void OnErrorMessage(v8::Local<v8::Message> message, v8::Local<v8::Value>) {
  v8::Isolate* isolate = message->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty() || !IsNodeContext(context)) return;
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), true,
                            v8::MicrotasksScope::kDoNotRunMicrotasks);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> unwind;
  if (RequireBuiltinModule(context, kAsyncContextUnwindScriptId).ToLocal(&unwind) &&
      unwind->IsFunction())
    unwind.As<v8::Function>()->Call(context, v8::Undefined(isolate), 0, nullptr).IsEmpty();
}

bool DoNotAbortOnUncaughtException(v8::Isolate*) { return false; }

// Marks an isolate as set up for Node.js, for the isolate's life.
class IsolateSetUpMarker : public platform::binding::PerIsolateData::DisposeObserver {
 public:
  static IsolateSetUpMarker& Get() {
    static auto* marker = new IsolateSetUpMarker();
    return *marker;
  }
  void OnBeforeDispose(v8::Isolate* isolate) override {
    if (auto* data = platform::binding::PerIsolateData::From(isolate))
      data->RemoveDisposeObserver(this);
  }
  void OnDisposed() override {}
};

void SetUpIsolate(v8::Isolate* isolate, EmbedderKind kind) {
  // Once per isolate: Node.js adds its message listener on every call, and
  // two listeners would handle each uncaught exception twice.
  if (auto* data = platform::binding::PerIsolateData::From(isolate)) {
    if (data->HasDisposeObserver(&IsolateSetUpMarker::Get())) return;
    data->AddDisposeObserver(&IsolateSetUpMarker::Get());
  }
  node::IsolateSettings settings;
  settings.fatal_error_callback = &NodeEmbedder::OnFatalError;
  settings.allow_wasm_code_generation_callback = &AllowWasmCodeGeneration;
  // Code generation from strings stays with Node.js's own callback except
  // in a renderer, where the page's side decides first.
  if (kind == EmbedderKind::kRenderer) {
    settings.allow_wasm_code_generation_callback = &RendererAllowWasmCodeGeneration;
    settings.modify_code_generation_from_strings_callback = &RendererCodeGenerationFromStrings;
  } else if (kind == EmbedderKind::kWorker) {
    settings.allow_wasm_code_generation_callback = &WorkerAllowWasmCodeGeneration;
  }
  if (kind == EmbedderKind::kBrowser || kind == EmbedderKind::kUtility) {
    // Their isolate host turned detailed source positions on when it made
    // the isolate, before any code existed; here it would walk the heap.
    settings.flags = node::MESSAGE_LISTENER_WITH_ERROR_LEVEL;
    settings.policy = v8::MicrotasksPolicy::kExplicit;
    if (kind == EmbedderKind::kBrowser)
      settings.should_abort_on_uncaught_exception_callback = &DoNotAbortOnUncaughtException;
  } else {
    settings.flags = node::DETAILED_SOURCE_POSITIONS_FOR_PROFILING |
                     node::SHOULD_NOT_SET_PROMISE_REJECTION_CALLBACK |
                     node::SHOULD_NOT_SET_PREPARE_STACK_TRACE_CALLBACK;
    settings.policy = isolate->GetMicrotasksPolicy();
    settings.should_abort_on_uncaught_exception_callback = &DoNotAbortOnUncaughtException;
    if (kind == EmbedderKind::kRenderer)
      settings.flags |= node::ALLOW_MODIFY_CODE_GENERATION_FROM_STRINGS_CALLBACK;
  }
  node::SetIsolateUpForNode(isolate, settings);
  if (kind == EmbedderKind::kRenderer || kind == EmbedderKind::kWorker) {
    isolate->AddMessageListenerWithErrorLevel(&OnErrorMessage, v8::Isolate::kMessageError);
    // Node.js has put its own handler in place of the renderer's: running
    // out of heap ends a renderer as out of memory, not as Node.js's abort
    // (a crash to the browser).
    isolate->SetOOMErrorHandler(&platform::content::ExitForOutOfMemory);
  }
}

// Defines `key` on `object` as read-only (still enumerable and deletable).
bool DefineReadOnly(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                    std::string_view key, v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  return object->DefineOwnProperty(context, StringToSymbol(isolate, key), value, v8::ReadOnly)
      .FromMaybe(false);
}

platform::base::FilePath ResourcesDirectory() {
  platform::base::FilePath exe_dir;
  if (!platform::base::PathService::Get(platform::base::DIR_EXE, &exe_dir) &&
      platform::base::CommandLine::InitializedForCurrentProcess()) {
    exe_dir = platform::base::CommandLine::ForCurrentProcess()->GetProgram().DirName();
  }
  return exe_dir.Append(kResourcesFolderName);
}

platform::base::FilePath SubprocessPath() {
  // The engine's key for the executable children run.
  constexpr int kChildProcessExeKey = 4000;
  platform::base::FilePath path;
  if (!platform::base::PathService::Get(kChildProcessExeKey, &path))
    platform::base::PathService::Get(platform::base::FILE_EXE, &path);
  return path;
}

void RunPreload(v8::Local<v8::Context> context, v8::Local<v8::Object> process,
                v8::Local<v8::Function> require) {
  DefineRuntimeProcessProperties(context, process);
  static constexpr std::string_view kParameters[] = {kProcessParameter, kRequireParameter};
  v8::Local<v8::Value> arguments[] = {process, require};
  (void)CompileAndCallBuiltin(context, kPreloadScriptId, kParameters, arguments);
}

void AppCodeLoadedMethod(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* callback = static_cast<NodeEmbedder::AppCodeLoadedCallback*>(
      info.Data().As<v8::External>()->Value());
  (*callback)();
}

void NoOpAsyncCallback(uv_async_t*) {}

// The descriptors of standard output and error whose stream handles on
// `loop` still have bytes queued.
std::vector<pollfd> StdioWithQueuedWrites(uv_loop_t* loop) {
  std::vector<pollfd> waiting;
  uv_walk(
      loop,
      [](uv_handle_t* handle, void* arg) {
        if (handle->type != UV_NAMED_PIPE && handle->type != UV_TCP && handle->type != UV_TTY)
          return;
        if (uv_is_closing(handle)) return;
        uv_os_fd_t fd;
        if (uv_fileno(handle, &fd) != 0 || (fd != STDOUT_FILENO && fd != STDERR_FILENO)) return;
        if (uv_stream_get_write_queue_size(reinterpret_cast<uv_stream_t*>(handle)) == 0) return;
        static_cast<std::vector<pollfd>*>(arg)->push_back({fd, POLLOUT, 0});
      },
      &waiting);
  return waiting;
}

// What Node.js's own signal set-up does, which its flags leave out here: a
// closed pipe or an oversized file is an error code rather than a death,
// signals that the parent left ignored are back to their default, and
// nothing is blocked. Handlers this process installed itself (the crash
// reporter's) stay: only what was inherited through exec is undone.
void ResetInheritedSignalState() {
  // Real-time signals are nobody's concern here, as in Node.js.
  constexpr int kLastStandardSignal = 31;
  for (int signal = 1; signal <= kLastStandardSignal; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) != 0) continue;
    const bool ignore = signal == SIGPIPE || signal == SIGXFSZ;
    const bool has_handler = (current.sa_flags & SA_SIGINFO) != 0 ||
                             (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (has_handler) continue;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = ignore ? SIG_IGN : SIG_DFL;
    sigaction(signal, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

// Whether Node.js will run an inspector for the process: an option that
// starts one reaches Node.js, from the command line or the variable.
bool InspectorStarts(const std::vector<std::string>& command_line_options) {
  std::vector<std::string> options = command_line_options;
  if (std::optional<std::string> value = platform::base::GetEnvVar(kNodeOptionsVariable)) {
    std::vector<std::string> tokens;
    if (TokenizeNodeOptions(*value, &tokens)) options.insert(options.end(), tokens.begin(), tokens.end());
  }
  return std::any_of(options.begin(), options.end(), [](const std::string& option) {
    const std::string key = NodeOptionKey(option);
    return IsOptionInTable(kInspectorOptions, key) && key != kInspectPortOption &&
           key != kInspectPublishUidOption && key != kDebugPortOption;
  });
}

// The file Node.js's module loader would take for `path`: the file, or the
// file with one of its extensions, or the folder's index.
std::optional<std::filesystem::path> ResolveScriptFile(const std::filesystem::path& path) {
  std::error_code error;
  std::vector<std::filesystem::path> candidates = {path};
  for (std::string_view extension : {".js", ".json", ".node"}) {
    std::filesystem::path with = path;
    with += extension;
    candidates.push_back(with);
  }
  candidates.push_back(path / "index.js");
  for (const std::filesystem::path& candidate : candidates) {
    if (std::filesystem::is_regular_file(candidate, error)) {
      std::filesystem::path real = std::filesystem::canonical(candidate, error);
      return error ? candidate : real;
    }
  }
  return std::nullopt;
}

// The main script of the application the browser process is started for,
// found as the browser's initialisation script finds it, in the plain
// cases only: the application folder in the resources folder, else the
// first argument that is no switch; its package's main script (index.js
// when it names none). Empty for anything else (an archive, no package).
// It only names the inspector's target, which Node.js takes from the
// environment's arguments before any script could find the application.
std::string FindMainScriptForInspector(const std::vector<std::string>& argv) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resources(ResourcesDirectory().value());
  if (fs::exists(resources / std::string(kAppArchiveLocation), error)) return {};
  fs::path folder = resources / std::string(kAppFolderLocation);
  if (!fs::is_directory(folder, error)) {
    auto target = std::find_if(argv.begin() + std::min<size_t>(1, argv.size()), argv.end(),
                               [](const std::string& argument) { return !argument.starts_with('-'); });
    if (target == argv.end()) return {};
    folder = fs::absolute(*target, error);
    if (error || !fs::is_directory(folder, error)) return {};
  }
  std::ifstream in(folder / "package.json", std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<platform::base::Value::Dict> manifest = platform::base::JSONReader::ReadDict(text);
  if (!manifest) return {};
  const std::string* main = manifest->FindString("main");
  std::optional<fs::path> script =
      ResolveScriptFile((folder / (main && !main->empty() ? *main : "index.js")).lexically_normal());
  return script ? script->string() : std::string();
}

}  // namespace

void DefineRuntimeProcessProperties(v8::Local<v8::Context> context, v8::Local<v8::Object> process) {
  v8::Isolate* isolate = context->GetIsolate();
  // Read on each call: the fuse is the executable's, and never cached.
  v8::Local<v8::Function> run_as_node_fuse;
  if (v8::Function::New(context,
                        [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                          info.GetReturnValue().Set(IsRunAsNodeEnabled());
                        })
          .ToLocal(&run_as_node_fuse)) {
    (void)process->SetPrivate(
        context, v8::Private::ForApi(isolate, StringToSymbol(isolate, kRunAsNodeFuseKey)),
        run_as_node_fuse);
  }
  v8::Local<v8::Function> options_variable_works;
  if (v8::Function::New(context,
                        [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                          info.GetReturnValue().Set(IsNodeOptionsEnvEnabled() &&
                                                    !IsPackagedExecutable());
                        })
          .ToLocal(&options_variable_works)) {
    (void)process->SetPrivate(
        context,
        v8::Private::ForApi(isolate, StringToSymbol(isolate, kNodeOptionsVariableWorksKey)),
        options_variable_works);
  }
  DefineReadOnly(context, process, kResourcesPathProperty,
                 StringToV8(isolate, ResourcesDirectory().value()));
  DefineReadOnly(context, process, kSubprocessPathProperty,
                 StringToV8(isolate, SubprocessPath().value()));
  v8::Local<v8::Value> versions;
  if (process->Get(context, StringToSymbol(isolate, kVersionsProperty)).ToLocal(&versions) &&
      versions->IsObject()) {
    DefineReadOnly(context, versions.As<v8::Object>(), kRuntimeVersionKey,
                   StringToV8(isolate, kRuntimeVersion));
    DefineReadOnly(context, versions.As<v8::Object>(), kPlatformVersionKey,
                   StringToV8(isolate, kPlatformVersion));
  }
}

std::string_view ProcessTypeOf(EmbedderKind kind) {
  switch (kind) {
    case EmbedderKind::kBrowser:
      return kBrowserProcessTypeName;
    case EmbedderKind::kRenderer:
      return "renderer";
    case EmbedderKind::kUtility:
      return "utility";
    case EmbedderKind::kWorker:
      return kWorkerProcessType;
  }
  return {};
}

bool IsNodeInitialized() { return g_node_initialized; }

const std::vector<std::string>& NodeInitializationArguments() { return InitializationArguments(); }

void SetNodeInitializationArguments(std::vector<std::string> args) {
  InitializationArguments() = std::move(args);
}

namespace {
std::atomic<int> g_isolate_data_made{0};

node::IsolateData* MakeIsolateData(v8::Isolate* isolate, uv_loop_t* loop,
                                   node::MultiIsolatePlatform* platform) {
  ++g_isolate_data_made;
  return node::CreateIsolateData(isolate, loop, platform);
}
}  // namespace

int IsolateDataMadeCount() { return g_isolate_data_made.load(); }

std::unique_ptr<NodeEmbedder> NodeEmbedder::Create(EmbedderKind kind) {
  return std::unique_ptr<NodeEmbedder>(new NodeEmbedder(kind));
}

NodeEmbedder::NodeEmbedder(EmbedderKind kind) : kind_(kind) {
  if (kind_ == EmbedderKind::kWorker) {
    CHECK_EQ(uv_loop_init(&own_loop_), 0);
    own_loop_initialized_ = true;
    loop_ = &own_loop_;
  } else {
    loop_ = uv_default_loop();
  }
  dummy_handle_ = new uv_async_t();
  weak_this_ = weak_factory_.GetWeakPtr();
}

NodeEmbedder::~NodeEmbedder() {
  closing_ = true;
  // Undo only what was started: an embedder whose stages never ran has no
  // thread to wake and no handle to close.
  if (embed_thread_started_) {
    uv_sem_post(&embed_semaphore_);
    uv_async_send(dummy_handle_);
    uv_thread_join(&embed_thread_);
  }
  if (semaphore_initialized_) uv_sem_destroy(&embed_semaphore_);
  StopWatchingScript();
  if (dummy_handle_initialized_) {
    uv_close(reinterpret_cast<uv_handle_t*>(dummy_handle_),
             [](uv_handle_t* handle) { delete reinterpret_cast<uv_async_t*>(handle); });
    // Let the close finish now; the environment that used this loop is gone.
    if (!environment_ && kind_ != EmbedderKind::kWorker) uv_run(loop_, UV_RUN_NOWAIT);
  } else {
    delete dummy_handle_;
  }
  dummy_handle_ = nullptr;
  if (own_loop_initialized_) {
    uv_stop(loop_);
    uv_walk(
        loop_,
        [](uv_handle_t* handle, void*) {
          if (!uv_is_closing(handle)) uv_close(handle, nullptr);
        },
        nullptr);
    while (uv_run(loop_, UV_RUN_DEFAULT) != 0) {
    }
    CHECK_EQ(uv_loop_close(loop_), 0) << "handles left open on a worker's loop";
  }
  environment_ = nullptr;
  if (shared_isolate_data_) node::FreeIsolateData(shared_isolate_data_);
  shared_isolate_data_ = nullptr;
  main_task_runner_.reset();
  loop_ = nullptr;
}

std::vector<std::string> NodeEmbedder::BuildNodeArguments() const {
  std::vector<std::string> args;
  args.emplace_back(kNodeProgramName);
  // Stands in for the per-environment setting this Node.js does not expose.
  args.emplace_back(kUnhandledRejectionsOption);
  for (std::string& argument : FilterNodeArguments(ProcessArguments(), IsNodeInspectArgsEnabled()))
    args.push_back(std::move(argument));
  args.insert(args.end(), added_arguments_.begin(), added_arguments_.end());
  if (kind_ == EmbedderKind::kRenderer || kind_ == EmbedderKind::kWorker)
    args.emplace_back(kNoExperimentalFetchOption);
  if (kind_ == EmbedderKind::kRenderer) args.emplace_back(kForceContextAwareOption);
  return args;
}

void NodeEmbedder::ReportDroppedOptions(v8::Local<v8::Context> context,
                                        v8::Local<v8::Object> process) {
  // Once per process: the command line is the process's.
  static bool reported = false;
  if (reported) return;
  reported = true;
  const bool allow_inspector = IsNodeInspectArgsEnabled();
  std::vector<std::string> keys = DroppedArgumentKeys(ProcessArguments(), allow_inspector);
  if (keys.empty()) return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::TryCatch try_catch(isolate);
  // Node.js's own set of its options (and of the V8 options it takes),
  // which answers for every spelling Node.js accepts. Arguments outside it
  // are the runtime's switches or the application's.
  v8::Local<v8::Value> known;
  v8::Local<v8::Value> has;
  if (!process->Get(context, StringToSymbol(isolate, "allowedNodeEnvironmentFlags"))
           .ToLocal(&known) ||
      !known->IsObject() ||
      !known.As<v8::Object>()->Get(context, StringToSymbol(isolate, "has")).ToLocal(&has) ||
      !has->IsFunction())
    return;
  const bool variable_enabled = IsNodeOptionsEnvEnabled();
  const bool packaged = IsPackagedExecutable();
  for (const std::string& key : keys) {
    bool is_node_option = IsOptionInTable(kInspectorOptions, key);
    v8::Local<v8::Value> argument = StringToV8(isolate, key);
    v8::Local<v8::Value> answer;
    if (!is_node_option &&
        has.As<v8::Function>()->Call(context, known, 1, &argument).ToLocal(&answer))
      is_node_option = answer->BooleanValue(isolate);
    if (!is_node_option) continue;
    std::fprintf(stderr, "%s: %s\n", std::string(kNodeProgramName).c_str(),
                 DroppedOptionNote(key, allow_inspector, variable_enabled, packaged).c_str());
  }
  std::fflush(stderr);
}

void NodeEmbedder::AddNodeArguments(std::span<const std::string> options) {
  for (std::string& option : FilterNodeArguments(options, IsNodeInspectArgsEnabled())) {
    if (option != "--") added_arguments_.push_back(std::move(option));
  }
}

std::vector<std::string> NodeEmbedder::ReachingCommandLineOptions() const {
  std::vector<std::string> options;
  for (std::string& argument : FilterNodeArguments(ProcessArguments(), IsNodeInspectArgsEnabled())) {
    // Node.js ends its options there and does not count it among them.
    if (argument == "--") continue;
    options.push_back(std::move(argument));
  }
  return options;
}

void NodeEmbedder::PassV8OptionsBeforeIsolate(std::span<const std::string> exec_args) {
  FilterOptionsVariables();
  // In Node.js's order: the variable's, then the command line's, so that
  // the later of two settings holds.
  std::vector<std::string> options;
  if (std::optional<std::string> value = platform::base::GetEnvVar(kNodeOptionsVariable)) {
    // A value Node.js refuses is left to Node.js to report.
    if (!TokenizeNodeOptions(*value, &options)) options.clear();
  }
  for (std::string& option : ReachingCommandLineOptions()) options.push_back(std::move(option));
  options.insert(options.end(), exec_args.begin(), exec_args.end());
  SetV8FlagsFromExecArguments(options);
}

void NodeEmbedder::FilterOptionsVariables() {
  // Once per process: the filter logs what it removes.
  static bool filtered = false;
  if (filtered) return;
  filtered = true;
  if (platform::base::HasEnvVar(kCertificatePathVariable) && !IsNodeOptionsEnvEnabled()) {
    LOG(WARNING) << kNodeOptionsDisabledWarning;
    platform::base::UnsetEnvVar(kCertificatePathVariable);
  }
  if (std::optional<std::string> options = platform::base::GetEnvVar(kNodeOptionsVariable)) {
    if (!IsNodeOptionsEnvEnabled()) {
      LOG(WARNING) << kNodeOptionsDisabledWarning;
      platform::base::UnsetEnvVar(kNodeOptionsVariable);
    } else {
      platform::base::SetEnvVar(kNodeOptionsVariable,
                                FilterNodeOptionsValue(*options, IsPackagedExecutable()));
    }
  }
}

void NodeEmbedder::Initialize(v8::Local<v8::Context> context) {
  RegisterBuiltinModules();
  FilterOptionsVariables();

  std::vector<std::string> args = BuildNodeArguments();
  InitializationArguments() = args;
  ResetInheritedSignalState();
  auto result = node::InitializeOncePerProcess(
      args, static_cast<node::ProcessInitializationFlags::Flags>(ProcessFlagsFor(kind_)));
  for (const std::string& error : result->errors())
    std::fprintf(stderr, "%s: %s\n", args[0].c_str(), error.c_str());
  if (result->early_return()) {
    std::fflush(nullptr);
    _exit(result->exit_code());
  }
  // Made now, so that native code can later create event objects without
  // the first one having to build their template.
  ScriptEvent::Create(context->GetIsolate());
  g_node_initialized = true;
}

NodeEnvironmentPtr NodeEmbedder::CreateEnvironment(v8::Local<v8::Context> context,
                                                   node::MultiIsolatePlatform* platform,
                                                   std::vector<std::string> args,
                                                   std::vector<std::string> exec_args,
                                                   AppCodeLoadedCallback app_code_loaded) {
  BRIVANEL_TRACE_SPAN(platform::content::kNodeStartSpan.data());
  v8::Isolate* isolate = context->GetIsolate();
  const std::string_view type = ProcessTypeOf(kind_);

  if (kind_ == EmbedderKind::kBrowser) {
    const bool only_archive = IsOnlyLoadAppFromArchiveEnabled();
    std::vector<std::string> locations = {std::string(kAppArchiveLocation)};
    if (!only_archive) {
      locations.emplace_back(kAppFolderLocation);
      locations.emplace_back(kDefaultAppLocation);
    }
    v8::Local<v8::Object> global = context->Global();
    v8::Local<v8::Value> list = platform::binding::ConvertToV8(isolate, locations);
    if (global
            ->SetPrivate(context,
                         v8::Private::ForApi(isolate, StringToSymbol(isolate, kAppLookupPathsKey)),
                         list)
            .IsNothing() ||
        global
            ->SetPrivate(context,
                         v8::Private::ForApi(isolate, StringToSymbol(isolate, kOnlyArchiveFuseKey)),
                         v8::Boolean::New(isolate, only_archive))
            .IsNothing())
      return nullptr;
  }

  // The second argument Node.js gets is no argument of the process's: the
  // initialisation script takes it back out of process.argv. It is the
  // initialisation script's identifier, except where Node.js runs an
  // inspector for the browser process: Node.js names the inspector's
  // target after it, which should be the application's main script.
  std::string inserted(kInitScriptPrefix);
  inserted += type;
  inserted += kInitScriptSuffix;
  if ((kind_ == EmbedderKind::kBrowser || !main_script_.empty()) && InspectorStarts(exec_args)) {
    std::string main = main_script_.empty() ? FindMainScriptForInspector(args) : main_script_;
    if (!main.empty()) inserted = std::move(main);
  }
  args.insert(args.empty() ? args.end() : args.begin() + 1, inserted);

  // A renderer's environments are several on its one isolate and loop:
  // they share one isolate data, the embedder's.
  const bool shared_data = kind_ == EmbedderKind::kRenderer;
  if (shared_data && !shared_isolate_data_) shared_isolate_data_ = MakeIsolateData(isolate, loop_, platform);
  node::IsolateData* isolate_data =
      shared_data ? shared_isolate_data_ : MakeIsolateData(isolate, loop_, platform);
  node::Environment* environment = nullptr;
  {
    v8::TryCatch try_catch(isolate);
    environment = node::CreateEnvironment(
        isolate_data, context, args, exec_args,
        static_cast<node::EnvironmentFlags::Flags>(EnvironmentFlagsFor(kind_)));
    if (try_catch.HasCaught() || !environment) {
      std::string message(kEnvironmentCreationError);
      message += type;
      v8::Local<v8::Message> error = try_catch.Message();
      if (!error.IsEmpty()) {
        message += kWithMessage;
        message += platform::binding::V8ToString(isolate, error->Get());
      }
      LOG(ERROR) << message;
    }
  }
  if (!environment) {
    if (!shared_data) node::FreeIsolateData(isolate_data);
    return nullptr;
  }
  auto handle = std::make_shared<NodeEnvironmentHandle>(environment, isolate,
                                                        shared_data ? nullptr : isolate_data,
                                                        context);

  SetUpIsolate(isolate, kind_);
  // Browser and utility environments keep the module callbacks Node.js's
  // loader sets; a worker's scope sets its own once Node.js has started.
  if (kind_ == EmbedderKind::kRenderer) InstallRendererModuleCallbacks(isolate);

  // The bootstrap has made `process` a global; no other script has run yet.
  v8::Local<v8::Value> process;
  if (!context->Global()->Get(context, StringToSymbol(isolate, "process")).ToLocal(&process) ||
      !process->IsObject())
    return nullptr;
  handle->set_process_object(process.As<v8::Object>());
  DefineReadOnly(context, process.As<v8::Object>(), kProcessTypeProperty,
                 StringToV8(isolate, type));
  if (process.As<v8::Object>()
          ->SetPrivate(context,
                       v8::Private::ForApi(isolate, StringToSymbol(isolate, kInsertedArgumentKey)),
                       StringToV8(isolate, inserted))
          .IsNothing())
    return nullptr;

  if (kind_ == EmbedderKind::kBrowser) ReportDroppedOptions(context, process.As<v8::Object>());

  if (kind_ == EmbedderKind::kBrowser || kind_ == EmbedderKind::kRenderer) {
    if (!app_code_loaded) app_code_loaded = [this] { SetAppCodeLoaded(); };
    // The environment's handle keeps the callback: the method cannot run
    // once the environment is gone.
    auto* callback = handle->KeepAppCodeLoadedCallback(std::move(app_code_loaded));
    v8::Local<v8::Function> method;
    if (!v8::Function::New(context, AppCodeLoadedMethod, v8::External::New(isolate, callback))
             .ToLocal(&method) ||
        process.As<v8::Object>()
            ->Set(context, StringToSymbol(isolate, kAppCodeLoadedMethod), method)
            .IsNothing())
      return nullptr;
  }
  return handle;
}

NodeEnvironmentPtr NodeEmbedder::CreateEnvironmentWithArgs(v8::Local<v8::Context> context,
                                                           node::MultiIsolatePlatform* platform,
                                                           AppCodeLoadedCallback app_code_loaded) {
  return CreateEnvironment(context, platform, ProcessArguments(), ReachingCommandLineOptions(),
                           std::move(app_code_loaded));
}

bool NodeEmbedder::LoadEnvironment(NodeEnvironmentHandle* environment, std::string* error) {
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment->context();
  v8::Context::Scope context_scope(context);

  bool ran = false;
  std::string failure;
  node::LoadEnvironment(
      environment->environment(),
      [&](const node::StartExecutionCallbackInfo& info) -> v8::MaybeLocal<v8::Value> {
        environment->set_process_object(info.process_object);
        // Node.js's bootstrap has set its loader's module callbacks; the
        // renderer's take their place before any of the runtime's script
        // (or a preload) runs.
        if (kind_ == EmbedderKind::kRenderer) InstallRendererModuleCallbacks(isolate);
        SetBuiltinRequire(context, info.native_require);
        RunPreload(context, info.process_object, info.native_require);
        std::string id(ProcessTypeOf(kind_));
        id += kInitScriptSuffix;
        static constexpr std::string_view kParameters[] = {kProcessParameter, kRequireParameter};
        v8::Local<v8::Value> arguments[] = {info.process_object, info.native_require};
        v8::Local<v8::Value> result;
        if (!CompileAndCallBuiltin(context, id, kParameters, arguments, &failure).ToLocal(&result))
          return {};
        ran = true;
        return result;
      });
  if (!ran) {
    if (error) *error = failure;
    return false;
  }
  EmitNamedEvent(isolate, environment->process_object(), kLoadedEvent.data());
  return true;
}

bool NodeEmbedder::LoadEnvironmentAhead(NodeEnvironmentHandle* environment) {
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment->context();
  v8::Context::Scope context_scope(context);
  bool ran = false;
  node::LoadEnvironment(
      environment->environment(),
      [&](const node::StartExecutionCallbackInfo& info) -> v8::MaybeLocal<v8::Value> {
        // As LoadEnvironment's own step, up to the kind's script.
        environment->set_process_object(info.process_object);
        if (kind_ == EmbedderKind::kRenderer) InstallRendererModuleCallbacks(isolate);
        SetBuiltinRequire(context, info.native_require);
        RunPreload(context, info.process_object, info.native_require);
        environment->set_native_require(info.native_require);
        ran = true;
        return v8::Undefined(isolate);
      });
  return ran;
}

bool NodeEmbedder::FinishLoadEnvironment(NodeEnvironmentHandle* environment, std::string* error) {
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Function> require = environment->native_require();
  if (require.IsEmpty()) return false;
  std::string failure;
  bool ran = false;
  {
    // What the script queues for the next tick runs as it would at the end
    // of Node.js's start: when the script is over.
    node::CallbackScope callback_scope(environment->environment(), v8::Object::New(isolate),
                                       {1, 0});
    std::string id(ProcessTypeOf(kind_));
    id += kInitScriptSuffix;
    static constexpr std::string_view kParameters[] = {kProcessParameter, kRequireParameter};
    v8::Local<v8::Value> arguments[] = {environment->process_object(), require};
    ran = !CompileAndCallBuiltin(context, id, kParameters, arguments, &failure).IsEmpty();
  }
  if (!ran) {
    if (error) *error = failure;
    return false;
  }
  EmitNamedEvent(isolate, environment->process_object(), kLoadedEvent.data());
  return true;
}

void NodeEmbedder::JoinAppCode(const std::function<bool()>& stop_early) {
  if (kind_ != EmbedderKind::kBrowser || !environment_) return;
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(environment_->context());
  while (!app_code_loaded_ && !(stop_early && stop_early())) {
    if (uv_run(loop_, UV_RUN_ONCE) == 0) break;
  }
}

void NodeEmbedder::OnFatalError(const char* location, const char* message) {
  const std::string_view where = location ? location : "";
  const std::string_view what = message ? message : "";
  LOG(ERROR) << kFatalErrorPrefix << where << ' ' << what;
  SetCrashKeyValue(kFatalLocationCrashKey, where);
  SetCrashKeyValue(kFatalMessageCrashKey, what);
  std::fflush(stderr);
  __builtin_trap();
}

void NodeEmbedder::PrepareEmbedThread() {
  if (polling_started_ || embed_thread_started_) return;
  CHECK_EQ(uv_async_init(loop_, dummy_handle_, &NoOpAsyncCallback), 0);
  dummy_handle_initialized_ = true;
  CHECK_EQ(uv_sem_init(&embed_semaphore_, 0), 0);
  semaphore_initialized_ = true;
  CHECK_EQ(uv_thread_create(&embed_thread_, &NodeEmbedder::EmbedThreadMain, this), 0);
  embed_thread_started_ = true;
}

void NodeEmbedder::EmbedThreadMain(void* arg) {
  auto* self = static_cast<NodeEmbedder*>(arg);
  for (;;) {
    uv_sem_wait(&self->embed_semaphore_);
    if (self->closing_) return;
    self->PollEvents();
    if (self->closing_) return;
    self->WakeupMainThread();
  }
}

void NodeEmbedder::PollEvents() {
  // Waiting does not consume anything: libuv's descriptors are
  // level-triggered, so the owner thread's pass still sees every event.
  epoll_event event;
  int result;
  do {
    result = epoll_wait(uv_backend_fd(loop_), &event, 1, poll_timeout_ms_.load());
  } while (result == -1 && errno == EINTR);
}

void NodeEmbedder::WakeupMainThread() {
  if (!main_task_runner_) return;
  main_task_runner_->PostTask(
      FROM_HERE, platform::base::BindOnce(&NodeEmbedder::UvRunOnce, weak_this_));
}

void NodeEmbedder::WakeupEmbedThread() {
  if (dummy_handle_initialized_) uv_async_send(dummy_handle_);
}

bool NodeEmbedder::IsLoopAlive() {
  if (!dummy_handle_initialized_) return uv_loop_alive(loop_) != 0;
  auto* own = reinterpret_cast<uv_handle_t*>(dummy_handle_);
  const bool referenced = uv_has_ref(own) != 0;
  uv_unref(own);
  const bool alive = uv_loop_alive(loop_) != 0;
  if (referenced) uv_ref(own);
  return alive;
}

void NodeEmbedder::StartPolling() {
  if (polling_started_) return;
  polling_started_ = true;
  main_task_runner_ = platform::base::SingleThreadTaskRunner::GetCurrentDefault();
  StartWatchingScript();
  UvRunOnce();
}

void NodeEmbedder::ResumePolling() {
  if (!polling_started_) return StartPolling();
  if (!environment_ || closing_) return;
  StartWatchingScript();
  if (!paused_) {
    // The embed thread waits on the loop with a stale time-out: a fresh
    // wait, whose end brings a pass with the new environment.
    WakeupEmbedThread();
    return;
  }
  // The pass that found no environment left the embed thread waiting on
  // its semaphore: a pass now releases it.
  paused_ = false;
  if (in_pass_) {
    WakeupMainThread();
    return;
  }
  UvRunOnce();
}

void NodeEmbedder::StartWatchingScript() {
  if (!environment_ || watched_isolate_) return;
  watched_isolate_ = environment_->isolate();
  watched_isolate_->AddCallCompletedCallback(&NodeEmbedder::OnCallCompleted);
  watched_isolate_->AddMicrotasksCompletedCallback(&NodeEmbedder::OnMicrotasksCompleted, this);
  g_polling_embedder = this;
  if (auto* executor = platform::base::SingleThreadTaskExecutor::GetCurrent())
    executor->AddTaskObserver(this);
}

void NodeEmbedder::set_environment(NodeEnvironmentHandle* environment) {
  if (!environment) StopWatchingScript();
  environment_ = environment;
}

void NodeEmbedder::StopWatchingScript() {
  if (!watched_isolate_) return;
  watched_isolate_->RemoveCallCompletedCallback(&NodeEmbedder::OnCallCompleted);
  watched_isolate_->RemoveMicrotasksCompletedCallback(&NodeEmbedder::OnMicrotasksCompleted, this);
  watched_isolate_ = nullptr;
  if (g_polling_embedder == this) g_polling_embedder = nullptr;
  if (auto* executor = platform::base::SingleThreadTaskExecutor::GetCurrent())
    executor->RemoveTaskObserver(this);
}

void NodeEmbedder::UvRunOnce() {
  // Paused: no environment, and the embed thread waits on the semaphore
  // until polling starts again.
  if (!environment_) {
    paused_ = true;
    return;
  }
  paused_ = false;
  // A hand-off to the embed thread and back costs a dozen system calls and
  // two thread wake-ups; while work is already due it would only find that
  // out again. So further passes run here until nothing is due, within a
  // budget that keeps the owner thread's other tasks served.
  const auto budget_end = std::chrono::steady_clock::now() + kPassesBudget;
  int passes = 0;
  bool due = false;
  do {
    RunPass(/*after=*/[this] {
      if (loop_drained_callback_ && !IsLoopAlive()) loop_drained_callback_();
    });
    ++passes;
    if (!environment_ || closing_) break;
    due = WorkIsDue();
  } while (due && passes < kMaxPassesPerTask && std::chrono::steady_clock::now() < budget_end);
  if (due && environment_ && !closing_ && main_task_runner_) {
    // Still due: the next passes run in a task of their own, behind what
    // else is queued for this thread. The embed thread stays on its
    // semaphore (a poll would end at once), and that task's end sets its
    // next wait, so script meanwhile wakes nothing.
    wake_pending_ = true;
    WakeupMainThread();
    return;
  }
  // The pass registered every watcher with the back end; the wait below
  // accounts for what its script did.
  wake_pending_ = false;
  const int timeout = uv_backend_timeout(loop_);
  waited_deadline_ = timeout < 0 ? UINT64_MAX : uv_now(loop_) + static_cast<uint64_t>(timeout);
  poll_timeout_ms_ = timeout;
  uv_sem_post(&embed_semaphore_);
}

bool NodeEmbedder::WorkIsDue() {
  // Timers that fell due during the pass count: libuv's time-out is taken
  // from the loop time, which the pass read at its start.
  uv_update_time(loop_);
  if (uv_backend_timeout(loop_) == 0) return true;
  // Watchers started by the pass are not yet in the back end: the next
  // pass registers them and may find them ready.
  const auto queue_empty = [](void** queue) { return queue[0] == static_cast<void*>(queue); };
  if (!queue_empty(loop_->watcher_queue)) return true;
  // Ready I/O, thread-pool completions and async sends: level-triggered,
  // so looking consumes nothing.
  epoll_event event;
  int ready;
  do {
    ready = epoll_wait(uv_backend_fd(loop_), &event, 1, 0);
  } while (ready == -1 && errno == EINTR);
  return ready > 0;
}

void NodeEmbedder::DrainStdioWrites(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    std::vector<pollfd> waiting = StdioWithQueuedWrites(loop_);
    if (waiting.empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // A reader that has gone shows as an error here; the loop's write then
    // fails and drops what was queued.
    if (poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) < 0 &&
        errno != EINTR)
      return;
    if (!environment_) {
      uv_run(loop_, UV_RUN_NOWAIT);
      continue;
    }
    RunPass([] {});
  }
}

void NodeEmbedder::RunPass(const std::function<void()>& after) {
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(environment_->context());
  // Node.js runs its own checkpoints during the pass.
  const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  in_pass_ = true;
  uv_run(loop_, UV_RUN_NOWAIT);
  isolate->SetMicrotasksPolicy(policy);
  after();
  in_pass_ = false;
}

bool NodeEmbedder::NeedsFreshWait() const {
  // libuv registers started watchers with epoll only at the start of its
  // next poll: until a pass runs, the embed thread's wait cannot see them.
  // An empty libuv queue links to itself.
  const auto queue_empty = [](void** queue) { return queue[0] == static_cast<void*>(queue); };
  if (!queue_empty(loop_->watcher_queue) || !queue_empty(loop_->pending_queue)) return true;
  const int timeout = uv_backend_timeout(loop_);
  if (timeout < 0) return false;
  // Both sides in loop time: script may have advanced it (Node.js updates
  // it when it reads the time), the deadline stays where it was. A wait
  // that already ends now (immediates were due when it was set) needs no
  // wake-up for work that is due now as well.
  return uv_now(loop_) + static_cast<uint64_t>(timeout) < waited_deadline_;
}

void NodeEmbedder::WakeIfNeeded() {
  if (!polling_started_ || in_pass_ || wake_pending_ || !environment_ || closing_) return;
  if (!NeedsFreshWait()) return;
  wake_pending_ = true;
  WakeupEmbedThread();
}

void NodeEmbedder::DidProcessTask(const platform::base::PendingTask&) {
  // Native code may have started libuv work without running script.
  WakeIfNeeded();
}

void NodeEmbedder::OnCallCompleted(v8::Isolate*) {
  if (g_polling_embedder) g_polling_embedder->WakeIfNeeded();
}

void NodeEmbedder::OnMicrotasksCompleted(v8::Isolate*, void* data) {
  static_cast<NodeEmbedder*>(data)->WakeIfNeeded();
}

}  // namespace brivanel
