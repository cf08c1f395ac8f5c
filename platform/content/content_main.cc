/*
 * Carries a process from its entry to its exit code. ContentMain gives the main thread a task
 * runner, walks the delegate's hooks and, unless a hook supplies an exit code, hands over to
 * RunDefaultMain, which picks the browser stages or a child's channel loop by process type. The
 * snapshot file name and the messaging flag recorded on the way stay readable through their
 * getters. Once the hooks have begun, an early return from start-up still passes through the
 * teardown at the end of ContentMain.
 */
#include "platform/content/content_main.h"

#include "platform/net/service/network_service.h"

#include <atomic>
#include <memory>

#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/base/thread.h"
#include "platform/content/child_channel.h"
#include "platform/content/content_client.h"
#include "platform/content/feature_list.h"
#include "platform/content/names.h"
#include "platform/content/renderer/renderer_main.h"
#include "platform/content/service_process_host.h"
#include "platform/content/utility_main.h"

namespace platform::content {
namespace {

// The string is allocated on first use and never deleted, so references handed out by
// GetStartupSnapshotFile stay valid even while static objects are destroyed at exit.
std::string& SnapshotFile() {
  static std::string* file = new std::string();
  return *file;
}

std::atomic<bool> g_messaging_initialized{false};

void RegisterSchemes(ContentClient* client) {
  Schemes schemes;
  // With a null client the set is still registered, just without additions.
  if (client) client->AddAdditionalSchemes(&schemes);
  internal::SetRegisteredSchemes(schemes);
}

// What the process is set up with, for whoever reads its log.
void LogStartupFacts(const std::string& process_type) {
  if (process_type.empty()) {
    LOG(INFO) << kSnapshotLogPrefix
              << (SnapshotFile().empty() ? kDefaultSnapshotLogText : SnapshotFile());
  }
  std::vector<const std::vector<std::string>*> lists = GetRegisteredSchemes().Lists();
  for (size_t i = 0; i < lists.size(); ++i) {
    // Skipping inside the loop keeps i in step with kSchemeListLabels, which must follow the order
    // of Lists().
    if (lists[i]->empty()) continue;
    LOG(INFO) << kSchemeListLogPrefix << kSchemeListLabels[i] << "="
              << base::JoinString(*lists[i], ",");
  }
}

// Nonzero codes from the two early stages return before the IO thread exists, so there is no
// thread to stop. A missing client or missing parts gives exit code 0 without running a stage.
int RunBrowserMain(ContentMainDelegate* delegate) {
  ContentBrowserClient* client = delegate->CreateBrowserClient();
  internal::SetContentBrowserClient(client);
  std::unique_ptr<BrowserMainParts> parts = client ? client->CreateBrowserMainParts() : nullptr;
  if (!parts) return 0;

  if (int code = parts->PreEarlyInitialization(); code != 0) return code;
  parts->PostEarlyInitialization();
  parts->ToolkitInitialized();
  parts->PreCreateMainMessageLoop();
  if (int code = parts->PreCreateThreads(); code != 0) return code;

  base::Thread io_thread("IO");
  io_thread.Start();
  // Registered before PostCreateThreads, so that stage can already look up the IO runner.
  base::SetThreadTaskRunner(base::ThreadId::kIO, io_thread.task_runner());
  parts->PostCreateThreads();

  // A nonzero result skips only the loop: the shutdown steps still run, and the exit code comes
  // from GetExitCode, not from this result.
  if (parts->PreMainMessageLoopRun() == 0) {
    base::RunLoop run_loop;
    parts->WillRunMainMessageLoop(run_loop.QuitClosure());
    run_loop.Run();
  }
  parts->PostMainMessageLoopRun();
  // Loads still in flight end here; the contexts' owners are gone.
  net::service::NetworkServiceHost::Shutdown();

  // The runner is withdrawn before the thread stops, so a later lookup of kIO can't return one
  // whose thread has ended.
  base::SetThreadTaskRunner(base::ThreadId::kIO, nullptr);
  io_thread.Stop();
  parts->PostDestroyThreads();
  // The code is read while the parts still exist, and they are destroyed before the client is
  // cleared, so their destructor can still find it.
  int exit_code = parts->GetExitCode();
  parts.reset();
  internal::SetContentBrowserClient(nullptr);
  return exit_code;
}

int ServeChannel(const base::CommandLine& command_line, std::string_view process_type) {
  int channel = TakeChildChannel(command_line);
  if (channel < 0) {
    LOG(ERROR) << "a " << process_type << " process needs a channel (--" << kChannelSwitch
               << "=<descriptor>)";
    return 1;
  }
  RunLoopUntilChannelCloses(channel);
  return 0;
}

// The browser path doesn't read params, but the child types dereference params.command_line, so a
// delegate that returns parameters of its own from RunProcess must leave that pointer set.
int RunDefaultMain(ContentMainDelegate* delegate, const std::string& process_type,
                   const MainFunctionParams& params) {
  if (process_type.empty()) return RunBrowserMain(delegate);
  const base::CommandLine& command_line = *params.command_line;
  if (process_type == kRendererProcess) {
    ContentRendererClient* client = delegate->CreateRendererClient();
    // Registered before its hook runs, so code called from the hook can already look the client
    // up.
    internal::SetContentRendererClient(client);
    if (client) client->RenderThreadStarted();
    return RunRendererMain(command_line, client);
  }
  if (process_type == kGpuProcess) {
    ContentGpuClient* client = delegate->CreateGpuClient();
    internal::SetContentGpuClient(client);
    if (client) client->GpuServiceInitialized();
    return ServeChannel(command_line, process_type);
  }
  if (process_type == kUtilityProcess) {
    ContentUtilityClient* client = delegate->CreateUtilityClient();
    internal::SetContentUtilityClient(client);
    BinderMap binders;
    ServiceFactory main_thread_services;
    // This process has no IO thread of its own: its services are served
    // on the main thread with the others.
    ServiceFactory io_thread_services;
    if (client) {
      client->ExposeBrowserBinders(&binders);
      client->AddMainThreadServices(&main_thread_services);
      client->AddIoThreadServices(&io_thread_services);
    }
    // try_emplace keeps an existing entry: if both factories hold "a", the main-thread creator for
    // "a" stays and the IO one is not used.
    for (auto& [name, creator] : io_thread_services.services)
      main_thread_services.services.try_emplace(name, std::move(creator));
    return RunUtilityMain(command_line, &main_thread_services);
  }
  LOG(ERROR) << "unknown process type: " << process_type;
  return 1;
}

}  // namespace

ContentMainDelegate::~ContentMainDelegate() = default;
ContentClient* ContentMainDelegate::CreateContentClient() { return nullptr; }
std::optional<int> ContentMainDelegate::BasicStartupComplete() { return std::nullopt; }
std::string_view ContentMainDelegate::GetAltBrowserDataFile() { return {}; }
void ContentMainDelegate::PreSandboxStartup() {}
void ContentMainDelegate::SandboxInitialized(const std::string&) {}
// While this and ShouldInitializeMessaging both answer true, ContentMain skips
// PostEarlyInitialization.
bool ContentMainDelegate::ShouldCreateFeatureList(InvokedIn) { return true; }
bool ContentMainDelegate::ShouldInitializeMessaging(InvokedIn) { return true; }
std::optional<int> ContentMainDelegate::PostEarlyInitialization(InvokedIn) {
  return std::nullopt;
}
// Handing params back selects the variant's second alternative, which ContentMain takes as the
// request to run the default main.
std::variant<int, MainFunctionParams> ContentMainDelegate::RunProcess(const std::string&,
                                                                      MainFunctionParams params) {
  return params;
}
// A null client makes the browser exit with 0, while the child types carry on without client
// hooks.
ContentBrowserClient* ContentMainDelegate::CreateBrowserClient() { return nullptr; }
ContentGpuClient* ContentMainDelegate::CreateGpuClient() { return nullptr; }
ContentRendererClient* ContentMainDelegate::CreateRendererClient() { return nullptr; }
ContentUtilityClient* ContentMainDelegate::CreateUtilityClient() { return nullptr; }

const std::string& GetStartupSnapshotFile() { return SnapshotFile(); }
bool IsMessagingInitialized() { return g_messaging_initialized.load(); }
void InitializeMessaging() { g_messaging_initialized.store(true); }

int ContentMain(ContentMainParams params) {
  ContentMainDelegate* delegate = params.delegate;
  CHECK(delegate);
  // The main thread's task runner comes first: the embedder may run work
  // (its application's main script) before any loop runs.
  base::SingleThreadTaskExecutor main_executor;
  base::SetThreadTaskRunner(base::ThreadId::kUI, main_executor.task_runner());

  // Held by reference, so switches that a hook adds to the process's command line are seen by the
  // later reads.
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  int exit_code = 0;
  // The lambda lets a hook's exit code end start-up with a plain return and still reach the
  // teardown below.
  [&] {
    ContentClient* client = delegate->CreateContentClient();
    SetContentClient(client);
    if (std::optional<int> code = delegate->BasicStartupComplete()) {
      exit_code = *code;
      return;
    }
    // Copied into a string, so the delegate's view need not outlive this statement.
    SnapshotFile() = std::string(delegate->GetAltBrowserDataFile());
    delegate->PreSandboxStartup();
    // The type is read after the hooks that may change the command line.
    const std::string process_type = command_line.GetSwitchValueASCII(kProcessTypeSwitch);
    // Asks the registered client rather than the local one, so a client installed by a hook in the
    // meantime is used.
    RegisterSchemes(GetContentClient());
    delegate->SandboxInitialized(process_type);
    LogStartupFacts(process_type);

    InvokedIn invoked_in =
        process_type.empty() ? InvokedIn::kBrowserProcess : InvokedIn::kChildProcess;
    bool engine_features = delegate->ShouldCreateFeatureList(invoked_in);
    if (engine_features) {
      FeatureList::InitInstance(command_line.GetSwitchValueASCII(kEnableFeaturesSwitch),
                                command_line.GetSwitchValueASCII(kDisableFeaturesSwitch));
    }
    bool engine_messaging = delegate->ShouldInitializeMessaging(invoked_in);
    if (engine_messaging) InitializeMessaging();
    // One false answer is enough: with features true and messaging false, the hook runs after the
    // feature list exists.
    if (!engine_features || !engine_messaging) {
      if (std::optional<int> code = delegate->PostEarlyInitialization(invoked_in)) {
        exit_code = *code;
        return;
      }
    }

    MainFunctionParams main_params;
    main_params.command_line = &command_line;
    main_params.sandbox_info = params.sandbox_info;
    std::variant<int, MainFunctionParams> result =
        delegate->RunProcess(process_type, main_params);
    if (const int* code = std::get_if<int>(&result)) {
      exit_code = *code;
      return;
    }
    exit_code = RunDefaultMain(delegate, process_type, std::get<MainFunctionParams>(result));
  }();

  SetContentClient(nullptr);
  // Cleared before main_executor is destroyed on return, so the registration does not outlast the
  // executor.
  base::SetThreadTaskRunner(base::ThreadId::kUI, nullptr);
  return exit_code;
}

}  // namespace platform::content
