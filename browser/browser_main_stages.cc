#include "browser/extensions/framework_functions.h"
#include "platform/extensions/extension_function.h"
#include "browser/browser_main_stages.h"

#include "browser/extensions/extension_host_client.h"
#include "common/extensions/extension_common_client.h"
#include "browser/devtools/builtin_devtools_page.h"

#include "platform/base/thread_pool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <v8.h>

#include "browser/api/window/top_level_window.h"
#include "browser/api/utility/utility_process.h"
#include "browser/app_lifecycle.h"
#include "browser/browser_client.h"
#include "browser/browser_modules.h"
#include "browser/browser_process_services.h"
#include "browser/capture_device_registry.h"
#include "browser/devtools/remote_debugging_server.h"
#include "browser/file_icon_loader.h"
#include "browser/quit_signals.h"
#include "browser/session_context.h"
#include "browser/ui/app_views_delegate.h"
#include "browser/ui/window_backend.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_scopes.h"
#include "common/logging_setup.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/process_bindings.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/base/thread_pool.h"
#include "platform/binding/converter.h"
#include "platform/net/service/pac_proxy_decider.h"
#include "platform/content/child_renderer.h"
#include "platform/content/spare_renderer.h"
#include "platform/content/names.h"
#include "platform/content/service_process_host.h"
#include "platform/net/file_url_loader.h"
#include "platform/net/url_loader_factories.h"
#include "platform/ui/desktop_appearance.h"

namespace brivanel {
namespace {

BrowserMainStages* g_stages = nullptr;

// "en_US.UTF-8" -> "en-US"; the C locale and an unset LANG give "en-US".
std::string SystemLocaleName() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::optional<std::string> value = platform::base::GetEnvVar(variable);
        value && !value->empty()) {
      name = *value;
      break;
    }
  }
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en-US";
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

}  // namespace

BrowserMainStages::BrowserMainStages()
    : services_(std::make_unique<BrowserProcessServices>()),
      node_embedder_(NodeEmbedder::Create(EmbedderKind::kBrowser)),
      process_bindings_(std::make_unique<ProcessBindings>(node_embedder_->uv_loop())),
      lifecycle_(std::make_unique<AppLifecycle>([this](int code) { return SetExitCode(code); })) {
  g_stages = this;
  // Before Node.js initialises, which registers the modules.
  InstallBrowserModules();
  InstallTopLevelWindowLookup();
}

BrowserMainStages::~BrowserMainStages() {
  // Start-up ended before the main loop (a stage answered an exit code):
  // Node.js still has to be stopped before its isolate goes.
  if (environment_) PostMainMessageLoopRun();
  file_icon_loader_.reset();
  lifecycle_.reset();
}

BrowserMainStages* BrowserMainStages::Get() { return g_stages; }

FileIconLoader* BrowserMainStages::GetFileIconLoader() {
  if (!file_icon_loader_) file_icon_loader_ = std::make_unique<FileIconLoader>();
  return file_icon_loader_.get();
}

bool BrowserMainStages::SetExitCode(int code) {
  if (!has_exit_code_) return false;
  exit_code_ = code;
  exit_code_stored_ = true;
  return true;
}

int BrowserMainStages::GetExitCode() {
  if (exit_code_stored_) return exit_code_;
  if (environment_) {
    IsolateLockScope lock(environment_->isolate());
    if (std::optional<int> code = environment_->GetProcessExitCode())
      return NormalizeExitCode(*code);
  }
  return 0;
}

int BrowserMainStages::PreEarlyInitialization() {
  // Before the main script runs: the shim announces a window only to the
  // back end that was in place when the window was made.
  InstallWindowBackend(*platform::base::CommandLine::ForCurrentProcess());
  // Renderer children from the start: the spare renderer starts while the
  // main script runs.
  platform::content::ChildRenderer::InstallAsDefaultBackend();
  return 0;
}

void BrowserMainStages::StartSpareRenderer() {
  if (spare_renderer_started_ || has_exit_code_) return;
  spare_renderer_started_ = true;
  platform::content::SpareRenderer::Get().Start(nullptr);
}

void BrowserMainStages::PostEarlyInitialization() {
  InitializeNode();
  // The main script may have appended switches: the feature list and
  // logging are built again from the command line as it is now.
  if (feature_list_initializer_) feature_list_initializer_();
  InitializeLogging(*platform::base::CommandLine::ForCurrentProcess(),
                    /*pre_initialization=*/false);
  services_->InitLocalState();
}

void BrowserMainStages::InitializeNode() {
  // The heap flags among the Node.js options hold only when V8 has them
  // as it makes the isolate.
  node_embedder_->PassV8OptionsBeforeIsolate();
  isolate_host_ = std::make_unique<IsolateHost>(node_embedder_->uv_loop(), false);
  // PAC scripts run in isolates of their own, on the platform V8 already
  // runs on in this process.
  platform::net::service::SetPacIsolatePlatform(isolate_host_->platform());
  v8::Isolate* isolate = isolate_host_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  node_embedder_->Initialize(context);
  environment_ = node_embedder_->CreateEnvironmentWithArgs(context, isolate_host_->platform());
  if (!environment_) {
    LOG(ERROR) << "the browser process cannot start Node.js";
    ExitProcessNow(1);
  }
  ProcessBindings::SetAppReadyQuery([] {
    AppLifecycle* lifecycle = AppLifecycle::Get();
    return lifecycle && lifecycle->is_ready();
  });
  process_bindings_->BindTo(isolate, environment_->process_object());
  isolate_host_->StartMicrotaskRunner();

  // process.exit() and uncaught exceptions end the process through the
  // lifecycle, so that the shutdown stages still run once the main loop
  // does (before it, the exit happens at once).
  environment_->SetProcessExitHandler([this](int code) {
    exit_handler_ran_ = true;
    if (AppLifecycle* lifecycle = AppLifecycle::Get())
      lifecycle->ExitWithCode(code);
    else
      ExitProcessNow(code);
  });
  lifecycle_->set_exit_event_emitter([this](int code) {
    std::optional<int> final_code = EmitExitEvent(code);
    return final_code ? NormalizeExitCode(*final_code) : code;
  });
  InstallAppIdentity();

  node_embedder_->set_environment(environment_.get());
  // From here on a quit asked for by a signal runs the quit sequence, as
  // app.quit() from the main script would.
  quit_signals_ = std::make_unique<QuitSignals>(node_embedder_->uv_loop(), environment_.get());
  std::string error;
  if (!node_embedder_->LoadEnvironment(environment_.get(), &error)) {
    // Already logged with the script's identifier; the application cannot
    // run without its initialisation.
    std::fprintf(stderr, "brivanel: the application could not be started: %s\n", error.c_str());
    ExitProcessNow(1);
  }
  node_embedder_->JoinAppCode([this] { return lifecycle_->is_shutting_down(); });
}

void BrowserMainStages::InstallAppIdentity() {
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment_->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> identity = v8::Object::New(isolate);
  AppLifecycle* lifecycle = lifecycle_.get();
  SetModuleFunction(identity, kSetNameMethod,
                    platform::base::BindRepeating(&AppLifecycle::SetName,
                                                  platform::base::Unretained(lifecycle)));
  SetModuleFunction(identity, kSetVersionMethod,
                    platform::base::BindRepeating(&AppLifecycle::SetVersion,
                                                  platform::base::Unretained(lifecycle)));
  v8::Local<v8::Private> key =
      v8::Private::ForApi(isolate, platform::binding::StringToSymbol(isolate, kAppIdentityKey));
  CHECK(context->Global()->SetPrivate(context, key, identity).FromMaybe(false));
}

void BrowserMainStages::ToolkitInitialized() {
  views_delegate_ = std::make_unique<AppViewsDelegate>();
}

void BrowserMainStages::PreCreateMainMessageLoop() {}

int BrowserMainStages::PreCreateThreads() {
  const std::string system_locale = SystemLocaleName();
  services_->SetSystemLocale(system_locale);
  std::string language = platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(
      platform::content::kLangSwitch);
  services_->SetApplicationLocale(language.empty() ? system_locale : language);
  BrowserClient::SetApplicationLocale(services_->application_locale());
  // Created here, on the UI thread, before any other thread could ask.
  CaptureDeviceRegistry::Instance();
  services_->PreCreateThreads();
  lifecycle_->NotifyThreadsStarting();
  return 0;
}

// The pool where loaders read files and data pipes are filled.
void BrowserMainStages::PostCreateThreads() {
  // Pages made from here on render in renderer children.
  platform::content::ChildRenderer::InstallAsDefaultBackend();
  if (!platform::base::ThreadPool::Get()) {
    platform::base::ThreadPool::StartDefault(kWorkerThreads);
    started_thread_pool_ = true;
  }
  // The desktop's dark or light preference, asked once without holding up
  // the start.
  platform::ui::ApplyDesktopColorSchemeInBackground();
}

int BrowserMainStages::PreMainMessageLoopRun() {
  // The main loop exists from here on: an exit asked for while launching
  // finishes (a ready listener's) is kept for its end and goes through the
  // shutdown, quit event included.
  exit_code_ = 0;
  has_exit_code_ = true;
  exit_code_stored_ = false;
  node_embedder_->PrepareEmbedThread();
  node_embedder_->StartPolling();
  extension_common_client_ = std::make_unique<ExtensionCommonClient>();
  ExtensionCommonClient::Set(extension_common_client_.get());
  extension_host_client_ = std::make_unique<ExtensionHostClient>();
  // The framework's own functions, beside the runtime's.
  RegisterFrameworkFunctions(platform::extensions::ExtensionFunctionRegistry::GetInstance());
  remote_debugging_ = StartRemoteDebugging(*platform::base::CommandLine::ForCurrentProcess());
  // The built-in pages are served from here on.
  platform::content::WebUIControllerFactory::RegisterFactory(BuiltinPagesUiFactory::Instance());
  lifecycle_->NotifyLaunchStarting();
  lifecycle_->NotifyLaunchFinished(platform::base::Value::Dict());
  lifecycle_->NotifyMainLoopStarting();
  services_->PreMainLoop();
  // Only an exit ends start-up here; a code the application merely left in
  // process.exitCode waits for the end.
  return exit_code_stored_ ? exit_code_ : 0;
}

void BrowserMainStages::WillRunMainMessageLoop(platform::base::RepeatingClosure quit_closure) {
  lifecycle_->SetMainLoopQuitClosure(platform::base::BindOnce(
      [](platform::base::RepeatingClosure quit) { quit.Run(); }, std::move(quit_closure)));
}

void BrowserMainStages::PostMainMessageLoopRun() {
  // A signal during shutdown takes its default action: nothing is left to
  // quit, and a shutdown that hangs can still be ended.
  quit_signals_.reset();
  if (environment_) {
    v8::Isolate* isolate = environment_->isolate();
    v8::HandleScope scope(isolate);
    // Every child still running is told to end and reported as ended
    // while script can still hear it.
    UtilityProcess::ShutdownAll(0);
    // What the application wrote before it quit reaches its reader, within
    // a bound. Node.js's streams hand on what they buffered only while the
    // environment runs, so they drain before the exit event, as they would
    // before Node.js's own at the end of its loop; what the listeners wrote
    // goes out after the stop, with no more script.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitOutputDrainTimeoutMs);
    node_embedder_->DrainStdioWrites(deadline);
    // The listeners see the code the process would end with: an exit's, or
    // what the application left in process.exitCode.
    if (std::optional<int> code = EmitExitEvent(GetExitCode()))
      SetExitCode(NormalizeExitCode(*code));
    isolate_host_->StopMicrotaskRunner();
    process_bindings_->ForgetEnvironment(environment_->environment());
    environment_->Stop(/*terminate_isolate=*/false);
    node_embedder_->set_environment(nullptr);
    node_embedder_->DrainStdioWrites(deadline);
    environment_.reset();
  }
  // The children were told to end: they run their own exit events before
  // this process's end takes them with it.
  platform::content::ServiceProcessHost::WaitForRunningToEnd(kChildExitWaitTimeoutMs);
  // Loaders and loader factories whose renderers still hold them go
  // before the sessions they serve.
  platform::net::DeleteFileLoadersOnThisThread();
  platform::net::SelfDeletingURLLoaderFactory::DeleteAllOnThisThread();
  // No renderer is left waiting for a page that will not come, and none
  // outlives the sessions.
  platform::content::SpareRenderer::Get().Shutdown();
  // Every session, the default one last; their preference files are
  // written before the services' file sequence stops.
  SessionContext::DestroyAll();
  services_->PostMainLoop();
  // Its clients saw their pages end above.
  remote_debugging_.reset();
}

std::optional<int> BrowserMainStages::EmitExitEvent(int code) {
  if (!environment_) return std::nullopt;
  exit_handler_ran_ = false;
  std::optional<int> final_code = environment_->EmitExitEvent(code);
  // A listener that called process.exit() or threw has handed its code on
  // through the exit handler already.
  if (exit_handler_ran_) return std::nullopt;
  return final_code;
}

void BrowserMainStages::PostDestroyThreads() {
  if (started_thread_pool_) platform::base::ThreadPool::ShutdownDefault();
  started_thread_pool_ = false;
}

}  // namespace brivanel
