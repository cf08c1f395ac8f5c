// The engine's main function and the hooks it calls on the embedder's main
// delegate.
//
// ContentMain gives the main thread its task runner first (registered as
// the UI thread), then calls the delegate, in this order:
//   CreateContentClient, BasicStartupComplete, GetAltBrowserDataFile,
//   PreSandboxStartup, (the content client's schemes and plugins),
//   SandboxInitialized, ShouldCreateFeatureList, ShouldInitializeMessaging,
//   PostEarlyInitialization (only when one of the two answered false),
//   RunProcess,
// and, unless RunProcess answered an exit code, runs the default main of
// the process type, which asks the delegate for that type's client:
//   browser (no type)  CreateBrowserClient, then the client's main stages
//   renderer           CreateRendererClient, then serves its channel
//   gpu-process        CreateGpuClient, then serves its channel
//   utility            CreateUtilityClient, then serves its channel
// A child serves its channel until it reaches end of file and then exits
// with 0; a child without a channel exits with 1, as does an unknown type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::base {
class CommandLine;
}

namespace platform::content {

class ContentBrowserClient;
class ContentClient;
class ContentGpuClient;
class ContentRendererClient;
class ContentUtilityClient;
struct SandboxInterfaceInfo;

struct MainFunctionParams {
  const base::CommandLine* command_line = nullptr;
  SandboxInterfaceInfo* sandbox_info = nullptr;
};

enum class InvokedIn { kBrowserProcess, kChildProcess };

class ContentMainDelegate {
 public:
  virtual ~ContentMainDelegate();

  // The delegate owns every client it returns; they live as long as it.
  virtual ContentClient* CreateContentClient();
  // An exit code ends start-up at once.
  virtual std::optional<int> BasicStartupComplete();
  // The file the browser loads its script-engine start-up snapshot from;
  // empty for the default.
  virtual std::string_view GetAltBrowserDataFile();
  virtual void PreSandboxStartup();
  virtual void SandboxInitialized(const std::string& process_type);
  // True: the engine creates the feature list (or starts messaging) itself.
  virtual bool ShouldCreateFeatureList(InvokedIn invoked_in);
  virtual bool ShouldInitializeMessaging(InvokedIn invoked_in);
  virtual std::optional<int> PostEarlyInitialization(InvokedIn invoked_in);
  // An exit code replaces the default main of the type; handing the
  // parameters back runs it.
  virtual std::variant<int, MainFunctionParams> RunProcess(const std::string& process_type,
                                                           MainFunctionParams params);

  virtual ContentBrowserClient* CreateBrowserClient();
  virtual ContentGpuClient* CreateGpuClient();
  virtual ContentRendererClient* CreateRendererClient();
  virtual ContentUtilityClient* CreateUtilityClient();
};

struct ContentMainParams {
  ContentMainDelegate* delegate = nullptr;
  SandboxInterfaceInfo* sandbox_info = nullptr;
};

// Needs the process's command line (base::CommandLine::Init). Returns the
// process's exit code.
int ContentMain(ContentMainParams params);

// What start-up recorded, for the rest of the engine.
// The snapshot file the delegate named (empty: the default).
const std::string& GetStartupSnapshotFile();
// Whether the engine's messaging core was initialised (by the engine or by
// the delegate through InitializeMessaging).
bool IsMessagingInitialized();
void InitializeMessaging();

}  // namespace platform::content
